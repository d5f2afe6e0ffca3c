// The real talvekvw: with keys from a file, and on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/viewer/viewer_run.h"

namespace talvek::testing {
namespace {

struct Finished {
  int exit_code;
  std::string output;
};

// Runs talvekvw in `directory` with `arguments`, standard input from a file holding `keys`.
Finished run_with_input(const std::filesystem::path& directory, std::string_view keys, std::string_view arguments = "") {
  const auto input = directory / "keys.txt";
  const auto output = directory / "out.txt";
  std::ofstream(input, std::ios::binary) << keys;
  const std::string command = "cd '" + directory.string() + "' && '" TALVEKVW_BINARY "' " + std::string(arguments) +
                              " < '" + input.string() + "' > '" + output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(output, std::ios::binary).rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

TEST(ViewerProgram, RunsTheExitSequenceAtTheEndOfItsInput) {
  for (const char* keys : {"+-Q", "+-", "D12", "SCE"}) {
    ViewerRun files;
    files.write_log({day("12-25-95", 5), day("01-01-96", 6)});
    const Finished finished = run_with_input(files.directory.path(), keys);
    EXPECT_EQ(finished.exit_code, 0) << keys;
    EXPECT_EQ(finished.output,
              "TALVEK Log Viewer Version 1.60 (386) For TALVEK Version 3.10 And Above\n"
              "A Zellor Software Production, Now At Home On Linux\n"
              "\n"
              "Thank You For Keeping Your BBS History With TALVEK!\n")
        << keys;
  }
}

TEST(ViewerProgram, RefusalsAndInformation) {
  struct Case {
    const char* name;
    bool write_log;
    const char* arguments;
    int exit_code;
    const char* output_start;
  };
  const Case cases[] = {
      {"missing log", false, "", 1, "Sorry can't seem to open TALVEK.LOG\n"},
      {"empty log", true, "", 1, "Sorry no records in TALVEK.LOG yet!\nTry again in 24 Hours!\n"},
      {"version", false, "--version", 0, "talvekvw 1.60 (for TALVEK 3.50)\n"},
      {"help", false, "--help", 0, "Usage: talvekvw\n"},
      {"short help", false, "-h", 0, "Usage: talvekvw\n"},
  };
  for (const Case& c : cases) {
    ViewerRun files;
    if (c.write_log) files.write_log(std::vector<std::uint8_t>{});
    const Finished finished = run_with_input(files.directory.path(), "Q", c.arguments);
    EXPECT_EQ(finished.exit_code, c.exit_code) << c.name;
    EXPECT_TRUE(finished.output.starts_with(c.output_start)) << c.name << ": " << finished.output;
    if (c.exit_code == 1) {
      EXPECT_EQ(finished.output, c.output_start) << c.name;
    }
  }
}

// talvekvw on the slave side of a pseudo-terminal of 80x25.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(const std::filesystem::path& directory) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm", 1);
      ::execl(TALVEKVW_BINARY, TALVEKVW_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PseudoTerminal() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool started() const { return pid_ > 0 && master_ >= 0; }
  termios modes() const {
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
  }
  void type(std::string_view keys) { EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Reads until the output since the last call holds `text`; false when it does not come within 10 seconds.
  bool wait_for(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pending_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !read_some()) return false;
    }
    pending_.erase(0, pending_.find(text) + text.size());
    return true;
  }
  // Reads to the end of the output; the exit code.
  int finish() {
    while (read_some()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& pending() const { return pending_; }

 private:
  bool read_some() {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the program has ended
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  int master_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::string pending_;
};

TEST(ViewerProgram, BrowsesSearchesAndRestoresTheTerminal) {
  ViewerRun files;
  files.write_log({day("12-25-95", 5), day("01-01-96", 4242), day("07-04-96", 777)});
  PseudoTerminal terminal(files.directory.path());
  ASSERT_TRUE(terminal.started());
  const termios before = terminal.modes();
  ASSERT_TRUE(terminal.wait_for("Record Number"));
  terminal.type("+");
  EXPECT_TRUE(terminal.wait_for("4242"));
  terminal.type("D");
  EXPECT_TRUE(terminal.wait_for("Please Enter Search Date: "));
  terminal.type("070496");
  EXPECT_TRUE(terminal.wait_for("777"));
  terminal.type("S");
  // Only changed cells are drawn: wait for figures where the screen before was blank or different.
  EXPECT_TRUE(terminal.wait_for("1674"));  // the average calls
  terminal.type("c");
  EXPECT_TRUE(terminal.wait_for("5024"));  // the total calls
  terminal.type("Q");
  EXPECT_TRUE(terminal.wait_for("Record Number"));
  terminal.type("Q");
  EXPECT_TRUE(terminal.wait_for("\x1b[?1049l"));  // the alternate screen has ended
  EXPECT_EQ(terminal.finish(), 0);
  EXPECT_NE(terminal.pending().find("TALVEK Log Viewer Version 1.60 (386) For TALVEK Version 3.10 And Above"),
            std::string::npos);
  const termios after = terminal.modes();
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

}  // namespace
}  // namespace talvek::testing
