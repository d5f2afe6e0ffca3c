// The real talvekvw where its log is no file: a FIFO in place of TALVEK.LOG.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_directory.h"

namespace talvek::test_support {
namespace {

TEST(ViewerProgram, AFifoInPlaceOfTheLogIsRefusedAtOnce) {
  TempDirectory temp;
  ASSERT_EQ(::mkfifo((temp / "TALVEK.LOG").c_str(), 0666), 0);
  ChildProcess process;
  process.command = {TALVEKVW_BINARY};
  process.directory = temp.path();
  const ProcessEnd finished = run_child(process);
  EXPECT_EQ(finished.exit_code, 1);
  EXPECT_NE(finished.output.find("Sorry can't seem to open TALVEK.LOG"), std::string::npos) << finished.output;
}

}  // namespace
}  // namespace talvek::test_support
