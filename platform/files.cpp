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

namespace talvek {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Binary files

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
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
  if (::fsync(descriptor_) != 0) return failed(errno);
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

std::int64_t BinaryFile::length() const {
  struct stat st {};
  if (!is_open() || ::fstat(descriptor_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

void BinaryFile::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

// ---------------------------------------------------------------------------
// Text streams

int TextReader::next_char() {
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
      position_ = buffered_;
      return -1;
    }
    return ch;
  }
}

std::optional<std::string> TextReader::read_line(std::size_t size) {
  if (!is_open() || size < 2) return std::nullopt;
  std::string line;
  while (line.size() + 1 < size) {
    const int ch = next_char();
    if (ch < 0) break;
    line.push_back(static_cast<char>(ch));
    if (ch == '\n') break;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

TextWriter::~TextWriter() { discard(); }

TextWriter::TextWriter(TextWriter&& other) noexcept { *this = std::move(other); }

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this != &other) {
    discard();
    open_ = std::exchange(other.open_, false);
    direct_ = other.direct_;
    regular_ = other.regular_;
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    mode_ = other.mode_;
    text_ = std::move(other.text_);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

namespace {

mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool TextWriter::open(const fs::path& host_path) {
  discard();
  if (open_unchecked(host_path)) return true;
  failure_ = FileFailure{host_path.string(), errno};
  return false;
}

bool TextWriter::open_unchecked(const fs::path& host_path) {
  std::error_code ec;
  const fs::file_status status = fs::status(host_path, ec);
  if (!fs::exists(status)) {
    target_ = host_path;
    return open_replacement(creation_mode(), nullptr);
  }
  target_ = fs::canonical(host_path, ec);
  struct stat st {};
  if (ec || ::stat(target_.c_str(), &st) != 0) return false;
  if (!fs::is_regular_file(status)) return open_in_place(false);  // a device or a FIFO
  const int probe = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (probe < 0) return false;  // a read-only file, say
  ::close(probe);
  // Where no temporary file can be made (a directory the BBS's user may not
  // write), the file itself is still writable: it is rewritten at close().
  return open_replacement(st.st_mode & 07777, &st) || open_in_place(true);
}

bool TextWriter::open_replacement(mode_t mode, const struct stat* existing) {
  std::string hidden_name = ".";
  hidden_name += target_.filename().string();
  hidden_name += ".XXXXXX";
  std::string pattern = (target_.parent_path() / hidden_name).string();
  descriptor_ = ::mkstemp(pattern.data());
  if (descriptor_ < 0) return false;
  temporary_ = pattern;
  ::fchmod(descriptor_, mode);
  if (existing != nullptr && ::fchown(descriptor_, existing->st_uid, existing->st_gid) != 0) {
    // Only root may give a file to another owner; the new file stays ours then.
  }
  direct_ = false;
  regular_ = true;
  open_ = true;
  return true;
}

bool TextWriter::open_in_place(bool regular) {
  descriptor_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  direct_ = true;
  regular_ = regular;
  open_ = descriptor_ >= 0;
  return open_;
}

void TextWriter::write(std::string_view text) {
  if (!open_) return;
  for (const char ch : text) {
    if (ch == '\n') text_ += '\r';
    text_ += ch;
  }
}

bool TextWriter::close() {
  if (!open_) return false;
  bool ok = !(direct_ && regular_) || ::ftruncate(descriptor_, 0) == 0;
  ok = write_all(descriptor_, text_) && ok;
  if (regular_) ok = ::fsync(descriptor_) == 0 && ok;
  ok = ::close(descriptor_) == 0 && ok;
  descriptor_ = -1;
  if (!direct_) {
    ok = ok && ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) {
      const int error = errno;
      ::unlink(temporary_.c_str());
      errno = error;
    }
  }
  if (!ok) failure_ = FileFailure{target_.string(), errno};
  open_ = false;
  text_.clear();
  return ok;
}

void TextWriter::discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (open_ && !direct_) ::unlink(temporary_.c_str());
  descriptor_ = -1;
  open_ = false;
  text_.clear();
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

DirectoryLocks::~DirectoryLocks() {
  for (auto& directory : held_) ::flock(directory.descriptor(), LOCK_UN);
}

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

// Follows `components` from `start`, matching existing names; the rest are taken as written.
fs::path resolve_from(fs::path start, const std::vector<std::string>& components) {
  bool exists = true;
  for (const std::string& component : components) {
    if (component == ".") continue;
    if (component == "..") {
      start = start.parent_path();
      continue;
    }
    std::optional<std::string> found;
    if (exists) found = find_entry(start, component);
    exists = found.has_value();
    start /= found.value_or(component);
  }
  return start;
}

bool directories_exist_under(const fs::path& root, const std::vector<std::string>& directories) {
  std::error_code ec;
  return fs::is_directory(resolve_from(root, directories), ec);
}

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

std::optional<std::string> find_entry(const fs::path& directory, std::string_view name) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(directory / std::string(name), ec))) return std::string(name);
  std::vector<std::string> matches;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (equal_ignoring_case(entry, name)) matches.push_back(entry);
  }
  if (matches.empty()) return std::nullopt;
  return *std::min_element(matches.begin(), matches.end());
}

DosFiles::DosFiles(fs::path current_directory, std::string home_argument)
    : current_directory_(std::move(current_directory)), home_argument_(std::move(home_argument)) {}

