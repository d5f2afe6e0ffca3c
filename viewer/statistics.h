#pragma once
// The figures of the statistics screens: each counter's total, its average
// per record and its highest value with the date of the earliest record that
// reached it, over the whole records of the log. One scan gives every figure
// of all three screens; the session scans again only when the log may have
// changed since. The figures are held in 64 bits: six 32-bit sums would
// overflow on a long log of large counts, so every total is exact and
// printed in full, in the same field widths as a figure that fits in 32 bits.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/common.h"
#include "viewer/log_file.h"

namespace talvek {

enum class StatisticsMode { averages = 1, totals = 2, maxima = 3 };

// The screens' counter order: calls, uploads, downloads, messages, door uses, new callers.
inline constexpr std::size_t kStatisticsCounters = 6;

// Over the fields widened as signed 16-bit counters (a stored 65535 counts as
// -1) and a signed 8-bit new-caller byte (200 counts as -56).
struct LogStatistics {
  // What the averages divide by: the records taken, for the log's screens its whole records of start-up.
  std::int64_t record_count = 0;
  std::array<std::int64_t, kStatisticsCounters> totals{};
  std::array<std::int64_t, kStatisticsCounters> maxima{};
  std::array<std::array<std::uint8_t, kDayDateSize>, kStatisticsCounters> maxima_dates{};

  // The total divided by the record count, truncated toward zero.
  std::int64_t average(std::size_t counter) const;
  std::string_view maximum_date(std::size_t counter) const;
};

// The sums, maxima and maxima dates of the records it is given, one at a
// time or many together, in log order (the statistics screens give it the
// whole log, the text outputs the days they choose, so both reach the same
// figures): the first record sets every maximum,
// a later one replaces a maximum only where it is strictly greater, so of
// several records that share a maximum the earliest keeps it.
class StatisticsAccumulator {
 public:
  void add(std::span<const std::uint8_t, kDayRecordSize> record);
  // Whole 20-byte records: the same figures as adding each in turn, in one
  // loop of vector additions and maxima.
  void add_records(std::span<const std::uint8_t> records);
  // The figures so far; their record_count is the number of records taken.
  const LogStatistics& statistics() const { return statistics_; }

 private:
  LogStatistics statistics_;
};

// The figures of the log's whole records, the averages over its record count of start-up.
LogStatistics compute_statistics(LogFile& log);

StatisticsMode next_mode(StatisticsMode mode);

// Puts the mode's screen up and writes its six figures.
void draw_statistics(ScreenConsole& console, const LogStatistics& statistics, StatisticsMode mode);

}  // namespace talvek
