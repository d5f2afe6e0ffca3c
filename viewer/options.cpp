#include "viewer/options.h"

#include <cstddef>

#include "common/diagnostics.h"

namespace talvek {

const std::string_view kViewerUsage =
    "Usage: talvekvw [-C DIR] [--csv | --json | --summary]\n"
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
    "Exit status: 0 after Q or E or a whole output, 1 when TALVEK.LOG is missing\n"
    "or has no record, or the command line or the output fails.\n"
    "See talvekvw(1).\n";

std::string_view viewer_synopsis() { return kViewerUsage.substr(0, kViewerUsage.find("\n\n") + 1); }

namespace {

bool set_output(ViewerOptions& options, ViewerOutput output, std::string_view word) {
  if (options.output != ViewerOutput::screen && options.output != output) {
    options.error = "only one of --csv, --json and --summary may be given (" + std::string(word) + ")";
    return false;
  }
  options.output = output;
  return true;
}

// Takes the option at words[at] (and its value); false when the command line is refused.
bool take_option(ViewerOptions& options, std::span<const std::string> words, std::size_t& at) {
  const std::string_view word = words[at];
  if (word == "--help" || word == "-h") {
    options.help = true;
  } else if (word == "--version") {
    options.version = true;
  } else if (word == "--csv") {
    return set_output(options, ViewerOutput::csv, word);
  } else if (word == "--json") {
    return set_output(options, ViewerOutput::json_lines, word);
  } else if (word == "--summary") {
    return set_output(options, ViewerOutput::summary, word);
  } else if (word == "-C" || word == "--directory") {
    if (at + 1 == words.size()) {
      options.error = "option " + std::string(word) + " needs a directory";
      return false;
    }
    options.directories.push_back(words[++at]);
  } else if (word.starts_with("--directory=")) {
    options.directories.emplace_back(word.substr(std::string_view("--directory=").size()));
  } else if (word.starts_with("-C")) {
    options.directories.emplace_back(word.substr(2));
  } else {
    options.error = "unknown option " + std::string(word);
    return false;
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
      ++at;
      break;
    }
    if (!word.starts_with("-") || word == "-") break;  // the first argument ends the options
    if (!take_option(options, words, at)) return options;
  }
  options.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
  return options;
}

std::string ignored_argument_warning(std::string_view argument) {
  std::string warning = "argument " + printable(argument) + " is ignored: talvekvw takes no arguments";
  const std::string option = "--" + std::string(argument);
  const bool names_an_option = !argument.empty() && !argument.starts_with('-') &&
                               parse_viewer_options(std::vector<std::string>{option}).error.empty();
  if (names_an_option) warning += " (did you mean " + option + "?)";
  return warning;
}

}  // namespace talvek
