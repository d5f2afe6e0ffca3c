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
// current directory. A name that does not exist is used as written. Every
// open is made relative to a directory handle (platform/host_tree.h), so any
// depth works, and anything but a regular file where a file is read or
// updated counts as a file that cannot be opened, found without blocking.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/binary_file.h"
#include "platform/host_tree.h"

namespace talvek {

// What the last failed operation tried: the host path and the system's error number.
struct FileFailure {
  std::string host_path;
  int error = 0;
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
// The text is kept until it is closed. A regular file whose bytes would not
// change is left alone (its time too). Otherwise the text goes into a new
// file in the same directory, unnamed until it is complete where the file
// system allows (a named temporary ".NAME.XXXXXX" otherwise, made only then),
// which is synced and renamed over the old file in one step: a reader never
// sees half a file, a stream that is never closed leaves the old file as it
// was, and no temporary file outlives the run (a signal handler removes one
// through remove_pending_temporaries(); one a SIGKILL leaves is removed by the
// next run that opens the file). A device or FIFO is written directly, and so
// is a writable file in a directory where no new file can be made.
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();  // without close(): nothing is written, no temporary file is left
  TextWriter(TextWriter&& other) noexcept;
  TextWriter& operator=(TextWriter&& other) noexcept;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  bool is_open() const { return state_.open; }
  void write(std::string_view text);
  // Writes the text out, syncs it, renames it into place and syncs the
  // directory; false when the write-out, the sync or the rename failed.
  bool close();
  // close() in steps, so that several files share the disk's work: write_out()
  // each (the text written and its write-back started), then finish() each
  // (synced and renamed: the result close() would give), then
  // sync_directories() once for all.
  void write_out();
  bool finish();
  static void sync_directories(std::span<TextWriter* const> writers);
  // The host path and reason of a failed open or close.
  const FileFailure& failure() const { return state_.failure; }
  // Drops the stream without touching the file.
  void discard();

 private:
  friend class DosFiles;
  enum class Kind { new_file, regular, stream };

  // A temporary name listed for the signal handlers while it exists.
  class PendingName {
   public:
    PendingName() = default;
    PendingName(PendingName&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}
    PendingName& operator=(PendingName&& other) noexcept;
    ~PendingName() { release(); }
    void hold(int directory, const std::string& name);
    void release();

   private:
    int slot_ = -1;
  };

  struct State {
    bool open = false;
    Kind kind = Kind::new_file;
    std::shared_ptr<HostDirectory> directory;
    std::string name;       // the file's name in `directory`
    std::string host_path;  // as the path was given, for messages
    BinaryFile present;     // the file as it is: its stream, or the regular file (read-write where allowed)
    bool present_readable = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string text;
    bool written_out = false;
    bool in_place = false;
    int error = 0;  // the first failure of the write-out, sync or rename; 0 while all went well
    BinaryFile replacement;
    bool unnamed = false;
    std::string temporary_name;
    PendingName pending;
    bool renamed = false;
    FileFailure failure;
  };

  // The present file (or none, failed with `open_error`) taken as the one to
  // replace or stream into; 0, or why it cannot be written.
  int take_present(BinaryFile present, int open_error, const HostEntry& target);
  bool make_replacement(bool unnamed);
  bool make_named_replacement(mode_t mode);
  bool name_replacement();
  bool replace();
  bool same_as_present();
  void fail(int error);

  State state_;
};

// For a signal handler on its way out: removes every temporary file a
// TextWriter has named and not yet renamed. Async-signal-safe.
void remove_pending_temporaries() noexcept;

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

  // Read-write, others may keep it open; only a regular file opens. Here and
  // in every write, a symbolic link is followed only when it belongs to the
  // running user or to the owner of the directory that holds it.
  BinaryFile open_shared(std::string_view path);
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
  HostEntry locate(std::string_view path);
  // How many leading `components` of `path` name the home directory as the command line gave it (0 if not all).
  std::size_t home_components_in(std::string_view path, const std::vector<std::string>& components) const;
  // The entry opened for writing with `access`, following only the links writing may follow.
  // `entry` keeps the name as matched; `target` is where the write goes.
  BinaryFile open_for_writing(HostEntry& entry, int access, HostEntry& target);
  // A handle of its own on `directory`, for a lock that is let go of apart from the run's handle.
  static BinaryFile open_directory(const HostDirectory& directory);
  void remove_leftover_temporaries(HostEntry& entry);
  BinaryFile failed(const HostEntry& entry, int error);

  HostTree tree_;
  std::filesystem::path current_directory_;
  std::string home_argument_;
  std::map<char, DriveRoot> drive_roots_;
  FileFailure last_failure_;
};

// Writes all of `bytes` to an open descriptor, resuming after signals; false when it could not.
bool write_all(int descriptor, std::string_view bytes);
bool write_standard_output(std::string_view bytes);
bool write_standard_error(std::string_view bytes);
// As write_standard_output: 0 when all was written, else the system's error number.
int write_standard_output_or_error(std::string_view bytes);

// Splits a DOS or host path on "\" and "/", dropping empty components.
std::vector<std::string> split_path(std::string_view path);

}  // namespace talvek
