/*
 * Looks up names in the user database and the owners of entries on disk. owner_of builds on
 * user_name, which falls back to a number, so an unknown user still yields text.
 */
#include "platform/file_owner.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace talvek {

std::optional<UserEntry> user_entry(uid_t user) {
  std::vector<char> buffer(16384);  // the entry's strings; an entry that needs more goes by its number
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null, so both
  // are tested.
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  return UserEntry{found->pw_name != nullptr ? found->pw_name : "", found->pw_gid};
}

std::string user_name(uid_t user) {
  const std::optional<UserEntry> entry = user_entry(user);
  if (entry && !entry->name.empty()) return entry->name;
  return "uid " + std::to_string(user);
}

std::string running_user_name() { return user_name(::geteuid()); }

std::optional<EntryOwner> owner_of(const std::filesystem::path& host_path) {
  struct stat st {};
  if (::lstat(host_path.c_str(), &st) == 0) {
    EntryOwner owner{user_name(st.st_uid), false, std::nullopt};
    // This stat overwrites st, so the link's own owner was named first; a dangling link leaves
    // link_target empty.
    if (S_ISLNK(st.st_mode) && ::stat(host_path.c_str(), &st) == 0) owner.link_target = user_name(st.st_uid);
    return owner;
  }
  if (errno != ENOENT) return std::nullopt;
  // A bare name has no parent path and lives in the current directory.
  const std::filesystem::path directory = host_path.parent_path().empty() ? "." : host_path.parent_path();
  if (::stat(directory.c_str(), &st) == 0) return EntryOwner{user_name(st.st_uid), true, std::nullopt};
  return std::nullopt;
}

}  // namespace talvek
