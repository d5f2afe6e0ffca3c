// Whole runs of both programs on trees that hold something other than files
// where files belong, or lie deeper than any path can name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sample_bbs/sample_bbs.h"
#include "tests/generator/run_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/deep_tree.h"
#include "tests/support/temp_directory.h"

namespace talvek::test_support {
namespace {

namespace fs = std::filesystem;

// Runs `binary` with `arguments` in the directory `at` (a handle, so any
// depth works), standard input empty, within ten seconds.
ProcessEnd run_in(const char* binary, const std::vector<std::string>& arguments, int at) {
  ChildProcess process;
  process.command = {binary};
  process.command.insert(process.command.end(), arguments.begin(), arguments.end());
  process.directory_handle = at;
  return run_child(process);
}

struct NotAFileCase {
  const char* path;   // under the harness's current directory
  const char* kind;   // "fifo" or "zero" (a link to /dev/zero)
  int exit_code;      // a stop for the files a run needs; the day files and the log are passed over
  const char* shown;  // on the report, when the run stops
};

void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.kind << " in place of " << c.path; }

std::string case_name(const ::testing::TestParamInfo<NotAFileCase>& info) {
  std::string name = std::string(info.param.kind) + "_" + info.param.path;
  for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

class NotAFileInPlace : public ::testing::TestWithParam<NotAFileCase> {};

// A FIFO, or a device that never ends, where a run expects a file: the run
// ends within seconds, with that file's own handling.
TEST_P(NotAFileInPlace, EndsTheRunWithinSeconds) {
  const NotAFileCase& c = GetParam();
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  const fs::path path = bbs.current() / c.path;
  fs::remove(path);
  if (std::string_view(c.kind) == "fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  } else {
    fs::create_symlink("/dev/zero", path);
  }
  const int current = ::open(bbs.current().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const ProcessEnd finished = run_in(TALVEK_BINARY, {bbs.home().string()}, current);
  ::close(current);
  EXPECT_EQ(finished.exit_code, c.exit_code) << finished.output;
  EXPECT_NE(finished.output.find(c.shown), std::string::npos) << finished.output;
}

INSTANTIATE_TEST_SUITE_P(Files, NotAFileInPlace,
                         ::testing::Values(NotAFileCase{"SF/SFNODE.DAT", "fifo", 1, "SFNODE.DAT"},
                                           NotAFileCase{"SF/DATA/SFSYSTEM.DAT", "fifo", 1, "SFSYSTEM.DAT"},
                                           NotAFileCase{"TALVEK.CFG", "fifo", 1, "TALVEK.CFG"},
                                           NotAFileCase{"TALVEK.CFG", "zero", 1, "TALVEK.CFG"},
                                           NotAFileCase{"SF/DATA/TALVEKTO.DAT", "fifo", 0, "Done!"},
                                           NotAFileCase{"SF/DATA/TALVEKYS.DAT", "fifo", 0, "Done!"},
                                           NotAFileCase{"SF/DATA/TALVEKTO.DAT", "zero", 0, "Done!"},
                                           NotAFileCase{"TALVEK.LOG", "fifo", 0, "Done!"},
                                           NotAFileCase{"BBS.ASC", "fifo", 1, "Error Opening [BBS.ASC] For Write."},
                                           NotAFileCase{"BBS.ANS", "fifo", 1, "Error Opening [BBS.ANS] For Write."}),
                         case_name);

// Both programs run in a working directory deeper than any path the host
// takes: every file is opened relative to a directory handle.
TEST(DeepWorkingDirectory, BothProgramsWork) {
  TempDirectory temp;
  const DeepTree deep(temp / "deep");
  SystemRecord system;
  system.calls_today = 9;
  const std::vector<std::uint8_t> node = sample::encode_node_record(1, "C:\\SF\\DATA\\");
  const std::vector<std::uint8_t> host = sample::encode_system_record(system);
  deep.write("SF/SFNODE.DAT", std::string(node.begin(), node.end()));
  deep.write("SF/DATA/SFSYSTEM.DAT", std::string(host.begin(), host.end()));
  deep.write("TALVEK.CFG", kWorkingConfig);

  const ProcessEnd generator = run_in(TALVEK_BINARY, {"SF"}, deep.handle());
  EXPECT_EQ(generator.exit_code, 0) << generator.output;
  EXPECT_NE(deep.read("BBS.ASC").find("Total Calls Today ......:     9"), std::string::npos);
  EXPECT_EQ(deep.read("SF/DATA/TALVEKTO.DAT").size(), 20U);
  EXPECT_TRUE(deep.exists("TALVEK.LOG"));

  deep.write("TALVEK.LOG", std::string(20, '\0'));
  const ProcessEnd viewer = run_in(TALVEKVW_BINARY, {}, deep.handle());
  EXPECT_EQ(viewer.exit_code, 0) << viewer.output;
  EXPECT_NE(viewer.output.find("Thank You For Keeping Your BBS History With TALVEK!"), std::string::npos)
      << viewer.output;
}

}  // namespace
}  // namespace talvek::test_support
