#pragma once
// Who owns a file, by name, and who the run is: for the lines that say why
// a file refused the run ("owned by bbs, this run is root").

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace talvek {

// A user's entry in the user database.
struct UserEntry {
  std::string name;
  gid_t group;  // the user's own group
};
// None when the database has no entry for `user` (or one too large to read).
std::optional<UserEntry> user_entry(uid_t user);

// The user's name in the user database, or "uid N" when it has none.
std::string user_name(uid_t user);
// The name of the user this process acts as: its effective user.
std::string running_user_name();

struct EntryOwner {
  std::string name;           // as user_name() gives it
  bool of_directory = false;  // the entry does not exist: the owner of the directory that would hold it
  // The entry is a symbolic link: the owner of the file it names, when that can be looked at.
  std::optional<std::string> link_target;
};
// The owner of the entry at `host_path` (a link itself, and what it names),
// or of its directory when there is no such entry; none when neither can be looked at.
std::optional<EntryOwner> owner_of(const std::filesystem::path& host_path);

}  // namespace talvek
