#include "viewer/statistics.h"

#include <algorithm>

#include "viewer/session.h"
#include "viewer/viewer.h"

namespace talvek {
namespace {

// Where the screens' counters lie in a record: calls, uploads, downloads, messages, door uses.
constexpr std::array<std::size_t, kStatisticsCounters - 1> kCounterOffsets = {9, 13, 15, 11, 17};
constexpr std::size_t kNewCallersOffset = 19;

// Counter `k` of a record in the screens' order: a 16-bit counter (little-endian)
// widened as a signed number, or the new-caller byte as a signed 8-bit number.
inline std::int64_t widened_field(std::span<const std::uint8_t, kDayRecordSize> bytes, std::size_t k) {
  if (k == kCounterOffsets.size()) return static_cast<std::int8_t>(bytes[kNewCallersOffset]);
  // Read in place rather than through the bounds-checked uint16_at: the record
  // is whole here, and the maxima scan takes twice as long with the checks.
  const std::size_t offset = kCounterOffsets[k];
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

void copy_date(std::span<const std::uint8_t, kDayRecordSize> bytes, std::array<std::uint8_t, kDayDateSize>& date) {
  std::copy_n(bytes.begin(), kDayDateSize, date.begin());
}

constexpr StatisticsMode next_mode(StatisticsMode mode) {
  switch (mode) {
    case StatisticsMode::averages: return StatisticsMode::totals;
    case StatisticsMode::totals: return StatisticsMode::maxima;
    case StatisticsMode::maxima: break;
  }
  return StatisticsMode::averages;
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

}  // namespace

std::string_view LogFigures::date_text(std::size_t counter) const { return day_date_text(dates[counter]); }

LogFigures compute_figures(LogFile& log, StatisticsMode mode) {
  LogFigures figures;
  std::array<std::int64_t, kStatisticsCounters> values{};
  if (mode != StatisticsMode::maxima) {
    log.scan([&values](std::span<const std::uint8_t, kDayRecordSize> bytes, std::int64_t) {
      for (std::size_t k = 0; k < kStatisticsCounters; ++k) values[k] += widened_field(bytes, k);
      return true;
    });
  } else {
    log.scan([&](std::span<const std::uint8_t, kDayRecordSize> bytes, std::int64_t index) {
      for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
        const std::int64_t field = widened_field(bytes, k);
        if (index == 0 || field > values[k]) {  // the earliest record keeps a tie
          values[k] = field;
          copy_date(bytes, figures.dates[k]);
        }
      }
      return true;
    });
  }
  figures.values = values;
  return figures;
}

void draw_statistics(ScreenConsole& console, LogFile& log, StatisticsMode mode) {
  console.put_block(screen_of(mode));
  const LogFigures figures = compute_figures(log, mode);
  console.set_text_colour(12);
  console.set_text_background(1);
  const int column = value_column_of(mode);
  for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
    console.go_to(column, 9 + static_cast<int>(k));
    const std::int64_t value = figures.values[k];
    switch (mode) {
      case StatisticsMode::averages: console.print("%ld", value / std::max<std::int64_t>(log.record_count(), 1)); break;
      case StatisticsMode::totals: console.print("%ld", value); break;
      case StatisticsMode::maxima: console.print("%-3ld %s", value, figures.date_text(k)); break;
    }
  }
}

void show_statistics(ViewerSession& session) {
  ScreenConsole& console = session.console();
  console.clear_screen();
  StatisticsMode mode = StatisticsMode::averages;
  while (true) {
    draw_statistics(console, session.log(), mode);
    switch (session.read_upper_key()) {
      case 'C':
        mode = next_mode(mode);
        session.beep();
        break;
      case 'Q':
        console.set_text_colour(7);
        console.set_text_background(0);
        console.clear_screen();
        console.put_block(browse_screen_image());
        return;
      case 'E': session.exit_viewer();
      case 0: session.read_key(); break;  // an extended key's scan code, dropped
      default: break;
    }
  }
}

}  // namespace talvek
