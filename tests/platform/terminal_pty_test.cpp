// The terminal device end to end: the key probe runs on a pseudo-terminal,
// gets real key bytes and must leave the terminal as it found it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 5s;
const std::string kProbe = std::string(TEST_PROGRAMS_DIR) + "/key_probe";

// The key probe on the slave side of a fresh pseudo-terminal (80x25). The
// slave stays open here too, so its modes can be read before and after.
class ProbeOnPty {
 public:
  explicit ProbeOnPty(const std::string& codes_file) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    ::tcgetattr(slave_, &initial_modes_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(master_);
      for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal_number, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (::login_tty(slave_) != 0) ::_exit(120);
      ::execl(kProbe.c_str(), kProbe.c_str(), codes_file.c_str(), static_cast<char*>(nullptr));
      ::_exit(121);
    }
  }
  ~ProbeOnPty() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  ProbeOnPty(const ProbeOnPty&) = delete;
  ProbeOnPty& operator=(const ProbeOnPty&) = delete;

  // The probe's first frame is complete: the cursor is shown at its end.
  bool wait_for_first_frame() { return wait_for_output("KEY PROBE") && wait_for_output("\x1b[?25h"); }

  // Collects the probe's output until `text` has appeared in it.
  bool wait_for_output(std::string_view text) {
    const auto deadline = Clock::now() + kPatience;
    while (output_.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      collect_output(50);
    }
    return true;
  }

  void send(std::string_view bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The probe's wait status once it has ended.
  std::optional<int> wait_exit() {
    const auto deadline = Clock::now() + kPatience;
    while (!status_ && Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
      } else {
        collect_output(20);
      }
    }
    while (collect_output(0)) {
    }
    return status_;
  }

  termios modes() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes;
  }
  const termios& initial_modes() const { return initial_modes_; }
  void resize(int rows, int columns) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  void forget_output() { output_.clear(); }

  // Takes what the probe has written, waiting up to `timeout_ms` for it.
  bool collect_output(int timeout_ms) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return false;
    std::array<char, 4096> bytes;
    const ssize_t count = ::read(master_, bytes.data(), bytes.size());
    if (count <= 0) return false;
    output_.append(bytes.data(), static_cast<std::size_t>(count));
    return true;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  termios initial_modes_{};
  std::optional<int> status_;
  std::string output_;
};

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Waits until the probe has written `expected` to its codes file, keeping its output drained.
bool wait_for_codes(ProbeOnPty& probe, const std::filesystem::path& path, const std::string& expected) {
  const auto deadline = Clock::now() + kPatience;
  while (file_text(path) != expected) {
    if (Clock::now() > deadline) return false;
    probe.collect_output(20);
  }
  return true;
}

bool same_modes(const termios& left, const termios& right) {
  return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag && left.c_cflag == right.c_cflag &&
         left.c_lflag == right.c_lflag && std::memcmp(left.c_cc, right.c_cc, sizeof left.c_cc) == 0;
}

void expect_screen_modes(const termios& modes) {
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(modes.c_lflag & ISIG, 0u) << "Ctrl-C must still interrupt";
  EXPECT_EQ(modes.c_iflag & ICRNL, 0u);
  EXPECT_EQ(modes.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(modes.c_cc[VQUIT], _POSIX_VDISABLE);
}

// The output ends on the normal screen with the cursor shown.
void expect_terminal_given_back(const std::string& output) {
  const auto entered = output.rfind("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_TRUE(output.ends_with("\x1b[?1049l")) << "the normal screen comes back last";
  const auto hidden = output.rfind("\x1b[?25l");
  const auto shown = output.rfind("\x1b[?25h");
  ASSERT_NE(shown, std::string::npos);
  EXPECT_TRUE(hidden == std::string::npos || shown > hidden);
  EXPECT_GT(output.rfind("\x1b[0m"), output.rfind("\x1b[0;"));
}

TEST(TerminalOnPty, DecodesKeysAndRestoresTheTerminal) {
  const testing::TempDirectory directory;
  const auto codes = directory / "codes.txt";
  ProbeOnPty probe(codes.string());
  ASSERT_TRUE(probe.wait_for_first_frame());
  expect_screen_modes(probe.modes());

  probe.send("\x1b");
  ASSERT_TRUE(wait_for_codes(probe, codes, "27\n")) << "a lone Esc is a key of its own";
  probe.send("\x1b[A");
  probe.send("\x7f");
  probe.send("q");
  const auto status = probe.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(file_text(codes), "27\n0\n72\n8\n113\n");
  EXPECT_TRUE(same_modes(probe.modes(), probe.initial_modes()));
  expect_terminal_given_back(probe.output());
}

TEST(TerminalOnPty, ResizeWhileWaitingRedrawsForTheNewSize) {
  const testing::TempDirectory directory;
  ProbeOnPty probe((directory / "codes.txt").string());
  ASSERT_TRUE(probe.wait_for_first_frame());
  probe.forget_output();
  probe.resize(24, 80);
  ASSERT_TRUE(probe.wait_for_first_frame());  // the whole frame again
  EXPECT_NE(probe.output().find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(probe.output().find("\x1b[25;"), std::string::npos) << "an 80x24 terminal gets no row 25";
  probe.send("q");
  ASSERT_TRUE(probe.wait_exit().has_value());
}

struct SignalCase {
  const char* name;
  int signal_number;
  bool typed;  // Ctrl-C on the terminal rather than kill()
};

void PrintTo(const SignalCase& named_case, std::ostream* out) { *out << named_case.name; }

class TerminalOnPtySignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalOnPtySignals, EndByTheSignalWithTheTerminalRestored) {
  const testing::TempDirectory directory;
  ProbeOnPty probe((directory / "codes.txt").string());
  ASSERT_TRUE(probe.wait_for_first_frame());
  if (GetParam().typed) {
    probe.send("\x03");
  } else {
    ::kill(probe.pid(), GetParam().signal_number);
  }
  const auto status = probe.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam().signal_number);
  EXPECT_TRUE(same_modes(probe.modes(), probe.initial_modes()));
  expect_terminal_given_back(probe.output());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalOnPtySignals,
                         ::testing::Values(SignalCase{"ctrl_c", SIGINT, true}, SignalCase{"sigterm", SIGTERM, false},
                                           SignalCase{"sighup", SIGHUP, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

}  // namespace
}  // namespace talvek
