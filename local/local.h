#pragma once
// LOCAL mode: the local status screen with the host's counters and the
// marquee line that scrolls under them until the sysop presses a key.

#include <array>
#include <cstdint>
#include <string_view>

#include "common/common.h"
#include "probes/probes.h"

namespace talvek {

inline constexpr std::size_t kMarqueeSlots = 6;
inline constexpr std::size_t kMarqueeSlotSize = 80;
using MarqueeLines = std::array<std::array<char, kMarqueeSlotSize>, kMarqueeSlots>;

// The program's own four lines, slots 5 and 6 empty.
const MarqueeLines& default_marquee_lines();
// The text of a slot: up to its ending zero, never past the slot.
std::string_view slot_text(const std::array<char, kMarqueeSlotSize>& slot);

class Marquee {
 public:
  Marquee(ScreenConsole& console, Probes& probes, const MarqueeLines& lines = default_marquee_lines())
      : console_(console), probes_(probes), lines_(lines) {}

  // One step of `line` through the window [first_column, end_column) of
  // `row` (0-based); 1 when the line has finished, else 0.
  int step(std::string_view line, int row, std::uint16_t spin_count, int foreground, int background, int first_column,
           int end_column);
  // One pass of the key wait: release, one step of the current line, next slot when finished.
  void turn();

  std::int16_t position() const { return position_; }
  std::uint16_t offset() const { return offset_; }
  std::size_t current_line() const { return current_line_; }

 private:
  void draw_stretch(std::string_view text, int row, int first_column, int end_column, std::uint8_t attribute);

  ScreenConsole& console_;
  Probes& probes_;
  const MarqueeLines lines_;  // a copy, so that a temporary table cannot be left dangling
  std::size_t current_line_ = 0;
  std::int16_t position_ = -1;
  std::uint16_t offset_ = 0;
};

// The local status screen: draws it, waits for a key while the marquee runs,
// and returns with the screen cleared (light grey on black, normal cursor).
void show_local_status(ScreenConsole& console, const SystemRecord& system, const DayRecord& today, Probes& probes);

// The status screen's frame, labels and colours, before the values are written.
ScreenImage local_status_image();

}  // namespace talvek
