#pragma once
// The report console's sink on a file descriptor.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/diagnostics.h"

namespace talvek {

// Writes the report to a file descriptor: with SGR colours, bell and clearing
// when `terminal` is true, else as plain lines ending in "\n". Characters are
// written as UTF-8 glyphs either way.
class DescriptorReportSink final : public ReportSink {
 public:
  DescriptorReportSink(int descriptor, bool terminal);
  ~DescriptorReportSink() override;  // restores the terminal's default attributes
  DescriptorReportSink(const DescriptorReportSink&) = delete;
  DescriptorReportSink& operator=(const DescriptorReportSink&) = delete;

  void text(std::uint8_t attribute, std::string_view cp437_text) override;
  void line_end() override;
  void bell() override;
  void clear() override;
  void flush();

 private:
  int descriptor_;
  bool terminal_;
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
