// Today's and yesterday's records (TALVEKTO.DAT and TALVEKYS.DAT in the data
// directory) and the history log TALVEK.LOG (current directory). A drop in
// the host's calls-today counter marks a new day: today's record as stored
// becomes yesterday's and goes into the log.
//
// No finished day is lost while TALVEK.LOG or TALVEKYS.DAT can be written.
// On a new day the finished day is first kept in TALVEKYS.DAT, after its
// first 20 bytes (generator/run_plan.cpp gives the area's form), with the
// index of the log record it is meant for, and written as yesterday's
// record; both are synced before the log is touched. Every run that can
// write the log then appends the kept days, oldest first, syncs the log,
// gives TALVEKTO.DAT the host's figures, syncs it, and only then cuts the
// kept days off TALVEKYS.DAT. A day that a run appended before it died is
// known by its index: the log's record there is that day. A run that kept
// the day and died before TALVEKTO.DAT moved on leaves the day as the area's
// last, unconfirmed, item while TALVEKTO.DAT still holds it: the next run
// completes that rollover and does not find a second one. While the log
// cannot be written, the run confirms after TALVEKTO.DAT's write that it has
// moved on, so that a later day with the very same figures is a day of its
// own.
//
// Several BBS nodes may start the generator at the same moment, so the whole
// step holds advisory locks on the directories of the day files and the log:
// two runs never log the same finished day twice nor lose one. The locks
// change no file and block nothing of the BBS. A run that cannot have them
// within the platform's lock wait stops before it has changed anything.
//
// Nothing here stops the run otherwise: a file that cannot be opened, read or
// written is passed over with a warning on standard error, and so are a new
// log beside existing day files, a rollover the host's counters hid, and
// the days kept for a log that cannot be written.

#include <cerrno>

#include "generator/run.h"

