#pragma once
// DOS or host paths mapped onto the host's directories, once per open or
// create: "\" and "/" both separate; a name's trailing spaces and dots are
// dropped (not in a host path, one that starts with "/"); each existing
// component is matched exactly first, then without regard to case (the
// sorted-first name wins); "." is the directory itself; a drive "X:" is the
// nearest ancestor of the home directory, or else of the current directory,
// under which the path's directories exist, kept for the run, and ".." never
// leads above its root; a path without a drive is taken from the current
// directory (or "/"), ".." as the host has it. A name that does not exist is
// used as written. The home directory as the command line gives it, a DOS
// or a host path, is found the same way. Every directory on the way is a handle of the
// run's host tree (platform/host_tree.h), so any depth works.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/drive_letter.h"
#include "platform/dos_paths.h"
#include "platform/host_tree.h"

namespace talvek {

class DosPathMap {
 public:
  // `home_argument` is the generator's first argument (empty for the viewer):
  // drive letters are looked for above it first.
  DosPathMap(std::filesystem::path current_directory, std::string home_argument);

  // The directory and name a DOS or host path leads to, the name as written.
  HostEntry locate(std::string_view path);
  // The host path for a DOS or host path, its name as it exists.
  std::filesystem::path host_path(std::string_view path);

  // Maps drive `letter` to `root` for the rest of the run; mapped letters are never inferred.
  void map_drive(char letter, std::filesystem::path root, DriveSource source);
  // The drive roots in use so far, in letter order.
  std::vector<DriveRoot> drive_roots() const;

  HostTree& tree() { return tree_; }
  const std::filesystem::path& current_directory() const { return current_directory_; }

 private:
  // Whether the home argument names a directory of the host (one in DOS form, with a drive, does not).
  bool has_host_home() const { return !home_argument_.empty() && !has_drive_letter(home_argument_); }
  // The home directory the command line names, found once; none without a home argument in the host's tree.
  std::shared_ptr<HostDirectory> home_directory();
  std::optional<std::filesystem::path> drive_root(char letter, const std::vector<std::string>& directories);
  // How many leading `components` of `path` name the home directory as the command line gave it (0 if not all).
  std::size_t home_components_in(std::string_view path, const std::vector<std::string>& components) const;

  HostTree tree_;
  std::filesystem::path current_directory_;
  std::string home_argument_;
  std::map<char, DriveRoot> drive_roots_;
  std::shared_ptr<HostDirectory> home_directory_;
};

}  // namespace talvek
