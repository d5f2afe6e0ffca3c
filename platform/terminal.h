#pragma once
// The host terminal behind the screen console: raw keys decoded into DOS key
// codes, the grid drawn by sending only the cells that changed, and the
// terminal restored on every way out (normal end, stop, Ctrl-C, SIGTERM,
// SIGHUP, SIGQUIT, and the crash signals SIGABRT, SIGSEGV, SIGBUS, SIGFPE).
// A job-control stop (SIGTSTP) gives the terminal back too; on SIGCONT the
// raw keys come back and the screen is drawn whole again.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/console.h"
#include "platform/report_sink.h"

namespace talvek {

bool is_terminal(int descriptor);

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

// Draws a grid on a terminal: the first call draws every cell, later calls
// only the cells that changed since, as one string to write at once.
class ScreenRenderer {
 public:
  // `rows` and `columns` are the terminal's size: cells outside it are not
  // drawn. A size other than the last one's draws everything again.
  std::string render(const ScreenGrid& grid, int rows, int columns);
  void invalidate() { drawn_.reset(); }  // the next render draws everything (after a resize)

 private:
  std::optional<ScreenGrid> drawn_;
  int drawn_rows_ = 0;
  int drawn_columns_ = 0;
  int shown_attribute_ = -1;  // the SGR state the terminal is in, -1 when not known
};

// The screen console's device on the process's terminal (standard input and
// output). When standard input is not a terminal its bytes are the keys; when
// standard output is not a terminal nothing is drawn. One device at a time.
std::unique_ptr<ScreenDevice> open_terminal_screen();
// The same device on other descriptors (tests drive it through pipes).
std::unique_ptr<ScreenDevice> open_terminal_screen_on(int input_descriptor, int output_descriptor);

// The report console's sink on standard output. On a terminal it is shown
// message by message, in colour unless NO_COLOR (set and not empty) or
// TERM=dumb asks for plain text; the terminal's default attributes come back
// at the end and on the signals above. Elsewhere it is plain text gathered
// into few writes. For the rest of the process SIGPIPE and SIGXFSZ are
// ignored: a closed standard output or a file over the size limit makes the
// write fail, and the program takes its normal way on.
std::unique_ptr<DescriptorReportSink> open_standard_output_report();

}  // namespace talvek
