// The real `talvek HOME LOCAL`: once with standard input at its end, once on a
// pseudo-terminal, read back through a small terminal emulator.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_directory.h"
#include "tools/sample_bbs.h"

namespace talvek {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);  // a hung program fails the test, it never hangs it

// A BBS as drive C: would hold it: DIR/SF with its data directory C:\SF\DATA\.
std::filesystem::path make_bbs(const std::filesystem::path& directory) {
  SystemRecord system;
  system.date = "01-17-96";
  system.sysop_name = "Sysop";
  system.calls_today = 42;
  system.doors_today = 65535;
  system.new_users_today = 200;
  system.total_calls = 1234567;
  const std::filesystem::path home = directory / "SF";
  sample::write_bbs(home, system);
  return home;
}

// In the child: runs talvek from `home` (where TALVEK.LOG goes); never returns.
[[noreturn]] void exec_talvek(const std::filesystem::path& home, const char* mode) {
  if (::chdir(home.c_str()) == 0) {
    const std::string binary = TALVEK_BINARY;
    const std::string home_argument = home.string();
    const char* argv[] = {binary.c_str(), home_argument.c_str(), mode, nullptr};
    ::execv(binary.c_str(), const_cast<char* const*>(argv));
  }
  ::_exit(127);
}

// Waits for `child`, calling `while_waiting` between polls; kills it after kPatience.
int wait_for_exit(pid_t child, const std::function<void()>& while_waiting = [] { ::usleep(10'000); }) {
  const auto deadline = Clock::now() + kPatience;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "talvek did not end";
      return -1;
    }
    while_waiting();
  }
  return status;
}

TEST(LocalTerminal, EndOfStandardInputIsTheKeyPress) {
  testing::TempDirectory directory;
  const std::filesystem::path home = make_bbs(directory.path());
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const int null_input = ::open("/dev/null", O_RDONLY);
    const int null_output = ::open("/dev/null", O_WRONLY);
    ::dup2(null_input, STDIN_FILENO);
    ::dup2(null_output, STDOUT_FILENO);
    exec_talvek(home, "Local");
  }
  const int status = wait_for_exit(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::exists(home / "DATA" / "TALVEKTO.DAT"));  // the day records were kept
  EXPECT_FALSE(std::filesystem::exists(home / "DISPLAY" / "TALVEK.BBS"));
}

// Just enough of an xterm for the screen program: cursor moves, clears, the
// alternate screen and the cursor's visibility; colours are passed over.
class TerminalEmulator {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  TerminalEmulator() { clear(); }

