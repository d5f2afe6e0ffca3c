#pragma once
// talvekvw's command line: option words first, "--" ending them; what
// follows is an argument, and the viewer uses none.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/calendar.h"

namespace talvek {

// What the run shows: the screens, or the log as text on standard output.
enum class ViewerOutput { screen, csv, json_lines, summary };

// Which records the text outputs take, and whether a row stands for a day or a period.
struct ExportSelection {
  std::optional<CalendarDate> from;  // --from: records dated on or after it
  std::optional<CalendarDate> to;    // --to: records dated on or before it
  std::int64_t last = 0;             // --last: the last N records of those; 0 for all
  std::optional<PeriodLength> by;    // --by: one row per week, month or year

  // Whether records are chosen by their dates, which leaves out those without a valid date.
  bool by_date() const { return from || to; }
  bool chooses() const { return by_date() || last > 0 || by; }
};

struct ViewerOptions {
  ViewerOutput output = ViewerOutput::screen;
  ExportSelection selection;
  bool help = false;
  bool version = false;
  // -C DIR, --directory=DIR, in order: a relative one is taken from the one
  // before, as make does.
  std::vector<std::string> directories;
  // Why the command line was refused, for the usage message; empty when it was not.
  std::string error;
  // The words after the options (and after "--"): the viewer uses none.
  std::vector<std::string> arguments;
};

// Parses the words after the program's name.
ViewerOptions parse_viewer_options(std::span<const std::string> words);

// The warning for an argument, which the viewer does not use: a word that
// is an option's name without its "--" is pointed to the option.
std::string ignored_argument_warning(std::string_view argument);

// The usage text of --help.
extern const std::string_view kViewerUsage;
// Its first lines, the command lines alone, for the refusal of a command line.
std::string_view viewer_synopsis();

}  // namespace talvek
