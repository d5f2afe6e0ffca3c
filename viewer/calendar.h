#pragma once
// Days of the calendar as the log and the command line write them, and the
// weeks, months and years that the text outputs group days into.
//
// The log's dates are MM-DD-YY, the BBS's form, with a real month and day;
// the two-digit year pivots at 80: 80-99 are 1980-1999, 00-79 are 2000-2079.
// Weeks are ISO 8601 weeks: they start on Monday, and a week belongs to the
// year that holds its Thursday, so 12-31-29 (a Monday) is in 2030-W01.

#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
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

// The first eight bytes of `text`, little-endian: byte k in bits 8k to 8k + 7.
// One copy put in order, as the statistics' counter lanes are: written byte
// by byte, the decoding grows past what the compiler inlines into the outputs.
inline std::uint64_t first_eight_bytes(std::span<const std::uint8_t> text) {
  std::uint64_t value = 0;
  std::memcpy(&value, text.data(), sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// The number of the digit values in bytes `at` and `at` + 1 of `values`.
constexpr int two_digits_at(std::uint64_t values, unsigned at) {
  return static_cast<int>((values >> (8 * at) & 0xFF) * 10 + (values >> (8 * at + 8) & 0xFF));
}

// MM-DD-YY in the first eight bytes of `text`, all eight checked at once:
// the exclusive or with "00-00-00" turns each digit into its value and each
// dash into 0, so every byte must then be at most 9 where a digit belongs
// and 0 where a dash does. Adding 0x76 (0x7F at a dash) to such a byte leaves
// its top bit clear and to any other sets it; a byte of 0x80 or more is
// caught by its own top bit, so a carry into the next byte never hides one.
inline std::optional<CalendarDate> short_date(std::span<const std::uint8_t> text) {
  const std::uint64_t values = first_eight_bytes(text) ^ 0x3030'2D30'302D'3030;
  if (((values | (values + 0x7676'7F76'767F'7676)) & 0x8080'8080'8080'8080) != 0) return std::nullopt;
  const int short_year = two_digits_at(values, 6);
  return real_date(short_year >= 80 ? 1900 + short_year : 2000 + short_year, two_digits_at(values, 0),
                   two_digits_at(values, 3));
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
inline std::optional<CalendarDate> record_date(std::span<const std::uint8_t> record) {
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
