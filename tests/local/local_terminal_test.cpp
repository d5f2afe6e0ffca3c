// The real `talvek HOME LOCAL`: once with standard input at its end, once on a
// pseudo-terminal, read back through a small terminal emulator.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "sample_bbs/sample_bbs.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_program.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

// A BBS as drive C: would hold it: DIR/SF with its data directory C:\SF\DATA\.
std::filesystem::path make_bbs(const std::filesystem::path& directory) {
  SystemRecord system = sample::system_record();
  system.doors_today = 65535;
  system.new_users_today = 200;
  system.total_calls = 1234567;
  const std::filesystem::path home = directory / "SF";
  sample::write_bbs(home, system);
  return home;
}

TEST(LocalTerminal, EndOfStandardInputIsTheKeyPress) {
  test_support::TempDirectory directory;
  const std::filesystem::path home = make_bbs(directory.path());
  test_support::ChildProcess process;
  process.command = {TALVEK_BINARY, home.string(), "Local"};
  process.directory = home;
  const test_support::ProcessEnd end = test_support::run_child(process);  // standard input ends at once
  ASSERT_EQ(end.signal, 0);
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(home / "DATA" / "TALVEKTO.DAT"));  // the day records were kept
  EXPECT_FALSE(std::filesystem::exists(home / "DISPLAY" / "TALVEK.BBS"));
}

TEST(LocalTerminal, ShowsTheScreenRunsTheMarqueeAndEndsOnAKey) {
  test_support::TempDirectory directory;
  const std::filesystem::path home = make_bbs(directory.path());
  test_support::PtyProgram run({{TALVEK_BINARY, home.string(), "LOCAL"}, home});  // TALVEK.LOG goes in home
  ASSERT_TRUE(run.started());
  const termios modes_before = run.initial_modes();

  const auto window = [&] { return run.screen.row_text(15, 21, 60); };
  ASSERT_TRUE(
      run.read_until([&] { return run.screen.row_text(16).find("Press your favorite key") != std::string::npos; }));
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
  const auto status = run.wait();
  ASSERT_TRUE(status.has_value()) << "talvek did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(run.screen.cursor_visible);
  EXPECT_FALSE(run.screen.alternate_screen);
  EXPECT_TRUE(run.screen.program_screen_blank());
  const termios modes_after = run.modes();
  EXPECT_EQ(modes_after.c_lflag & (ICANON | ECHO | ISIG), modes_before.c_lflag & (ICANON | ECHO | ISIG));
}

}  // namespace
}  // namespace talvek
