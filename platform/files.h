#pragma once
// The DOS file services of one run: DOS or host paths mapped onto the host's
// file system (platform/dos_paths.h), binary files of fixed-size records,
// text streams in DOS text mode, directory locks, what a file is, and the
// free space of the current drive. Every open is made relative to a
// directory handle, so any depth works, and anything but a regular file
// where a file is read or updated counts as a file that cannot be opened,
// found without blocking.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binary_file.h"
#include "platform/directory_locks.h"
#include "platform/dos_paths.h"
#include "platform/file_failure.h"
#include "platform/file_kinds.h"
#include "platform/owner_identity.h"
#include "platform/standard_streams.h"
#include "platform/text_reader.h"
#include "platform/text_writer.h"

namespace talvek {

class DosPathMap;

class DosFiles {
 public:
  // `home_argument` is the generator's first argument (empty for the viewer):
  // drive letters are looked for above it first.
  DosFiles(std::filesystem::path current_directory, std::string home_argument = {});
  ~DosFiles();
  DosFiles(DosFiles&& other) noexcept;
  DosFiles& operator=(DosFiles&& other) noexcept;
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // The host path for a DOS or host path.
  std::filesystem::path host_path(std::string_view path);

  // Maps drive `letter` to `root` for the rest of the run; mapped letters are never inferred.
  void map_drive(char letter, std::filesystem::path root, DriveSource source);
  // The drive roots in use so far, in letter order.
  std::vector<DriveRoot> drive_roots() const;
  // The drive letter (upper case) of a DOS path whose drive is neither mapped
  // nor found by the uses of its paths so far: none of them opens, and the
  // host path tried for one is made up.
  std::optional<char> unfound_drive(std::string_view path) const;
  FileState inspect(std::string_view path);
  // The owner of the directory that holds `path`; none when it does not exist.
  std::optional<HostOwner> owner_of_directory_of(std::string_view path);
  // The host path and reason of the last open, create or lock that failed.
  const FileFailure& last_failure() const { return last_failure_; }

  // Read-write, others may keep it open; only a regular file opens. Here and
  // in every open, a symbolic link is followed only as the link rule of
  // platform/host_tree.h allows.
  BinaryFile open_for_update(std::string_view path);
  // For files this program never writes; only a regular file opens.
  BinaryFile open_read_only(std::string_view path);
  // A new empty read-write file (mode 0666 less the umask), its directory
  // synced so that the new name lasts; an existing file is never truncated:
  // the create fails instead.
  BinaryFile create(std::string_view path);
  // A new read-write file that appears with `bytes` in it in one step
  // (platform/whole_file.cpp): after a crash it is there whole or not at
  // all. Fails with EEXIST when the file exists.
  BinaryFile create_whole(std::string_view path, std::span<const std::uint8_t> bytes);
  TextReader open_text_reader(std::string_view path);
  TextWriter open_text_writer(std::string_view path);  // not open when the file cannot be written

  // Exclusive advisory locks on the directories that hold `paths`, waiting
  // at most `wait` in all (platform/directory_locks.h); last_failure() names
  // a directory that stayed locked.
  DirectoryLocks lock_directories_of(std::span<const std::string_view> paths, std::chrono::milliseconds wait);

 private:
  BinaryFile failed(const std::string& host_path, int error);
  // The file opened with `access` (open flags) when it is a regular file.
  BinaryFile open_regular(std::string_view path, int access);

  std::unique_ptr<DosPathMap> paths_;
  FileFailure last_failure_;
};

// Free bytes for the user on the file system of `directory`, saturated at
// 2,147,483,647; 0 when it cannot be read.
std::int32_t free_disk_space(const std::filesystem::path& directory);

}  // namespace talvek
