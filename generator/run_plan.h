#pragma once
// The plan of one run, shared by the run and the dry run: the files it uses
// with their paths as the run builds them, and what the day step decides
// from what it finds (a new day or not, a missed rollover, the finished
// days it appends to the log or keeps, the warnings). The run carries the
// plan out; the dry run only tells it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"

namespace talvek {

inline constexpr std::string_view kNodeName = "SFNODE.DAT";
inline constexpr std::string_view kSystemName = "SFSYSTEM.DAT";
inline constexpr std::string_view kTodayName = "TALVEKTO.DAT";
inline constexpr std::string_view kYesterdayName = "TALVEKYS.DAT";
inline constexpr std::string_view kLogName = "TALVEK.LOG";
inline constexpr std::string_view kConfigName = "TALVEK.CFG";

// The paths a run builds: the host's files in upper case, the day files by
// plain copying after the data directory, the log in the current directory
// (beside TALVEK.CFG).
struct RunPaths {
  std::string node;
  std::string system;
  std::string today;
  std::string yesterday;
  std::string log = std::string(kLogName);
};

std::string node_path_of(std::string_view home_dir);
// The rest of the paths, once SFNODE.DAT has named the data directory.
RunPaths run_paths(std::string_view home_dir, std::string_view data_dir);

// ---------------------------------------------------------------------------
// The finished days TALVEKYS.DAT keeps for the log, after its first 20 bytes.
//
// The area is a header, then items of 32 bytes, each with its own checksum,
// added one at a time and only ever removed all together (the file cut back
// to its 20 bytes). An item that is cut short or damaged ends the area, and
// so does anything that was never written as one: bytes after the first 20
// that are not a valid area hold no day.

inline constexpr std::size_t kPendingHeaderSize = 8;
inline constexpr std::size_t kPendingItemSize = 32;
// Ten years of days while the log cannot be written; a day past them is not kept.
inline constexpr std::size_t kMaxPendingDays = 3660;
// Every day, the confirmation after each, and new indexes once.
inline constexpr std::size_t kMaxPendingItems = 2 * (kMaxPendingDays + 1) + 1;
inline constexpr std::size_t kMaxYesterdayFileRead =
    kDayRecordSize + kPendingHeaderSize + kMaxPendingItems * kPendingItemSize;

// The index of a day kept while the log's length could not be read: the
// first run that can write the log gives it one before it appends the day.
inline constexpr std::uint32_t kUnknownLogIndex = 0xFFFFFFFFU;

struct PendingDay {
  std::uint32_t log_index = 0;  // the record of TALVEK.LOG the day is meant for, or kUnknownLogIndex
  DayRecord day;
  bool operator==(const PendingDay&) const = default;
};

struct PendingArea {
  std::vector<PendingDay> days;  // oldest first
  std::size_t items = 0;         // the valid items: the days and their confirmations
  // The last item is a day that its run kept before it gave TALVEKTO.DAT the
  // new day's figures, and no run has confirmed since that it did.
  bool unconfirmed = false;
  // Where the next item goes: after the header and the valid items.
  std::int64_t end() const {
    return static_cast<std::int64_t>(kDayRecordSize + kPendingHeaderSize + items * kPendingItemSize);
  }
};

// `after_record` is the file from byte 20 on.
PendingArea decode_pending_area(std::span<const std::uint8_t> after_record);
// The bytes that add a day (with the header before it when the area is
// empty), to be written at area.end() or, for an empty area, at byte 20.
std::vector<std::uint8_t> encode_pending_day(const PendingArea& area, const PendingDay& day);
// The bytes that confirm the area's last day: TALVEKTO.DAT has moved on.
std::vector<std::uint8_t> encode_pending_confirmation(const PendingArea& area);
// New indexes for the last `count` kept days: `first`, first + 1, ...
struct PendingIndexes {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};
// The bytes that give the last kept days their new indexes.
std::vector<std::uint8_t> encode_pending_indexes(const PendingArea& area, const PendingIndexes& indexes);
void give_pending_indexes(std::vector<PendingDay>& days, const PendingIndexes& indexes);

// ---------------------------------------------------------------------------
// The day step's decision.

// What the run finds before the day step changes anything.
struct DayFacts {
  SystemRecord host;
  DayRecord today;             // TALVEKTO.DAT's record; zero when it cannot be used
  bool today_usable = false;   // opens (or is made) read-write
  bool today_existed = false;  // was there before the run
  DayRecord yesterday;         // TALVEKYS.DAT's first 20 bytes; zero when it cannot be used
  PendingArea pending;         // empty when TALVEKYS.DAT cannot be used
  bool yesterday_usable = false;
  bool log_usable = false;       // opens (or is made) read-write
  bool log_created = false;      // a run makes it new
  bool log_readable = false;     // its length is known
  std::int64_t log_records = 0;  // whole records in the log
  // For each pending day: the log's record at its index is that day, put there by a run that died before dropping it.
  std::vector<bool> pending_in_log;
};

enum class FinishedFate {
  none,       // no day finished in this run
  kept,       // kept in TALVEKYS.DAT before the log is touched
  unkept,     // TALVEKYS.DAT cannot take it: it goes straight to the log
  lost,       // neither the log nor TALVEKYS.DAT can take it
  list_full,  // the list is full and the log cannot be written: lost
};

struct DayPlan {
  bool new_day = false;  // the report's New Day [TRUE]
  // A run kept the finished day and died before TALVEKTO.DAT took the new
  // day's figures: this run completes that rollover instead of finding one.
  bool completes_rollover = false;
  std::string saved_date;
  std::optional<DayRecord> finished;  // the day this run finishes (or completes)
  FinishedFate fate = FinishedFate::none;
  bool writes_yesterday = false;  // TALVEKYS.DAT's first 20 bytes take the finished day
  // The days put into the log, oldest first, at its end; the finished day
  // last when TALVEKYS.DAT could not keep it.
  std::vector<DayRecord> appends;
  // The kept days the log takes get the indexes of their places, before the
  // log is touched, when they do not have them (a log that could not be read
  // when they were kept, or one that changed since).
  std::optional<PendingIndexes> new_indexes;
  bool drops_pending = false;     // every kept day is then in the log: the area goes
  bool confirms_pending = false;  // the area's last day is confirmed after TALVEKTO.DAT's write
  std::vector<DayRecord> kept;    // the days still kept in TALVEKYS.DAT after the run
  bool missed_rollover = false;
  std::int16_t stored_calls = 0;  // for the missed rollover's warning
  DayRecord next_today;           // the host's figures
};

// The rollover test: the host's calls today below the stored today's calls,
// both read as signed 16-bit numbers (the dates play no part).
bool starts_new_day(const SystemRecord& host, const DayRecord& stored_today);
// A day change the counters hid: no drop in calls, but the host's date is not
// the stored one, so the stored day's figures are replaced without a log entry.
bool misses_a_new_day(const SystemRecord& host, const DayRecord& stored_today);
DayPlan plan_day_step(const DayFacts& facts);

// The host paths the day step's warnings name.
struct DayStepPaths {
  std::string today;
  std::string yesterday;
  std::string log;
  std::string current_directory;
};

// The plan's warnings, for its outcome, in the order the run gives them:
// a new log beside an old history, a missed rollover, the days kept or lost.
std::vector<std::string> day_step_warnings(const DayPlan& plan, const DayFacts& facts, const DayStepPaths& paths);
// The warning for a day file or the log that can be neither opened nor
// created, with whose file it is when it refused the run.
std::string open_or_create_warning(std::string_view name, const std::string& host_path, int error);

}  // namespace talvek
