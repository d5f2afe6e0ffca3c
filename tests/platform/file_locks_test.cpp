// The directory locks of the file service, and a binary file's sync,
// truncate and last error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

// Whether another open of `directory` could take its lock now.
bool lock_is_free(const std::filesystem::path& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // flock ties a lock to one open of the directory, so this new descriptor competes even with
  // locks held by the same process. LOCK_NB answers at once instead of waiting, and the close
  // gives back a lock won here.
  const bool free = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  ::close(descriptor);
  return free;
}

TEST(DirectoryLocks, ABusyDirectoryIsNamedAndNoLockIsLeftHeld) {
  test_support::TempDirectory temp;
  std::filesystem::create_directory(temp / "a");
  std::filesystem::create_directory(temp / "b");
  DosFiles files(temp.path());
  // Two paths share directory b, so its lock must be taken once for both, and a busy b is reported
  // as index 1, the first path in it.
  const std::string_view paths[] = {"a/X", "b/Y", "b/Z"};

  const int held = ::open((temp / "b").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  {
    const DirectoryLocks busy = files.lock_directories_of(paths, std::chrono::milliseconds(50));
    EXPECT_EQ(busy.busy(), std::optional<std::size_t>(1));
    EXPECT_EQ(files.last_failure().host_path, (temp / "b").string());
    EXPECT_EQ(files.last_failure().error, EWOULDBLOCK);
    // Checked while `busy` still exists: the failed attempt itself must leave a free, not its
    // destructor.
    EXPECT_TRUE(lock_is_free(temp / "a"));
  }
  ::close(held);

  {
    const DirectoryLocks locks = files.lock_directories_of(paths, std::chrono::milliseconds(0));
    EXPECT_EQ(locks.busy(), std::nullopt);
    EXPECT_FALSE(lock_is_free(temp / "a"));
    EXPECT_FALSE(lock_is_free(temp / "b"));
  }
  // Leaving the block destroyed `locks`, which must release both directories.
  EXPECT_TRUE(lock_is_free(temp / "a"));
  EXPECT_TRUE(lock_is_free(temp / "b"));
}

TEST(BinaryFile, SyncTruncateAndTheLastError) {
  test_support::TempDirectory temp;
  DosFiles files(temp.path());
  BinaryFile file = files.create("TALVEK.LOG");
  const std::uint8_t bytes[45] = {};
  ASSERT_TRUE(file.write(bytes));
  EXPECT_TRUE(file.truncate(40));
  EXPECT_EQ(file.length(), 40);
  EXPECT_TRUE(file.sync());
  EXPECT_EQ(file.error(), 0);
  // A refused length must set the error that the successful calls before left at 0.
  EXPECT_FALSE(file.truncate(-1));
  EXPECT_EQ(file.error(), EINVAL);
  file.close();
  EXPECT_FALSE(file.write(bytes));
  EXPECT_EQ(file.error(), EBADF);
  EXPECT_FALSE(file.sync());
}

}  // namespace
}  // namespace talvek
