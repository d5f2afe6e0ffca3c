#pragma once
// talvekvw's command line: option words first, "--" ending them; what
// follows is an argument, and the viewer uses none.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvek {

// What the run shows: the screens, or the log as text on standard output.
enum class ViewerOutput { screen, csv, json_lines, summary };

struct ViewerOptions {
  ViewerOutput output = ViewerOutput::screen;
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
