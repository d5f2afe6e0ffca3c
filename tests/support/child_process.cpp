/*
 * Runs a program in a forked child, feeds it its whole input, and gathers its output and exit
 * status within a time limit. The constructor prepares the arguments and environment, forks, and
 * writes the input; finish() then reads the streams to their end and only afterwards reaps the
 * process. A pid_ above zero marks a child not yet reaped, which the destructor kills and waits
 * for.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace talvek::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Without a '=' find returns npos and the whole string is the name, which lets a bare NAME match
// too.
std::string name_of(const std::string& setting) { return setting.substr(0, setting.find('=')); }

// The process's environment. A preloaded library comes before the
// sanitizer's runtime in the list of libraries, which the sanitizer is then
// told to accept.
std::vector<std::string> environment_for(const ChildProcess& process) {
  std::vector<std::string> changes = process.environment;
  if (!process.preload.empty()) {
    changes.push_back("LD_PRELOAD=" + process.preload);
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    // environment_with replaces a whole value, so the test's own options are carried over: "a=1"
    // becomes "a=1:verify_asan_link_order=0".
    changes.push_back(asan_options != nullptr && *asan_options != '\0'
                          ? std::string("ASAN_OPTIONS=") + asan_options + ":verify_asan_link_order=0"
                          : std::string("ASAN_OPTIONS=verify_asan_link_order=0"));
  }
  return environment_with(changes);
}

// Close-on-exec keeps the raw ends out of the new program; the copies dup2 makes on descriptors 0
// to 2 do not inherit that flag. There is no destructor, so StartedChild closes the ends or takes
// them over.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      read_end = ends[0];
      write_end = ends[1];
    }
  }
};

// Resetting to -1 makes a second call harmless, which the destructor relies on.
void close_descriptor(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// In the child, after fork: its streams, directory and limit in place, then the program.
[[noreturn]] void become(const ChildProcess& process, const Pipe& input, int output, int errors,
                         std::vector<char*>& argv, std::vector<char*>& envp) {
  if (process.own_session) ::setsid();
  ::dup2(input.read_end, STDIN_FILENO);
  ::dup2(output, STDOUT_FILENO);
  ::dup2(process.errors_with_output ? STDOUT_FILENO : errors, STDERR_FILENO);
  const bool entered =
      process.directory_handle >= 0 ? ::fchdir(process.directory_handle) == 0 : ::chdir(process.directory.c_str()) == 0;
  // _exit skips the exit handlers and stdio buffers copied from the test process, which would
  // otherwise run or be flushed twice.
  if (!entered) ::_exit(127);
  // Must follow the dup2 and fchdir calls, whose source descriptors are closed here.
  for (int descriptor = 3; descriptor < 256; ++descriptor) {
    if (descriptor != process.gate && descriptor != process.keep_open) ::close(descriptor);
  }
  if (process.keep_open >= 0) ::fcntl(process.keep_open, F_SETFD, 0);  // kept across exec
  if (process.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{process.file_size_limit, process.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
  }
  // Blocks until a byte arrives or every write end of the gate is closed; only an interrupted read
  // is repeated.
  char byte;
  while (process.gate >= 0 && ::read(process.gate, &byte, 1) < 0 && errno == EINTR) {
  }
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

}  // namespace

StartedChild::StartedChild(const ChildProcess& process) : time_limit_(process.time_limit), started_(Clock::now()) {
  // argv and envp point into these strings, so they must outlive the fork. They are built before
  // it because allocating in the child can deadlock if another thread held the heap lock.
  std::vector<std::string> words = process.command;
  std::vector<std::string> environment = environment_for(process);
  std::vector<char*> argv = exec_pointers(words);
  std::vector<char*> envp = exec_pointers(environment);
  Pipe input;
  Pipe output;
  Pipe errors;
  pid_ = ::fork();
  if (pid_ == 0)
    become(process, input, process.output >= 0 ? process.output : output.write_end, errors.write_end, argv, envp);
  // While the parent held a write end itself, reading that pipe would never reach its end.
  for (int* end : {&input.read_end, &output.write_end, &errors.write_end}) close_descriptor(*end);
  output_ = output.read_end;
  errors_ = errors.read_end;
  if (process.output >= 0) close_descriptor(output_);
  if (process.errors_with_output) close_descriptor(errors_);
  std::string_view rest = process.input;
  while (!rest.empty()) {
    // A pipe may accept only part of the data, so the loop goes on with what is left.
    const ssize_t n = ::write(input.write_end, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  close_descriptor(input.write_end);
}

StartedChild::~StartedChild() {
  close_descriptor(output_);
  close_descriptor(errors_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void StartedChild::read_until_closed_or(Clock::time_point deadline, ProcessEnd& end) {
  // poll ignores negative descriptors, so a stream that is not kept, or has ended, needs no
  // special case.
  pollfd streams[] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
  std::string* texts[] = {&end.output, &end.errors};
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || ::poll(streams, 2, static_cast<int>(left.count())) == 0) return;
    for (std::size_t k = 0; k < 2; ++k) {
      // Any event leads to a read, including a hang-up, where read returns the remaining data and
      // then 0.
      if (streams[k].fd < 0 || streams[k].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(streams[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[k]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        streams[k].fd = -1;  // closed by the destructor
      }
    }
  }
}

ProcessEnd StartedChild::finish() {
  ProcessEnd end;
  const Clock::time_point deadline = started_ + time_limit_;
  read_until_closed_or(deadline, end);
  int status = 0;
  // Closed streams do not prove that the child has exited, and a blocking wait could overrun the
  // limit.
  for (pid_t reaped; (reaped = ::waitpid(pid_, &status, WNOHANG)) != pid_;) {
    if (reaped < 0 && errno != EINTR) return end;
    if (Clock::now() > deadline) return end;  // past its time limit: killed by the destructor, exit_code -1
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The pid may be reused once reaped, so the destructor must not signal it.
  pid_ = -1;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

ProcessEnd run_child(const ChildProcess& process) { return StartedChild(process).finish(); }

std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const std::string& change : changes) {
    // Earlier entries of the same name go first, so the last change wins: A=1 then A=2 leaves only
    // A=2.
    std::erase_if(environment, [&](const std::string& entry) { return name_of(entry) == name_of(change); });
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  return environment;
}

// The pointers hold only while `words` and its strings stay unchanged.
std::vector<char*> exec_pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace talvek::test_support
