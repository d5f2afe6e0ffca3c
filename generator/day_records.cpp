// Today's and yesterday's records (TALVEKTO.DAT and TALVEKYS.DAT in the data
// directory) and the history log TALVEK.LOG (current directory). A drop in
// the host's calls-today counter marks a new day: today's record as stored
// becomes yesterday's and is appended to the log.
//
// A run may die at any moment (killed, a crash, the power gone), so a new day
// is committed in an order that any later run completes: the finished day is
// appended to the log and synced first, then written to TALVEKYS.DAT and
// synced, and only then does TALVEKTO.DAT take the new day's figures. Until
// that last write the stored today's record still shows the drop, so the next
// run rolls over again; it finds the finished day already at the log's end
// (its last whole record, byte for byte) and does not append it twice. When
// the append cannot be completed (a full disk), the log is cut back to its
// whole records and TALVEKTO.DAT keeps the finished day for a later run.
//
// Several BBS nodes may start the generator at the same moment, so the whole
// step holds advisory locks on the directories of the day files and the log:
// two runs never log the same finished day twice nor lose one. The locks
// change no file and block nothing of the BBS. A run that cannot have them
// within the platform's lock wait stops before it has changed anything.
//
// Nothing here stops the run otherwise: a file that cannot be opened, read or
// written is passed over with a warning on standard error, and so are a new
// log beside existing day files and a rollover the host's counters hid.

#include <cerrno>

#include "generator/run.h"

