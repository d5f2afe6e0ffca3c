#pragma once
// The real talvek binary as a child process, for the tests that need a whole
// process: killed at a chosen file-changing call by the fault injector
// (tests/support/fault_injector.c), under a file-size limit, or traced while
// several run at once.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace talvek::testing {

struct TalvekProcess {
  std::vector<std::string> arguments;  // after the program name
  std::filesystem::path directory;     // the working directory
  // NAME=VALUE settings for the fault injector, which is loaded when there is one.
  std::vector<std::string> faults;
  rlim_t file_size_limit = RLIM_INFINITY;  // with SIGXFSZ ignored, so a write past it fails
  int gate = -1;  // a pipe's read end: the child waits for one byte from it before it starts
  int keep_open = -1;  // a descriptor the child keeps (a trace file)
};

struct ProcessEnd {
  int exit_code = -1;    // -1 when it did not exit
  int signal = 0;        // the signal that ended it, or 0
  std::string errors;    // what it wrote on standard error
};

namespace process_detail {

// The test's own environment, with the fault injector and its settings when
// there are any. The injector then comes before the sanitizer's runtime in
// the list of libraries, which the sanitizer is told to accept.
inline std::vector<std::string> environment_for(const TalvekProcess& process) {
  std::vector<std::string> environment;
  std::string asan_options;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string setting = *entry;
    if (setting.rfind("ASAN_OPTIONS=", 0) == 0) {
      asan_options = setting.substr(13);
    } else if (setting.rfind("TALVEK_FAULT_", 0) != 0 && setting.rfind("LD_PRELOAD=", 0) != 0) {
      environment.push_back(setting);
    }
  }
  if (!process.faults.empty()) {
    environment.push_back("LD_PRELOAD=" FAULT_INJECTOR_LIBRARY);
    environment.insert(environment.end(), process.faults.begin(), process.faults.end());
    asan_options += asan_options.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
  }
  if (!asan_options.empty()) environment.push_back("ASAN_OPTIONS=" + asan_options);
  return environment;
}

inline std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace process_detail

// Starts the process with standard input and output on /dev/null and
// standard error on `errors` (/dev/null when -1); its pid.
inline pid_t start_process(const TalvekProcess& process, int errors = -1) {
  std::vector<std::string> words{TALVEK_BINARY};
  words.insert(words.end(), process.arguments.begin(), process.arguments.end());
  std::vector<std::string> environment = process_detail::environment_for(process);
  std::vector<char*> argv = process_detail::pointers_to(words);
  std::vector<char*> envp = process_detail::pointers_to(environment);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int nothing = ::open("/dev/null", O_RDWR);
  ::dup2(nothing, STDIN_FILENO);
  ::dup2(nothing, STDOUT_FILENO);
  ::dup2(errors >= 0 ? errors : nothing, STDERR_FILENO);
  for (int descriptor = 3; descriptor < 256; ++descriptor) {
    if (descriptor != process.gate && descriptor != process.keep_open) ::close(descriptor);
  }
  if (process.keep_open >= 0) ::fcntl(process.keep_open, F_SETFD, 0);  // kept across exec
  if (::chdir(process.directory.c_str()) != 0) ::_exit(127);
  if (process.file_size_limit != RLIM_INFINITY) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{process.file_size_limit, process.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
  }
  char byte;
  while (process.gate >= 0 && ::read(process.gate, &byte, 1) < 0 && errno == EINTR) {
  }
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

inline ProcessEnd wait_for(pid_t pid) {
  ProcessEnd end;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return end;
  }
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

// Runs the process to its end, keeping what it writes on standard error.
inline ProcessEnd run_process(const TalvekProcess& process) {
  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) return {};
  const pid_t pid = start_process(process, error_pipe[1]);
  ::close(error_pipe[1]);
  std::string errors;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(error_pipe[0], buffer, sizeof buffer)) != 0) {
    if (n > 0) errors.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(error_pipe[0]);
  ProcessEnd end = wait_for(pid);
  end.errors = std::move(errors);
  return end;
}

}  // namespace talvek::testing
