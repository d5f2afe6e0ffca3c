#pragma once
// The host terminal behind the screen console: raw keys decoded into DOS key
// codes, the grid drawn by sending only the cells that changed, and the
// terminal restored on every way out (normal end, stop, Ctrl-C, SIGTERM, SIGHUP).

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/console.h"

namespace talvek {

bool is_terminal(int descriptor);

// Turns the bytes a terminal sends into DOS key codes: printable characters
// as themselves, Enter 13, Backspace (127 or 8) 8, a lone Esc 27, and cursor,
// editing and function keys as 0 followed by the PC scan code.
class KeyDecoder {
 public:
  void feed(std::string_view bytes);
  // The next DOS code. An Esc that could start a sequence is held back until
  // more bytes come or `input_idle` says none followed within 50 ms.
  std::optional<int> next(bool input_idle);
  bool holding_escape() const;

 private:
  std::string bytes_;
  std::deque<int> codes_;
};

// Draws a grid on a terminal: the first call draws every cell, later calls
// only the cells that changed since, as one string to write at once.
class ScreenRenderer {
 public:
  // `rows` and `columns` are the terminal's size: cells outside it are not drawn.
  std::string render(const ScreenGrid& grid, int rows, int columns);
  void invalidate() { drawn_.reset(); }  // the next render draws everything (after a resize)

 private:
  std::optional<ScreenGrid> drawn_;
};

// The screen console's device on the process's terminal (standard input and
// output). When standard input is not a terminal its bytes are the keys; when
// standard output is not a terminal nothing is drawn.
std::unique_ptr<ScreenDevice> open_terminal_screen();

// The report console's sink on standard output, with the terminal's default
// attributes restored on SIGINT, SIGTERM and SIGHUP as well as at the end.
std::unique_ptr<DescriptorReportSink> open_standard_output_report();

}  // namespace talvek