namespace talvek {
namespace {

constexpr std::string_view kTodayName = "TALVEKTO.DAT";
constexpr std::string_view kYesterdayName = "TALVEKYS.DAT";
constexpr std::string_view kLogName = "TALVEK.LOG";
constexpr auto kRecordBytes = static_cast<std::int64_t>(kDayRecordSize);

// A file of this step: its name for the warnings and its path as the run built it.
struct StepFile {
  std::string_view name;
  std::string path;
};

StepFile log_file() { return {kLogName, std::string(kLogName)}; }

void warn(Run& run, const std::string& what, const StepFile& file, int error, std::string_view consequence = {}) {
  const std::string host_path = run.files->host_path(file.path).string();
  run.platform.diagnostics.warning(describe_failure(what, host_path, error) + std::string(consequence));
}

// "N seconds", or "N milliseconds" for a wait that is not whole seconds.
std::string describe_wait(std::chrono::milliseconds wait) {
  const auto count = wait.count();
  if (count % 1000 == 0) return std::to_string(count / 1000) + (count == 1000 ? " second" : " seconds");
  return std::to_string(count) + " milliseconds";
}

// Another process has held a directory's lock for the whole wait: nothing is changed yet.
[[noreturn]] void stop_for_busy_lock(Run& run, std::string_view path) {
  const std::string what = "cannot lock the directory of " + printable(path);
  const StopLine lines[] = {{10, "\n\r■ Can't Lock The Directory Of %s\n\r"_cp437, path},
                            {10, "■ Another TALVEK Or Program Holds It. Try Again Later.\n\r"_cp437},
                            {4, "■ Halting!\n\r\a"_cp437}};
  constexpr HeldFile kClosing[] = {HeldFile::system_file, HeldFile::node_file};
  run.stop(Stop{lines, kClosing,
                describe_failure(what, run.files->last_failure().host_path, 0) + ": another process has held it for " +
                    describe_wait(run.platform.lock_wait)});
}

struct OpenedFile {
  BinaryFile file;
  bool created = false;  // made by this run
};

// For a file that refused the run, whose it is and who the run is: " (owned
// by bbs, this run is root)"; a missing file's directory is named instead.
std::string refusal_note(const FileFailure& failure) {
  if (failure.error != EACCES && failure.error != EPERM) return {};
  const std::optional<EntryOwner> owner = owner_of(failure.host_path);
  if (!owner) return {};
  return std::string(owner->of_directory ? " (its directory is owned by " : " (owned by ") + printable(owner->name) +
         ", this run is " + printable(running_user_name()) + ")";
}

// Opens a file of this step read-write, or makes it. An existing file that
// cannot be opened is never truncated: the run goes on without it.
OpenedFile open_or_create(Run& run, const StepFile& step_file) {
  DosFiles& files = *run.files;
  OpenedFile opened{files.open_for_update(step_file.path)};
  if (opened.file.is_open()) return opened;
  const FileFailure open_failure = files.last_failure();
  opened.file = files.create(step_file.path);
  opened.created = opened.file.is_open();
  if (opened.created) return opened;
  // A file that exists but would not open: its own reason, not the create's "File exists".
  const FileFailure& failure = files.last_failure().error == EEXIST ? open_failure : files.last_failure();
  run.platform.diagnostics.warning(
      describe_failure("cannot open or create " + std::string(step_file.name), failure.host_path, failure.error) +
      refusal_note(failure));
  return opened;
}

// Writes `record` at `position`; false, with a warning, when it could not be written.
bool write_record(Run& run, BinaryFile& file, const StepFile& step_file, std::int64_t position,
                  const DayRecord& record) {
  const DayRecordBytes bytes = encode_day_record(record);
  if (file.seek(position) && file.write(bytes)) return true;
  // A file that would not open has had its warning.
  if (file.is_open()) warn(run, "cannot write " + std::string(step_file.name), step_file, file.error());
  return false;
}

// Opens a day file, or makes it with a zeroed record, and reads its record.
OpenedFile open_day_file(Run& run, const StepFile& step_file, DayRecord& record) {
  OpenedFile opened = open_or_create(run, step_file);
  BinaryFile& file = opened.file;
  if (!file.is_open() || opened.created) record = DayRecord{};
  if (opened.created) write_record(run, file, step_file, 0, record);
  if (file.is_open() && !read_day_record(file, record)) {
    warn(run, "cannot read " + std::string(step_file.name), step_file, file.error());
  }
  return opened;
}

std::string not_logged(const DayRecord& finished) {
  return "; the day " + printable(finished.date_text()) + " stays in TALVEKTO.DAT for a later run to log";
}

// Whether the log's last whole record, the one before byte `end`, is `bytes`.
bool log_ends_with(Run& run, BinaryFile& log, std::int64_t end, const DayRecordBytes& bytes) {
  if (end < kRecordBytes) return false;
  DayRecordBytes last{};
  if (log.seek(end - kRecordBytes) && log.read(last) == last.size()) return last == bytes;
  warn(run, "cannot read " + std::string(kLogName), log_file(), log.error());
  return false;
}

// Puts the finished day at the log's end and on disk: after the last whole
// record (over a part record left at the end), unless that record already is
// this day, byte for byte, left there by a run that died before it was done.
// A failed append is cut back off again; false then.
bool append_to_log(Run& run, BinaryFile& log, const DayRecord& finished) {
  const std::string what = "cannot append the day " + printable(finished.date_text()) + " to " + std::string(kLogName);
  if (!log.is_open()) {
    warn(run, what, log_file(), 0, not_logged(finished));
    return false;
  }
  const std::int64_t end = log.length() / kRecordBytes * kRecordBytes;
  const DayRecordBytes bytes = encode_day_record(finished);
  const bool appended = (log_ends_with(run, log, end, bytes) || (log.seek(end) && log.write(bytes))) && log.sync();
  if (appended) return true;
  const int error = log.error();
  if (log.length() > end) log.truncate(end);
  warn(run, what, log_file(), error, not_logged(finished));
  return false;
}

// Commits the finished day, today's record as read: into the log, then into
// TALVEKYS.DAT, each synced. False when the log does not hold it: TALVEKTO.DAT
// must then keep it, so that a later run logs it.
bool roll_over(Run& run, BinaryFile& log, const StepFile& yesterday_file) {
  DayFileState& days = run.days;
  DayRecord finished = days.today;
  finished.set_date(days.today.date_text());  // the bytes after the date's NUL are zero in the log
  if (!append_to_log(run, log, finished)) return false;
  days.yesterday = finished;
  if (write_record(run, days.yesterday_file, yesterday_file, 0, days.yesterday) && !days.yesterday_file.sync()) {
    warn(run, "cannot write " + std::string(kYesterdayName), yesterday_file, days.yesterday_file.error());
  }
  return true;
}

void take_host_figures(DayRecord& today, const SystemRecord& system) {
  today.set_date(system.date);
  today.calls = system.calls_today;
  today.messages = system.messages_today;
  today.uploads = system.uploads_today;
  today.downloads = system.downloads_today;
  today.doors = system.doors_today;
  today.new_callers = system.new_users_today;
}

void warn_of_new_log(Run& run, const StepFile& today_file) {
  const std::string log_path = run.files->host_path(kLogName).string();
  const std::string today_path = run.files->host_path(today_file.path).string();
  run.platform.diagnostics.warning(describe_failure("created a new, empty TALVEK.LOG", log_path, 0) + " although " +
                                   describe_failure("TALVEKTO.DAT", today_path, 0) + " already exists: is " +
                                   printable(run.platform.current_directory.string()) +
                                   " the right working directory?");
}

// The host's date moved on but its calls did not drop: the stored day is replaced unlogged.
void warn_of_missed_rollover(Run& run, const StepFile& today_file, std::int16_t stored_calls) {
  const DayFileState& days = run.days;
  const std::string stored_day = printable(days.saved_date);
  warn(run,
       "missed rollover: the host's date is " + printable(days.today.date_text()) + " but its calls (" +
           std::to_string(days.today.calls_signed()) + ") did not drop below the " + std::to_string(stored_calls) +
           " stored for " + stored_day + " in TALVEKTO.DAT",
       today_file, 0, "; the figures of " + stored_day + " are replaced and that day is not in TALVEK.LOG");
}

}  // namespace

bool starts_new_day(const SystemRecord& host, const DayRecord& stored_today) {
  return host.calls_today_signed() < stored_today.calls_signed();
}

bool misses_a_new_day(const SystemRecord& host, const DayRecord& stored_today) {
  const std::string_view stored_date = stored_today.date_text().substr(0, kDayDateCapacity);
  return !starts_new_day(host, stored_today) && !stored_date.empty() && stored_date != host.date;
}

bool read_day_record(BinaryFile& file, DayRecord& record) {
  DayRecordBytes bytes{};
  file.seek(0);
  const std::size_t n = file.read(bytes);
  decode_day_record(std::span<const std::uint8_t>(bytes.data(), n), record);
  return file.error() == 0;
}

void update_day_records(Run& run) {
  DayFileState& days = run.days;
  const StepFile today_file{kTodayName, run.host.data_dir + std::string(kTodayName)};
  const StepFile yesterday_file{kYesterdayName, run.host.data_dir + std::string(kYesterdayName)};
  const std::string_view locked[] = {today_file.path, kLogName};
  const DirectoryLocks locks = run.files->lock_directories_of(locked, run.platform.lock_wait);
  if (locks.busy()) stop_for_busy_lock(run, locked[*locks.busy()]);

  // The log comes first, so that a run that dies before the day files are
  // made leaves no day file beside a missing log to warn of.
  OpenedFile log = open_or_create(run, log_file());
  OpenedFile today = open_day_file(run, today_file, days.today);
  days.today_file = std::move(today.file);
  days.yesterday_file = open_day_file(run, yesterday_file, days.yesterday).file;
  if (log.created && days.today_file.is_open() && !today.created) warn_of_new_log(run, today_file);

  const auto stored_calls = days.today.calls_signed();
  const bool missed = misses_a_new_day(run.host.system, days.today);
  days.saved_date = std::string(days.today.date_text().substr(0, kDayDateCapacity));
  bool committed = true;
  if (starts_new_day(run.host.system, days.today)) {
    days.new_day = true;
    committed = roll_over(run, log.file, yesterday_file);
  }
  take_host_figures(days.today, run.host.system);
  if (missed) warn_of_missed_rollover(run, today_file, stored_calls);
  if (committed) write_record(run, days.today_file, today_file, 0, days.today);
}

}  // namespace talvek
