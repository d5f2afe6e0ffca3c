#pragma once
// Days of the calendar as the log and the command line write them, and the
// weeks, months and years that the text outputs group days into.
//
// The log's dates are MM-DD-YY, the BBS's form, with a real month and day;
// the two-digit year pivots at 80: 80-99 are 1980-1999, 00-79 are 2000-2079.
// Weeks are ISO 8601 weeks: they start on Monday, and a week belongs to the
// year that holds its Thursday, so 12-31-29 (a Monday) is in 2030-W01.

#include <array>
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

// The decoding of dates is inline: every record of a long log goes through it.
namespace calendar_detail {

constexpr bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

inline constexpr std::array<int, 12> kDaysInMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr std::optional<CalendarDate> real_date(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const int last_day = month == 2 && is_leap_year(year) ? 29 : kDaysInMonth[static_cast<std::size_t>(month - 1)];
  if (day > last_day) return std::nullopt;
  return CalendarDate{year, month, day};
}

// The value of the digit `byte`; a byte below '0' wraps to a large value, so
// that a number of digits is checked with one comparison each and no branch.
constexpr unsigned digit_value(std::uint8_t byte) { return static_cast<unsigned>(byte) - '0'; }

// MM-DD-YY in the first eight bytes of `text`.
constexpr std::optional<CalendarDate> short_date(std::span<const std::uint8_t> text) {
  const unsigned month_tens = digit_value(text[0]);
  const unsigned month_ones = digit_value(text[1]);
  const unsigned day_tens = digit_value(text[3]);
  const unsigned day_ones = digit_value(text[4]);
  const unsigned year_tens = digit_value(text[6]);
  const unsigned year_ones = digit_value(text[7]);
  const bool digits =
      (month_tens <= 9) & (month_ones <= 9) & (day_tens <= 9) & (day_ones <= 9) & (year_tens <= 9) & (year_ones <= 9);
  if (!digits || text[2] != '-' || text[5] != '-') return std::nullopt;
  const auto short_year = static_cast<int>(year_tens * 10 + year_ones);
  return real_date(short_year >= 80 ? 1900 + short_year : 2000 + short_year,
                   static_cast<int>(month_tens * 10 + month_ones), static_cast<int>(day_tens * 10 + day_ones));
}

inline char* put_digits(char* out, int value, int count) {
  for (int k = count - 1; k >= 0; --k) {
    out[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + count;
}

}  // namespace calendar_detail

// The date of a record (its bytes, or its 9-byte date field alone): the
// field holds MM-DD-YY and a NUL; none for any other text.
constexpr std::optional<CalendarDate> record_date(std::span<const std::uint8_t> record) {
  // The text is eight characters long: the ninth byte ends it.
  if (record.size() < kDayDateSize || record[8] != 0) return std::nullopt;
  return calendar_detail::short_date(record);
}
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
inline char* put_iso_date(char* out, CalendarDate date) {
  out = calendar_detail::put_digits(out, date.year, 4);
  *out++ = '-';
  out = calendar_detail::put_digits(out, date.month, 2);
  *out++ = '-';
  return calendar_detail::put_digits(out, date.day, 2);
}

}  // namespace talvek