namespace talvek {
namespace {

constexpr auto kRecordBytes = static_cast<std::int64_t>(kDayRecordSize);

// A file of this step: its name for the warnings and its path as the run built it.
struct StepFile {
  std::string_view name;
  std::string path;
};

void warn(Run& run, const std::string& what, const StepFile& file, int error) {
  const std::string host_path = run.files->host_path(file.path).string();
  run.day_step_warning(describe_failure(what, host_path, error));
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

// Opens a file of this step read-write, or makes it with `first_bytes` in
// it. An existing file that cannot be opened is never truncated: the run
// goes on without it.
OpenedFile open_or_create(Run& run, const StepFile& step_file, std::span<const std::uint8_t> first_bytes) {
  DosFiles& files = *run.files;
  OpenedFile opened{files.open_for_update(step_file.path)};
  if (opened.file.is_open()) return opened;
  const FileFailure open_failure = files.last_failure();
  opened.file = files.create_whole(step_file.path, first_bytes);
  opened.created = opened.file.is_open();
  if (opened.created) return opened;
  // A file that exists but would not open: its own reason, not the create's "File exists".
  const FileFailure& failure = files.last_failure().error == EEXIST ? open_failure : files.last_failure();
  run.day_step_warning(open_or_create_warning(step_file.name, failure.host_path, failure.error));
  return opened;
}

// Writes `bytes` at `position`, then syncs when asked; false, with a warning, when that failed.
bool write_at(Run& run, BinaryFile& file, const StepFile& step_file, std::int64_t position,
              std::span<const std::uint8_t> bytes, bool synced) {
  if (file.seek(position) && file.write(bytes) && (!synced || file.sync())) return true;
  // A file that would not open has had its warning.
  if (file.is_open()) warn(run, "cannot write " + std::string(step_file.name), step_file, file.error());
  return false;
}

bool write_record(Run& run, BinaryFile& file, const StepFile& step_file, const DayRecord& record, bool synced) {
  const DayRecordBytes bytes = encode_day_record(record);
  return write_at(run, file, step_file, 0, bytes, synced);
}

// Opens a day file, or makes it with a zeroed record, and reads its record.
OpenedFile open_day_file(Run& run, const StepFile& step_file, DayRecord& record) {
  const DayRecordBytes zeroed{};
  OpenedFile opened = open_or_create(run, step_file, zeroed);
  BinaryFile& file = opened.file;
  if (!file.is_open() || opened.created) record = DayRecord{};
  if (file.is_open() && !read_day_record(file, record)) {
    warn(run, "cannot read " + std::string(step_file.name), step_file, file.error());
  }
  return opened;
}

// Whether the log's record `index` is `day`.
bool log_holds(BinaryFile& log, std::int64_t records, std::uint32_t index, const DayRecord& day) {
  if (index == kUnknownLogIndex || static_cast<std::int64_t>(index) >= records) return false;
  DayRecordBytes found{};
  return log.seek(static_cast<std::int64_t>(index) * kRecordBytes) && log.read(found) == found.size() &&
         found == encode_day_record(day);
}

// The log as far as the day step needs it; `log` is the open log, else the
// log is opened for reading only, to count its records.
void take_log_facts(Run& run, BinaryFile& log, bool created, DayFacts& facts) {
  facts.log_usable = log.is_open();
  facts.log_created = created;
  BinaryFile read_only;
  BinaryFile* reader = &log;
  if (!log.is_open()) {
    read_only = run.files->open_read_only(kLogName);
    reader = &read_only;
  }
  take_log_records(*reader, facts);
}

struct StepFiles {
  StepFile today;
  StepFile yesterday;
  StepFile log;
};

class DayStep {
 public:
  DayStep(Run& run, const StepFiles& names, BinaryFile& log, DayFacts& facts, DayPlan& plan)
      : run_(run), names_(names), log_(log), facts_(facts), plan_(plan), days_(run.days) {}

  void carry_out() {
    if (plan_.new_indexes) give_new_indexes();
    if (plan_.fate == FinishedFate::kept && !plan_.completes_rollover) keep_finished_day();
    if (plan_.writes_yesterday) {
      write_record(run_, days_.yesterday_file, names_.yesterday, *plan_.finished, true);
      days_.yesterday = *plan_.finished;
    }
    if (!plan_.appends.empty()) append_to_log();
    const bool settles = plan_.drops_pending || plan_.confirms_pending;
    // A TALVEKTO.DAT that did not move on still shows the rollover: the kept days stay as they are.
    if (!write_record(run_, days_.today_file, names_.today, plan_.next_today, settles) || !settles) return;
    if (plan_.drops_pending) {
      drop_kept_days();
    } else {
      write_at(run_, days_.yesterday_file, names_.yesterday, next_item_position(), encode_pending_confirmation(area()),
               true);
    }
  }

 private:
  PendingArea& area() { return facts_.pending; }
  // Where the area's next item goes: at byte 20, with the header, while the area is empty.
  std::int64_t next_item_position() { return area().items == 0 ? kRecordBytes : area().end(); }

  // The kept days are given the indexes of the places they go to, on disk,
  // before the log is touched, so that a run that appends them and dies is known.
  void give_new_indexes() {
    if (!write_at(run_, days_.yesterday_file, names_.yesterday, next_item_position(),
                  encode_pending_indexes(area(), *plan_.new_indexes), true)) {
      return;
    }
    ++area().items;
    give_pending_indexes(area().days, *plan_.new_indexes);
  }

  // The index of the log record the finished day is meant for; not known
  // while the log's length cannot be read.
  std::uint32_t finished_day_index() const {
    if (facts_.log_usable)
      return static_cast<std::uint32_t>(facts_.log_records) + static_cast<std::uint32_t>(plan_.appends.size() - 1);
    if (!facts_.pending.days.empty()) {
      const std::uint32_t last = facts_.pending.days.back().log_index;
      return last == kUnknownLogIndex ? kUnknownLogIndex : last + 1;
    }
    return facts_.log_readable ? static_cast<std::uint32_t>(facts_.log_records) : kUnknownLogIndex;
  }

  // The finished day into the area, synced, before anything else changes.
  void keep_finished_day() {
    const PendingDay kept{finished_day_index(), *plan_.finished};
    if (write_at(run_, days_.yesterday_file, names_.yesterday, next_item_position(), encode_pending_day(area(), kept),
                 true)) {
      area().days.push_back(kept);
      ++area().items;
      area().unconfirmed = true;
      return;
    }
    // TALVEKYS.DAT would not take it: the log alone can.
    plan_.fate = facts_.log_usable ? FinishedFate::unkept : FinishedFate::lost;
    if (!facts_.log_usable) plan_.kept.pop_back();
    plan_.writes_yesterday = false;
    plan_.confirms_pending = facts_.pending.unconfirmed;
    plan_.drops_pending = plan_.drops_pending && area().items > 0;
  }

  // Puts the days at the log's end and on disk, after its last whole record
  // (over a part record left at the end). A failed append is cut back off
  // again, and the days stay kept.
  void append_to_log() {
    const std::int64_t end = log_.length() / kRecordBytes * kRecordBytes;
    bool appended = log_.seek(end);
    for (const DayRecord& day : plan_.appends) appended = appended && log_.write(encode_day_record(day));
    if (appended && log_.sync()) return;
    const int error = log_.error();
    if (log_.length() > end) log_.truncate(end);
    warn(run_, "cannot append to " + std::string(kLogName), names_.log, error);
    if (plan_.fate == FinishedFate::unkept) {
      plan_.fate = FinishedFate::lost;
      plan_.appends.pop_back();
    }
    plan_.kept = std::move(plan_.appends);
    plan_.appends.clear();
    plan_.drops_pending = false;
    plan_.confirms_pending = area().unconfirmed;
  }

  // Not synced: kept days that outlive a power cut are found in the log, at
  // their indexes, by the next run, which drops them then.
  void drop_kept_days() {
    BinaryFile& file = days_.yesterday_file;
    if (file.truncate(kRecordBytes)) return;
    warn(run_, "cannot drop the days already in TALVEK.LOG from " + std::string(kYesterdayName), names_.yesterday,
         file.error());
  }

  Run& run_;
  const StepFiles& names_;
  BinaryFile& log_;
  DayFacts& facts_;
  DayPlan& plan_;
  DayFileState& days_;
};

}  // namespace

bool read_day_record(BinaryFile& file, DayRecord& record) {
  DayRecordBytes bytes{};
  file.seek(0);
  const std::size_t n = file.read(bytes);
  decode_day_record(std::span<const std::uint8_t>(bytes.data(), n), record);
  return file.error() == 0;
}

PendingArea read_pending_area(BinaryFile& file) {
  const std::int64_t length = file.length();
  if (length <= kRecordBytes || !file.seek(kRecordBytes)) return {};
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(length, static_cast<std::int64_t>(kMaxYesterdayFileRead)) - kRecordBytes);
  std::vector<std::uint8_t> bytes(wanted);
  bytes.resize(file.read(bytes));
  return decode_pending_area(bytes);
}

void take_log_records(BinaryFile& log, DayFacts& facts) {
  facts.log_readable = log.is_open();
  facts.log_records = std::max<std::int64_t>(log.length(), 0) / kRecordBytes;
  facts.pending_in_log.clear();
  for (const PendingDay& kept : facts.pending.days) {
    facts.pending_in_log.push_back(log_holds(log, facts.log_records, kept.log_index, kept.day));
  }
}

void update_day_records(Run& run) {
  DayFileState& days = run.days;
  const StepFiles names{
      {kTodayName, run.paths.today}, {kYesterdayName, run.paths.yesterday}, {kLogName, run.paths.log}};
  const std::string_view locked[] = {names.today.path, names.log.path};
  const DirectoryLocks locks = run.files->lock_directories_of(locked, run.platform.lock_wait);
  if (locks.busy()) stop_for_busy_lock(run, locked[*locks.busy()]);

  // The log comes first, so that a run that dies before the day files are
  // made leaves no day file beside a missing log to warn of.
  OpenedFile log = open_or_create(run, names.log, {});
  OpenedFile today = open_day_file(run, names.today, days.today);
  days.today_file = std::move(today.file);
  days.yesterday_file = open_day_file(run, names.yesterday, days.yesterday).file;

  DayFacts facts;
  facts.host = run.host.system;
  facts.today = days.today;
  facts.today_usable = days.today_file.is_open();
  facts.today_existed = facts.today_usable && !today.created;
  facts.yesterday = days.yesterday;
  facts.yesterday_usable = days.yesterday_file.is_open();
  if (facts.yesterday_usable) facts.pending = read_pending_area(days.yesterday_file);
  take_log_facts(run, log.file, log.created, facts);

  DayPlan plan = plan_day_step(facts);
  DayStep(run, names, log.file, facts, plan).carry_out();
  days.new_day = plan.new_day;
  days.saved_date = plan.saved_date;
  days.today = plan.next_today;
  for (const std::string& warning : day_step_warnings(plan, facts, day_step_paths(run))) run.day_step_warning(warning);
}

DayStepPaths day_step_paths(Run& run) {
  return {run.files->host_path(run.paths.today).string(), run.files->host_path(run.paths.yesterday).string(),
          run.files->host_path(run.paths.log).string(), run.platform.current_directory.string()};
}

}  // namespace talvek
