/*
 * Forks a child whose terminal is the slave of a new pseudo-terminal and drives it from the
 * master. The constructor does the whole launch, and signals and state queries then go to program_
 * while waiting is done on child_; the two differ when a session leader stands between the test
 * and the program. Output comes in through read_some, which adds each chunk to output_ and feeds
 * it to the screen, so the transcript and the emulator agree. read_until, read_for and wait are
 * loops around read_some with a deadline.
 */
#include "tests/support/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"

namespace talvek::test_support {

namespace {

using Clock = std::chrono::steady_clock;

// The caller's environment with the run's own changes.
std::vector<std::string> environment_for(const PtyCommand& command) {
  std::vector<std::string> changes = {"TERM=xterm", "NO_COLOR"};
  changes.insert(changes.end(), command.environment.begin(), command.environment.end());
  return environment_with(changes);
}

// In a child: signals as a fresh process has them, no core files.
void reset_process() {
  // Ignored signals and the blocked mask survive execve, so both have to be put back by hand. The
  // calls for SIGKILL and SIGSTOP fail and change nothing.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
}

// In the job's child: its own process group, in the terminal's foreground.
void become_foreground_job() {
  ::setpgid(0, 0);
  ::signal(SIGTTOU, SIG_IGN);  // a background group may not otherwise take the terminal
  ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
  ::signal(SIGTTOU, SIG_DFL);
}

// The session leader of a job: ends as its program ended.
[[noreturn]] void lead_session(pid_t program) {
  int status = 0;
  // A signal handler's interruption must not be taken for the program's end, so the wait is
  // repeated on EINTR.
  while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  // Passes the ending on, so that wait() reports the program's own: after an exit with 3 the
  // leader exits with 3, after a death by SIGTERM it resets that signal and dies of it too.
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

}  // namespace

// Compares the four flag words and the control characters; line speeds take no part.
bool same_modes(const termios& left, const termios& right) {
  return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag && left.c_cflag == right.c_cflag &&
         left.c_lflag == right.c_lflag && std::memcmp(left.c_cc, right.c_cc, sizeof left.c_cc) == 0;
}

bool raw_keys(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == 0; }

PtyProgram::PtyProgram(const PtyCommand& command) : screen(command.rows, command.columns) { start(command); }

void PtyProgram::start(const PtyCommand& command) {
  std::vector<std::string> arguments = command.arguments;
  std::vector<std::string> environment = environment_for(command);
  // Built before the fork, so the child need not allocate them. The string vectors must outlive
  // these pointers up to execve.
  const std::vector<char*> argv = exec_pointers(arguments);
  const std::vector<char*> envp = exec_pointers(environment);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(command.rows);
  size.ws_col = static_cast<unsigned short>(command.columns);
  int slave = -1;
  std::array<int, 2> program_pid{-1, -1};  // the job's child tells its pid through this pipe
  // O_CLOEXEC closes the program's copy of the write end at execve, which leaves the leader as the
  // one to report.
  if (command.own_job && ::pipe2(program_pid.data(), O_CLOEXEC) != 0) return;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
  ::tcgetattr(slave, &initial_modes_);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  child_ = ::fork();
  if (child_ == 0) {
    reset_process();
    // The exit code tells which step failed: 120 the terminal, 121 the directory, 122 the pid
    // report, 127 execve, which in an own job comes through the leader.
    if (::login_tty(slave) != 0) ::_exit(120);
    if (!command.directory.empty() && ::chdir(command.directory.c_str()) != 0) ::_exit(121);
    if (command.own_job) {
      const pid_t program = ::fork();
      if (program > 0) {
        ::setpgid(program, program);
        // The pid goes out after both setpgid attempts have had their chance, so a signal sent by
        // the test finds the process group in place.
        if (::write(program_pid[1], &program, sizeof program) != sizeof program) ::_exit(122);
        ::close(program_pid[1]);
        lead_session(program);
      }
      become_foreground_job();
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(slave);
  // Stays like this without an own job, and also when the leader ends before it reports a pid.
  program_ = child_;
  if (command.own_job) {
    ::close(program_pid[1]);
    pid_t program = -1;
    // Blocks until the pid arrives or the pipe ends. This process has closed its own write end
    // first; otherwise a child that died early would leave the read waiting forever.
    if (child_ > 0 && ::read(program_pid[0], &program, sizeof program) == sizeof program) program_ = program;
    ::close(program_pid[0]);
  }
}

PtyProgram::~PtyProgram() {
  // After a successful wait the pid is free for reuse, so it must not be signalled again. In an
  // own job the program is killed first, since killing its leader does not kill it.
  if (child_ > 0 && !waited_) {
    if (program_ != child_) ::kill(program_, SIGKILL);
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool PtyProgram::send(std::string_view bytes) const {
  return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Without the started() check a pid of -1 would make kill address every process the user may
// signal.
bool PtyProgram::signal(int signal_number) const { return started() && ::kill(program_, signal_number) == 0; }

void PtyProgram::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
  // Output written at the old size but not yet read will be fed to the screen at its new size.
  screen.resize(rows, columns);
}

// On Linux the master's modes are the slave's.
termios PtyProgram::modes() const {
  termios modes{};
  ::tcgetattr(master_, &modes);
  return modes;
}

void PtyProgram::set_modes(const termios& modes) const { ::tcsetattr(master_, TCSANOW, &modes); }

// The line reads like "41 (a b) S 1 ...": two places after the last ')' stands the state. A
// missing file gives an empty line and so 0; an ended child not yet waited for still has an entry,
// with Z.
char PtyProgram::state() const {
  std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t after_name = line.rfind(')');  // the name may hold spaces and parentheses
  return after_name == std::string::npos || after_name + 2 >= line.size() ? '\0' : line[after_name + 2];
}

// True when bytes arrived. False covers a timeout, an interruption and the end alike;
// output_ended_ tells the end from the others.
bool PtyProgram::read_some(int timeout_ms) {
  if (output_ended_) return false;
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, timeout_ms) <= 0) return false;
  std::array<char, 4096> bytes;
  const ssize_t count = ::read(master_, bytes.data(), bytes.size());
  if (count <= 0) {
    output_ended_ = errno != EINTR && errno != EAGAIN;  // EIO once every slave descriptor is closed
    return false;
  }
  const std::string_view received(bytes.data(), static_cast<std::size_t>(count));
  output_.append(received);
  screen.feed(received);
  return true;
}

bool PtyProgram::read_until(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  while (!done()) {
    // Tested after `done`, so a condition met by the last read still counts. The 20 ms slices let
    // `done` be asked again while the program is silent, as a condition on state() needs.
    if (Clock::now() > deadline || output_ended_) return false;
    read_some(20);
  }
  return true;
}

bool PtyProgram::read_until_output(std::string_view text, std::chrono::milliseconds patience) {
  const bool seen = read_until([&] { return output_.find(text, mark_) != std::string::npos; }, patience);
  // With "ab>cd>" and the mark at 0, the first search for ">" moves the mark to 3, the second to
  // 6. A failed search leaves it where it was.
  if (seen) mark_ = output_.find(text, mark_) + text.size();
  return seen;
}

void PtyProgram::read_for(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline && !output_ended_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A remainder under a millisecond is cut to 0, which would make poll return at once and the
    // loop spin; 1 lets it sleep.
    read_some(static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1)));
  }
}

std::optional<int> PtyProgram::wait(std::chrono::milliseconds patience) {
  if (!started()) return std::nullopt;
  const auto deadline = Clock::now() + patience;
  int status = 0;
  while (::waitpid(child_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) return std::nullopt;  // the destructor kills it
    // Reading goes on during the wait because a program blocked on a full terminal buffer would
    // not end. Once the output has ended read_some returns at once, so the sleep keeps the loop
    // from spinning.
    if (!read_some(10) && output_ended_) ::usleep(5'000);
  }
  waited_ = true;
  // What the program wrote just before it ended may still be in the terminal's buffer.
  while (read_some(0)) {
  }
  return status;
}

}  // namespace talvek::test_support
