#pragma once
// TALVEK, the statistics generator: one run reads the BBS host's files,
// brings the day records and the history log up to date, then writes the
// display files with a report on the console, or shows the local status
// screen in LOCAL mode.

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/common.h"
#include "platform/platform.h"

namespace talvek {

struct GeneratorPlatform {
  std::filesystem::path current_directory;
  TextConsole& console;  // the report console
  Machine& machine;
  // Opens the screen console's device for LOCAL mode.
  std::function<std::unique_ptr<ScreenDevice>()> open_screen;
  Diagnostics& diagnostics;  // the lines for standard error
};

// One run with the command-line arguments after the program name; the exit code.
int run_generator(std::span<const std::string> arguments, GeneratorPlatform& platform);

}  // namespace talvek