std::optional<fs::path> DosFiles::drive_root(char letter, const std::vector<std::string>& directories) {
  const char key = ascii_upper(letter);
  if (const auto known = drive_roots_.find(key); known != drive_roots_.end()) return known->second.root;
  std::vector<std::pair<fs::path, DriveSource>> candidates;
  std::error_code ec;
  if (!home_argument_.empty() && !has_drive(home_argument_)) {
    const fs::path home = current_directory_ / home_argument_;
    if (fs::is_directory(home, ec)) {
      for (fs::path& ancestor : self_and_ancestors(home))
        candidates.emplace_back(std::move(ancestor), DriveSource::home_directory);
    }
  }
  for (fs::path& ancestor : self_and_ancestors(current_directory_)) {
    candidates.emplace_back(std::move(ancestor), DriveSource::current_directory);
  }
  for (const auto& [candidate, source] : candidates) {
    if (directories_exist_under(candidate, directories)) {
      drive_roots_[key] = DriveRoot{key, candidate, source};
      return candidate;
    }
  }
  return std::nullopt;
}

void DosFiles::map_drive(char letter, fs::path root, DriveSource source) {
  const char key = ascii_upper(letter);
  drive_roots_[key] = DriveRoot{key, std::move(root), source};
}

std::vector<DriveRoot> DosFiles::drive_roots() const {
  std::vector<DriveRoot> roots;
  for (const auto& entry : drive_roots_) roots.push_back(entry.second);
  return roots;
}

fs::path DosFiles::host_path(std::string_view path) {
  if (has_drive(path)) {
    std::vector<std::string> components = split_path(path.substr(2));
    const std::vector<std::string> directories(components.begin(),
                                               components.empty() ? components.end() : components.end() - 1);
    const std::optional<fs::path> root = drive_root(path[0], directories);
    return resolve_from(root.value_or(fs::path("/")), components);
  }
  const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
  return resolve_from(absolute ? fs::path("/") : current_directory_, split_path(path));
}

BinaryFile DosFiles::checked_open(std::string_view path, int flags) {
  const fs::path host = host_path(path);
  BinaryFile file(::open(host.c_str(), flags | O_CLOEXEC, 0666));
  if (!file.is_open()) last_failure_ = FileFailure{host.string(), errno};
  return file;
}

BinaryFile DosFiles::open_shared(std::string_view path) { return checked_open(path, O_RDWR); }

BinaryFile DosFiles::open_read_only(std::string_view path) {
  // Opened without blocking, so a FIFO in the file's place cannot stall the
  // run; only a regular file is a file to read, as DOS refuses a directory.
  BinaryFile file = checked_open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  if (file.is_open() && (::fstat(file.descriptor(), &st) != 0 || !S_ISREG(st.st_mode))) {
    last_failure_ = FileFailure{host_path(path).string(), S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
    file.close();
  }
  if (file.is_open()) ::fcntl(file.descriptor(), F_SETFL, 0);
  return file;
}

BinaryFile DosFiles::create(std::string_view path) { return checked_open(path, O_RDWR | O_CREAT | O_EXCL); }

FileState DosFiles::inspect(std::string_view path) {
  FileState state;
  state.host_path = host_path(path);
  struct stat st {};
  if (::stat(state.host_path.c_str(), &st) != 0) {
    state.error = errno;
    fs::path directory = state.host_path.parent_path();
    if (directory.empty()) directory = current_directory_;
    state.writable = ::access(directory.c_str(), W_OK | X_OK) == 0;
    return state;
  }
  state.exists = true;
  state.regular = S_ISREG(st.st_mode);
  state.readable = ::access(state.host_path.c_str(), R_OK) == 0;
  state.writable = ::access(state.host_path.c_str(), W_OK) == 0;
  if (!state.regular) state.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  return state;
}

TextReader DosFiles::open_text_reader(std::string_view path) { return TextReader(open_read_only(path)); }

TextWriter DosFiles::open_text_writer(std::string_view path) {
  TextWriter writer;
  writer.open(host_path(path));
  return writer;
}

namespace {

// Takes an exclusive flock on `descriptor`, trying again every few
// milliseconds until `deadline`; false when another process still holds it
// then. A file system that cannot lock at all counts as locked.
bool lock_before(int descriptor, std::chrono::steady_clock::time_point deadline) {
  constexpr std::chrono::milliseconds kRetry{10};
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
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
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<Held> directories;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    fs::path directory = host_path(paths[i]).parent_path();
    if (directory.empty()) directory = current_directory_;
    BinaryFile handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!handle.is_open() || ::fstat(handle.descriptor(), &st) != 0) continue;
    const bool seen = std::any_of(directories.begin(), directories.end(), [&](const Held& held) {
      return held.device == st.st_dev && held.inode == st.st_ino;
    });
    if (!seen) directories.push_back({st.st_dev, st.st_ino, std::move(handle), std::move(directory), i});
  }
  std::sort(directories.begin(), directories.end(),
            [](const Held& a, const Held& b) { return std::tie(a.device, a.inode) < std::tie(b.device, b.inode); });
  DirectoryLocks locks;
  for (Held& held : directories) {
    if (!lock_before(held.directory.descriptor(), deadline)) {
      last_failure_ = FileFailure{held.host_path.string(), EWOULDBLOCK};
      locks.give_up(held.path_index);
      break;
    }
    locks.add(std::move(held.directory));
  }
  return locks;
}

std::int32_t DosFiles::free_disk_space() {
  struct statvfs info {};
  if (::statvfs(current_directory_.c_str(), &info) != 0) return 0;
  const unsigned long long bytes =
      static_cast<unsigned long long>(info.f_bavail) * static_cast<unsigned long long>(info.f_frsize);
  return static_cast<std::int32_t>(std::min<unsigned long long>(bytes, INT32_MAX));
}

}  // namespace talvek
