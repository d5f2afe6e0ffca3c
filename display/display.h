#pragma once
// The display files the BBS shows its callers: the ASCII (CP437) and ANSI
// files, and the RIPscrip file when the host has RIP enabled. Opening them,
// the open-for-write error screen, the console line that announces each
// file and its "Done!" or "Error!".

#include <string>
#include <string_view>

#include "common/common.h"
#include "platform/platform.h"

namespace talvek {

// What the run's settings give the display files: where each goes, who
// presents them, whether a caller can break them off, and the chat line.
struct DisplaySettings {
  std::string ascii_path;
  std::string ansi_path;
  std::string rip_path;
  std::string presenter_name;
  bool non_breakable = false;
  bool page_status = false;  // a line tells whether the sysop's chat is on
  bool chat_on = false;
};

// What the three files show.
struct DisplayInputs {
  const DisplaySettings& settings;
  const DayRecord& yesterday;
  const DayRecord& today;
  const SystemRecord& system;
};

// The open display streams; RIP only with the RIP flag.
struct DisplayFiles {
  TextWriter ascii;
  TextWriter ansi;
  TextWriter rip;
  bool rip_flag = false;
  // Drops every open stream, leaving the files as they were.
  void discard();
};

// Opens ascii_path, ansi_path and (with the RIP flag) rip_path for writing,
// in that order. The first that cannot be opened shows the open-for-write
// error screen and ends the run through `stop`.
DisplayFiles open_display_files(DosFiles& files, const DisplaySettings& settings, bool rip_flag, TextConsole& console,
                                StopCallbacks& stop);

// Why a display file cannot be opened for writing: the host path tried and
// the system's reason, or on a drive that is not found, how to map the drive.
std::string display_open_failure(const DosFiles& files, std::string_view path, const FileFailure& failure);

// The error screen for a display file that cannot be opened for writing:
// names `path`, leaves `diagnostic` for standard error, closes every open
// file through `stop`, exit code 1; does not return.
[[noreturn]] void show_open_for_write_error(std::string_view path, const std::string& diagnostic, TextConsole& console,
                                            StopCallbacks& stop);

// Writes, announces and closes each file (rows 13-15 of the report), then
// prints "■ Done Processing Display Files!". A file that reports "Error!"
// also gets a warning with its host path and reason on `diagnostics`.
void write_display_files(DisplayFiles& streams, const DisplayInputs& inputs, TextConsole& console,
                         Diagnostics& diagnostics);

// The exact text of each file as written to its stream ("\n" line ends,
// which the stream writes as CR LF).
std::string ascii_file_text(const DisplayInputs& inputs);
std::string ansi_file_text(const DisplayInputs& inputs);
std::string rip_file_text(const DisplayInputs& inputs);

}  // namespace talvek
