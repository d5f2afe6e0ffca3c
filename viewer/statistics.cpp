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

std::span<const std::uint8_t, kDayRecordSize> record_bytes(std::span<const std::uint8_t> records, std::size_t k) {
  return std::span<const std::uint8_t, kDayRecordSize>(record_at(records, k), kDayRecordSize);
}

// The five 16-bit counters of a record as lanes 3-7 of a vector of eight
// signed 16-bit numbers: bytes 3-18 of the record, lane k being bytes 3 + 2k
// and 4 + 2k, little-endian (lanes 0-2 hold date bytes and are not used).
// One vector maximum and two vector additions a record then keep the five
// highest values and the five sums.
using CounterLanes = std::int16_t __attribute__((vector_size(16)));
using SumLanes = std::int32_t __attribute__((vector_size(16)));
using BitLanes = std::uint32_t __attribute__((vector_size(16)));
constexpr std::size_t kLanesOffset = 3;
// The lane of each counter in the screens' order: calls, uploads, downloads, messages, door uses.
constexpr std::array<std::size_t, kStatisticsCounters - 1> kCounterLanes = {3, 5, 6, 4, 7};
constexpr std::size_t kNewCallers = kCounterLanes.size();

CounterLanes counter_lanes(const std::uint8_t* record) {
  CounterLanes lanes;
  std::memcpy(&lanes, record + kLanesOffset, sizeof lanes);
  if constexpr (std::endian::native == std::endian::big) lanes = (lanes << 8) | ((lanes >> 8) & 0xFF);
  return lanes;
}

// The 16-bit lanes taken two by two as four 32-bit numbers, and each half
// widened with its sign by shifts: the upper half shifted down, the lower
// half shifted up first. Which lane is the lower half depends on the byte order.
struct WidenedLanes {
  SumLanes upper_halves;
  SumLanes lower_halves;
};

WidenedLanes widened_lanes(CounterLanes lanes) {
  const auto pairs = std::bit_cast<SumLanes>(lanes);
  return {pairs >> 16, std::bit_cast<SumLanes>(std::bit_cast<BitLanes>(pairs) << 16) >> 16};
}

// Where lane `lane` lies in the sums of widened_lanes.
constexpr bool in_upper_halves(std::size_t lane) {
  return (lane % 2 == 1) == (std::endian::native == std::endian::little);
}

struct BlockFigures {
  std::array<std::int32_t, kStatisticsCounters> sums{};
  std::array<std::int32_t, kStatisticsCounters> highest{};
};

// The most records whose sums still fit in 32 bits: 65,535 values of at most 32,768 each.
constexpr std::size_t kLongestBlock = 65535;
static_assert(kLongestBlock * 32768 <= std::numeric_limits<std::int32_t>::max());

// The running sums and highest values of a block's records.
struct BlockScan {
  SumLanes upper_sums{};
  SumLanes lower_sums{};
  CounterLanes highest_counters = CounterLanes{} + std::numeric_limits<std::int16_t>::min();
  std::int32_t new_caller_sum = 0;

  // Adds the record's counters; its new-caller byte widened, for the caller's maximum.
  std::int32_t add(const std::uint8_t* record) {
    const CounterLanes lanes = counter_lanes(record);
    highest_counters = lanes > highest_counters ? lanes : highest_counters;
    const WidenedLanes widened = widened_lanes(lanes);
    upper_sums += widened.upper_halves;
    lower_sums += widened.lower_halves;
    const std::int32_t new_callers =
        widened_field(std::span<const std::uint8_t, kDayRecordSize>(record, kDayRecordSize), kNewCallers);
    new_caller_sum += new_callers;
    return new_callers;
  }
};

// The sums and highest values of at most kLongestBlock records, in one loop
// of vector additions and maxima. Records go in pairs with a new-caller
// maximum each, so that no record waits for the comparison of the one before.
BlockFigures block_figures(std::span<const std::uint8_t> records) {
  BlockScan scan;
  std::int32_t highest_even = std::numeric_limits<std::int32_t>::min();
  std::int32_t highest_odd = highest_even;
  const std::size_t count = records.size() / kDayRecordSize;
  std::size_t r = 0;
  for (; r + 1 < count; r += 2) {
    highest_even = std::max(highest_even, scan.add(record_at(records, r)));
    highest_odd = std::max(highest_odd, scan.add(record_at(records, r + 1)));
  }
  if (r < count) highest_even = std::max(highest_even, scan.add(record_at(records, r)));
  BlockFigures block;
  for (std::size_t k = 0; k < kCounterLanes.size(); ++k) {
    const std::size_t lane = kCounterLanes[k];
    block.sums[k] = in_upper_halves(lane) ? scan.upper_sums[lane / 2] : scan.lower_sums[lane / 2];
    block.highest[k] = scan.highest_counters[lane];
  }
  block.sums[kNewCallers] = scan.new_caller_sum;
  block.highest[kNewCallers] = std::max(highest_even, highest_odd);
  return block;
}

}  // namespace

void StatisticsAccumulator::add(std::span<const std::uint8_t, kDayRecordSize> record) {
  LogStatistics& figures = statistics_;
  const bool first = figures.record_count == 0;
  ++figures.record_count;
  for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
    const std::int32_t value = widened_field(record, k);
    figures.totals[k] += value;
    if (!first && value <= figures.maxima[k]) continue;  // an earlier record keeps a tie
    figures.maxima[k] = value;
    std::copy_n(record.begin(), kDayDateSize, figures.maxima_dates[k].begin());
  }
}

// Block by block: only a counter whose block maximum beats the maximum so far
// is looked up again, for the earliest record of the block that reached it.
void StatisticsAccumulator::add_records(std::span<const std::uint8_t> records) {
  LogStatistics& figures = statistics_;
  for (std::size_t at = 0; at + kDayRecordSize <= records.size(); at += kLongestBlock * kDayRecordSize) {
    const std::size_t whole_records = std::min(records.size() - at, kLongestBlock * kDayRecordSize) / kDayRecordSize;
    const std::span<const std::uint8_t> block_records = records.subspan(at, whole_records * kDayRecordSize);
    const BlockFigures block = block_figures(block_records);
    const bool first = figures.record_count == 0;
    figures.record_count += static_cast<std::int64_t>(whole_records);
    for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
      figures.totals[k] += block.sums[k];
      if (!first && block.highest[k] <= figures.maxima[k]) continue;
      std::size_t r = 0;
      while (widened_field(record_bytes(block_records, r), k) != block.highest[k]) ++r;
      figures.maxima[k] = block.highest[k];
      std::copy_n(record_at(block_records, r), kDayDateSize, figures.maxima_dates[k].begin());
    }
  }
}

std::int64_t LogStatistics::average(std::size_t counter) const {
  return totals[counter] / std::max<std::int64_t>(record_count, 1);
}

std::string_view LogStatistics::maximum_date(std::size_t counter) const { return day_date_text(maxima_dates[counter]); }

LogStatistics compute_statistics(LogFile& log) {
  StatisticsAccumulator accumulator;
  log.scan_blocks([&accumulator](std::span<const std::uint8_t> records, std::int64_t) {
    accumulator.add_records(records);
    return true;
  });
  LogStatistics statistics = accumulator.statistics();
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
