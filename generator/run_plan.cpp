// The plan of a run: its paths, the area of TALVEKYS.DAT that keeps finished
// days for the log, and the day step's decision with its warnings.
//
// The area after TALVEKYS.DAT's first 20 bytes, numbers little-endian:
//   header, 8 bytes: "TVKPEND" and the format's number 1;
//   items, 32 bytes each, from byte 28:
//     0      kind: 'D' a finished day kept for the log, 'M' TALVEKTO.DAT has
//            moved on past the day before it, 'I' the last days kept take
//            new indexes (a day kept while the log's length was not known
//            has FF FF FF FF; a log that changed meanwhile moves them all)
//     1-3    zero
//     4-7    for 'D' the index of the log record the day is meant for, for
//            'I' the first index given, else 0
//     8-27   for 'D' the day's 20-byte record; for 'I' how many of the last
//            days take the indexes (4 bytes, at most the days before it),
//            then zero; else zero
//     28-31  CRC-32 of the header, the item's number in the area (from 0, as
//            4 bytes) and the item's bytes 0-27.
// An item is added by one write after the last valid one, and the area goes
// by cutting the file back to 20 bytes, so a run that dies leaves either the
// items before or the items after, never a damaged one that counts.

#include "generator/run_plan.h"

#include <array>
#include <cerrno>

#include "platform/file_owner.h"

namespace talvek {
namespace {

constexpr std::array<std::uint8_t, kPendingHeaderSize> kPendingHeader = {'T', 'V', 'K', 'P', 'E', 'N', 'D', 1};
constexpr std::uint8_t kDayItem = 'D';
constexpr std::uint8_t kConfirmationItem = 'M';
constexpr std::uint8_t kIndexesItem = 'I';
constexpr std::size_t kItemChecksumOffset = 28;

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return crc;
}

void put_uint32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The checksum of item number `ordinal`: it holds only in its own place in the area.
std::uint32_t item_checksum(std::size_t ordinal, std::span<const std::uint8_t> item) {
  std::array<std::uint8_t, 4> number{};
  put_uint32(number, 0, static_cast<std::uint32_t>(ordinal));
  std::uint32_t crc = crc32_update(0xFFFFFFFFU, kPendingHeader);
  crc = crc32_update(crc, number);
  return ~crc32_update(crc, item.first(kItemChecksumOffset));
}

using PendingItem = std::array<std::uint8_t, kPendingItemSize>;

// An item; `payload` is its bytes 8-27.
PendingItem encode_item(std::size_t ordinal, std::uint8_t kind, std::uint32_t log_index,
                        const std::array<std::uint8_t, kDayRecordSize>& payload) {
  PendingItem item{};
  item[0] = kind;
  put_uint32(item, 4, log_index);
  std::copy(payload.begin(), payload.end(), item.begin() + 8);
  put_uint32(item, kItemChecksumOffset, item_checksum(ordinal, item));
  return item;
}

bool item_is_valid(std::size_t ordinal, std::span<const std::uint8_t> item) {
  const bool known_kind = item[0] == kDayItem || item[0] == kConfirmationItem || item[0] == kIndexesItem;
  return known_kind && item[1] == 0 && item[2] == 0 && item[3] == 0 &&
         uint32_at(item, kItemChecksumOffset) == item_checksum(ordinal, item);
}

std::vector<std::uint8_t> with_header_if_empty(const PendingArea& area, const PendingItem& item) {
  const std::size_t header = area.items == 0 ? kPendingHeaderSize : 0;
  std::vector<std::uint8_t> bytes(header + item.size());
  std::copy_n(kPendingHeader.begin(), header, bytes.begin());
  std::copy(item.begin(), item.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header));
  return bytes;
}

DayRecord finished_day(const DayRecord& stored_today) {
  DayRecord finished = stored_today;
  finished.set_date(stored_today.date_text());  // the bytes after the date's NUL are zero in the log
  return finished;
}

DayRecord host_figures(const SystemRecord& system) {
  DayRecord today;
  today.set_date(system.date);
  today.calls = system.calls_today;
  today.messages = system.messages_today;
  today.uploads = system.uploads_today;
  today.downloads = system.downloads_today;
  today.doors = system.doors_today;
  today.new_callers = system.new_users_today;
  return today;
}

// The kept days a run appends: from the first that is not in the log at its
// index to the last (a run that died while appending put a first few there).
std::size_t first_unlogged(const DayFacts& facts) {
  std::size_t first = 0;
  while (first < facts.pending.days.size() && first < facts.pending_in_log.size() && facts.pending_in_log[first]) {
    ++first;
  }
  return first;
}

std::size_t days_not_in_log(const DayFacts& facts) { return facts.pending.days.size() - first_unlogged(facts); }

// New indexes for the days a log that can be written is to take, unless each
// already has the index of the place it goes to (after the log's records).
std::optional<PendingIndexes> new_indexes(const DayFacts& facts) {
  const std::size_t first = first_unlogged(facts);
  const PendingIndexes indexes{static_cast<std::uint32_t>(facts.log_records),
                               static_cast<std::uint32_t>(facts.pending.days.size() - first)};
  for (std::size_t i = first; i < facts.pending.days.size(); ++i) {
    if (facts.pending.days[i].log_index != indexes.first + (i - first)) return indexes;
  }
  return std::nullopt;
}

