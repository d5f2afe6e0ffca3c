#pragma once
// The report console's sink on a file descriptor.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/diagnostics.h"

namespace talvek {

struct ReportForm {
  bool colours = false;      // SGR colours, bell and clearing; else plain lines ending in "\n"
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

// Diagnostics written to standard error, one write per line.
class StandardErrorDiagnostics final : public Diagnostics {
 public:
  using Diagnostics::Diagnostics;

 protected:
  void emit(const std::string& line) override;
};

}  // namespace talvek
