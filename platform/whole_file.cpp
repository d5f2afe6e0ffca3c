// A new binary file that appears with its first bytes already in it: made
// unnamed in its directory (O_TMPFILE), written, synced, then linked in
// under its name. A run that dies on the way leaves no file at all, never
// an empty or short one. Where the file system cannot make an unnamed file,
// or /proc cannot name it, the file is created and written in two steps.

#include <fcntl.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/host_tree.h"
#include "platform/path_map.h"

namespace talvek {

BinaryFile DosFiles::create_whole(std::string_view path, std::span<const std::uint8_t> bytes) {
  HostTree& tree = paths_->tree();
  HostEntry entry = paths_->locate(path);
  HostDirectory& directory = *entry.directory;
  if (!directory.exists()) return failed(entry.host_path(), directory.error);
  if (!directory.trusted) return failed(entry.host_path(), EACCES);
  if (tree.match(directory, entry.name)) return failed(entry.host_path(), EEXIST);
  if (BinaryFile file(::openat(directory.descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666)); file.is_open()) {
    if (!file.write(bytes) || !file.sync()) return failed(entry.host_path(), file.error());
    if (link_unnamed(file.descriptor(), directory.descriptor(), entry.name)) {
      tree.name_added(directory, entry.name);
      sync_directory(directory);
      return file;
    }
    if (errno == EEXIST) return failed(entry.host_path(), EEXIST);
  }
  BinaryFile created = create(path);
  if (created.is_open() && !created.write(bytes)) return failed(entry.host_path(), created.error());
  return created;
}

}  // namespace talvek
