#pragma once
// The DOS file services on the host: DOS or host paths mapped onto the host's
// file system, binary files of fixed-size records, and text streams in DOS
// text mode (CR LF written for "\n"; CRs dropped and Ctrl-Z taken as the end
// when reading).
//
// Path mapping, once per open or create: "\" and "/" both separate; each
// existing component is matched exactly first, then without regard to case
// (the sorted-first name wins); a drive "X:" is the nearest ancestor of the
// home directory, or else of the current directory, under which the path's
// directories exist, kept for the run; a relative path is taken from the
// current directory. A name that does not exist is used as written.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvek {

// What the last failed operation tried: the host path and the system's error number.
struct FileFailure {
  std::string host_path;
  int error = 0;
};

// An open file handle; closed when it goes out of scope.
class BinaryFile {
 public:
  BinaryFile() = default;
  explicit BinaryFile(int descriptor) : descriptor_(descriptor) {}
  ~BinaryFile() { close(); }
  BinaryFile(BinaryFile&& other) noexcept : descriptor_(other.release()) {}
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  bool is_open() const { return descriptor_ >= 0; }
  // Reads up to buffer.size() bytes at the position; the count read, 0 at the end or on an error.
  std::size_t read(std::span<std::uint8_t> buffer);
  bool write(std::span<const std::uint8_t> bytes);  // at the position; false unless all were written
  bool seek(std::int64_t position);
  std::int64_t length() const;  // -1 when not open
  bool sync();                         // the file's data and length on disk; false when that failed
  bool truncate(std::int64_t length);  // cuts the file (or extends it with zeros) to `length` bytes
  // The system's error number of the last read, write, seek, sync or truncate; 0 when it succeeded.
  int error() const { return error_; }
  void close();
  int descriptor() const { return descriptor_; }

 private:
  int release() {
    const int d = descriptor_;
    descriptor_ = -1;
    return d;
  }
  bool failed(int error);  // records `error`; false
  int descriptor_ = -1;
  int error_ = 0;
};

// A text stream opened for reading ("r"): CRs are dropped and a Ctrl-Z ends the file.
class TextReader {
 public:
  TextReader() = default;
  explicit TextReader(BinaryFile file) : file_(std::move(file)) {}
  bool is_open() const { return file_.is_open(); }
  // C's fgets on a buffer of `size` bytes: at most size-1 characters, up to and
  // including the line's "\n"; nothing at the end of the file.
  std::optional<std::string> read_line(std::size_t size);
  void close() { file_.close(); }

 private:
  int next_char();  // -1 at the end
  BinaryFile file_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(4096);
  std::size_t buffered_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};

// A text stream opened for writing ("wt"): every "\n" is written as CR LF.
// The text is kept until close(), which replaces a regular file (or makes a
// new one) in one step through a temporary file in the same directory, so a
// reader never sees half a file and a stream that is never closed leaves the
// old file as it was. A device or FIFO is written directly at close(), and so
// is a writable file in a directory where no temporary file can be made.
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();  // without close(): nothing is written, no temporary file is left
  TextWriter(TextWriter&& other) noexcept;
  TextWriter& operator=(TextWriter&& other) noexcept;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Opens `host_path` for writing; false when it cannot be written.
  bool open(const std::filesystem::path& host_path);
  bool is_open() const { return open_; }
  void write(std::string_view text);
  // Writes the text out; false when the write-out, the sync or the rename failed.
  bool close();
  // The host path and reason of a failed open() or close().
  const FileFailure& failure() const { return failure_; }
  // Drops the stream without touching the file.
  void discard();

 private:
  bool open_unchecked(const std::filesystem::path& host_path);
  bool open_replacement(mode_t mode, const struct stat* existing);
  bool open_in_place(bool regular);

  bool open_ = false;
  bool direct_ = false;   // written in place, not through a temporary file
  bool regular_ = false;  // a regular file: synced, and emptied first when written in place
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int descriptor_ = -1;
  mode_t mode_ = 0;
  std::string text_;
  FileFailure failure_;
};

