// A new binary file that appears with its first bytes already in it: made
// unnamed in its directory (O_TMPFILE), written, synced, then linked in
// under its name. A run that dies on the way leaves no file at all, never
// an empty or short one. Where the file system cannot make an unnamed file,
// or /proc cannot name it, the file is created and written in two steps.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "platform/host_tree.h"
#include "platform/path_map.h"

namespace talvek {
namespace {

// Links the unnamed file `file` into `directory` as `name`; fails with EEXIST when the name is taken.
bool link_unnamed(const BinaryFile& file, int directory, const std::string& name) {
  std::array<char, 32> self{};
  std::snprintf(self.data(), self.size(), "/proc/self/fd/%d", file.descriptor());
  if (::linkat(AT_FDCWD, self.data(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  return errno == ENOENT && ::linkat(file.descriptor(), "", directory, name.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

BinaryFile DosFiles::create_whole(std::string_view path, std::span<const std::uint8_t> bytes) {
  HostTree& tree = paths_->tree();
  HostEntry entry = paths_->locate(path);
  HostDirectory& directory = *entry.directory;
  if (!directory.exists()) return failed(entry.host_path(), directory.error);
  if (!directory.trusted) return failed(entry.host_path(), EACCES);
  if (tree.match(directory, entry.name)) return failed(entry.host_path(), EEXIST);
  BinaryFile file(::openat(directory.descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  if (!file.is_open()) {
    BinaryFile created = create(path);
    if (created.is_open() && !created.write(bytes)) return failed(entry.host_path(), created.error());
    return created;
  }
  if (!file.write(bytes) || !file.sync()) return failed(entry.host_path(), file.error());
  if (!link_unnamed(file, directory.descriptor(), entry.name)) {
    if (errno == EEXIST) return failed(entry.host_path(), EEXIST);
    BinaryFile created = create(path);  // no /proc: made and written in two steps
    if (created.is_open() && !created.write(bytes)) return failed(entry.host_path(), created.error());
    return created;
  }
  tree.name_added(directory, entry.name);
  sync_directory(directory);
  return file;
}

}  // namespace talvek
