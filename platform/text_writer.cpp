// Text streams written in DOS text mode, kept until they are closed and then
// put in place in one step, with no temporary file left behind.
//
// The new file is made only when its text is complete: unnamed (O_TMPFILE)
// where the file system allows, given a temporary name ".NAME.XXXXXX" only
// for the rename over NAME, so a kill leaves at most that name and only in
// that instant. Every temporary file is locked by the run that writes it from
// before it has a name; a run that opens NAME removes the temporary names
// beside it that no live run holds.

#include "platform/text_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#include "platform/binary_file.h"
#include "platform/file_kinds.h"
#include "platform/host_tree.h"
#include "platform/standard_streams.h"

namespace talvek {

namespace {

// The temporary names the signal handlers remove: a fixed table, so that a
// handler needs neither memory nor a lock.
struct PendingSlot {
  volatile std::sig_atomic_t in_use = 0;
  int directory = -1;
  std::array<char, NAME_MAX + 1> name{};
};
std::array<PendingSlot, 8> g_pending;

constexpr std::size_t kSuffixLength = 6;
constexpr std::string_view kSuffixAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// ".NAME.", the start of every temporary name of NAME, cut so that the whole name fits.
std::string temporary_prefix(std::string_view name) {
  std::string prefix = ".";
  prefix += name.substr(0, NAME_MAX - 2 - kSuffixLength);
  prefix += '.';
  return prefix;
}

bool is_temporary_of(std::string_view entry, std::string_view prefix) {
  return entry.size() == prefix.size() + kSuffixLength && entry.starts_with(prefix) &&
         entry.substr(prefix.size()).find_first_not_of(kSuffixAlphabet) == std::string_view::npos;
}

std::string new_temporary_name(std::string_view name) {
  static std::uint64_t state = 0;
  if (state == 0) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<std::uint64_t>(now.tv_sec) * 1000000007U + static_cast<std::uint64_t>(now.tv_nsec)) ^
            (static_cast<std::uint64_t>(::getpid()) << 32U);
  }
  std::string result = temporary_prefix(name);
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    state = state * 6364136223846793005U + 1442695040888963407U;
    result += kSuffixAlphabet[(state >> 33U) % kSuffixAlphabet.size()];
  }
  return result;
}

// A temporary file left by a run that died: no live run holds its lock. Removed when it is one.
bool remove_if_abandoned(int directory, const std::string& name) {
  const BinaryFile file(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat held {};
  struct stat named {};
  if (!file.is_open() || ::fstat(file.descriptor(), &held) != 0 || !S_ISREG(held.st_mode)) return false;
  if (::flock(file.descriptor(), LOCK_EX | LOCK_NB) != 0) return false;
  if (::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
      named.st_ino != held.st_ino) {
    return false;
  }
  return ::unlinkat(directory, name.c_str(), 0) == 0;
}

int error_or_io() { return errno != 0 ? errno : EIO; }

// A temporary name listed for the signal handlers while it exists.
class PendingName {
 public:
  PendingName() = default;
  PendingName(const PendingName&) = delete;
  PendingName& operator=(const PendingName&) = delete;
  ~PendingName() { release(); }
  void hold(int directory, const std::string& name);
  void release();

 private:
  int slot_ = -1;
};

enum class WriterKind { new_file, regular, stream };

}  // namespace

struct TextWriter::State {
  bool open_ = false;
  WriterKind kind_ = WriterKind::new_file;
  std::shared_ptr<HostDirectory> directory_;
  std::string name_;       // the file's name in `directory`
  std::string host_path_;  // as the path was given, for messages
  BinaryFile existing_;    // the file as it is: its stream, or the regular file (read-write where allowed)
  bool existing_readable_ = false;
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  std::string text_;
  bool written_out_ = false;
  bool in_place_ = false;
  int error_ = 0;  // the first failure of the write-out, sync or rename; 0 while all went well
  BinaryFile replacement_;
  std::string temporary_name_;  // empty while the replacement is unnamed (O_TMPFILE)
  PendingName pending_;
  bool renamed_ = false;
  FileFailure failure_;

  // The existing file (or none, failed with `open_error`) taken as the one to
  // replace or stream into; 0, or why it cannot be written.
  int take_existing(BinaryFile existing, int open_error, const HostEntry& target);
  bool make_replacement(bool unnamed);
  bool make_named_replacement(mode_t mode);
  bool name_replacement();
  bool replace();
  bool same_as_existing();
  void write_out();
  bool finish();
  void discard();
  void fail(int error);
};

void remove_pending_temporaries() noexcept {
  const int saved_errno = errno;
  for (PendingSlot& slot : g_pending) {
    if (slot.in_use == 0) continue;
    ::unlinkat(slot.directory, slot.name.data(), 0);
    slot.in_use = 0;
  }
  errno = saved_errno;
}

