/*
 * Carries out file work on the host for paths written the DOS way. DosFiles::locate turns a path
 * into a directory handle and a last name, and opening, creating, inspecting and locking start
 * from that pair, acting relative to the handle. BinaryFile loops over the system calls and keeps
 * the error number of a failed read or write, while DosFiles keeps the last failed open, create or
 * lock in last_failure_. Drive roots are remembered in drive_roots_ once found, so the first path
 * on a drive can decide where later ones lead.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>
#include <tuple>
#include <utility>

#include "common/ascii.h"
#include "common/diagnostics.h"

namespace talvek {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Binary files

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  // Closing first keeps the old descriptor from leaking, and the self test keeps an assignment to
  // itself from closing the file. Only the descriptor moves; error_ stays as it was.
  if (this != &other) {
    close();
    descriptor_ = other.release();
  }
  return *this;
}

bool BinaryFile::failed(int error) {
  error_ = error;
  return false;
}

// Reads on until the buffer is full, so a short count means the end of the file or an error, and
// error_ tells which: 0 at the end. Bytes read before an error are still counted.
std::size_t BinaryFile::read(std::span<std::uint8_t> buffer) {
  error_ = is_open() ? 0 : EBADF;
  std::size_t total = 0;
  while (is_open() && total < buffer.size()) {
    const ssize_t n = ::read(descriptor_, buffer.data() + total, buffer.size() - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

bool BinaryFile::write(std::span<const std::uint8_t> bytes) {
  if (!is_open()) return failed(EBADF);
  error_ = 0;
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t n = ::write(descriptor_, bytes.data() + total, bytes.size() - total);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 makes no progress and sets no errno, so EIO is reported to keep the
    // loop from spinning. What earlier rounds wrote stays in the file.
    if (n <= 0) return failed(n < 0 ? errno : EIO);
    total += static_cast<std::size_t>(n);
  }
  return true;
}

bool BinaryFile::seek(std::int64_t position) {
  if (!is_open()) return failed(EBADF);
  if (position < 0) return failed(EINVAL);
  if (::lseek(descriptor_, static_cast<off_t>(position), SEEK_SET) < 0) return failed(errno);
  error_ = 0;
  return true;
}

bool BinaryFile::sync() {
  if (!is_open()) return failed(EBADF);
  // The data and the length, what reading the file back needs; its times
  // may follow later, which spares an in-place update a journal commit.
  if (::fdatasync(descriptor_) != 0) return failed(errno);
  error_ = 0;
  return true;
}

bool BinaryFile::truncate(std::int64_t length) {
  if (!is_open()) return failed(EBADF);
  if (length < 0) return failed(EINVAL);
  while (::ftruncate(descriptor_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return failed(errno);
  }
  error_ = 0;
  return true;
}

// Gives -1 for a closed file or a failed fstat, and being const leaves error_ untouched.
std::int64_t BinaryFile::length() const {
  struct stat st {};
  if (!is_open() || ::fstat(descriptor_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

void BinaryFile::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  // Marks the file closed, so a second close() does nothing and cannot hit a descriptor number the
  // system has since handed out again.
  descriptor_ = -1;
}

int not_regular_reason(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : kNotARegularFile;
}

// ---------------------------------------------------------------------------
// Text streams

int TextReader::next_char() {
  // Bytes come back as 0 to 255, which keeps -1 free to mean the end. Once ended_ is set no
  // further read is tried. Every carriage return is skipped, also one that no line feed follows.
  while (true) {
    if (position_ == buffered_) {
      if (ended_) return -1;
      buffered_ = file_.read(buffer_);
      position_ = 0;
      if (buffered_ == 0) {
        ended_ = true;
        return -1;
      }
    }
    const std::uint8_t ch = buffer_[position_++];
    if (ch == '\r') continue;
    if (ch == 26) {  // Ctrl-Z ends a DOS text file
      ended_ = true;
      // Drops what is still buffered after the Ctrl-Z, so later calls find the buffer used up and
      // stop at ended_.
      position_ = buffered_;
      return -1;
    }
    return ch;
  }
}

std::optional<std::string> TextReader::read_line(std::size_t size) {
  if (!is_open() || size < 2) return std::nullopt;
  std::string line;
  // The size counts a terminating zero as fgets does, so a size of 5 yields at most 4 characters.
  // The rest of a longer line comes with the next call, and a line feed that fits is kept, which
  // tells a whole line from a cut one.
  while (line.size() + 1 < size) {
    const int ch = next_char();
    if (ch < 0) break;
    line.push_back(static_cast<char>(ch));
    if (ch == '\n') break;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

bool write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool write_standard_output(std::string_view bytes) { return write_all(STDOUT_FILENO, bytes); }

bool write_standard_error(std::string_view bytes) { return write_all(STDERR_FILENO, bytes); }

int write_standard_output_or_error(std::string_view bytes) {
  // Cleared first because write_all can also fail on a write of 0 bytes, which sets no errno; a
  // stale value would then pass for the reason.
  errno = 0;
  if (write_all(STDOUT_FILENO, bytes)) return 0;
  return errno != 0 ? errno : EIO;
}

DirectoryLocks::~DirectoryLocks() {
  // Unlocks outright instead of relying on the close: a flock belongs to the open file
  // description, so a forked child's copy of the descriptor would otherwise keep it held.
  for (auto& directory : held_) ::flock(directory.descriptor(), LOCK_UN);
}

// Makes locking all or nothing: the locks already gained are released, and busy_ keeps the index
// of the path whose directory was taken.
void DirectoryLocks::give_up(std::size_t path_index) {
  for (auto& directory : held_) ::flock(directory.descriptor(), LOCK_UN);
  held_.clear();
  busy_ = path_index;
}

// ---------------------------------------------------------------------------
// Path mapping

namespace {

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Lists the directory and then each parent up to the root, nearest first: "/srv/bbs/" gives
// "/srv/bbs", "/srv" and "/".
std::vector<fs::path> self_and_ancestors(fs::path directory) {
  std::vector<fs::path> chain;
  directory = directory.lexically_normal();
  while (true) {
    if (directory.filename().empty() && directory.has_parent_path() && directory != directory.root_path()) {
      directory = directory.parent_path();  // "a/b/" to "a/b"
    }
    chain.push_back(directory);
    if (directory == directory.root_path() || !directory.has_parent_path()) break;
    directory = directory.parent_path();
  }
  return chain;
}

// Why a file that opened is still no file to read or update.
int not_regular_error(const BinaryFile& file) {
  struct stat st {};
  return ::fstat(file.descriptor(), &st) != 0 ? errno : not_regular_reason(st.st_mode);
}

}  // namespace

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> components;
  std::string current;
  for (const char ch : path) {
    if (ch == '\\' || ch == '/') {
      if (!current.empty()) components.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(ch);
    }
  }
  if (!current.empty()) components.push_back(std::move(current));
  return components;
}

DosFiles::DosFiles(fs::path current_directory, std::string home_argument)
    : current_directory_(std::move(current_directory)), home_argument_(std::move(home_argument)) {}

// Guesses a drive's root as the first candidate under which the path's directories exist, trying
// the home's chain before the current directory's. With a home of /srv/bbs/main and the
// directories bbs and main, /srv/bbs/main and /srv/bbs fail and /srv fits. A root that is found
// sticks for the letter; a failure is not recorded, so a later path tries again.
std::optional<fs::path> DosFiles::drive_root(char letter, const std::vector<std::string>& directories) {
  const char key = ascii_upper(letter);
  if (const auto known = drive_roots_.find(key); known != drive_roots_.end()) return known->second.root;
  std::vector<std::pair<fs::path, DriveSource>> candidates;
  // A home that itself starts with a drive letter is no host path to climb from, so only the
  // current directory's chain is left.
  if (!home_argument_.empty() && !has_drive(home_argument_)) {
    const fs::path home = current_directory_ / home_argument_;
    if (tree_.base(home.string())->exists()) {
      for (fs::path& ancestor : self_and_ancestors(home)) {
        candidates.emplace_back(std::move(ancestor), DriveSource::home_directory);
      }
    }
  }
  for (fs::path& ancestor : self_and_ancestors(current_directory_)) {
    candidates.emplace_back(std::move(ancestor), DriveSource::current_directory);
  }
  for (const auto& [candidate, source] : candidates) {
    std::shared_ptr<HostDirectory> directory = tree_.base(candidate.string());
    for (const std::string& component : directories) directory = tree_.step(directory, component);
    if (directory->exists()) {
      drive_roots_[key] = DriveRoot{key, candidate, source};
      return candidate;
    }
  }
  return std::nullopt;
}

void DosFiles::map_drive(char letter, fs::path root, DriveSource source) {
  const char key = ascii_upper(letter);
  // Replaces a root found earlier, and drive_root then returns this one without testing that it
  // exists.
  drive_roots_[key] = DriveRoot{key, std::move(root), source};
}

std::vector<DriveRoot> DosFiles::drive_roots() const {
  std::vector<DriveRoot> roots;
  for (const auto& entry : drive_roots_) roots.push_back(entry.second);
  return roots;
}

// Reads only what drive_roots_ holds, so a letter counts as unfound until a lookup has succeeded
// or map_drive has set it.
std::optional<char> DosFiles::unfound_drive(std::string_view path) const {
  if (!has_drive(path) || drive_roots_.contains(ascii_upper(path[0]))) return std::nullopt;
  return ascii_upper(path[0]);
}

std::size_t DosFiles::home_components_in(std::string_view path, const std::vector<std::string>& components) const {
  if (home_argument_.empty() || has_drive(home_argument_)) return 0;
  const auto is_absolute = [](std::string_view text) { return !text.empty() && (text[0] == '/' || text[0] == '\\'); };
  if (is_absolute(path) != is_absolute(home_argument_)) return 0;
  const std::vector<std::string> home = split_path(home_argument_);
  // The path must be longer than the home, so a name is always left for locate to take as the
  // entry.
  if (home.empty() || home.size() >= components.size()) return 0;
  for (std::size_t i = 0; i < home.size(); ++i) {
    if (!equal_ignoring_case(home[i], components[i])) return 0;
  }
  return home.size();
}

// Splits the path into the directory that holds the entry and the entry's name, which stays empty
// when the path has no components. The name itself is not looked up here; callers match it against
// the directory.
HostEntry DosFiles::locate(std::string_view path) {
  std::shared_ptr<HostDirectory> directory;
  std::vector<std::string> components;
  std::size_t first = 0;
  if (has_drive(path)) {
    components = split_path(path.substr(2));
    const std::vector<std::string> directories(components.begin(),
                                               components.empty() ? components.end() : components.end() - 1);
    // The last component is left out of the search for a root, since the file may not exist yet.
    // When no root is found the path is taken from "/", and unfound_drive then names the letter.
    directory = tree_.base(drive_root(path[0], directories).value_or(fs::path("/")).string());
  } else if (components = split_path(path); (first = home_components_in(path, components)) > 0) {
    // The home directory as the command line names it stands for itself, however its name was cased since.
    directory = tree_.base((current_directory_ / home_argument_).string());
  } else {
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    directory = tree_.base(absolute ? std::string("/") : current_directory_.string());
  }
  std::string name;
  if (components.size() > first) {
    name = std::move(components.back());
    components.pop_back();
  }
  // Starts at first, because base() has already covered the components that spelled the home.
  for (std::size_t i = first; i < components.size(); ++i) directory = tree_.step(directory, components[i]);
  return HostEntry{std::move(directory), std::move(name)};
}

fs::path DosFiles::host_path(std::string_view path) {
  HostEntry entry = locate(path);
  tree_.take_existing_name(entry);
  return entry.host_path();
}

BinaryFile DosFiles::failed(const HostEntry& entry, int error) {
  // Each failure replaces the one before, and a success does not clear it, so this is meaningful
  // only right after a failed call.
  last_failure_ = FileFailure{entry.host_path(), error};
  return BinaryFile();
}

// Follows symbolic links by hand so that each one's owner can be checked before a write goes
// through it. O_NOFOLLOW makes the open stop at a link with ELOOP; target then moves on to what
// the link names, while entry keeps the place that was asked for, for messages. On failure the
// reason is left in errno, which the caller reads at once.
BinaryFile DosFiles::open_for_writing(HostEntry& entry, int access, HostEntry& target) {
  target = entry;
  for (int links = 0;;) {
    HostDirectory& directory = *target.directory;
    if (!directory.exists()) {
      errno = directory.error;
      return BinaryFile();
    }
    if (!directory.trusted) {
      errno = EACCES;
      return BinaryFile();
    }
    BinaryFile file(tree_.with_match(target, [&](const char* name) {
      return ::openat(directory.descriptor(), name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    // Saved across the string assignment, which may allocate and change errno.
    const int error = errno;
    if (links == 0) entry.name = target.name;
    errno = error;
    if (file.is_open() || errno != ELOOP) return file;
    struct stat link {};
    // Confirms that the entry is still a link and learns its owner; if it changed since the open,
    // the attempt ends with ELOOP.
    if (::fstatat(directory.descriptor(), target.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode)) {
      errno = ELOOP;
      return BinaryFile();
    }
    if (!tree_.may_follow(directory, link.st_uid)) {
      errno = EACCES;  // a link someone else planted: no write goes through it
      return BinaryFile();
    }
    if (!tree_.follow_link(target, links)) return BinaryFile();
  }
}

BinaryFile DosFiles::open_for_update(std::string_view path) {
  HostEntry entry = locate(path);
  HostEntry target;
  BinaryFile file = open_for_writing(entry, O_RDWR, target);
  if (!file.is_open()) return failed(entry, errno);
  // A FIFO or a device in a day file's place would block its reads: only a regular file is a day file.
  if (const int error = not_regular_error(file); error != 0) return failed(entry, error);
  return file;
}

BinaryFile DosFiles::open_read_only(std::string_view path) {
  HostEntry entry = locate(path);
  const HostDirectory& directory = *entry.directory;
  if (!directory.exists()) return failed(entry, directory.error);
  // Opened without blocking, so a FIFO in the file's place cannot stall the
  // run; only a regular file is a file to read, as DOS refuses a directory.
  BinaryFile file(tree_.with_match(entry, [&](const char* name) {
    return ::openat(directory.descriptor(), name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }));
  if (!file.is_open()) return failed(entry, errno);
  // Tested on the open descriptor, so a rename after the open cannot change which file is judged.
  if (const int error = not_regular_error(file); error != 0) return failed(entry, error);
  return file;
}

BinaryFile DosFiles::create(std::string_view path) {
  HostEntry entry = locate(path);
  HostDirectory& directory = *entry.directory;
  if (!directory.exists()) return failed(entry, directory.error);
  if (!directory.trusted) return failed(entry, EACCES);
  // Takes the spelling the directory already has, so that O_EXCL fails with EEXIST instead of a
  // second file appearing beside the match.
  if (std::optional<std::string> existing = tree_.match(directory, entry.name)) entry.name = std::move(*existing);
  BinaryFile file(
      ::openat(directory.descriptor(), entry.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.is_open()) return failed(entry, errno);
  // Comes after the open has succeeded, so tree_ is not told of a name that was never made.
  tree_.name_added(directory, entry.name);
  sync_directory(directory);
  return file;
}

FileState DosFiles::inspect(std::string_view path) {
  FileState state;
  HostEntry entry = locate(path);
  tree_.take_existing_name(entry);
  state.host_path = entry.host_path();
  HostDirectory& directory = *entry.directory;
  if (!directory.exists()) {
    state.error = directory.error;
    return state;
  }
  const int at = directory.descriptor();
  const bool may_write_here = directory.trusted;
  struct stat st {};
  // Follows links, so a dangling one is reported as missing with ENOENT.
  if (::fstatat(at, entry.name.c_str(), &st, 0) != 0) {
    state.error = errno;
    state.writable = may_write_here && ::faccessat(at, ".", W_OK | X_OK, AT_EACCESS) == 0;
    return state;
  }
  struct stat link {};
  // Looks a second time, at the link itself. A link that may_follow refuses makes the file count
  // as not writable, in step with the EACCES that open_for_writing gives.
  const bool planted_link = ::fstatat(at, entry.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(link.st_mode) && !tree_.may_follow(directory, link.st_uid);
  state.exists = true;
  state.regular = S_ISREG(st.st_mode);
  state.readable = ::faccessat(at, entry.name.c_str(), R_OK, AT_EACCESS) == 0;
  state.writable = may_write_here && !planted_link && ::faccessat(at, entry.name.c_str(), W_OK, AT_EACCESS) == 0;
  state.error = not_regular_reason(st.st_mode);
  return state;
}

TextReader DosFiles::open_text_reader(std::string_view path) { return TextReader(open_read_only(path)); }

BinaryFile DosFiles::open_directory(const HostDirectory& directory) {
  if (!directory.exists()) return BinaryFile();
  // Opening "." makes a new open file description, which dup would not, so a flock on this handle
  // is separate from the tree's own descriptor.
  return BinaryFile(::openat(directory.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

namespace {

// Takes an exclusive flock on `descriptor`, trying again every few
// milliseconds until `deadline`; false when another process still holds it
// then. On a file system that cannot lock at all the run goes on as if it
// held the lock: true.
bool lock_before(int descriptor, std::chrono::steady_clock::time_point deadline) {
  constexpr std::chrono::milliseconds kRetry{10};
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    const auto now = std::chrono::steady_clock::now();
    // Tested after a try, so even a wait of zero makes one attempt.
    if (now >= deadline) return false;
    // Sleeps no longer than the time left: with 4 ms to go it waits 4, not 10.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetry, deadline - now));
  }
  return true;
}

}  // namespace

DirectoryLocks DosFiles::lock_directories_of(std::span<const std::string_view> paths, std::chrono::milliseconds wait) {
  struct Held {
    dev_t device;
    ino_t inode;
    BinaryFile directory;
    fs::path host_path;
    std::size_t path_index;
  };
  // One deadline serves all the directories, so the whole call waits about this long, not each
  // lock.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<Held> directories;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const HostEntry entry = locate(paths[i]);
    fs::path directory = entry.directory->host_path;
    BinaryFile handle = open_directory(*entry.directory);
    struct stat st {};
    // A path whose directory cannot be opened adds no lock and records no failure.
    if (!handle.is_open() || ::fstat(handle.descriptor(), &st) != 0) continue;
    // Two paths may lead to one directory. A second flock through another handle would conflict
    // with this process's own first one and wait until the deadline, so device and inode weed out
    // repeats.
    const bool seen = std::any_of(directories.begin(), directories.end(), [&](const Held& held) {
      return held.device == st.st_dev && held.inode == st.st_ino;
    });
    if (!seen) directories.push_back({st.st_dev, st.st_ino, std::move(handle), std::move(directory), i});
  }
  // Every run locks in the same order, so two runs that want the same directories cannot each hold
  // one the other waits for.
  std::sort(directories.begin(), directories.end(),
            [](const Held& a, const Held& b) { return std::tie(a.device, a.inode) < std::tie(b.device, b.inode); });
  DirectoryLocks locks;
  for (Held& held : directories) {
    if (!lock_before(held.directory.descriptor(), deadline)) {
      last_failure_ = FileFailure{held.host_path.string(), EWOULDBLOCK};
      // The index is that of the first path that led to this directory.
      locks.give_up(held.path_index);
      break;
    }
    locks.add(std::move(held.directory));
  }
  return locks;
}

// Returns 0 when the system cannot tell, the same as for a full disk.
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
  // Caps the figure at 2147483647 so it cannot turn negative: 1000000 free blocks of 4096 bytes
  // make 4096000000, which would not fit.
  return static_cast<std::int32_t>(std::min<unsigned long long>(bytes, INT32_MAX));
}

}  // namespace talvek
