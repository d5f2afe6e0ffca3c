#pragma once
// TALVEKVW, the sysop's viewer of TALVEK.LOG: the record browser, the date
// search, the averages, totals and maxima screens, and the exit banner.

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "common/common.h"
#include "platform/platform.h"

namespace talvek {

struct ViewerPlatform {
  std::filesystem::path current_directory;
  // Opens the screen (the terminal's, or a script in tests) once the log is usable.
  std::function<std::unique_ptr<ScreenDevice>()> open_screen;
  // Where the exit banner goes once the screen has ended.
  TextConsole& banner_console;
  // Plain standard output: the start-up refusals.
  std::function<void(std::string_view)> standard_output;
};

// Runs the viewer; the exit code (0 after Q or E, 1 when the log cannot be used).
int run_viewer(ViewerPlatform& platform);

ScreenImage browse_screen_image();
ScreenImage averages_screen_image();
ScreenImage totals_screen_image();
ScreenImage maxima_screen_image();

}  // namespace talvek
