#pragma once
// The records that --from, --to and --last choose for the text outputs, in
// the log's order, read in the log's blocks in constant memory.
//
// --from and --to take the records whose date lies between them (both
// inclusive), which leaves out the records without a valid date. --last N
// then keeps the last N of those. Without --from and --to these are the
// last N records of the log, whatever their dates, and the scan seeks to
// them; with them, a first pass counts the records in the range, so that
// the second knows how many to pass over: two readings of the log rather
// than a memory of N records.

#include <cstdint>
#include <optional>
#include <span>

#include "viewer/calendar.h"
#include "viewer/log_file.h"
#include "viewer/options.h"

namespace talvek {

// Where the choice begins: the first record the scan reads, and how many
// records in the date range it passes over before it takes one.
struct ChoiceStart {
  std::int64_t first_record = 0;
  std::int64_t dated_to_pass = 0;
};

bool in_date_range(const ExportSelection& selection, const std::optional<CalendarDate>& date);
ChoiceStart choice_start(LogFile& log, const ExportSelection& selection);

// Calls take(record, index, date) for each chosen record, with its date
// when it has a valid one, and end_block() after each block of the log (a
// record's bytes stay valid until then); stops early when take returns
// false. The number of records without a valid date that the scan met:
// those of the last N records with --last alone, else those of the whole log.
template <class Take, class EndBlock>
std::int64_t scan_chosen(LogFile& log, const ExportSelection& selection, Take take, EndBlock end_block) {
  const ChoiceStart start = choice_start(log, selection);
  std::int64_t undated = 0;
  std::int64_t dated_to_pass = start.dated_to_pass;
  const bool by_date = selection.by_date();
  log.scan_blocks(
      [&](std::span<const std::uint8_t> records, std::int64_t first_index) {
        bool going = true;
        for (std::size_t at = 0; going && at < records.size(); at += kDayRecordSize) {
          const std::span<const std::uint8_t, kDayRecordSize> record(records.data() + at, kDayRecordSize);
          const std::optional<CalendarDate> date = record_date(record);
          if (!date) ++undated;
          if (by_date) {
            if (!in_date_range(selection, date)) continue;
            if (dated_to_pass > 0) {
              --dated_to_pass;
              continue;
            }
          }
          going = take(record, first_index + static_cast<std::int64_t>(at / kDayRecordSize), date);
        }
        end_block();
        return going;
      },
      start.first_record);
  return undated;
}

}  // namespace talvek
