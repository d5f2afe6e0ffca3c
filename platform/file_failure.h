#pragma once
// What a failed file operation tried, for its message.

#include <string>

namespace talvek {

// The host path and the system's error number.
struct FileFailure {
  std::string host_path;
  int error = 0;
};

}  // namespace talvek
