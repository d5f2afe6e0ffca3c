// The version of an open file: which changes it tells apart, and when a
// version is too recent to vouch for the file's bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/platform.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

TEST(FileVersion, AnyFieldThatDiffersOrAnUnsettledVersionMeansTheFileMayHaveChanged) {
  const FileVersion read{.device = 1,
                         .inode = 2,
                         .length = 40,
                         .modified_nanoseconds = 1'000'000'001,
                         .changed_nanoseconds = 1'000'000'002,
                         .settled = true};
  struct Case {
    const char* name;
    void (*change)(FileVersion&);
    bool may_have_changed;
  };
  const Case cases[] = {
      {"nothing", [](FileVersion&) {}, false},
      {"the device", [](FileVersion& v) { v.device = 9; }, true},
      {"the inode", [](FileVersion& v) { v.inode = 9; }, true},
      {"the length", [](FileVersion& v) { v.length = 20; }, true},
      {"a nanosecond of the modification time", [](FileVersion& v) { ++v.modified_nanoseconds; }, true},
      {"a nanosecond of the change time", [](FileVersion& v) { ++v.changed_nanoseconds; }, true},
  };
  for (const Case& c : cases) {
    FileVersion now = read;
    c.change(now);
    EXPECT_EQ(may_have_changed(read, now), c.may_have_changed) << c.name;
  }
  FileVersion unsettled = read;
  unsettled.settled = false;
  EXPECT_TRUE(may_have_changed(unsettled, unsettled));
}

// A file just written is unsettled; once a time stamp's tick has passed its
// version holds until the file is rewritten in place, length unchanged.
TEST(FileVersion, SettlesAfterAChangeAndTellsARewriteInPlace) {
  test_support::TempDirectory temp;
  std::ofstream(temp / "TALVEK.LOG") << "abcdefg";
  const BinaryFile file = DosFiles(temp.path()).open_read_only("TALVEK.LOG");
  ASSERT_TRUE(file.is_open());
  const FileVersion fresh = file_version(file);
  struct stat st {};
  ASSERT_EQ(::stat((temp / "TALVEK.LOG").c_str(), &st), 0);
  EXPECT_EQ(fresh.inode, st.st_ino);
  EXPECT_EQ(fresh.device, st.st_dev);
  EXPECT_EQ(fresh.length, 7);
  EXPECT_FALSE(fresh.settled);

  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const FileVersion settled = file_version(file);
  EXPECT_TRUE(settled.settled);
  EXPECT_FALSE(may_have_changed(settled, file_version(file)));
  std::ofstream(temp / "TALVEK.LOG", std::ios::binary | std::ios::in | std::ios::out) << "X";
  EXPECT_TRUE(may_have_changed(settled, file_version(file)));
}

TEST(FileVersion, AClosedFileHasNoSettledVersion) {
  const FileVersion version = file_version(BinaryFile());
  EXPECT_EQ(version.length, -1);
  EXPECT_FALSE(version.settled);
}

}  // namespace
}  // namespace talvek
