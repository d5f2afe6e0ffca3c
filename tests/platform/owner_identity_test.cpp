// Root taking a tree owner's identity: for good, with the owner's groups
// only, so nothing of root's rights is left to the run.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sample_bbs/sample_bbs.h"
#include "tests/support/root_only.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

namespace fs = std::filesystem;

struct IdentityCase {
  const char* what;
  HostOwner owner;
  gid_t group;                // the group the process must have
  std::vector<gid_t> groups;  // and its supplementary groups, sorted
};

std::vector<IdentityCase> identity_cases() {
  std::vector<IdentityCase> cases = {{"a user the user database does not know", {4343, 4344}, 4344, {}}};
  if (const passwd* nobody = ::getpwnam("nobody")) {
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    ::getgrouplist(nobody->pw_name, nobody->pw_gid, groups.data(), &count);
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    std::sort(groups.begin(), groups.end());
    cases.push_back({"nobody", {nobody->pw_uid, 4344}, nobody->pw_gid, groups});
  }
  return cases;
}

// What a child that took `c.owner`'s identity finds it may do: 0 when all is as it must be.
int check_identity_in_child(const IdentityCase& c, const fs::path& root_file) {
  if (take_identity_of(c.owner) != 0) return 10;
  uid_t user[3] = {};
  gid_t group[3] = {};
  if (::getresuid(&user[0], &user[1], &user[2]) != 0 || ::getresgid(&group[0], &group[1], &group[2]) != 0) return 11;
  for (int i = 0; i < 3; ++i) {
    if (user[i] != c.owner.user || group[i] != c.group) return 12;
  }
  std::vector<gid_t> groups(64);
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  std::sort(groups.begin(), groups.end());
  if (groups != c.groups) return 13;
  if (::setuid(0) == 0 || ::setgid(0) == 0 || ::setgroups(0, nullptr) == 0) return 14;  // no way back
  if (::access(root_file.c_str(), R_OK) == 0 || ::access(root_file.c_str(), W_OK) == 0) return 15;
  return 0;
}

TEST(OwnerIdentityAsRoot, TakesTheOwnersUserAndGroupsForGood) {
  TALVEK_REQUIRE_ROOT();
  test_support::TempDirectory temp;
  fs::permissions(temp.path(), static_cast<fs::perms>(0755));
  const fs::path root_file = temp / "ROOT.ONLY";
  sample::write_text_file(root_file, "root's");
  fs::permissions(root_file, fs::perms::owner_read | fs::perms::owner_write);
  for (const IdentityCase& c : identity_cases()) {
    SCOPED_TRACE(c.what);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(check_identity_in_child(c, root_file));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 take, 11 read back, 12 user or group, 13 groups, 14 way back, 15 root's file";
  }
  EXPECT_TRUE(running_as_root());
}

}  // namespace
}  // namespace talvek
