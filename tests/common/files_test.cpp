/*
 * Checks that a directory bearing the requested name gives a closed result from the read-only,
 * text-reader and shared opens of DosFiles alike.
 */
#include <gtest/gtest.h>

#include "common/common.h"
#include "tests/support/temp_directory.h"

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
