#pragma once
// The date entry field of the date search as a state machine: digits only,
// a dash added by itself after the second and the fifth character, Backspace
// taking an automatic dash away together with the digit before it, Enter or
// Esc ending the entry, and the entry ending by itself at 8 characters. The
// text is therefore always "dd-dd-dd" or a beginning of it.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/records.h"

namespace talvek {

class DateEntry {
 public:
  // Takes one key code. Any code but a digit, Backspace, Enter or Esc is
  // ignored, the 0 that leads an extended key and its scan code alike.
  void take_key(int key);

  bool ended() const { return ended_; }
  std::string_view text() const { return std::string_view(text_.data(), length_); }
  // What the last key wrote at the cursor: digits, dashes, and "\b \b" per erased character.
  std::string_view echo() const { return echo_; }

 private:
  void append(char ch);
  void erase_last();

  std::array<char, kDayDateCapacity> text_{};
  std::size_t length_ = 0;
  bool ended_ = false;
  std::string echo_;
};

}  // namespace talvek
