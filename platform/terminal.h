#pragma once
// The host terminal behind the screen console: raw keys decoded into DOS key
// codes, the grid drawn by sending only the cells that changed, and the
// terminal restored on every way out (the normal end here, the signals
// through signals.h). Ctrl-C and Ctrl-Z keep their meaning in the raw keys:
// Ctrl-C interrupts, Ctrl-Z stops the job. A job-control stop (SIGTSTP) gives
// the terminal back too; on SIGCONT the raw keys come back and the screen is
// drawn whole again.

#include <memory>
#include <optional>
#include <string>

#include "common/console.h"

namespace talvek {

bool is_terminal(int descriptor);

// When standard output is a terminal that cannot place the cursor (TERM
// unset, empty or "dumb"), what TERM says of it ("TERM=dumb", "TERM is not
// set"): such a terminal shows no screen and no colours. None otherwise, also
// when standard output is no terminal (nothing is drawn there).
std::optional<std::string> cursorless_terminal();

// The screen console's device on the process's terminal (standard input and
// output). When standard input is not a terminal its bytes are the keys; when
// standard output is not a terminal nothing is drawn. A window smaller than
// 80x25 shows a notice of the size it needs and its own instead of the grid,
// until a resize makes it large enough. One device at a time.
std::unique_ptr<ScreenDevice> open_terminal_screen();
// The same device on other descriptors (tests drive it through pipes).
std::unique_ptr<ScreenDevice> open_terminal_screen_on(int input_descriptor, int output_descriptor);

}  // namespace talvek
