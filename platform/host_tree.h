#pragma once
// The host's directory tree as the file service walks it. Every directory on
// the way to a file is opened once per run and kept as a handle; each name is
// looked up relative to its directory's handle, so no path is ever too long
// for the host however deep the tree. A directory's names are read at most
// once per run, for matching a name without regard to case.
//
// A symbolic link is followed, for reading and for writing, only when it
// belongs to the running user or to the owner of the directory that holds it
// (run by root: only when it is root's), so a link planted by someone who may
// only write into a BBS directory cannot send a read or a write elsewhere.

#include <sys/types.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/binary_file.h"

namespace talvek {

// One directory of the host, open for the run (or known to be missing).
struct HostDirectory {
  BinaryFile handle;                      // not open when the directory is missing
  bool listable = false;                  // the handle can read the names (else it only serves lookups)
  std::string host_path;                  // as shown in messages
  int error = 0;                          // why it is missing
  bool trusted = true;                    // reached through no link the link rule does not follow
  std::shared_ptr<HostDirectory> parent;  // where ".." leads: the directory it was reached from
  std::optional<uid_t> owner;
  std::optional<std::vector<std::string>> names;  // sorted, read once

  bool exists() const { return handle.is_open(); }
  int descriptor() const { return handle.descriptor(); }
};

// A name in a host directory: where a path leads.
struct HostEntry {
  std::shared_ptr<HostDirectory> directory;
  std::string name;    // the existing name it matched, or as written
  bool exact = false;  // the name of a link's target: matched only exactly
  std::string host_path() const;
};

class HostTree {
 public:
  // A directory named by a host path: the current directory, a drive's root, "/".
  std::shared_ptr<HostDirectory> base(const std::string& host_path);
  // The directory `component` ("." and ".." included) leads to from `from`.
  std::shared_ptr<HostDirectory> step(const std::shared_ptr<HostDirectory>& from, std::string_view component);

  // The existing name in `directory` equal to `name`, exactly or else without
  // regard to case (the sorted-first of several).
  std::optional<std::string> match(HostDirectory& directory, std::string_view name);
  // Runs `attempt` (a system call on a name in the directory, < 0 with errno on
  // failure) on the entry's name; when that name does not exist, once more on
  // the name that matches it without regard to case, which the entry then takes.
  template <typename Attempt>
  int with_match(HostEntry& entry, Attempt attempt);
  // The entry's name as it exists (exact or matched), or as written.
  void take_existing_name(HostEntry& entry);
  const std::vector<std::string>& names(HostDirectory& directory);
  void name_added(HostDirectory& directory, const std::string& name);
  void name_removed(HostDirectory& directory, const std::string& name);

  // Whether the link rule follows a link owned by `link_owner` in `directory`.
  bool may_follow(HostDirectory& directory, uid_t link_owner);
  // The owner of `name` in `directory` when it is a symbolic link; none otherwise.
  static std::optional<uid_t> link_owner(const HostDirectory& directory, const std::string& name);
  // Makes `entry`, a symbolic link, the entry its text names; false (errno set)
  // when the text cannot be read or leads nowhere. `links` counts the links
  // followed in one look-up, against loops.
  bool follow_link(HostEntry& entry, int& links);

  // The entry opened with `access` (open flags), following only the links
  // the link rule follows. `entry` keeps the name as matched; `target` is
  // where the open went. Not open (errno set) when it cannot be.
  BinaryFile open_following_trusted_links(HostEntry& entry, int access, HostEntry& target);

  static constexpr int kMaxLinks = 40;

 private:
  HostDirectory open_child(const std::shared_ptr<HostDirectory>& parent, std::string name, bool exact, int& links);
  uid_t owner(HostDirectory& directory);

  std::map<std::string, std::shared_ptr<HostDirectory>> bases_;
  std::map<std::pair<const HostDirectory*, std::string>, std::shared_ptr<HostDirectory>> children_;
  std::optional<uid_t> user_;
};

// Syncs the directory itself, so that a new or renamed name in it lasts.
void sync_directory(HostDirectory& directory);

// Gives the unnamed file `file` (made with O_TMPFILE) the name `name` in
// `directory`; false (errno set, EEXIST when the name is taken) when it
// cannot, as without /proc.
bool link_unnamed(int file, int directory, const std::string& name);

template <typename Attempt>
int HostTree::with_match(HostEntry& entry, Attempt attempt) {
  const int result = attempt(entry.name.c_str());
  if (result >= 0 || errno != ENOENT || entry.exact) return result;
  std::optional<std::string> found = match(*entry.directory, entry.name);
  if (!found || *found == entry.name) {
    errno = ENOENT;
    return result;
  }
  entry.name = std::move(*found);
  return attempt(entry.name.c_str());
}

}  // namespace talvek
