#pragma once
// Days of the calendar as the log and the command line write them, and the
// weeks, months and years that the text outputs group days into.
//
// The log's dates are MM-DD-YY, the BBS's form, with a real month and day;
// the two-digit year pivots at 80: 80-99 are 1980-1999, 00-79 are 2000-2079.
// Weeks are ISO 8601 weeks: they start on Monday, and a week belongs to the
// year that holds its Thursday, so 12-31-29 (a Monday) is in 2030-W01.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/records.h"

namespace talvek {

struct CalendarDate {
  int year = 1970;
  int month = 1;
  int day = 1;

  auto operator<=>(const CalendarDate&) const = default;
};

enum class PeriodLength { week, month, year };

// The date of a record (its bytes, or its 9-byte date field alone): the
// field holds MM-DD-YY and a NUL; none for any other text.
std::optional<CalendarDate> record_date(std::span<const std::uint8_t> record);
// A date given on the command line: MM-DD-YY as the log writes it, or YYYY-MM-DD.
std::optional<CalendarDate> command_line_date(std::string_view text);

// Days since 1970-01-01 (negative before it).
std::int64_t day_number(CalendarDate date);

// The period that holds `date`: two dates share a key exactly when they lie in the same period.
std::int64_t period_key(CalendarDate date, PeriodLength length);
// The name of the period that holds `date`: 2030-W01, 2030-01 or 2030.
std::string period_name(CalendarDate date, PeriodLength length);

// YYYY-MM-DD.
std::string iso_text(CalendarDate date);
// Writes YYYY-MM-DD (ten bytes, for years 1000-9999) at `out`; the end.
char* put_iso_date(char* out, CalendarDate date);

}  // namespace talvek
