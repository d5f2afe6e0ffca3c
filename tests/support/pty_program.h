#pragma once
// A program run on the slave side of a fresh pseudo-terminal, as a test
// drives it: keys in, output read until a condition or a deadline (and fed to
// a terminal emulator), signals, a resize, the terminal's modes, and the end:
// waited for, or the program killed when it does not come. A hung program
// fails its test; it never hangs it.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/terminal_emulator.h"

namespace talvek::test_support {

inline constexpr std::chrono::milliseconds kPtyPatience{10'000};

// Flags and control characters alike.
bool same_modes(const termios& left, const termios& right);
// Raw keys: no line editing, no echo.
bool raw_keys(const termios& modes);

struct PtyCommand {
  PtyCommand(std::vector<std::string> program_arguments, std::filesystem::path run_directory = {})
      : arguments(std::move(program_arguments)), directory(std::move(run_directory)) {}

  std::vector<std::string> arguments;  // the program's path first
  std::filesystem::path directory;     // where it runs; empty: the test's own
  // "NAME=value" to set, "NAME" to remove; applied after TERM=xterm and no
  // NO_COLOR, which every run gets so that it does not depend on the caller.
  std::vector<std::string> environment;
  int rows = 25;
  int columns = 80;
  // As a shell runs a job: in its own foreground process group under a
  // session leader, so that a stop signal really stops it (the system
  // discards SIGTSTP for a process group that no shell looks after).
  bool own_job = false;
};

class PtyProgram {
 public:
  explicit PtyProgram(const PtyCommand& command);
  ~PtyProgram();  // kills the program if it still runs
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return program_ > 0; }
  pid_t pid() const { return program_; }  // the program itself (in its own job, also its process group)

  bool send(std::string_view bytes) const;
  bool signal(int signal_number) const;
  void resize(int rows, int columns);
  termios modes() const;
  void set_modes(const termios& modes) const;  // as a shell sets its own while a job is stopped
  const termios& initial_modes() const { return initial_modes_; }
  // The program's state letter from /proc (R, S, T for stopped, ...); 0 once it is gone.
  char state() const;

  // Reads output until `done` holds; false when it does not within `patience`
  // or the output has ended without it.
  bool read_until(const std::function<bool()>& done, std::chrono::milliseconds patience = kPtyPatience);
  // Reads until `text` appears after the mark; the mark then moves past it.
  bool read_until_output(std::string_view text, std::chrono::milliseconds patience = kPtyPatience);
  void read_for(std::chrono::milliseconds duration);

  const std::string& output() const { return output_; }
  std::string_view output_since_mark() const { return std::string_view(output_).substr(mark_); }
  void mark_output() { mark_ = output_.size(); }

  // The wait status once the program has ended, all its output read; nullopt
  // when it did not end within `patience` (it is killed then).
  std::optional<int> wait(std::chrono::milliseconds patience = kPtyPatience);

  TerminalEmulator screen;

 private:
  bool read_some(int timeout_ms);
  void start(const PtyCommand& command);

  int master_ = -1;
  pid_t child_ = -1;    // the process this one waits for
  pid_t program_ = -1;  // the program: the child, or in its own job the child's child
  bool waited_ = false;
  bool output_ended_ = false;
  termios initial_modes_{};
  std::string output_;
  std::size_t mark_ = 0;
};

}  // namespace talvek::test_support
