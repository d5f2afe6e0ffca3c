// The marquee: message lines scrolling right to left through a window of one
// screen row, written cell by cell so that the cursor and the rest of the
// screen stay as they are.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "local/local.h"

namespace talvek {

namespace {

constexpr std::array<std::string_view, 4> kOwnLines = {
    "Thank you for running TALVEK, the call statistics of your board!",
    "Please pass TALVEK on to the sysops of other bulletin boards.",
    "Ideas for TALVEK? Send them to its author, they are most welcome.",
    "TALVEK is made by Zellor Software.",
};

static_assert(kOwnLines.size() <= kMarqueeSlots);

constexpr MarqueeLines build_default_lines() {
  MarqueeLines lines{};
  for (std::size_t slot = 0; slot < kOwnLines.size(); ++slot) {
    const std::string_view text = kOwnLines[slot];
    if (text.size() >= kMarqueeSlotSize) throw "a marquee line must leave room for its ending zero";
    for (std::size_t i = 0; i < text.size(); ++i) lines[slot][i] = text[i];
  }
  return lines;
}

constexpr MarqueeLines kDefaultLines = build_default_lines();

// The empty counting loop before each step; the volatile counter keeps it
// from being optimised away, and a count of 32767 costs some microseconds.
void busy_pause(std::uint16_t spin_count) {
  volatile std::uint16_t count = 0;
  while (count < spin_count) count = static_cast<std::uint16_t>(count + 1);
}

// LOCAL mode's window: screen row 15, columns 21-60 (1-based), yellow on blue.
constexpr int kWindowRow = 14;
constexpr int kWindowFirstColumn = 20;
constexpr int kWindowEndColumn = 60;
constexpr std::uint16_t kSpinCount = 32767;
constexpr int kForeground = 14;
constexpr int kBackground = 1;
constexpr std::chrono::milliseconds kStepDelay{100};

}  // namespace

const MarqueeLines& default_marquee_lines() { return kDefaultLines; }

std::string_view slot_text(const std::array<char, kMarqueeSlotSize>& slot) {
  const std::string_view bytes(slot.data(), slot.size());
  return bytes.substr(0, bytes.find('\0'));
}

// Writes `text` into the cells [first_column, end_column) of `row`; cells past
// the text's end get character 0, which the screen shows as an empty cell.
void Marquee::draw_stretch(std::string_view text, int row, int first_column, int end_column, std::uint8_t attribute) {
  for (int column = first_column; column < end_column; ++column) {
    const auto index = static_cast<std::size_t>(column - first_column);
    const auto character = index < text.size() ? static_cast<std::uint8_t>(text[index]) : std::uint8_t{0};
    console_.write_cell(row, column, character, attribute);
  }
}

int Marquee::step(std::string_view line, int row, std::uint16_t spin_count, int foreground, int background,
                  int first_column, int end_column) {
  if (position_ == -1) {
    if (first_column >= end_column) return 1;
    position_ = static_cast<std::int16_t>(end_column - 1);
  }
  busy_pause(spin_count);
  const std::uint8_t attribute = make_attribute(foreground, background);
  const std::string_view text = line.substr(0, line.find('\0'));
  if (position_ > first_column) {
    // Entering from the right: the cells left of the line's head keep what they show.
    draw_stretch(text, row, position_, end_column, attribute);
    --position_;
  } else if (offset_ >= text.size()) {
    // The last character has left the window's left edge: the line is done.
    console_.write_cell(row, first_column, 0, attribute);
    offset_ = 0;
    position_ = -1;
    return 1;
  } else {
    // Leaving at the left edge, one character per step.
    draw_stretch(text.substr(offset_), row, first_column, end_column, attribute);
    ++offset_;
  }
  console_.delay(kStepDelay);
  probes_.release_time_slice();
  return 0;
}

void Marquee::turn() {
  probes_.release_time_slice();
  const int finished = step(slot_text(lines_[current_line_]), kWindowRow, kSpinCount, kForeground, kBackground,
                            kWindowFirstColumn, kWindowEndColumn);
  if (finished == 1) {
    ++current_line_;
    if (current_line_ == kMarqueeSlots || lines_[current_line_][0] == '\0') current_line_ = 0;
  }
}

}  // namespace talvek