void PendingName::hold(int directory, const std::string& name) {
  release();
  for (std::size_t i = 0; i < g_pending.size(); ++i) {
    PendingSlot& slot = g_pending[i];
    if (slot.in_use != 0 || name.size() >= slot.name.size()) continue;
    slot.directory = directory;
    name.copy(slot.name.data(), name.size());
    slot.name[name.size()] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.in_use = 1;
    slot_ = static_cast<int>(i);
    return;
  }
  // A full table only means a kill may leave this name for the next run to remove.
}

void PendingName::release() {
  if (slot_ < 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_pending[static_cast<std::size_t>(slot_)].in_use = 0;
  slot_ = -1;
}

TextWriter::TextWriter() = default;

TextWriter::~TextWriter() { discard(); }

TextWriter::TextWriter(TextWriter&& other) noexcept = default;

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this != &other) {
    discard();
    state_ = std::move(other.state_);
  }
  return *this;
}

bool TextWriter::is_open() const { return state_ && state_->open_; }

void TextWriter::write(std::string_view text) {
  if (!is_open()) return;
  std::string& kept = state_->text_;
  for (std::size_t line_end; (line_end = text.find('\n')) != std::string_view::npos; text.remove_prefix(line_end + 1)) {
    kept.append(text.substr(0, line_end));
    kept += "\r\n";
  }
  kept.append(text);
}

const FileFailure& TextWriter::failure() const {
  static const FileFailure none;
  return state_ ? state_->failure_ : none;
}

void TextWriter::write_out() {
  if (state_) state_->write_out();
}

bool TextWriter::finish() { return state_ && state_->finish(); }

void TextWriter::discard() {
  if (state_) state_->discard();
}

void TextWriter::State::fail(int error) {
  if (error_ == 0) error_ = error;
}

