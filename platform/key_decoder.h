#pragma once
// Key decoding: the bytes a terminal sends for a key press, turned into the
// codes a PC keyboard gives.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace talvek {

// Turns the bytes a terminal sends into DOS key codes: printable characters
// as themselves, Enter 13, Backspace (127 or 8) 8, a lone Esc 27, and cursor,
// editing and function keys as 0 followed by the PC scan code. The xterm, VT
// and Linux console forms of those keys are understood; other escape
// sequences are dropped whole, so their bytes never arrive as keys. A NUL
// byte (Ctrl-@) arrives as 0 then 3, as on a PC, so a 0 always announces a
// scan code.
class KeyDecoder {
 public:
  void feed(std::string_view bytes);
  // The next DOS code. An Esc that could start a sequence is held back until
  // more bytes come or `input_idle` says none followed within 50 ms.
  std::optional<int> next(bool input_idle);
  bool holding_escape() const;

 private:
  void decode_plain(std::uint8_t byte);

  std::string bytes_;
  std::deque<int> codes_;
};

}  // namespace talvek
