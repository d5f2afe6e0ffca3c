// PLACEHOLDER: the terminal helper replaces this file.
#include "common/terminal.h"

#include <unistd.h>

namespace talvek {
// isatty() gives 0 for errors as well, so a closed or invalid descriptor counts as no terminal.
bool is_terminal(int descriptor) { return ::isatty(descriptor) == 1; }
void KeyDecoder::feed(std::string_view bytes) { bytes_.append(bytes); }
std::optional<int> KeyDecoder::next(bool) { return std::nullopt; }
bool KeyDecoder::holding_escape() const { return false; }
std::string ScreenRenderer::render(const ScreenGrid&, int, int) { return {}; }
std::unique_ptr<ScreenDevice> open_terminal_screen() { return std::make_unique<ScriptedScreenDevice>(); }
// The terminal check runs once, when the sink is created, and its result is handed over together
// with the descriptor.
std::unique_ptr<DescriptorReportSink> open_standard_output_report() {
  return std::make_unique<DescriptorReportSink>(STDOUT_FILENO, is_terminal(STDOUT_FILENO));
}
}  // namespace talvek
