// Owners by name: the user database's name for a user, the owner of a file
// or, for a missing one, of its directory.

#include "platform/file_owner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "sample_bbs/sample_bbs.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

// The name /etc/passwd gives `user`, read here line by line; empty when it has none.
std::string name_in_passwd(uid_t user) {
  std::ifstream passwd("/etc/passwd");
  for (std::string line; std::getline(passwd, line);) {
    const std::size_t name_end = line.find(':');
    const std::size_t uid_start = line.find(':', name_end + 1) + 1;
    if (line.substr(uid_start, line.find(':', uid_start) - uid_start) == std::to_string(user)) {
      return line.substr(0, name_end);
    }
  }
  return {};
}

TEST(FileOwner, NamesTheOwnerOfAFileOrOfTheDirectoryOfAMissingOne) {
  const std::string me = name_in_passwd(::geteuid());
  ASSERT_NE(me, "") << "the test's user has no line in /etc/passwd";
  EXPECT_EQ(running_user_name(), me);
  EXPECT_EQ(user_name(0), "root");
  EXPECT_EQ(user_name(4242421), "uid 4242421");

  test_support::TempDirectory temp;
  sample::write_text_file(temp / "TALVEK.LOG", "");
  const std::optional<EntryOwner> file = owner_of(temp / "TALVEK.LOG");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, me);
  EXPECT_FALSE(file->of_directory);

  const std::optional<EntryOwner> missing = owner_of(temp / "TALVEKTO.DAT");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->name, me);
  EXPECT_TRUE(missing->of_directory);

  EXPECT_FALSE(owner_of(temp / "NONE" / "TALVEKTO.DAT"));
}

TEST(FileOwner, NamesALinksOwnerAndTheOwnerOfTheFileItNames) {
  test_support::TempDirectory temp;
  std::filesystem::create_symlink("/", temp / "TALVEKYS.DAT");
  const std::optional<EntryOwner> link = owner_of(temp / "TALVEKYS.DAT");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->name, name_in_passwd(::geteuid()));
  EXPECT_EQ(link->link_target, "root");

  std::filesystem::create_symlink(temp / "NOWHERE", temp / "TALVEK.LOG");
  const std::optional<EntryOwner> dangling = owner_of(temp / "TALVEK.LOG");
  ASSERT_TRUE(dangling);
  EXPECT_FALSE(dangling->link_target);
}

}  // namespace
}  // namespace talvek
