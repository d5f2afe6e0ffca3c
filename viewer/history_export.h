#pragma once
// The log as text for other programs: CSV (RFC 4180), JSON Lines, and a
// plain summary of the statistics screens' figures. The records are read in
// the log's blocks and the text is handed on in blocks of about 64 KiB, so
// memory stays the same whatever the log's size.
//
// CSV and JSON Lines carry, for each whole record, oldest first: record (the
// number the browse screen shows), date (the date text up to its NUL, every
// byte outside printable ASCII as its CP437 character in UTF-8), iso_date
// (YYYY-MM-DD when the date is MM-DD-YY with a real month and day, 80-99
// being 19xx and 00-79 20xx; else empty, or null in JSON), the five 16-bit
// counters unsigned, and new_callers signed, as the browse screen shows them.

#include <functional>
#include <string_view>

#include "viewer/log_file.h"
#include "viewer/options.h"

namespace talvek {

// Hands text on to standard output: 0, or the system's error number of the write that failed.
using OutputWriter = std::function<int(std::string_view)>;

// Writes the log in `output`'s form (not the screen); 0, or the error of the write that failed.
int export_history(LogFile& log, ViewerOutput output, const OutputWriter& write);

}  // namespace talvek
