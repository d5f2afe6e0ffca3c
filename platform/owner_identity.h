#pragma once
// A run that root starts on a tree another user owns acts as that user: the
// process takes the owner's identity for good before it opens anything in
// the tree, so every file access is checked as the owner's would be and the
// files it creates belong to the owner.

#include <sys/types.h>

namespace talvek {

struct HostOwner {
  uid_t user;
  gid_t group;  // the owned directory's group
};

bool running_as_root();

// Takes `owner`'s identity for the rest of the process, real, effective and
// saved: the user, the user's group and supplementary groups as the user
// database gives them (without an entry there, `owner.group` and no
// supplementary groups). 0 once root's rights are gone for good; otherwise
// the system's reason, and the process must not go on.
int take_identity_of(const HostOwner& owner);

}  // namespace talvek