bool TextWriter::State::same_as_existing() {
  if (kind_ != WriterKind::regular || !existing_readable_) return false;
  // One byte more than the text is asked for, so that a longer file shows as different.
  const std::string& text = text_;
  std::string on_disk(text.size() + 1, '\0');
  std::size_t got = 0;
  while (got < on_disk.size()) {
    const ssize_t n =
        ::pread(existing_.descriptor(), on_disk.data() + got, on_disk.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  on_disk.resize(got);
  return on_disk == text;
}

bool TextWriter::State::make_named_replacement(mode_t mode) {
  const int directory = directory_->descriptor();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = new_temporary_name(name_);
    const int descriptor =
        ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      pending_.hold(directory, name);
      ::flock(descriptor, LOCK_EX);
      replacement_ = BinaryFile(descriptor);
      temporary_name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool TextWriter::State::make_replacement(bool unnamed) {
  const bool regular = kind_ == WriterKind::regular;
  const mode_t mode = regular ? mode_ : 0666;
  const int descriptor = unnamed ? ::openat(directory_->descriptor(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
  if (descriptor >= 0) {
    ::flock(descriptor, LOCK_EX);  // held from before it has a name
    replacement_ = BinaryFile(descriptor);
  } else if (!make_named_replacement(mode)) {
    return false;
  }
  if (regular) {
    // The new file takes the old one's mode and, where the user may give it, its owner.
    ::fchmod(replacement_.descriptor(), mode);
    // Asked each time: a run by root may have taken a tree owner's identity since the last file.
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if ((owner_ != user || group_ != group) && ::fchown(replacement_.descriptor(), owner_, group_) != 0) {
      // Only root may give a file to another owner; the new file stays ours then.
    }
  }
  return true;
}

void TextWriter::State::write_out() {
  if (!open_ || written_out_) return;
  written_out_ = true;
  errno = 0;
  if (kind_ == WriterKind::stream) {
    if (!write_all(existing_.descriptor(), text_)) fail(error_or_io());
    return;
  }
  if (same_as_existing()) return;  // left as it is, its time too
  if (make_replacement(true)) {
    if (!write_all(replacement_.descriptor(), text_)) {
      fail(error_or_io());
      return;
    }
    ::sync_file_range(replacement_.descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);  // starts the write-back
    return;
  }
  const int error = error_or_io();
  if (kind_ != WriterKind::regular) {
    fail(error);
    return;
  }
  // No new file can be made beside it (a directory the BBS's user may not
  // write), but the file itself is writable: it is rewritten where it is,
  // over the old bytes and only then cut to the new length, so that a kill
  // on the way leaves the old text or most of the new, never an empty file.
  in_place_ = true;
  errno = 0;
  if (!existing_.seek(0) || !write_all(existing_.descriptor(), text_) ||
      !existing_.truncate(static_cast<std::int64_t>(text_.size()))) {
    fail(error_or_io());
  }
}

bool TextWriter::State::name_replacement() {
  const int directory = directory_->descriptor();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = new_temporary_name(name_);
    if (link_unnamed(replacement_.descriptor(), directory, name)) {
      pending_.hold(directory, name);
      temporary_name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool TextWriter::State::replace() {
  errno = 0;
  bool ok = ::fsync(replacement_.descriptor()) == 0;
  if (ok && temporary_name_.empty() && !name_replacement()) {
    // Without /proc an unnamed file cannot be given a name: the complete text goes into a named one.
    replacement_.close();
    errno = 0;
    ok = make_replacement(false) && write_all(replacement_.descriptor(), text_) &&
         ::fsync(replacement_.descriptor()) == 0;
  }
  const int directory = directory_->descriptor();
  ok = ok && ::renameat(directory, temporary_name_.c_str(), directory, name_.c_str()) == 0;
  if (!ok) {
    fail(error_or_io());
    if (!temporary_name_.empty()) ::unlinkat(directory, temporary_name_.c_str(), 0);
  }
  pending_.release();
  temporary_name_.clear();
  replacement_.close();
  renamed_ = ok;
  return ok;
}

bool TextWriter::State::finish() {
  if (!open_) return false;
  write_out();
  if (error_ == 0 && replacement_.is_open()) replace();
  if (error_ == 0 && in_place_ && ::fsync(existing_.descriptor()) != 0) fail(error_or_io());
  const bool ok = error_ == 0;
  if (!ok) failure_ = FileFailure{host_path_, error_};
  discard();
  return ok;
}

bool TextWriter::close() {
  const bool ok = finish();
  TextWriter* const self[] = {this};
  sync_directories(self);
  return ok;
}

void TextWriter::sync_directories(std::span<TextWriter* const> writers) {
  std::vector<const HostDirectory*> synced;
  for (TextWriter* writer : writers) {
    if (!writer->state_) continue;
    const State& state = *writer->state_;
    if (!state.renamed_ || std::find(synced.begin(), synced.end(), state.directory_.get()) != synced.end()) continue;
    sync_directory(*state.directory_);
    synced.push_back(state.directory_.get());
  }
}

void TextWriter::State::discard() {
  if (!temporary_name_.empty()) ::unlinkat(directory_->descriptor(), temporary_name_.c_str(), 0);
  temporary_name_.clear();
  pending_.release();
  replacement_.close();
  existing_.close();
  text_.clear();
  open_ = false;
}

namespace {

// Removes the temporary names beside `target` that no live run holds.
void remove_leftover_temporaries(HostTree& tree, const HostEntry& target) {
  HostDirectory& directory = *target.directory;
  const std::string prefix = temporary_prefix(target.name);
  std::vector<std::string> leftovers;
  for (const std::string& entry : tree.names(directory)) {
    if (is_temporary_of(entry, prefix)) leftovers.push_back(entry);
  }
  for (const std::string& entry : leftovers) {
    if (remove_if_abandoned(directory.descriptor(), entry)) tree.name_removed(directory, entry);
  }
}

}  // namespace

int TextWriter::State::take_existing(BinaryFile existing, int open_error, const HostEntry& target) {
  const int at = target.directory->descriptor();
  struct stat st {};
  if (!existing.is_open()) {
    if (open_error != ENOENT || !target.directory->exists()) return open_error;
    kind_ = WriterKind::new_file;  // its directory must take it
    return ::faccessat(at, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
  }
  if (::fstat(existing.descriptor(), &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) {
    kind_ = WriterKind::regular;
    mode_ = st.st_mode & 07777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
  } else if (S_ISFIFO(st.st_mode)) {
    // Reopened for writing only, without blocking: a FIFO that no one reads fails here, at once.
    kind_ = WriterKind::stream;
    existing.close();
    existing = BinaryFile(::openat(at, target.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!existing.is_open()) return errno;
  } else if (S_ISCHR(st.st_mode)) {
    kind_ = WriterKind::stream;
    ::fcntl(existing.descriptor(), F_SETFL, ::fcntl(existing.descriptor(), F_GETFL) & ~O_NONBLOCK);
  } else {
    return not_regular_reason(st.st_mode);
  }
  existing_ = std::move(existing);
  return 0;
}

TextWriter TextWriter::open(HostTree& tree, HostEntry entry, FileFailure& last_failure) {
  TextWriter writer;
  writer.state_ = std::make_unique<State>();
  State& state = *writer.state_;
  HostEntry target;
  BinaryFile existing = tree.open_following_trusted_links(entry, O_RDWR, target);
  state.existing_readable_ = existing.is_open();
  if (!existing.is_open() && errno == EACCES) existing = tree.open_following_trusted_links(entry, O_WRONLY, target);
  const int open_error = existing.is_open() ? 0 : errno;
  state.host_path_ = entry.host_path();
  const int error = state.take_existing(std::move(existing), open_error, target);
  if (error != 0) {
    state.failure_ = last_failure = FileFailure{state.host_path_, error};
    return writer;
  }
  state.directory_ = target.directory;
  state.name_ = target.name;
  state.open_ = true;
  remove_leftover_temporaries(tree, target);
  return writer;
}

}  // namespace talvek
