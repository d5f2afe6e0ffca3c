#pragma once
// The statistics screens: averages, totals and each counter's best day over
// the whole log, computed afresh from the log for every drawing. The six
// figures are held in 64 bits: six 32-bit sums would overflow on a long log
// of large counts, so every total is exact and printed in full, in the
// same field widths as a figure that fits in 32 bits.

#include <array>
#include <cstdint>
#include <string_view>

#include "common/common.h"
#include "viewer/log_file.h"

namespace talvek {

class ViewerSession;

enum class StatisticsMode { averages = 1, totals = 2, maxima = 3 };

// The screens' counter order: calls, uploads, downloads, messages, door uses, new callers.
inline constexpr std::size_t kStatisticsCounters = 6;

// Sums (averages and totals) or maxima, over the fields widened as signed
// 16-bit counters and a signed 8-bit new-caller byte.
struct LogFigures {
  std::array<std::int64_t, kStatisticsCounters> values{};
  // For maxima: the date of the earliest record that reached each maximum.
  std::array<std::array<std::uint8_t, kDayDateSize>, kStatisticsCounters> dates{};

  std::string_view date_text(std::size_t counter) const;
};

LogFigures compute_figures(LogFile& log, StatisticsMode mode);

// Puts the mode's screen up and writes its six figures from a fresh scan.
void draw_statistics(ScreenConsole& console, LogFile& log, StatisticsMode mode);

// The statistics screens from "S" on the browse screen: returns after "Q"
// with the browse screen back; "E" and the end of the input run the exit sequence.
void show_statistics(ViewerSession& session);

}  // namespace talvek
