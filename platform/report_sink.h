#pragma once
// The report console's sink on a file descriptor.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/diagnostics.h"

namespace talvek {

// What the report may send beside its text and its "\n" line ends.
struct ReportForm {
  bool colours = false;      // SGR colours, the terminal's own attributes back at each line end
  bool clears = false;       // the screen cleared where the report clears it
  bool bell = false;         // the bell rung where the report rings it
  bool interactive = false;  // someone watches: each message is shown as it ends
};

// Writes the report to a file descriptor, its characters as UTF-8 glyphs.
// The report is gathered and written in few writes: when interactive, at the
// end of each message (so a line that announces slow work is seen before the
// work), else whenever some KiB are gathered and at the end. After a write
// fails (a closed pipe) nothing more is written, and the run goes on.
class DescriptorReportSink final : public ReportSink {
 public:
  DescriptorReportSink(int descriptor, ReportForm form);
  ~DescriptorReportSink() override;  // writes what is left; in colour, the default attributes back
  DescriptorReportSink(const DescriptorReportSink&) = delete;
  DescriptorReportSink& operator=(const DescriptorReportSink&) = delete;

  void text(std::uint8_t attribute, std::string_view cp437_text) override;
  void line_end() override;
  void bell() override;
  void clear() override;
  void end_of_message() override;
  void flush();
  bool interactive() const { return form_.interactive; }  // someone watches: the report goes to a terminal

 private:
  int descriptor_;
  ReportForm form_;
  bool broken_ = false;  // a write failed: the rest of the report is dropped
  int shown_attribute_ = -1;
  std::string pending_;
};

// The report console's sink on standard output. On a terminal it is shown
// message by message with its bell, its clears and its colours; NO_COLOR (set
// and not empty) drops the colours, and a terminal that cannot place the
// cursor (see terminal.h) the colours and the clears. The terminal's default
// attributes come back at the end and on the signals that end the process.
// Elsewhere it is plain text gathered into few writes. For the rest of the process SIGPIPE and
// SIGXFSZ are ignored: a closed standard output or a file over the size
// limit makes the write fail, and the program takes its normal way on.
std::unique_ptr<DescriptorReportSink> open_standard_output_report();

// Diagnostics written to standard error, one write per line.
class StandardErrorDiagnostics final : public Diagnostics {
 public:
  using Diagnostics::Diagnostics;

 protected:
  void emit(const std::string& line) override;
};

}  // namespace talvek
