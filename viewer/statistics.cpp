#include "viewer/statistics.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "viewer/viewer.h"

namespace talvek {
namespace {

// Where the screens' counters lie in a record: calls, uploads, downloads, messages, door uses.
constexpr std::array<std::size_t, kStatisticsCounters - 1> kCounterOffsets = {
    kDayCallsOffset, kDayUploadsOffset, kDayDownloadsOffset, kDayMessagesOffset, kDayDoorsOffset};

// Counter `k` of a record in the screens' order: a 16-bit counter (little-endian)
// widened as a signed number, or the new-caller byte as a signed 8-bit number.
inline std::int32_t widened_field(std::span<const std::uint8_t, kDayRecordSize> bytes, std::size_t k) {
  if (k == kCounterOffsets.size()) return static_cast<std::int8_t>(bytes[kDayNewCallersOffset]);
  return static_cast<std::int16_t>(day_counter_at(bytes, kCounterOffsets[k]));
}

ScreenImage screen_of(StatisticsMode mode) {
  switch (mode) {
    case StatisticsMode::averages: return averages_screen_image();
    case StatisticsMode::totals: return totals_screen_image();
    case StatisticsMode::maxima: break;
  }
  return maxima_screen_image();
}

int value_column_of(StatisticsMode mode) {
  switch (mode) {
    case StatisticsMode::averages: return 61;
    case StatisticsMode::totals: return 60;
    case StatisticsMode::maxima: break;
  }
  return 56;
}

const std::uint8_t* record_at(std::span<const std::uint8_t> records, std::size_t k) {
  return records.data() + k * kDayRecordSize;
}

// The five 16-bit counters of a record as lanes 3-7 of a vector of eight
// signed 16-bit numbers: bytes 3-18 of the record, lane k being bytes 3 + 2k
// and 4 + 2k, little-endian (lanes 0-2 hold date bytes and are not used). One
// vector comparison a record then keeps the five highest values, which
// costs the scan a small part of what five comparisons would.
using CounterLanes = std::int16_t __attribute__((vector_size(16)));
constexpr std::size_t kLanesOffset = 3;
// The lane of each counter in the screens' order: calls, uploads, downloads, messages, door uses.
constexpr std::array<std::size_t, kStatisticsCounters - 1> kCounterLanes = {3, 5, 6, 4, 7};

CounterLanes counter_lanes(const std::uint8_t* record) {
  CounterLanes lanes;
  std::memcpy(&lanes, record + kLanesOffset, sizeof lanes);
  if constexpr (std::endian::native == std::endian::big) lanes = (lanes << 8) | ((lanes >> 8) & 0xFF);
  return lanes;
}

struct BlockFigures {
  std::array<std::int32_t, kStatisticsCounters> sums{};  // 32 bits suffice within a block
  std::array<std::int32_t, kStatisticsCounters> highest{};
};

// The sums and highest values of a block of records, in one loop of plain
// additions and comparisons.
BlockFigures block_figures(std::span<const std::uint8_t> records) {
  static_assert(LogFile::kBlockSize / kDayRecordSize * 32768 < std::numeric_limits<std::int32_t>::max());
  BlockFigures block;
  CounterLanes highest_counters = CounterLanes{} + std::numeric_limits<std::int16_t>::min();
  std::int32_t highest_new_callers = std::numeric_limits<std::int32_t>::min();
  for (std::size_t at = 0; at < records.size(); at += kDayRecordSize) {
    const std::span<const std::uint8_t, kDayRecordSize> bytes(records.data() + at, kDayRecordSize);
#pragma GCC unroll 6
    for (std::size_t k = 0; k < kStatisticsCounters; ++k) block.sums[k] += widened_field(bytes, k);
    const CounterLanes lanes = counter_lanes(bytes.data());
    const CounterLanes greater = lanes > highest_counters;
    highest_counters = (lanes & greater) | (highest_counters & ~greater);
    const std::int32_t new_callers = widened_field(bytes, kCounterLanes.size());
    highest_new_callers = new_callers > highest_new_callers ? new_callers : highest_new_callers;
  }
  for (std::size_t k = 0; k < kCounterLanes.size(); ++k) block.highest[k] = highest_counters[kCounterLanes[k]];
  block.highest[kCounterLanes.size()] = highest_new_callers;
  return block;
}

// The earliest record of `records` whose counter `k` is `value`, which one of them has.
const std::uint8_t* first_record_with(std::span<const std::uint8_t> records, std::size_t k, std::int32_t value) {
  std::size_t r = 0;
  while (widened_field(std::span<const std::uint8_t, kDayRecordSize>(record_at(records, r), kDayRecordSize), k) !=
         value) {
    ++r;
  }
  return record_at(records, r);
}

}  // namespace

std::int64_t LogStatistics::average(std::size_t counter) const {
  return totals[counter] / std::max<std::int64_t>(record_count, 1);
}

std::string_view LogStatistics::maximum_date(std::size_t counter) const { return day_date_text(maxima_dates[counter]); }

// A block's sums and highest values come first; only a counter whose block
// maximum beats the maximum so far is looked up again, for the earliest
// record of the block that reached it. The first records set every maximum.
void LogStatistics::add_records(std::span<const std::uint8_t> records) {
  constexpr std::size_t kBlockRecords = LogFile::kBlockSize / kDayRecordSize;
  while (!records.empty()) {
    const std::span<const std::uint8_t> block = records.first(std::min(records.size(), kBlockRecords * kDayRecordSize));
    records = records.subspan(block.size());
    const BlockFigures figures = block_figures(block);
    const bool first_block = record_count == 0;
    for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
      totals[k] += figures.sums[k];
      if (!first_block && figures.highest[k] <= maxima[k]) continue;  // an earlier record keeps a tie
      maxima[k] = figures.highest[k];
      std::copy_n(first_record_with(block, k, figures.highest[k]), kDayDateSize, maxima_dates[k].begin());
    }
    record_count += static_cast<std::int64_t>(block.size() / kDayRecordSize);
  }
}

LogStatistics compute_statistics(LogFile& log) {
  LogStatistics statistics;
  log.scan_blocks([&statistics](std::span<const std::uint8_t> records, std::int64_t) {
    statistics.add_records(records);
    return true;
  });
  // The averages divide by the records counted at start-up, even of a log that has shrunk since.
  statistics.record_count = log.record_count();
  return statistics;
}

StatisticsMode next_mode(StatisticsMode mode) {
  switch (mode) {
    case StatisticsMode::averages: return StatisticsMode::totals;
    case StatisticsMode::totals: return StatisticsMode::maxima;
    case StatisticsMode::maxima: break;
  }
  return StatisticsMode::averages;
}

void draw_statistics(ScreenConsole& console, const LogStatistics& statistics, StatisticsMode mode) {
  console.put_block(screen_of(mode));
  console.set_text_colour(12);
  console.set_text_background(1);
  const int column = value_column_of(mode);
  for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
    console.go_to(column, 9 + static_cast<int>(k));
    switch (mode) {
      case StatisticsMode::averages: console.print("%ld", statistics.average(k)); break;
      case StatisticsMode::totals: console.print("%ld", statistics.totals[k]); break;
      case StatisticsMode::maxima: console.print("%-3ld %s", statistics.maxima[k], statistics.maximum_date(k)); break;
    }
  }
}

}  // namespace talvek
