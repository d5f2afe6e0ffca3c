#include "platform/report_sink.h"

#include <unistd.h>

#include <cstdlib>

#include "common/cp437.h"
#include "common/screen.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"

namespace talvek {

namespace {

// What is gathered before a write when nobody watches.
constexpr std::size_t kGatheredBytes = 4096;
constexpr std::string_view kResetAttributes = "\x1b[0m";

// SGR for a report attribute; background black is left as the terminal's own background.
std::string report_sgr(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  // Three bits only, since bit 7 is blink: 0x9E gives foreground 14 (base 90), background 1 and
  // blink.
  const int background = (attribute >> 4) & 0x07;
  // The leading 0 clears the previous attribute's background and blink, which the codes after it
  // may not mention.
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

// NO_COLOR asks for no colours, when it is set to anything but nothing.
bool colours_refused() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour != nullptr && *no_colour != '\0';
}

ReportForm standard_output_form() {
  if (!is_terminal(STDOUT_FILENO)) return {};
  const bool cursor_controls = !cursorless_terminal();
  return {
      .colours = cursor_controls && !colours_refused(), .clears = cursor_controls, .bell = true, .interactive = true};
}

}  // namespace

DescriptorReportSink::DescriptorReportSink(int descriptor, ReportForm form) : descriptor_(descriptor), form_(form) {}

DescriptorReportSink::~DescriptorReportSink() {
  if (form_.colours && shown_attribute_ != -1) pending_ += kResetAttributes;
  flush();
}

void DescriptorReportSink::text(std::uint8_t attribute, std::string_view cp437_text) {
  // The initial -1 equals no attribute byte, so the first text in colour sets its own.
  if (form_.colours && attribute != shown_attribute_) {
    pending_ += report_sgr(attribute);
    shown_attribute_ = attribute;
  }
  for (const char ch : cp437_text) append_glyph_utf8(pending_, static_cast<std::uint8_t>(ch));
}

void DescriptorReportSink::line_end() {
  if (form_.colours && shown_attribute_ != -1) {
    pending_ += kResetAttributes;  // the line's end and the next line start in the terminal's colours
    shown_attribute_ = -1;
  }
  pending_ += '\n';
  if (pending_.size() >= kGatheredBytes) flush();
}

void DescriptorReportSink::bell() {
  if (form_.bell) pending_ += '\a';
}

void DescriptorReportSink::clear() {
  if (form_.clears) pending_ += "\x1b[H\x1b[2J";
}

void DescriptorReportSink::end_of_message() {
  if (form_.interactive) flush();
}

void DescriptorReportSink::flush() {
  if (!broken_ && !pending_.empty() && !write_all(descriptor_, pending_)) broken_ = true;
  // Emptied after a failure too, so a broken sink does not keep growing.
  pending_.clear();
}

std::unique_ptr<DescriptorReportSink> open_standard_output_report() {
  ignore_write_signals();
  const ReportForm form = standard_output_form();
  if (form.colours) reset_report_on_signals(STDOUT_FILENO, kResetAttributes);
  install_restore_handlers();  // also removes a pending temporary name on the way out
  return std::make_unique<DescriptorReportSink>(STDOUT_FILENO, form);
}

void StandardErrorDiagnostics::emit(const std::string& line) { write_all(STDERR_FILENO, line + "\n"); }

}  // namespace talvek
