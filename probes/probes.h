#pragma once
// The environment probes of the start-up report: free disk space and the
// low-space stop, the processor class, SHARE, DESQview and Microsoft
// Windows, the time-slice release, and numbers printed with thousands
// separators. Every probe only asks the Machine; none changes anything.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/common.h"

namespace talvek {

// The digits of `value`, with "," between groups of three when `grouping` is
// on, except for a four-digit magnitude (9999 stays 9999).
std::string grouped_number(std::int32_t value, bool grouping);
// Prints grouped_number() at the cursor in the current colours.
void print_grouped(TextConsole& console, std::int32_t value, bool grouping);

class Probes {
 public:
  // `current_directory` names the current drive in the low-space stop's line for standard error.
  explicit Probes(Machine& machine, std::string current_directory = {})
      : machine_(machine), current_directory_(std::move(current_directory)) {}

  int cpu_class();  // 86, 286, 386 or 486
  void report_cpu_class(TextConsole& console);
  bool share_installed();
  std::uint16_t desqview_version();  // the version word, 0 when absent
  std::uint16_t windows_version();   // 0, 0200h for Windows/386 2.x, else the enhanced-mode version word
  // Free bytes of the drive that `path` names ("X:..."), or of the current drive.
  std::int32_t free_disk_space(std::string_view path = {});
  void release_time_slice();  // gives up the time slice while the multitasker version is non-zero

  // Fewer free bytes than this on the current drive stop the run.
  static constexpr std::int32_t kLowDiskSpace = 10000;
  // The report's environment section (colours 1, 13, 6, 15). Below 10000
  // bytes free it prints the low-space lines and ends the run through `stop`
  // (no new screen). Sets the multitasker version.
  void report_environment(TextConsole& console, std::uint16_t desqview_flag, StopCallbacks& stop);

  std::uint16_t multitasker_version() const { return multitasker_version_; }

 private:
  Machine& machine_;
  std::string current_directory_;
  std::uint16_t multitasker_version_ = 0;
};

}  // namespace talvek
