// PLACEHOLDER: the LOCAL-mode helper replaces this file.
#include "local/local.h"

namespace talvek {
// Gives the LOCAL-mode functions minimal bodies: an all-zero marquee table, a marquee step that
// reports its line finished at once, and a status screen that reads one key.
const MarqueeLines& default_marquee_lines() {
  static const MarqueeLines lines{};
  return lines;
}
int Marquee::marquee_step(std::string_view, int, std::uint16_t, int, int, int, int) { return 1; }
void Marquee::marquee_turn() {}
void show_local_status(ScreenConsole& console, const SystemRecord&, const DayRecord&, Probes&) {
  console.read_key_with_echo();
}
ScreenImage local_status_image() { return filled_image(Cell{}); }
}  // namespace talvek
