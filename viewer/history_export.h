#pragma once
// The log as text for other programs: CSV (RFC 4180), JSON Lines, and a
// plain summary of the statistics screens' figures, over the whole log or
// the records that --from, --to and --last choose, one row per day or, with
// --by, per week, month or year. The records are read in the log's blocks
// and the text is handed on in blocks of about 64 KiB, so memory stays the
// same whatever the log's size or the number of periods.
//
// CSV and JSON Lines carry, for each whole record, oldest first: record (the
// number the browse screen shows), date (the date text up to its NUL, every
// byte outside printable ASCII as its CP437 character in UTF-8), iso_date
// (YYYY-MM-DD when the date is MM-DD-YY with a real month and day, 80-99
// being 19xx and 00-79 20xx; else empty, or null in JSON), the five 16-bit
// counters unsigned, and new_callers signed, as the browse screen shows them.

#include <string_view>

#include "viewer/log_file.h"
#include "viewer/options.h"
#include "viewer/text_output.h"

namespace talvek {

struct ExportOutcome {
  int write_error = 0;          // 0, or the system's error number of the write that failed
  bool nothing_chosen = false;  // no record is in the selection: nothing was written
};

// Writes the log in `output`'s form (not the screen), over the records and periods of `selection`.
ExportOutcome export_history(LogFile& log, ViewerOutput output, const OutputWriter& write,
                             const ExportSelection& selection = {});

}  // namespace talvek
