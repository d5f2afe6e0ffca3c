/*
 * Turns the command line's words into a ViewerOptions, and holds the usage text and the hint for a
 * stray argument. The parser walks the words with one index: each word is tried first as an option
 * with a value, which may move the index on to the next word, and then as a plain flag. The
 * helpers return false after putting a reason in `error`, and the first refusal ends the parse.
 * Rules that join several options are checked after the walk, so the options may come in whatever
 * order.
 */
#include "viewer/options.h"

#include <charconv>
#include <cstddef>
#include <utility>

#include "common/diagnostics.h"

namespace talvek {

// The first empty line of this text must stay directly below the command lines, because
// viewer_synopsis() cuts there.
const std::string_view kViewerUsage =
    "Usage: talvekvw [-C DIR] [--csv | --json | --summary]\n"
    "                [--from DATE] [--to DATE] [--last N] [--by week|month|year]\n"
    "       talvekvw --help | -h | --version\n"
    "\n"
    "Browses TALVEK.LOG, the history log that talvek keeps in its working\n"
    "directory: one day at a time (+ and -), a day by its date (D), and the\n"
    "averages, totals and best days over the whole log (S). Q ends it.\n"
    "\n"
    "  -C DIR, --directory=DIR  change into DIR first, where TALVEK.LOG is\n"
    "  --csv                    print the log as CSV (RFC 4180), no screen\n"
    "  --json                   print the log as JSON Lines, one day a line\n"
    "  --summary                print the statistics screens' figures as text\n"
    "  -h, --help               print this text\n"
    "  --version                print the version\n"
    "\n"
    "With --csv, --json or --summary:\n"
    "  --from DATE              only the days dated DATE or later\n"
    "  --to DATE                only the days dated DATE or earlier\n"
    "                           (DATE is MM-DD-YY as the log writes it, 80-99\n"
    "                           being 19xx and 00-79 20xx, or YYYY-MM-DD)\n"
    "  --last N                 only the last N days (after --from and --to)\n"
    "  --by week|month|year     one row per period, not per day; weeks are\n"
    "                           ISO 8601 weeks, Monday to Sunday\n"
    "\n"
    "Examples:\n"
    "  talvekvw --summary --from 2026-12-01 --to 2026-12-31\n"
    "                           last month's totals, averages and best days\n"
    "  talvekvw --csv --by month > monthly.csv\n"
    "                           a monthly CSV for a spreadsheet\n"
    "\n"
    "Exit status: 0 after Q or E or a whole output, 1 when TALVEK.LOG is missing\n"
    "or has no record (or none that the options choose), or the command line or\n"
    "the output fails.\n"
    "See talvekvw(1).\n";

// The + 1 keeps the newline that ends the last command line and drops the empty one. Without an
// empty line in the text, find gives npos, npos + 1 wraps to 0 and the synopsis is empty.
std::string_view viewer_synopsis() { return kViewerUsage.substr(0, kViewerUsage.find("\n\n") + 1); }

namespace {

bool set_output(ViewerOptions& options, ViewerOutput output, std::string_view word) {
  // `screen` stands for no choice yet, so --csv --csv passes while --csv --json is refused.
  if (options.output != ViewerOutput::screen && options.output != output) {
    options.error = "only one of --csv, --json and --summary may be given (" + std::string(word) + ")";
    return false;
  }
  options.output = output;
  return true;
}

// Returns false so that a caller can record the reason and fail in one return statement.
bool refuse(ViewerOptions& options, std::string reason) {
  options.error = std::move(reason);
  return false;
}

bool take_date(ViewerOptions& options, std::string_view name, std::string_view value,
               std::optional<CalendarDate>& date) {
  // The assignment replaces an earlier value, so of two valid --from options the later one holds.
  date = command_line_date(value);
  if (date) return true;
  return refuse(options, std::string(name) + " takes a date as MM-DD-YY or YYYY-MM-DD, not " + std::string(value));
}

bool take_count(ViewerOptions& options, std::string_view value) {
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  // The end check refuses trailing text: "7d" parses as 7 but stops at the d. Empty and
  // overflowing values set `error`, and 0 is refused because `last` uses it for all records.
  if (error == std::errc() && end == value.data() + value.size() && count > 0) {
    options.selection.last = count;
    return true;
  }
  return refuse(options, "--last takes a number of days from 1, not " + std::string(value));
}

bool take_period(ViewerOptions& options, std::string_view value) {
  constexpr std::pair<std::string_view, PeriodLength> kPeriods[] = {
      {"week", PeriodLength::week}, {"month", PeriodLength::month}, {"year", PeriodLength::year}};
  for (const auto& [name, length] : kPeriods) {
    if (value == name) {
      options.selection.by = length;
      return true;
    }
  }
  return refuse(options, "--by takes week, month or year, not " + std::string(value));
}

// Takes an option that has a value: `name VALUE` or `name=VALUE`.
bool take_valued_option(ViewerOptions& options, std::string_view name, std::string_view value) {
  if (name == "-C" || name == "--directory") {
    options.directories.emplace_back(value);
    return true;
  }
  if (name == "--from") return take_date(options, name, value, options.selection.from);
  if (name == "--to") return take_date(options, name, value, options.selection.to);
  if (name == "--last") return take_count(options, value);
  // Only --by is left of the names in kValuedOptions. A name added to that table needs its own
  // branch above, or its value is read as a period.
  return take_period(options, value);
}

// The options that have a value, with what their refusal says it lacks.
constexpr std::pair<std::string_view, std::string_view> kValuedOptions[] = {
    {"-C", "a directory"}, {"--directory", "a directory"}, {"--from", "a date"},
    {"--to", "a date"},    {"--last", "a number"},         {"--by", "week, month or year"}};

// The value in the option's own word: -CDIR, --name=VALUE.
std::optional<std::string_view> joined_value(std::string_view word, std::string_view name) {
  const std::string_view joint = name.starts_with("--") ? "=" : "";
  // After a long name the "=" must follow at once, so "--fromage" is not --from. The empty joint
  // of -C matches whatever follows.
  if (!word.starts_with(name) || !word.substr(name.size()).starts_with(joint)) return std::nullopt;
  return word.substr(name.size() + joint.size());
}

// Takes words[at] when it is an option with a value, moving `at` past a value
// given as the next word; none when it is no such option.
std::optional<bool> take_option_with_value(ViewerOptions& options, std::span<const std::string> words,
                                           std::size_t& at) {
  const std::string_view word = words[at];
  for (const auto& [name, lacking] : kValuedOptions) {
    // The whole word is compared first: joined_value() would take a bare "-C" as -C with an empty
    // directory.
    if (word == name) {
      if (at + 1 == words.size())
        return refuse(options, "option " + std::string(name) + " needs " + std::string(lacking));
      // The next word is the value even when it begins with a dash: "-C --csv" names the directory
      // "--csv".
      return take_valued_option(options, name, words[++at]);
    }
    if (const std::optional<std::string_view> value = joined_value(word, name)) {
      return take_valued_option(options, name, *value);
    }
  }
  // None means "try the flags", which differs from a contained false, a refusal.
  return std::nullopt;
}

// Takes the option at words[at] (and its value); false when the command line is refused.
bool take_option(ViewerOptions& options, std::span<const std::string> words, std::size_t& at) {
  // The condition tests whether there is a result, not whether it is true, so a refused value
  // returns here too.
  if (const std::optional<bool> taken = take_option_with_value(options, words, at)) return *taken;
  const std::string_view word = words[at];
  if (word == "--help" || word == "-h") {
    // Parsing goes on after --help, so a bad option behind it still sets `error`.
    options.help = true;
  } else if (word == "--version") {
    options.version = true;
  } else if (word == "--csv") {
    return set_output(options, ViewerOutput::csv, word);
  } else if (word == "--json") {
    return set_output(options, ViewerOutput::json_lines, word);
  } else if (word == "--summary") {
    return set_output(options, ViewerOutput::summary, word);
  } else {
    return refuse(options, "unknown option " + std::string(word));
  }
  return true;
}

}  // namespace

ViewerOptions parse_viewer_options(std::span<const std::string> words) {
  ViewerOptions options;
  std::size_t at = 0;
  for (; at < words.size(); ++at) {
    const std::string_view word = words[at];
    if (word == "--") {
      // Steps over the "--" itself, so that the arguments begin with the word after it.
      ++at;
      break;
    }
    if (!word.starts_with("-") || word == "-") break;  // the first argument ends the options
    // `at` may now stand on the option's value, and the loop's ++at passes it.
    if (!take_option(options, words, at)) return options;
  }
  // Checked only now because --csv may come after --from; --help and --version need no output
  // form.
  if (options.selection.chooses() && options.output == ViewerOutput::screen && !options.help && !options.version) {
    refuse(options, "--from, --to, --last and --by need --csv, --json or --summary");
  }
  options.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
  return options;
}

std::string ignored_argument_warning(std::string_view argument) {
  std::string warning = "argument " + printable(argument) + " is ignored: talvekvw takes no arguments";
  const std::string option = "--" + std::string(argument);
  // The word is tried as an option by parsing it with "--" in front: "summary" gets the hint,
  // "from" does not, as --from lacks its date. An empty word must be excluded, since a bare "--"
  // parses without error.
  const bool names_an_option = !argument.empty() && !argument.starts_with('-') &&
                               parse_viewer_options(std::vector<std::string>{option}).error.empty();
  if (names_an_option) warning += " (did you mean " + option + "?)";
  return warning;
}

}  // namespace talvek
