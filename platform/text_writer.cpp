// Text streams written in DOS text mode, kept until they are closed and then
// put in place in one step, with no temporary file left behind.
//
// The new file is made only when its text is complete: unnamed (O_TMPFILE)
// where the file system allows, given a temporary name ".NAME.XXXXXX" only
// for the rename over NAME, so a kill leaves at most that name and only in
// that instant. Every temporary file is locked by the run that writes it from
// before it has a name; a run that opens NAME removes the temporary names
// beside it that no live run holds.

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
#include <cstdio>
#include <vector>

#include "platform/files.h"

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

}  // namespace

void remove_pending_temporaries() noexcept {
  const int saved_errno = errno;
  for (PendingSlot& slot : g_pending) {
    if (slot.in_use == 0) continue;
    ::unlinkat(slot.directory, slot.name.data(), 0);
    slot.in_use = 0;
  }
  errno = saved_errno;
}

TextWriter::PendingName& TextWriter::PendingName::operator=(PendingName&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void TextWriter::PendingName::hold(int directory, const std::string& name) {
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

void TextWriter::PendingName::release() {
  if (slot_ < 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_pending[static_cast<std::size_t>(slot_)].in_use = 0;
  slot_ = -1;
}

TextWriter::~TextWriter() { discard(); }

TextWriter::TextWriter(TextWriter&& other) noexcept : state_(std::move(other.state_)) { other.state_ = State{}; }

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this != &other) {
    discard();
    state_ = std::move(other.state_);
    other.state_ = State{};
  }
  return *this;
}

void TextWriter::write(std::string_view text) {
  if (!state_.open) return;
  for (std::size_t line_end; (line_end = text.find('\n')) != std::string_view::npos; text.remove_prefix(line_end + 1)) {
    state_.text.append(text.substr(0, line_end));
    state_.text += "\r\n";
  }
  state_.text.append(text);
}

void TextWriter::fail(int error) {
  if (state_.error == 0) state_.error = error;
}

bool TextWriter::same_as_existing() {
  if (state_.kind != Kind::regular || !state_.existing_readable) return false;
  // One byte more than the text is asked for, so that a longer file shows as different.
  const std::string& text = state_.text;
  std::string on_disk(text.size() + 1, '\0');
  std::size_t got = 0;
  while (got < on_disk.size()) {
    const ssize_t n =
        ::pread(state_.existing.descriptor(), on_disk.data() + got, on_disk.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  on_disk.resize(got);
  return on_disk == text;
}

bool TextWriter::make_named_replacement(mode_t mode) {
  const int directory = state_.directory->descriptor();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = new_temporary_name(state_.name);
    const int descriptor =
        ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      state_.pending.hold(directory, name);
      ::flock(descriptor, LOCK_EX);
      state_.replacement = BinaryFile(descriptor);
      state_.temporary_name = std::move(name);
      state_.unnamed = false;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool TextWriter::make_replacement(bool unnamed) {
  const bool regular = state_.kind == Kind::regular;
  const mode_t mode = regular ? state_.mode : 0666;
  const int descriptor =
      unnamed ? ::openat(state_.directory->descriptor(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
  if (descriptor >= 0) {
    ::flock(descriptor, LOCK_EX);  // held from before it has a name
    state_.replacement = BinaryFile(descriptor);
    state_.unnamed = true;
  } else if (!make_named_replacement(mode)) {
    return false;
  }
  if (regular) {
    // The new file takes the old one's mode and, where the user may give it, its owner.
    ::fchmod(state_.replacement.descriptor(), mode);
    static const uid_t user = ::geteuid();
    static const gid_t group = ::getegid();
    if ((state_.owner != user || state_.group != group) &&
        ::fchown(state_.replacement.descriptor(), state_.owner, state_.group) != 0) {
      // Only root may give a file to another owner; the new file stays ours then.
    }
  }
  return true;
}

void TextWriter::write_out() {
  if (!state_.open || state_.written_out) return;
  state_.written_out = true;
  errno = 0;
  if (state_.kind == Kind::stream) {
    if (!write_all(state_.existing.descriptor(), state_.text)) fail(error_or_io());
    return;
  }
  if (same_as_existing()) return;  // left as it is, its time too
  if (make_replacement(true)) {
    if (!write_all(state_.replacement.descriptor(), state_.text)) {
      fail(error_or_io());
      return;
    }
    ::sync_file_range(state_.replacement.descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);  // starts the write-back
    return;
  }
  const int error = error_or_io();
  if (state_.kind != Kind::regular) {
    fail(error);
    return;
  }
  // No new file can be made beside it (a directory the BBS's user may not
  // write), but the file itself is writable: it is rewritten where it is.
  state_.in_place = true;
  errno = 0;
  if (::ftruncate(state_.existing.descriptor(), 0) != 0 || !write_all(state_.existing.descriptor(), state_.text)) {
    fail(error_or_io());
  }
}

bool TextWriter::name_replacement() {
  const int directory = state_.directory->descriptor();
  const int replacement = state_.replacement.descriptor();
  std::array<char, 32> self{};
  std::snprintf(self.data(), self.size(), "/proc/self/fd/%d", replacement);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = new_temporary_name(state_.name);
    if (::linkat(AT_FDCWD, self.data(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && ::linkat(replacement, "", directory, name.c_str(), AT_EMPTY_PATH) == 0)) {
      state_.pending.hold(directory, name);
      state_.temporary_name = std::move(name);
      state_.unnamed = false;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool TextWriter::replace() {
  errno = 0;
  bool ok = ::fsync(state_.replacement.descriptor()) == 0;
  if (ok && state_.unnamed && !name_replacement()) {
    // Without /proc an unnamed file cannot be given a name: the complete text goes into a named one.
    state_.replacement.close();
    errno = 0;
    ok = make_replacement(false) && write_all(state_.replacement.descriptor(), state_.text) &&
         ::fsync(state_.replacement.descriptor()) == 0;
  }
  const int directory = state_.directory->descriptor();
  ok = ok && ::renameat(directory, state_.temporary_name.c_str(), directory, state_.name.c_str()) == 0;
  if (!ok) {
    fail(error_or_io());
    if (!state_.temporary_name.empty()) ::unlinkat(directory, state_.temporary_name.c_str(), 0);
  }
  state_.pending.release();
  state_.temporary_name.clear();
  state_.replacement.close();
  state_.renamed = ok;
  return ok;
}

bool TextWriter::finish() {
  if (!state_.open) return false;
  write_out();
  if (state_.error == 0 && state_.replacement.is_open()) replace();
  if (state_.error == 0 && state_.in_place && ::fsync(state_.existing.descriptor()) != 0) fail(error_or_io());
  const bool ok = state_.error == 0;
  if (!ok) state_.failure = FileFailure{state_.host_path, state_.error};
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
    State& state = writer->state_;
    if (!state.renamed || std::find(synced.begin(), synced.end(), state.directory.get()) != synced.end()) continue;
    sync_directory(*state.directory);
    synced.push_back(state.directory.get());
  }
}

void TextWriter::discard() {
  if (!state_.temporary_name.empty()) ::unlinkat(state_.directory->descriptor(), state_.temporary_name.c_str(), 0);
  state_.temporary_name.clear();
  state_.pending.release();
  state_.replacement.close();
  state_.existing.close();
  state_.text.clear();
  state_.open = false;
}

// ---------------------------------------------------------------------------
// Opening

void DosFiles::remove_leftover_temporaries(HostEntry& target) {
  HostDirectory& directory = *target.directory;
  const std::string prefix = temporary_prefix(target.name);
  std::vector<std::string> leftovers;
  for (const std::string& entry : tree_.names(directory)) {
    if (is_temporary_of(entry, prefix)) leftovers.push_back(entry);
  }
  for (const std::string& entry : leftovers) {
    if (remove_if_abandoned(directory.descriptor(), entry)) tree_.name_removed(directory, entry);
  }
}

int TextWriter::take_existing(BinaryFile existing, int open_error, const HostEntry& target) {
  const int at = target.directory->descriptor();
  struct stat st {};
  if (!existing.is_open()) {
    if (open_error != ENOENT || !target.directory->exists()) return open_error;
    state_.kind = Kind::new_file;  // its directory must take it
    return ::faccessat(at, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
  }
  if (::fstat(existing.descriptor(), &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) {
    state_.kind = Kind::regular;
    state_.mode = st.st_mode & 07777;
    state_.owner = st.st_uid;
    state_.group = st.st_gid;
  } else if (S_ISFIFO(st.st_mode)) {
    // Reopened for writing only, without blocking: a FIFO that no one reads fails here, at once.
    state_.kind = Kind::stream;
    existing.close();
    existing = BinaryFile(::openat(at, target.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!existing.is_open()) return errno;
  } else if (S_ISCHR(st.st_mode)) {
    state_.kind = Kind::stream;
    ::fcntl(existing.descriptor(), F_SETFL, ::fcntl(existing.descriptor(), F_GETFL) & ~O_NONBLOCK);
  } else {
    return not_regular_reason(st.st_mode);
  }
  state_.existing = std::move(existing);
  return 0;
}

TextWriter DosFiles::open_text_writer(std::string_view path) {
  TextWriter writer;
  HostEntry entry = locate(path);
  HostEntry target;
  BinaryFile existing = open_for_writing(entry, O_RDWR, target);
  writer.state_.existing_readable = existing.is_open();
  if (!existing.is_open() && errno == EACCES) existing = open_for_writing(entry, O_WRONLY, target);
  const int open_error = existing.is_open() ? 0 : errno;
  writer.state_.host_path = entry.host_path();
  const int error = writer.take_existing(std::move(existing), open_error, target);
  if (error != 0) {
    writer.state_.failure = last_failure_ = FileFailure{writer.state_.host_path, error};
    return writer;
  }
  writer.state_.directory = target.directory;
  writer.state_.name = target.name;
  writer.state_.open = true;
  remove_leftover_temporaries(target);
  return writer;
}

}  // namespace talvek
