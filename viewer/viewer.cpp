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

// What the options chose that no record is: "none dated from 1995-12-01 to 1995-12-31".
std::string empty_choice(const ExportSelection& selection) {
  if (!selection.by_date()) {
    return "none with a valid date" + (selection.last > 0 ? " in the last " + std::to_string(selection.last) : "");
  }
  std::string text = "none dated";
  if (selection.from) text += " from " + iso_text(*selection.from);
  if (selection.to) text += (selection.from ? " to " : " up to ") + iso_text(*selection.to);
  return text;
}

int write_text_output(ViewerPlatform& platform, LogFile& log, ViewerOutput output, const ExportSelection& selection) {
  const ExportOutcome outcome = export_history(log, output, platform.write_export, selection);
  if (outcome.nothing_chosen) {
    const std::string path = DosFiles(platform.current_directory).host_path("TALVEK.LOG").string();
    platform.diagnostics.error(describe_failure("no records in TALVEK.LOG", path, 0) + ": " + empty_choice(selection));
    return 1;
  }
  if (outcome.write_error == 0) return 0;
  platform.diagnostics.error(describe_failure("cannot write standard output", "", outcome.write_error));
  return 1;
}

}  // namespace

int run_viewer(ViewerPlatform& platform, ViewerOutput output, const ExportSelection& selection) {
  const bool for_screen = output == ViewerOutput::screen;
  std::optional<LogFile> log = open_log(platform, for_screen);
  if (!log) return 1;
  if (!for_screen) return write_text_output(platform, *log, output, selection);
  try {
    ViewerSession session(std::move(*log), platform.open_screen(), platform.banner_console);
    session.browse();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace talvek
