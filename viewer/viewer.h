#pragma once
// TALVEKVW, the sysop's viewer of TALVEK.LOG: the record browser, the date
// search, the averages, totals and maxima screens, and the exit banner; or,
// without a screen, the log as CSV, JSON Lines or a summary on standard output.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "common/common.h"
#include "platform/platform.h"
#include "viewer/history_export.h"
#include "viewer/options.h"

namespace talvek {

struct ViewerPlatform {
  std::filesystem::path current_directory;
  // Opens the screen (the terminal's, or a script in tests) once the log is usable.
  std::function<std::unique_ptr<ScreenDevice>()> open_screen;
  // Where the exit banner goes once the screen has ended.
  TextConsole& banner_console;
  // Plain standard output: the start-up refusals.
  std::function<void(std::string_view)> print_refusal;
  // Standard output as it is: the CSV, JSON Lines and summary.
  OutputWriter write_export;
  // One line on standard error for each refusal.
  Diagnostics& diagnostics;
};

// Runs the viewer, or writes the log in `output`'s form over the records
// `selection` chooses; the exit code (0 after Q or E or a whole output, 1
// when the log cannot be used, the selection holds no record, or the output
// could not be written).
int run_viewer(ViewerPlatform& platform, ViewerOutput output = ViewerOutput::screen,
               const ExportSelection& selection = {});

ScreenImage browse_screen_image();
ScreenImage averages_screen_image();
ScreenImage totals_screen_image();
ScreenImage maxima_screen_image();

}  // namespace talvek