// Advisory locks held on directories until destroyed; they change no file.
class DirectoryLocks {
 public:
  DirectoryLocks() = default;
  DirectoryLocks(DirectoryLocks&&) = default;
  DirectoryLocks& operator=(DirectoryLocks&&) = default;
  ~DirectoryLocks();
  void add(BinaryFile directory) { held_.push_back(std::move(directory)); }
  // Lets go of every lock held; `path_index` is the first of the locked paths
  // whose directory another process kept locked for the whole wait.
  void give_up(std::size_t path_index);
  // That index after give_up(); empty when every directory is locked.
  std::optional<std::size_t> busy() const { return busy_; }

 private:
  std::vector<BinaryFile> held_;
  std::optional<std::size_t> busy_;
};

// Where a drive letter's root came from: an explicit map (the command line's
// --drive, or TALVEK_DRIVE_X), or the nearest ancestor of the home or the
// current directory under which the path's directories exist.
enum class DriveSource { command_line, environment, home_directory, current_directory };

struct DriveRoot {
  char letter;  // upper case
  std::filesystem::path root;
  DriveSource source;
};

// What a dry run shows of a file, found without changing, creating or locking anything.
struct FileState {
  std::filesystem::path host_path;
  bool exists = false;
  bool regular = false;  // a regular file (only that counts as a file to read)
  bool readable = false;
  bool writable = false;  // for a missing file: whether its directory takes a new file
  int error = 0;          // why it is missing or cannot be used, 0 when there is no reason
};

// The DOS file services of one run.
class DosFiles {
 public:
  // `home_argument` is the generator's first argument (empty for the viewer):
  // drive letters are looked for above it first.
  DosFiles(std::filesystem::path current_directory, std::string home_argument = {});

  // The host path for a DOS or host path.
  std::filesystem::path host_path(std::string_view path);

  // Maps drive `letter` to `root` for the rest of the run; mapped letters are never inferred.
  void map_drive(char letter, std::filesystem::path root, DriveSource source);
  // The drive roots in use so far, in letter order.
  std::vector<DriveRoot> drive_roots() const;
  FileState inspect(std::string_view path);
  // The host path and reason of the last open, create or lock that failed.
  const FileFailure& last_failure() const { return last_failure_; }

  BinaryFile open_shared(std::string_view path);  // read-write; others may keep it open
  // For files this program never writes; only a regular file opens.
  BinaryFile open_read_only(std::string_view path);
  // A new empty read-write file (mode 0666 less the umask); an existing file is
  // never truncated: the create fails instead.
  BinaryFile create(std::string_view path);
  TextReader open_text_reader(std::string_view path);
  TextWriter open_text_writer(std::string_view path);  // not open when the file cannot be written

  // Exclusive advisory locks (flock) on the directories that hold `paths`
  // (each directory once, always in the same order, so runs cannot
  // deadlock), waiting at most `wait` in all. A directory still locked by
  // another process when the wait is over: no lock is held, busy() names
  // the first path in it, and last_failure() the directory (EWOULDBLOCK).
  DirectoryLocks lock_directories_of(std::span<const std::string_view> paths, std::chrono::milliseconds wait);

  // Free bytes for the user on the file system of the current directory,
  // saturated at 2,147,483,647; 0 when it cannot be read.
  std::int32_t free_disk_space();

 private:
  std::optional<std::filesystem::path> drive_root(char letter, const std::vector<std::string>& directories);
  BinaryFile checked_open(std::string_view path, int flags);

  std::filesystem::path current_directory_;
  std::string home_argument_;
  std::map<char, DriveRoot> drive_roots_;
  FileFailure last_failure_;
};

// Writes all of `bytes` to an open descriptor, resuming after signals; false when it could not.
bool write_all(int descriptor, std::string_view bytes);
bool write_standard_output(std::string_view bytes);

// Splits a DOS or host path on "\" and "/", dropping empty components.
std::vector<std::string> split_path(std::string_view path);
// The existing entry of `directory` named `name`: exact first, then ignoring case.
std::optional<std::string> find_entry(const std::filesystem::path& directory, std::string_view name);

}  // namespace talvek
