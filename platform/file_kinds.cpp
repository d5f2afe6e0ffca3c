/*
 * Sorts files into regular ones and the rest, and reports what could be done with an entry by
 * asking the system about permissions instead of opening it.
 */
#include "platform/file_kinds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "common/diagnostics.h"
#include "platform/binary_file.h"
#include "platform/host_tree.h"

namespace talvek {

int not_regular_reason(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : kNotARegularFile;
}

int not_regular_error(const BinaryFile& file) {
  struct stat st {};
  return ::fstat(file.descriptor(), &st) != 0 ? errno : not_regular_reason(st.st_mode);
}

FileState inspect_entry(HostTree& tree, HostEntry& entry) {
  FileState state;
  tree.take_existing_name(entry);
  state.host_path = entry.host_path();
  HostDirectory& directory = *entry.directory;
  if (!directory.exists()) {
    // Without a directory there is nothing to look up, so its own error becomes the file's.
    state.error = directory.error;
    return state;
  }
  const int at = directory.descriptor();
  const bool may_open_here = directory.trusted;
  struct stat st {};
  // Flags of 0 follow links, so st describes the file a link names, and a dangling link counts as
  // missing.
  if (::fstatat(at, entry.name.c_str(), &st, 0) != 0) {
    state.error = errno;
    // Making a file needs write and search permission on the directory, tested for the effective
    // user that an open would use.
    state.writable = may_open_here && ::faccessat(at, ".", W_OK | X_OK, AT_EACCESS) == 0;
    return state;
  }
  const std::optional<uid_t> link = HostTree::link_owner(directory, entry.name);
  const bool planted_link = link && !tree.may_follow(directory, *link);
  state.exists = true;
  state.regular = S_ISREG(st.st_mode);
  state.readable = may_open_here && !planted_link && ::faccessat(at, entry.name.c_str(), R_OK, AT_EACCESS) == 0;
  state.writable = may_open_here && !planted_link && ::faccessat(at, entry.name.c_str(), W_OK, AT_EACCESS) == 0;
  state.error = not_regular_reason(st.st_mode);
  return state;
}

}  // namespace talvek
