#pragma once
// Lines for the host's sysop on standard error, beside the DOS screens: one
// plain line each, "talvek: cannot open TALVEK.CFG (/srv/bbs/TALVEK.CFG): No
// such file or directory", or "talvek: warning: ..." when the run goes on.
// Whatever part of a line came from a file or the command line is shown
// through printable(), so it can never act on the terminal.

#include <string>
#include <string_view>
#include <vector>

namespace talvek {

class Diagnostics {
 public:
  explicit Diagnostics(std::string program) : program_(std::move(program)) {}
  virtual ~Diagnostics() = default;

  void error(std::string_view message) { emit(program_ + ": " + std::string(message)); }
  void warning(std::string_view message) { emit(program_ + ": warning: " + std::string(message)); }

 protected:
  virtual void emit(const std::string& line) = 0;  // one whole line, without its "\n"

 private:
  std::string program_;
};

// `text` with every control character (C0, DEL, C1) and every byte that is
// not part of valid UTF-8 written as \xNN.
std::string printable(std::string_view text);

// The reason for a file that exists but is no regular file (a FIFO, a device),
// where a regular file is needed; the system has no error number for it.
inline constexpr int kNotARegularFile = -1;

// "WHAT (HOST_PATH): REASON", the reason being the system's text for `error`
// ("not a regular file" for kNotARegularFile); without the reason when
// `error` is 0, and without the path when it is empty.
std::string describe_failure(std::string_view what, std::string_view host_path, int error);

// Why no path on drive `letter` opens, a drive neither mapped nor found: "drive
// D: not found above the home or the current directory (map it with --drive D=DIR)".
std::string unfound_drive_reason(char letter);

// Keeps the lines in memory, for tests and for a dry run's report.
class RecordedDiagnostics final : public Diagnostics {
 public:
  explicit RecordedDiagnostics(std::string program = "talvek") : Diagnostics(std::move(program)) {}
  std::vector<std::string> lines;

 protected:
  void emit(const std::string& line) override { lines.push_back(line); }
};

}  // namespace talvek
