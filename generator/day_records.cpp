// Today's and yesterday's records (TALVEKTO.DAT and TALVEKYS.DAT in the data
// directory) and the history log TALVEK.LOG (current directory). A drop in
// the host's calls-today counter marks a new day: today's record as stored
// becomes yesterday's and is appended to the log.
//
// Several BBS nodes may start the generator at the same moment, so the whole
// step holds advisory locks on the directories of the day files and the log:
// two runs never log the same finished day twice nor lose one. The locks
// change no file and block nothing of the BBS.

#include "generator/run.h"

namespace talvek {
namespace {

constexpr std::string_view kLogName = "TALVEK.LOG";

void write_record(BinaryFile& file, std::int64_t position, const DayRecord& record) {
  const DayRecordBytes bytes = encode_day_record(record);
  file.seek(position);
  file.write(bytes);
}

// Opens a day file, or makes it with a zeroed record. An existing file that
// cannot be opened is never truncated: its record stays zero in memory and
// the run goes on without it.
BinaryFile open_day_file(DosFiles& files, const std::string& path, DayRecord& record) {
  BinaryFile file = files.open_shared(path);
  if (!file.is_open()) {
    file = files.create(path);
    record = DayRecord{};
    write_record(file, 0, record);
  }
  return file;
}

// Opens (or makes) the log and, on a new day, writes yesterday's record after
// its last whole record, over a part record left at its end.
void update_log(DosFiles& files, bool new_day, const DayRecord& yesterday) {
  BinaryFile log = files.open_shared(kLogName);
  if (!log.is_open()) log = files.create(kLogName);
  if (!new_day) return;
  const std::int64_t length = log.length();
  const std::int64_t records = length > 0 ? length / static_cast<std::int64_t>(kDayRecordSize) : 0;
  DayRecord entry = yesterday;
  entry.set_date(yesterday.date_text());  // the bytes after the date's NUL are zero in the log
  write_record(log, records * static_cast<std::int64_t>(kDayRecordSize), entry);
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

}  // namespace

void read_day_record(BinaryFile& file, DayRecord& record) {
  DayRecordBytes bytes{};
  file.seek(0);
  const std::size_t n = file.read(bytes);
  decode_day_record(std::span<const std::uint8_t>(bytes.data(), n), record);
}

void update_day_records(Run& run) {
  DayData& days = run.days;
  DosFiles& files = *run.files;
  const std::string today_path = run.host.data_dir + "TALVEKTO.DAT";
  const std::string yesterday_path = run.host.data_dir + "TALVEKYS.DAT";
  const std::string_view locked[] = {today_path, kLogName};
  const DirectoryLocks locks = files.lock_directories_of(locked);

  days.today_file = open_day_file(files, today_path, days.today);
  days.yesterday_file = open_day_file(files, yesterday_path, days.yesterday);
  read_day_record(days.today_file, days.today);
  read_day_record(days.yesterday_file, days.yesterday);

  const auto host_calls = static_cast<std::int16_t>(run.host.system.calls_today);
  const auto stored_calls = static_cast<std::int16_t>(days.today.calls);
  if (host_calls < stored_calls) {
    days.yesterday = days.today;
    days.yesterday.set_date(days.today.date_text());
    write_record(days.yesterday_file, 0, days.yesterday);
    days.new_day = true;
  }
  days.saved_date = std::string(days.today.date_text().substr(0, kDayDateCapacity));
  take_host_figures(days.today, run.host.system);
  write_record(days.today_file, 0, days.today);

  update_log(files, days.new_day, days.yesterday);
}

}  // namespace talvek
