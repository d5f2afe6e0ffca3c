#pragma once
// The one way a program ends before main() returns: the code that found the
// end has shown its screen and closed its files, then throws ProgramExit,
// which main() (or a test) catches to take the exit code.
//
// A stop's message is data: the lines of its screen, each in its colour, and
// the line it leaves on standard error. stop_run() shows it, has the run
// close what it holds, and ends the run.

#include <span>
#include <string>
#include <string_view>

#include "common/format.h"

namespace talvek {

class TextConsole;

struct ProgramExit {
  int code;
};

[[noreturn]] inline void exit_program(int code) { throw ProgramExit{code}; }

// One line of a stop's screen: its colour, then its CP437 text, which may
// hold one conversion filled from `value` (shown as data when it is text).
struct StopLine {
  int colour;
  std::string_view text;
  FormatArg value = FormatArg(0);
};

// What a stop shows and tells: the lines of its screen, and its line for standard error.
struct StopMessage {
  std::span<const StopLine> lines;  // the message lines, then the halting line
  std::string diagnostic;           // the line for standard error, without the program's name
  bool inside_report = false;       // no new screen, and the colour is left as the last line set it
};

// What a stop needs of the run it ends: the error screen's opening, and what
// the run does before it ends.
class StopCallbacks {
 public:
  virtual ~StopCallbacks() = default;
  // Clears the screen and shows the title block in the error colours (12, 11).
  virtual void show_error_heading() = 0;
  // Writes the stop's line to standard error and closes what the run holds open.
  virtual void report_and_close(const StopMessage& message) = 0;
};

// Shows the stop's message on `console`: unless it comes inside the report,
// a new screen with the title block first and text colour 7 after its lines.
// Then `run` reports the stop and closes what it holds, and the run ends with exit code 1.
[[noreturn]] void stop_run(TextConsole& console, StopCallbacks& run, const StopMessage& message);

}  // namespace talvek
