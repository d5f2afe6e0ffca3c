#pragma once
// The statistics screens' figures over chosen records: the summary of the
// chosen days (all of them without --from, --to and --last), and one row
// per week, month or year in CSV, JSON Lines or a plain table.
//
// A row's figures are the screens' own (LogStatistics), over the records of
// the row: the counters widened as signed 16-bit numbers and the new-caller
// byte as a signed 8-bit one, the averages the totals divided by the row's
// records and truncated toward zero, each maximum with the date of the
// earliest record in the log that reached it. Periods follow the log's
// order: the records of one period that follow each other (those passed
// over between them aside) make one row, so a period that comes again
// after the clock was set back starts a row of its own.

#include "viewer/history_export.h"

namespace talvek {

// The summary, or (with --by) the rows of periods in `output`'s form.
ExportOutcome export_figures(LogFile& log, ViewerOutput output, const OutputWriter& write,
                             const ExportSelection& selection);

}  // namespace talvek
