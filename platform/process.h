#pragma once
// What the process finds around it: its working directory, the directories
// a command line names, and its environment.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/diagnostics.h"

namespace talvek {

// The process's working directory; "." when it cannot be read.
std::filesystem::path process_directory();

// A directory named by the user, as the host sees it.
struct DirectoryLookup {
  std::filesystem::path path;  // absolute, symbolic links resolved; as given when it cannot be found
  int error = 0;               // the system's reason it cannot be entered, 0 when it can
};
// `directory` taken from `base` when it is relative; it must be a directory
// that may be entered (searched).
DirectoryLookup look_up_directory(const std::filesystem::path& base, std::string_view directory);

// The directory a run works in: `process_directory` changed by each -C DIR
// in turn, a relative one taken from the one before; none, after a line on
// standard error, when one of them cannot be entered.
std::optional<std::filesystem::path> directory_after_changes(const std::filesystem::path& process_directory,
                                                             std::span<const std::string> directories,
                                                             Diagnostics& diagnostics);

// The value of the environment variable `name`; none when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

}  // namespace talvek
