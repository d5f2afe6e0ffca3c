#pragma once
// Writes to the process's standard output and standard error.

#include <string_view>

namespace talvek {

// Writes all of `bytes` to an open descriptor, resuming after signals: 0,
// or the system's error number (EIO for a write that took nothing).
// Async-signal-safe.
int write_all_or_error(int descriptor, std::string_view bytes);
// As write_all_or_error; false when it could not.
bool write_all(int descriptor, std::string_view bytes);
bool write_standard_output(std::string_view bytes);
bool write_standard_error(std::string_view bytes);
// As write_standard_output: 0 when all was written, else the system's error number.
int write_standard_output_or_error(std::string_view bytes);

}  // namespace talvek
