// The viewer's start-up: the log opened and counted, the refusals of a log
// that cannot be used, then the browse screen or the log as text.
#include "viewer/viewer.h"

#include <optional>
#include <string>

#include "viewer/log_file.h"
#include "viewer/session.h"

namespace talvek {
namespace {

// The log, or none after its refusal: the screen's text on standard output
// (not for the text outputs, whose standard output is their data) and one
// line on standard error with the host path and the reason.
std::optional<LogFile> open_log(ViewerPlatform& platform, bool for_screen) {
  DosFiles files(platform.current_directory);
  BinaryFile file = files.open_read_only("TALVEK.LOG");
  if (!file.is_open()) {  // missing, refused, or not a regular file
    if (for_screen) platform.print_refusal("Sorry can't seem to open TALVEK.LOG\n\r");
    const FileFailure& failure = files.last_failure();
    platform.diagnostics.error(describe_failure("cannot open TALVEK.LOG", failure.host_path, failure.error));
    return std::nullopt;
  }
  const std::int64_t length = file.length();
  LogFile log(std::move(file));
  if (log.record_count() < 1) {
    if (for_screen) {
      platform.print_refusal("Sorry no records in TALVEK.LOG yet!\n\r");
      platform.print_refusal("Try again in 24 Hours!\n\r");
    }
    platform.diagnostics.error(describe_failure("no records in TALVEK.LOG", files.host_path("TALVEK.LOG").string(), 0) +
                               ": " + std::to_string(length) + " bytes, less than one 20-byte record");
    return std::nullopt;
  }
  return log;
}

}  // namespace

int run_viewer(ViewerPlatform& platform, ViewerOutput output) {
  const bool for_screen = output == ViewerOutput::screen;
  std::optional<LogFile> log = open_log(platform, for_screen);
  if (!log) return 1;
  if (!for_screen) {
    const int error = export_history(*log, output, platform.write_export);
    if (error == 0) return 0;
    platform.diagnostics.error(describe_failure("cannot write standard output", "", error));
    return 1;
  }
  try {
    ViewerSession session(std::move(*log), platform.open_screen(), platform.banner_console);
    session.browse();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace talvek
