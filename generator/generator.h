#pragma once
// TALVEK, the statistics generator: one run reads the BBS host's files,
// brings the day records and the history log up to date, then writes the
// display files with a report on the console, or shows the local status
// screen in LOCAL mode. A dry run only looks and tells what a run would do.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "platform/platform.h"

namespace talvek {

struct GeneratorPlatform {
  std::filesystem::path current_directory;  // absolute; TALVEK.CFG and TALVEK.LOG are here
  TextConsole& console;                     // the report console
  Machine& machine;
  // Opens the screen console's device for LOCAL mode.
  std::function<std::unique_ptr<ScreenDevice>()> open_screen;
  Diagnostics& diagnostics;  // the lines for standard error
  // Plain text for standard output, written as given: the dry run's report.
  std::function<void(std::string_view)> print_plain = nullptr;
  // The value of an environment variable, none when it is not set (no variable is set without it).
  std::function<std::optional<std::string>(const std::string&)> environment = nullptr;
  // How long a run waits for the locks on the day files' and the log's
  // directories, held by another run or program, before it stops.
  std::chrono::milliseconds lock_wait = std::chrono::seconds(30);
  // What the terminal's type says when the screen of LOCAL mode cannot be
  // drawn on it ("TERM=dumb"); none when it can (or when nothing is drawn).
  std::function<std::optional<std::string>()> cursorless_terminal = nullptr;
  // Whether a run by root on a tree another user owns takes that user's
  // identity (the process's, for good); only the program itself does.
  bool act_as_tree_owner = false;
  // The report goes to a terminal, which its clearing of the screen wipes.
  bool report_on_terminal = false;
};

// A drive letter mapped on the command line: --drive X=DIR.
struct DriveOption {
  char letter;  // upper case
  std::string directory;
};

// The command line after the program name: options first, then HOME [LOCAL].
struct GeneratorCommand {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  std::vector<std::string> directories;  // -C DIR, in the order given; each is taken from the one before
  std::vector<DriveOption> drives;       // --drive X=DIR, in the order given; a later one for a letter wins
  bool dry_run = false;
  std::vector<std::string> arguments;  // the positional arguments: HOME and LOCAL
  std::string refusal;                 // why the command line is refused
};

GeneratorCommand parse_command_line(std::span<const std::string> words);
// The --help text: every option, the environment, the exit codes.
std::string help_text();
// The line that follows a refusal on standard error.
std::string_view usage_line();

// One run of a command whose action is `run`; the exit code.
int run_generator(const GeneratorCommand& command, GeneratorPlatform& platform);

}  // namespace talvek
