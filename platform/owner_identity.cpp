/*
 * Gives up root's identity for that of a file owner. The owner's groups are looked up first, then
 * groups and user are switched for the whole process and the result is checked; errors come back
 * as errno values, 0 meaning success.
 */
#include "platform/owner_identity.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file_owner.h"

namespace talvek {

namespace {

constexpr int kMaxGroups = 1024;

struct GroupSet {
  gid_t primary;
  std::vector<gid_t> supplementary;
};

// The groups the user database gives `owner.user`; `owner.group` alone without an entry there.
GroupSet groups_of(const HostOwner& owner) {
  const std::optional<UserEntry> entry = user_entry(owner.user);
  if (!entry) return {owner.group, {}};
  std::vector<gid_t> groups(kMaxGroups);
  int count = kMaxGroups;
  // More than 1024 groups make the call fail; the supplementary list is then left empty, giving
  // fewer rights, not more.
  if (::getgrouplist(entry->name.c_str(), entry->group, groups.data(), &count) < 0) count = 0;
  groups.resize(static_cast<std::size_t>(count));
  return {entry->group, std::move(groups)};
}

}  // namespace

bool running_as_root() { return ::geteuid() == 0; }

// The user id must change last, since setting groups needs root's rights. A failure midway leaves
// the earlier changes in force.
int take_identity_of(const HostOwner& owner) {
  const GroupSet groups = groups_of(owner);
  if (::setgroups(groups.supplementary.size(), groups.supplementary.data()) != 0) return errno;
  if (::setresgid(groups.primary, groups.primary, groups.primary) != 0) return errno;
  if (::setresuid(owner.user, owner.user, owner.user) != 0) return errno;
  uid_t real = 0;
  uid_t effective = 0;
  uid_t saved = 0;
  if (::getresuid(&real, &effective, &saved) != 0) return errno;
  const bool all_owners = real == owner.user && effective == owner.user && saved == owner.user;
  // No way back: were root's rights still there, this would succeed.
  if (!all_owners || (owner.user != 0 && ::setuid(0) == 0)) return EPERM;
  return 0;
}

}  // namespace talvek
