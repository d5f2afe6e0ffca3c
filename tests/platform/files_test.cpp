#include <gtest/gtest.h>
#include <unistd.h>

#include "common/common.h"
#include "platform/platform.h"
#include "tests/support/temp_directory.h"
#include "tools/sample_bbs.h"

namespace talvek {
namespace {

TEST(DosFiles, ADirectoryIsNoFileToRead) {
  testing::TempDirectory temp;
  std::filesystem::create_directory(temp / "TALVEK.CFG");
  DosFiles files(temp.path());
  EXPECT_FALSE(files.open_read_only("TALVEK.CFG").is_open());
  EXPECT_FALSE(files.open_text_reader("talvek.cfg").is_open());
  EXPECT_FALSE(files.open_shared("TALVEK.CFG").is_open());
}

}  // namespace
}  // namespace talvek

namespace talvek {
namespace {

TEST(TextWriter, RewritesAWritableFileInPlaceWhereNoTemporaryFileCanBeMade) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any directory";
  testing::TempDirectory temp;
  const std::filesystem::path shared = temp / "display";
  std::filesystem::create_directory(shared);
  sample::write_text_file(shared / "TALVEK.BBS", "old contents that are longer");
  std::filesystem::permissions(shared, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  TextWriter writer;
  ASSERT_TRUE(writer.open(shared / "TALVEK.BBS"));
  writer.write("new\n");
  EXPECT_TRUE(writer.close());
  const std::vector<std::uint8_t> bytes = sample::read_file(shared / "TALVEK.BBS");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new\r\n");
}

}  // namespace
}  // namespace talvek
