#pragma once
// One run of the viewer from the moment its screen is open: the browse
// screen with its keys, the date search, the statistics screens, and the exit
// sequence, which ends the screen before the banner so that the banner stays
// on the terminal's normal screen.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/common.h"
#include "platform/platform.h"
#include "viewer/log_file.h"
#include "viewer/statistics.h"

namespace talvek {

class ViewerSession {
 public:
  ViewerSession(LogFile log, std::unique_ptr<ScreenDevice> device, TextConsole& banner_console);

  // Shows the first record and acts on keys until the exit sequence ends the program.
  [[noreturn]] void browse();

 private:
  // The next key, waited for without using the processor; the end of the input runs the exit sequence.
  int read_key();
  // As read_key, with letters in upper case.
  int read_upper_key();
  // Restores the cursor, clears the screen, ends it, shows the banner, closes
  // the log and ends the program with exit code 0.
  [[noreturn]] void exit_viewer();

  void show_record();
  void search_by_date();
  // Runs the date entry field after writing `prompt`; the typed text, 0 to 8 characters.
  std::string enter_date(std::string_view prompt);
  void clear_search_row();
  // The statistics screens from "S": returns after "Q" with the browse screen
  // back; "E" and the end of the input run the exit sequence.
  void show_statistics();
  // The figures of the statistics screens: one scan serves every drawing
  // until the log may have changed, and the next drawing scans it again.
  const LogStatistics& statistics();

  LogFile log_;
  std::unique_ptr<ScreenDevice> device_;
  std::optional<ScreenConsole> console_;
  TextConsole& banner_console_;
  std::int64_t index_ = 0;
  DayRecord record_;
  std::optional<LogStatistics> statistics_;
  FileVersion statistics_version_;  // the log's version before the scan that gave statistics_
};

// The exit banner, on the console the terminal shows once the screen has ended.
void write_exit_banner(TextConsole& console);

}  // namespace talvek
