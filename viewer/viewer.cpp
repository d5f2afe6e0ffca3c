// The viewer's start-up: the log opened and counted, the refusals of a log
// that cannot be used, then the browse screen.
#include "viewer/viewer.h"

#include "viewer/log_file.h"
#include "viewer/session.h"

namespace talvek {

int run_viewer(ViewerPlatform& platform) {
  DosFiles files(platform.current_directory);
  BinaryFile file = files.open_read_only("TALVEK.LOG");
  if (!file.is_open()) {  // missing, or not a regular file
    platform.standard_output("Sorry can't seem to open TALVEK.LOG\n\r");
    return 1;
  }
  LogFile log(std::move(file));
  if (log.record_count() < 1) {
    platform.standard_output("Sorry no records in TALVEK.LOG yet!\n\r");
    platform.standard_output("Try again in 24 Hours!\n\r");
    return 1;
  }
  try {
    ViewerSession session(std::move(log), platform.open_screen(), platform.banner_console);
    session.browse();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace talvek
