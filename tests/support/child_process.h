#pragma once
// A program of this project run as a child process, for the tests that need
// a whole process: its standard input given, its standard output and error
// kept, in any working directory (by handle, at any depth), under the fault
// injector or a file-size limit, or let go together with others through a
// gate; ended when it outlives its time limit.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace talvek::test_support {

struct ChildProcess {
  std::vector<std::string> command;      // the program's path, then its arguments
  std::filesystem::path directory;       // the working directory
  int directory_handle = -1;             // in place of `directory`: a handle on it, so any depth works
  std::vector<std::string> environment;  // NAME=VALUE, over the test's own
  std::string preload;                   // a library loaded before all others (the fault injector)
  rlim_t file_size_limit = RLIM_INFINITY;
  std::string input;                // all of standard input; it ends after that
  int output = -1;                  // standard output on this descriptor instead of kept
  bool errors_with_output = false;  // standard error kept with standard output, as 2>&1 does
  bool own_session = false;         // a session of its own: no controlling terminal
  int gate = -1;                    // a pipe's read end: the child waits for one byte on it before it starts
  int keep_open = -1;               // a descriptor the program keeps (a trace file)
  std::chrono::milliseconds time_limit{10'000};
};

struct ProcessEnd {
  int exit_code = -1;  // -1 when it did not exit: killed, or past its time limit
  int signal = 0;      // the signal that ended it, or 0
  std::string output;  // standard output, when kept
  std::string errors;  // standard error
};

// A child started; finish() takes what it writes and waits for its end. One
// that is not finished is killed when this goes.
class StartedChild {
 public:
  explicit StartedChild(const ChildProcess& process);
  ~StartedChild();
  StartedChild(const StartedChild&) = delete;
  StartedChild& operator=(const StartedChild&) = delete;

  ProcessEnd finish();

 private:
  void read_until_closed_or(std::chrono::steady_clock::time_point deadline, ProcessEnd& end);

  pid_t pid_ = -1;
  int output_ = -1;  // read ends of the kept streams, -1 when not kept
  int errors_ = -1;
  std::chrono::milliseconds time_limit_;
  std::chrono::steady_clock::time_point started_;
};

ProcessEnd run_child(const ChildProcess& process);

// The test's own environment with `changes` over it: NAME=VALUE sets NAME,
// a bare NAME takes it away.
std::vector<std::string> environment_with(const std::vector<std::string>& changes);
// `words` as execve takes them: pointers into `words`, then a null pointer.
std::vector<char*> exec_pointers(std::vector<std::string>& words);

}  // namespace talvek::test_support
