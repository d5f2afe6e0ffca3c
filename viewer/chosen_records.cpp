/*
 * Works out where a scan starts and which dates count as in range.
 */
#include "viewer/chosen_records.h"

#include <algorithm>

namespace talvek {

bool in_date_range(const ExportSelection& selection, const std::optional<CalendarDate>& date) {
  // An undated record is out even when neither bound is set.
  if (!date) return false;
  if (selection.from && *date < *selection.from) return false;
  return !selection.to || *date <= *selection.to;
}

ChoiceStart choice_start(LogFile& log, const ExportSelection& selection) {
  if (selection.last == 0) return {};
  // Ten records with last 3 start at index 7; a shorter log starts at 0.
  if (!selection.by_date()) return {std::max<std::int64_t>(0, log.record_count() - selection.last), 0};
  std::int64_t in_range = 0;
  log.scan([&](std::span<const std::uint8_t, kDayRecordSize> record, std::int64_t) {
    in_range += in_date_range(selection, record_date(record)) ? 1 : 0;
    return true;
  });
  // Five in range with last 2 pass over three.
  return {0, std::max<std::int64_t>(0, in_range - selection.last)};
}

}  // namespace talvek