// What becomes of the day this run finishes.
FinishedFate fate_of_finished(const DayFacts& facts) {
  if (!facts.yesterday_usable) return facts.log_usable ? FinishedFate::unkept : FinishedFate::lost;
  if (!facts.log_usable && days_not_in_log(facts) >= kMaxPendingDays) return FinishedFate::list_full;
  return FinishedFate::kept;
}

// The kept days after the day step, and what the log takes of them.
void plan_pending(const DayFacts& facts, bool keeps_finished, DayPlan& plan) {
  std::vector<DayRecord> unlogged;
  for (std::size_t i = first_unlogged(facts); i < facts.pending.days.size(); ++i) {
    unlogged.push_back(facts.pending.days[i].day);
  }
  if (keeps_finished || plan.fate == FinishedFate::unkept) unlogged.push_back(*plan.finished);
  const bool area_after_run = !facts.pending.days.empty() || keeps_finished;
  if (facts.log_usable) {
    plan.appends = std::move(unlogged);
    plan.drops_pending = area_after_run;
    plan.new_indexes = new_indexes(facts);
    return;
  }
  plan.kept = std::move(unlogged);
  plan.confirms_pending = keeps_finished || facts.pending.unconfirmed;
}

std::string quoted_for_shell(std::string_view path) {
  std::string quoted = "'";
  for (const char ch : path) {
    if (ch == '\'') {
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

// "the finished day 01-16-96", "the 3 finished days 01-14-96 to 01-16-96".
std::string finished_days(const std::vector<DayRecord>& days) {
  if (days.size() == 1) return "the finished day " + printable(days.front().date_text());
  return "the " + std::to_string(days.size()) + " finished days " + printable(days.front().date_text()) + " to " +
         printable(days.back().date_text());
}

std::string new_log_warning(const DayPlan& plan, const DayStepPaths& paths) {
  std::string warning = describe_failure("created a new TALVEK.LOG", paths.log, 0) + " although " +
                        describe_failure("TALVEKTO.DAT", paths.today, 0) + " already exists: is " +
                        printable(paths.current_directory) + " the right working directory?";
  if (plan.appends.empty()) return warning;
  const std::string log = quoted_for_shell(printable(paths.log));
  return warning + " " + finished_days(plan.appends) + " went" +
         " into this new log; if the real TALVEK.LOG is elsewhere, run in its directory: cat " + log +
         " >> TALVEK.LOG && rm " + log;
}

std::string missed_rollover_warning(const DayPlan& plan, const DayStepPaths& paths) {
  const std::string stored_day = printable(plan.saved_date);
  return describe_failure("missed rollover: the host's date is " + printable(plan.next_today.date_text()) +
                              " but its calls (" + std::to_string(plan.next_today.calls_signed()) +
                              ") did not drop below the " + std::to_string(plan.stored_calls) + " stored for " +
                              stored_day + " in TALVEKTO.DAT",
                          paths.today, 0) +
         "; the figures of " + stored_day + " are replaced and that day is not in TALVEK.LOG";
}

}  // namespace

std::string node_path_of(std::string_view home_dir) {
  return ascii_upper_case(std::string(home_dir) + std::string(kNodeName));
}

RunPaths run_paths(std::string_view home_dir, std::string_view data_dir) {
  RunPaths paths;
  paths.node = node_path_of(home_dir);
  paths.system = ascii_upper_case(std::string(data_dir) + std::string(kSystemName));
  paths.today = std::string(data_dir) + std::string(kTodayName);
  paths.yesterday = std::string(data_dir) + std::string(kYesterdayName);
  return paths;
}

PendingArea decode_pending_area(std::span<const std::uint8_t> after_record) {
  PendingArea area;
  if (after_record.size() < kPendingHeaderSize ||
      !std::equal(kPendingHeader.begin(), kPendingHeader.end(), after_record.begin())) {
    return area;
  }
  std::span<const std::uint8_t> items = after_record.subspan(kPendingHeaderSize);
  while (items.size() >= kPendingItemSize && area.items < kMaxPendingItems) {
    const std::span<const std::uint8_t> item = items.first(kPendingItemSize);
    if (!item_is_valid(area.items, item)) break;
    if (item[0] == kIndexesItem) {
      const PendingIndexes indexes{uint32_at(item, 4), uint32_at(item, 8)};
      if (indexes.count > area.days.size()) break;  // no area this program wrote
      give_pending_indexes(area.days, indexes);
    } else if (item[0] == kDayItem) {
      area.days.push_back({uint32_at(item, 4), decode_day_record(item.subspan(8, kDayRecordSize))});
      area.unconfirmed = true;
    } else {
      area.unconfirmed = false;
    }
    ++area.items;
    items = items.subspan(kPendingItemSize);
  }
  return area;
}

std::vector<std::uint8_t> encode_pending_day(const PendingArea& area, const PendingDay& day) {
  return with_header_if_empty(area, encode_item(area.items, kDayItem, day.log_index, encode_day_record(day.day)));
}

std::vector<std::uint8_t> encode_pending_confirmation(const PendingArea& area) {
  return with_header_if_empty(area, encode_item(area.items, kConfirmationItem, 0, {}));
}

std::vector<std::uint8_t> encode_pending_indexes(const PendingArea& area, const PendingIndexes& indexes) {
  std::array<std::uint8_t, kDayRecordSize> payload{};
  put_uint32(payload, 0, indexes.count);
  return with_header_if_empty(area, encode_item(area.items, kIndexesItem, indexes.first, payload));
}

void give_pending_indexes(std::vector<PendingDay>& days, const PendingIndexes& indexes) {
  const std::size_t first = days.size() - std::min<std::size_t>(indexes.count, days.size());
  for (std::size_t i = first; i < days.size(); ++i)
    days[i].log_index = indexes.first + static_cast<std::uint32_t>(i - first);
}

bool starts_new_day(const SystemRecord& host, const DayRecord& stored_today) {
  return host.calls_today_signed() < stored_today.calls_signed();
}

bool misses_a_new_day(const SystemRecord& host, const DayRecord& stored_today) {
  const std::string_view stored_date = stored_today.date_text().substr(0, kDayDateCapacity);
  return !starts_new_day(host, stored_today) && !stored_date.empty() && stored_date != host.date;
}

DayPlan plan_day_step(const DayFacts& facts) {
  DayPlan plan;
  plan.next_today = host_figures(facts.host);
  plan.saved_date = std::string(facts.today.date_text().substr(0, kDayDateCapacity));
  plan.stored_calls = facts.today.calls_signed();
  const DayRecord finished = finished_day(facts.today);
  plan.completes_rollover =
      facts.pending.unconfirmed && facts.today_usable && facts.pending.days.back().day == finished;
  const bool rolls_over = !plan.completes_rollover && starts_new_day(facts.host, facts.today);
  plan.new_day = plan.completes_rollover || rolls_over;
  plan.missed_rollover = !plan.new_day && misses_a_new_day(facts.host, facts.today);
  if (plan.new_day) {
    plan.finished = finished;
    plan.fate = plan.completes_rollover ? FinishedFate::kept : fate_of_finished(facts);
    plan.writes_yesterday = facts.yesterday_usable && (rolls_over || !(facts.yesterday == finished));
  }
  plan_pending(facts, rolls_over && plan.fate == FinishedFate::kept, plan);
  return plan;
}

std::vector<std::string> day_step_warnings(const DayPlan& plan, const DayFacts& facts, const DayStepPaths& paths) {
  std::vector<std::string> warnings;
  if (facts.log_created && facts.today_existed) warnings.push_back(new_log_warning(plan, paths));
  if (plan.missed_rollover) warnings.push_back(missed_rollover_warning(plan, paths));
  if (!plan.kept.empty()) {
    warnings.push_back(finished_days(plan.kept) + (plan.kept.size() == 1 ? " is" : " are") + " kept in " +
                       describe_failure("TALVEKYS.DAT", paths.yesterday, 0) + "; the next run that can write " +
                       describe_failure("TALVEK.LOG", paths.log, 0) +
                       (plan.kept.size() == 1 ? " adds it" : " adds them"));
  }
  const std::string day = plan.finished ? printable(plan.finished->date_text()) : std::string();
  if (plan.fate == FinishedFate::lost) {
    warnings.push_back("the finished day " + day + " is lost: neither " + describe_failure("TALVEK.LOG", paths.log, 0) +
                       " nor " + describe_failure("TALVEKYS.DAT", paths.yesterday, 0) + " can be written");
  }
  if (plan.fate == FinishedFate::list_full) {
    warnings.push_back("the finished day " + day + " is lost: " + describe_failure("TALVEKYS.DAT", paths.yesterday, 0) +
                       " already keeps " + std::to_string(kMaxPendingDays) + " days, as many as it takes, for " +
                       describe_failure("TALVEK.LOG", paths.log, 0) + ", which cannot be written");
  }
  return warnings;
}

// The run's warning for a day file or the log it can neither open nor create;
// for one that refused it, whose it is and who the run is: " (owned by bbs,
// this run is root)", a missing file's directory named instead, and a link's
// owner beside that of the file it names.
std::string open_or_create_warning(std::string_view name, const std::string& host_path, int error) {
  std::string warning = describe_failure("cannot open or create " + std::string(name), host_path, error);
  if (error != EACCES && error != EPERM) return warning;
  const std::optional<EntryOwner> owner = owner_of(host_path);
  if (!owner) return warning;
  std::string whose = owner->of_directory ? "its directory is owned by " : "owned by ";
  if (owner->link_target) whose = "a link owned by " + printable(owner->name) + " to a file owned by ";
  const std::string& owner_name = owner->link_target ? *owner->link_target : owner->name;
  return warning + " (" + whose + printable(owner_name) + ", this run is " + printable(running_user_name()) + ")";
}

}  // namespace talvek
