// Two runs of the real program at once on one BBS tree: the fault injector
// (tests/support/fault_injector.c) holds the first at a chosen file-changing
// call while the second runs from start to end, then lets the first go on.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/generator/run_harness.h"
#include "tests/support/child_process.h"

namespace talvek::test_support {
namespace {

// Both ends of a socket pair: the test's and the held run's.
struct HoldLine {
  int test_end = -1;
  int run_end = -1;
  HoldLine() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
      test_end = ends[0];
      run_end = ends[1];
    }
  }
  ~HoldLine() {
    ::close(test_end);
    ::close(run_end);
  }
  HoldLine(const HoldLine&) = delete;
  HoldLine& operator=(const HoldLine&) = delete;

  // Whether the run said it is held, within ten seconds.
  bool held() const {
    pollfd line{test_end, POLLIN, 0};
    char byte = 0;
    return ::poll(&line, 1, 10'000) == 1 && ::read(test_end, &byte, 1) == 1;
  }
  bool release() const { return ::write(test_end, "g", 1) == 1; }
};

ChildProcess talvek_in(const GeneratorHarness& bbs) {
  ChildProcess process;
  process.command = {TALVEK_BINARY, bbs.home().string()};
  process.directory = bbs.current();
  return process;
}

ChildProcess talvek_held_before(const GeneratorHarness& bbs, const std::string& call, const HoldLine& line) {
  ChildProcess process = talvek_in(bbs);
  process.preload = FAULT_INJECTOR_LIBRARY;
  process.environment = {"TALVEK_FAULT_HOLD_AT=" + call, "TALVEK_FAULT_HOLD_FD=" + std::to_string(line.run_end)};
  process.keep_open = line.run_end;
  return process;
}

std::set<std::string> names_in(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
  return names;
}

SystemRecord host_figures(std::uint16_t calls) {
  SystemRecord system;
  system.date = "05-01-96";
  system.calls_today = calls;
  system.sysop_name = "Sysop";
  return system;
}

// A run has made its new ASCII display file and given it its temporary name,
// and is held just before the rename over BBS.ASC. A second run opens
// BBS.ASC meanwhile, and clears away the temporary names beside it that no
// live run holds: it must leave the held run's, which that run's lock keeps.
// Both runs then put their files in place, and no temporary name is left.
TEST(TwoRuns, ARunsTemporaryDisplayFileOutlivesASecondRunBesideIt) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  bbs.write_system(host_figures(5));
  ASSERT_EQ(bbs.run_normal(), 0);
  const std::set<std::string> names = names_in(bbs.current());
  bbs.write_system(host_figures(6));  // new figures, so the display files change

  const HoldLine line;
  StartedChild held(talvek_held_before(bbs, "renameat BBS.ASC", line));
  ASSERT_TRUE(line.held());
  const ProcessEnd second = run_child(talvek_in(bbs));
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.errors, "");
  const std::vector<std::uint8_t> second_ascii = bbs.bytes_of(bbs.current() / "BBS.ASC");
  ASSERT_TRUE(line.release());
  const ProcessEnd first = held.finish();

  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.errors, "");
  EXPECT_EQ(first.output.find("Error!"), std::string::npos) << first.output;
  EXPECT_EQ(bbs.bytes_of(bbs.current() / "BBS.ASC"), second_ascii);
  EXPECT_EQ(names_in(bbs.current()), names);
}

}  // namespace
}  // namespace talvek::test_support
