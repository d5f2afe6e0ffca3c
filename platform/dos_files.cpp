#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "common/ascii.h"
#include "common/drive_letter.h"
#include "platform/files.h"
#include "platform/host_tree.h"
#include "platform/path_map.h"

namespace talvek {

namespace fs = std::filesystem;

DosFiles::DosFiles(fs::path current_directory, std::string home_argument)
    : paths_(std::make_unique<DosPathMap>(std::move(current_directory), std::move(home_argument))) {}

DosFiles::~DosFiles() = default;
DosFiles::DosFiles(DosFiles&& other) noexcept = default;
DosFiles& DosFiles::operator=(DosFiles&& other) noexcept = default;

fs::path DosFiles::host_path(std::string_view path) { return paths_->host_path(path); }

void DosFiles::map_drive(char letter, fs::path root, DriveSource source) {
  paths_->map_drive(letter, std::move(root), source);
}

std::vector<DriveRoot> DosFiles::drive_roots() const { return paths_->drive_roots(); }

std::optional<char> DosFiles::unfound_drive(std::string_view path) const {
  if (!has_drive_letter(path)) return std::nullopt;
  const char letter = ascii_upper(path[0]);
  for (const DriveRoot& root : paths_->drive_roots())
    if (root.letter == letter) return std::nullopt;
  return letter;
}

FileState DosFiles::inspect(std::string_view path) {
  HostEntry entry = paths_->locate(path);
  return inspect_entry(paths_->tree(), entry);
}

std::optional<HostOwner> DosFiles::owner_of_directory_of(std::string_view path) {
  const HostEntry entry = paths_->locate(path);
  struct stat st {};
  if (!entry.directory->exists() || ::fstat(entry.directory->descriptor(), &st) != 0) return std::nullopt;
  return HostOwner{st.st_uid, st.st_gid};
}

BinaryFile DosFiles::failed(const std::string& host_path, int error) {
  last_failure_ = FileFailure{host_path, error};
  return BinaryFile();
}

// Opened without blocking, so a FIFO in the file's place cannot stall the
// run; only a regular file is a file to read or update, as DOS refuses a
// directory and a FIFO or a device in a day file's place would block its reads.
BinaryFile DosFiles::open_regular(std::string_view path, int access) {
  HostEntry entry = paths_->locate(path);
  HostEntry target;
  BinaryFile file = paths_->tree().open_following_trusted_links(entry, access, target);
  if (!file.is_open()) return failed(entry.host_path(), errno);
  if (const int error = not_regular_error(file); error != 0) return failed(entry.host_path(), error);
  return file;
}

BinaryFile DosFiles::open_for_update(std::string_view path) { return open_regular(path, O_RDWR); }

BinaryFile DosFiles::open_read_only(std::string_view path) { return open_regular(path, O_RDONLY); }

BinaryFile DosFiles::create(std::string_view path) {
  HostTree& tree = paths_->tree();
  HostEntry entry = paths_->locate(path);
  HostDirectory& directory = *entry.directory;
  if (!directory.exists()) return failed(entry.host_path(), directory.error);
  if (!directory.trusted) return failed(entry.host_path(), EACCES);
  if (std::optional<std::string> existing = tree.match(directory, entry.name)) entry.name = std::move(*existing);
  BinaryFile file(
      ::openat(directory.descriptor(), entry.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.is_open()) return failed(entry.host_path(), errno);
  tree.name_added(directory, entry.name);
  sync_directory(directory);
  return file;
}

TextReader DosFiles::open_text_reader(std::string_view path) { return TextReader(open_read_only(path)); }

TextWriter DosFiles::open_text_writer(std::string_view path) {
  return TextWriter::open(paths_->tree(), paths_->locate(path), last_failure_);
}

DirectoryLocks DosFiles::lock_directories_of(std::span<const std::string_view> paths, std::chrono::milliseconds wait) {
  std::vector<HostEntry> entries;
  std::vector<const HostDirectory*> directories;
  entries.reserve(paths.size());
  directories.reserve(paths.size());
  for (const std::string_view path : paths) entries.push_back(paths_->locate(path));
  for (const HostEntry& entry : entries) directories.push_back(entry.directory.get());
  return DirectoryLocks::lock(directories, wait, last_failure_);
}

std::int32_t free_disk_space(const fs::path& directory) {
  struct statvfs info {};
  if (::statvfs(directory.c_str(), &info) != 0) {
    if (errno != ENAMETOOLONG) return 0;
    // Deeper than one path can name: asked through the directory's handle.
    HostTree tree;
    const std::shared_ptr<HostDirectory> opened = tree.base(directory.string());
    if (!opened->exists() || ::fstatvfs(opened->descriptor(), &info) != 0) return 0;
  }
  const unsigned long long bytes =
      static_cast<unsigned long long>(info.f_bavail) * static_cast<unsigned long long>(info.f_frsize);
  return static_cast<std::int32_t>(std::min<unsigned long long>(bytes, INT32_MAX));
}

}  // namespace talvek
