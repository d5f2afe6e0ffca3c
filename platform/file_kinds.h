#pragma once
// The kinds of file the file service meets, and what a dry run sees of a
// file without changing, creating or locking anything.

#include <sys/types.h>

#include <filesystem>

namespace talvek {

class BinaryFile;
class HostTree;
struct HostEntry;

// What a dry run shows of a file.
struct FileState {
  std::filesystem::path host_path;
  bool exists = false;
  bool regular = false;  // a regular file (only that counts as a file to read)
  bool readable = false;
  bool writable = false;  // for a missing file: whether its directory takes a new file
  int error = 0;          // why it is missing or cannot be used, 0 when there is no reason
};

// Why a file of this kind (an st_mode) is no file to read or update: 0 for a
// regular file, EISDIR for a directory, kNotARegularFile for a FIFO or a device.
int not_regular_reason(mode_t mode);

// Why a file that opened is still no file to read or update (0 for a regular file).
int not_regular_error(const BinaryFile& file);

// The state of the file `entry` names in `tree`, its name taken as it exists.
FileState inspect_entry(HostTree& tree, HostEntry& entry);

}  // namespace talvek