  void feed(std::string_view bytes) {
    for (const char ch : bytes) feed_byte(static_cast<unsigned char>(ch));
  }
  // The row's glyphs as UTF-8, 1-based row and columns.
  std::string row_text(int row, int first_column = 1, int last_column = kColumns) const {
    std::string text;
    for (int column = first_column; column <= last_column; ++column) {
      text += cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
    return text;
  }
  bool screen_blank() const {
    for (int row = 1; row <= kRows; ++row) {
      if (row_text(row) != std::string(kColumns, ' ')) return false;
    }
    return true;
  }
  bool cursor_visible = true;
  bool alternate_screen = false;
  // The program's last screen: the alternate one as it was left, when it was used.
  bool program_screen_blank() const {
    return used_alternate_screen_ ? alternate_screen_left_blank_ : screen_blank();
  }

 private:
  void clear() {
    for (auto& row : cells_) row.fill(" ");
  }
  void feed_byte(unsigned char byte) {
    if (in_sequence_) return sequence_byte(byte);
    if (byte == 0x1b) {
      in_sequence_ = true;
      sequence_.clear();
      return;
    }
    if (byte == '\r') {
      column_ = 0;
    } else if (byte == '\n') {
      row_ = std::min(row_ + 1, kRows - 1);
    } else if (byte >= 0x80 && byte < 0xC0) {
      glyph_ += static_cast<char>(byte);  // a UTF-8 continuation
      if (--continuation_bytes_ == 0) put_glyph();
    } else if (byte >= 0xC0) {
      glyph_.assign(1, static_cast<char>(byte));
      continuation_bytes_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    } else if (byte >= 0x20) {
      glyph_.assign(1, static_cast<char>(byte));
      put_glyph();
    }
  }
  void put_glyph() {
    if (row_ < kRows && column_ < kColumns) {
      cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = glyph_;
    }
    column_ = std::min(column_ + 1, kColumns - 1);
  }
  void sequence_byte(unsigned char byte) {
    sequence_ += static_cast<char>(byte);
    if (sequence_.size() == 1 && byte != '[') {
      in_sequence_ = false;  // a two-byte escape: nothing the screen needs
      return;
    }
    if (sequence_.size() == 1 || byte < 0x40 || byte > 0x7e) return;
    in_sequence_ = false;
    control_sequence(sequence_.substr(1, sequence_.size() - 2), static_cast<char>(byte));
  }
  void control_sequence(const std::string& parameters, char final_byte) {
    if (!parameters.empty() && parameters[0] == '?') {
      const bool set = final_byte == 'h';
      if (parameters == "?25") cursor_visible = set;
      if (parameters == "?1049" && set != alternate_screen) {
        if (!set) alternate_screen_left_blank_ = screen_blank();
        used_alternate_screen_ = true;
        alternate_screen = set;
        std::swap(cells_, other_cells_);
        if (set) clear();
      }
      return;
    }
    std::vector<int> numbers{0};
    for (const char ch : parameters) {
      if (ch == ';') {
        numbers.push_back(0);
      } else if (ch >= '0' && ch <= '9') {
        numbers.back() = numbers.back() * 10 + (ch - '0');
      }
    }
    const auto number = [&](std::size_t i) { return i < numbers.size() && numbers[i] > 0 ? numbers[i] : 1; };
    if (final_byte == 'H' || final_byte == 'f') {
      row_ = std::min(number(0), kRows) - 1;
      column_ = std::min(number(1), kColumns) - 1;
    } else if (final_byte == 'J' && numbers[0] == 2) {
      clear();
    }
  }

  using Screen = std::array<std::array<std::string, kColumns>, kRows>;
  Screen cells_;
  Screen other_cells_;
  int row_ = 0;
  int column_ = 0;
  bool in_sequence_ = false;
  std::string sequence_;
  std::string glyph_;
  int continuation_bytes_ = 0;
  bool used_alternate_screen_ = false;
  bool alternate_screen_left_blank_ = false;
};

// talvek on the slave side of a pseudo-terminal of 80x25.
class PtyRun {
 public:
  explicit PtyRun(const std::filesystem::path& home) {
    winsize size{};
    size.ws_row = TerminalEmulator::kRows;
    size.ws_col = TerminalEmulator::kColumns;
    child_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) exec_talvek(home, "LOCAL");
  }
  ~PtyRun() {
    if (child_ > 0 && !ended_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool started() const { return child_ > 0; }

  // Feeds the emulator with whatever the program writes, until `done` or kPatience.
  bool read_until(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kPatience;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      read_some(50);
    }
    return true;
  }
  void send(std::string_view keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  int wait() {
    const int status = wait_for_exit(child_, [this] { read_some(10); });
    ended_ = true;
    return status;
  }
  termios terminal_modes() const {
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
  }

  TerminalEmulator screen;

 private:
  void read_some(int timeout_ms) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return;
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(master_, buffer.data(), buffer.size());
    if (n > 0) screen.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
};

TEST(LocalTerminal, ShowsTheScreenRunsTheMarqueeAndEndsOnAKey) {
  testing::TempDirectory directory;
  const std::filesystem::path home = make_bbs(directory.path());
  PtyRun run(home);
  ASSERT_TRUE(run.started());
  const termios modes_before = run.terminal_modes();

  const auto window = [&] { return run.screen.row_text(15, 21, 60); };
  ASSERT_TRUE(run.read_until([&] { return run.screen.row_text(16).find("Press your favorite key") != std::string::npos; }));
  EXPECT_EQ(run.screen.row_text(6), "          ╒[ TALVEK Local Stat Display Section ]═[ Zellor Software ]╕           ");
  EXPECT_EQ(run.screen.row_text(8, 12, 69), "  Total Number Of Callers.. : 1,234,567" + std::string(18, ' ') + "│");
  EXPECT_EQ(run.screen.row_text(9, 42, 44), "42 ");
  EXPECT_EQ(run.screen.row_text(13, 42, 44), "-1 ");
  EXPECT_EQ(run.screen.row_text(14, 42, 45), "-56 ");
  EXPECT_FALSE(run.screen.cursor_visible);

  // The marquee's line comes in from the right and moves on.
  ASSERT_TRUE(run.read_until([&] { return window() != std::string(40, ' '); }));
  const std::string first_seen = window();
  ASSERT_TRUE(run.read_until([&] { return window() != first_seen; }));
  EXPECT_NE(window(), std::string(40, ' '));

  run.send("x");
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(run.screen.cursor_visible);
  EXPECT_FALSE(run.screen.alternate_screen);
  EXPECT_TRUE(run.screen.program_screen_blank());
  const termios modes_after = run.terminal_modes();
  EXPECT_EQ(modes_after.c_lflag & (ICANON | ECHO | ISIG), modes_before.c_lflag & (ICANON | ECHO | ISIG));
}

}  // namespace
}  // namespace talvek
