#include "platform/report_sink.h"

#include <unistd.h>

#include "common/cp437.h"
#include "common/screen.h"
#include "platform/standard_streams.h"

namespace talvek {

namespace {

// What is gathered before a write when nobody watches.
constexpr std::size_t kGatheredBytes = 4096;

// SGR for a report attribute; background black is left as the terminal's own background.
std::string report_sgr(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string((foreground < 8 ? 30 : 90) + ansi_colour(foreground));
  if (background != 0) {
    sgr += ';';
    sgr += std::to_string(40 + ansi_colour(background));
  }
  if (attribute & 0x80) sgr += ";5";
  sgr += "m";
  return sgr;
}

}  // namespace

DescriptorReportSink::DescriptorReportSink(int descriptor, ReportForm form) : descriptor_(descriptor), form_(form) {}

DescriptorReportSink::~DescriptorReportSink() {
  if (form_.colours && shown_attribute_ != -1) pending_ += "\x1b[0m";
  flush();
}

void DescriptorReportSink::text(std::uint8_t attribute, std::string_view cp437_text) {
  if (form_.colours && attribute != shown_attribute_) {
    pending_ += report_sgr(attribute);
    shown_attribute_ = attribute;
  }
  for (const char ch : cp437_text) append_glyph_utf8(pending_, static_cast<std::uint8_t>(ch));
}

void DescriptorReportSink::line_end() {
  if (form_.colours && shown_attribute_ != -1) {
    pending_ += "\x1b[0m";  // the line's end and the next line start in the terminal's colours
    shown_attribute_ = -1;
  }
  pending_ += '\n';
  if (pending_.size() >= kGatheredBytes) flush();
}

void DescriptorReportSink::bell() {
  if (form_.colours) pending_ += '\a';
}

void DescriptorReportSink::clear() {
  if (form_.colours) pending_ += "\x1b[H\x1b[2J";
}

void DescriptorReportSink::end_of_message() {
  if (form_.interactive) flush();
}

void DescriptorReportSink::flush() {
  if (!broken_ && !pending_.empty() && !write_all(descriptor_, pending_)) broken_ = true;
  pending_.clear();
}

void StandardErrorDiagnostics::emit(const std::string& line) { write_all(STDERR_FILENO, line + "\n"); }

}  // namespace talvek
