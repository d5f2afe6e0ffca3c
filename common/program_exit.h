#pragma once
// The one way a program ends before main() returns: the code that found the
// end has shown its screen and closed its files, then throws ProgramExit,
// which main() (or a test) catches to take the exit code.

namespace talvek {

struct ProgramExit {
  int code;
};

[[noreturn]] inline void exit_program(int code) { throw ProgramExit{code}; }

// What a layer below the generator's run needs to stop the run: the error
// screen's opening, and the closing of whatever the run holds open.
class RunStop {
 public:
  virtual ~RunStop() = default;
  // Clears the screen and shows the title block in the error colours (12, 11).
  virtual void show_error_heading() = 0;
  // Closes every open stream, then SFSYSTEM.DAT, SFNODE.DAT, TALVEKTO.DAT and
  // TALVEKYS.DAT, and ends the run with exit code 1.
  [[noreturn]] virtual void close_files_and_exit() = 0;
};

}  // namespace talvek
