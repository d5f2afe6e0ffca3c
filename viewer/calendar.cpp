/*
 * Turns command-line text into checked dates, and dates into day numbers, period keys and
 * printable names. Day numbers carry the week arithmetic: weekdays, a week's Monday and its
 * Thursday all come from them, while months and years are taken from the date's own fields.
 */
#include "viewer/calendar.h"

#include <array>
#include <initializer_list>

namespace talvek {
namespace {

using calendar_detail::put_digits;
using calendar_detail::real_date;
using calendar_detail::short_date;

bool is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

bool digits_at(std::span<const std::uint8_t> text, std::initializer_list<std::size_t> places) {
  for (const std::size_t at : places) {
    if (!is_digit(text[at])) return false;
  }
  return true;
}

// The decimal number of the `count` digits at `at`.
int number_at(std::span<const std::uint8_t> text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t k = at; k < at + count; ++k) value = value * 10 + (text[k] - '0');
  return value;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Monday 0 to Sunday 6; 1970-01-01 was a Thursday.
int weekday_of(std::int64_t day) { return static_cast<int>(((day + 3) % 7 + 7) % 7); }

struct IsoWeek {
  int year;
  int week;
};

// A week's year is the year of its Thursday.
IsoWeek iso_week(CalendarDate date) {
  const std::int64_t day = day_number(date);
  // Friday 2027-01-01 has its Thursday on 2026-12-31, 364 days after January 1st, so it is in week
  // 364 / 7 + 1 = 53 of 2026.
  const std::int64_t thursday = day - weekday_of(day) + 3;
  int year = date.year;
  if (thursday < day_number({year, 1, 1})) {
    --year;
  } else if (thursday >= day_number({year + 1, 1, 1})) {
    ++year;
  }
  return {year, static_cast<int>((thursday - day_number({year, 1, 1})) / 7 + 1)};
}

}  // namespace

// The length picks the form, and it is tested first because short_date reads eight bytes without
// checking and the dash tests index up to 7.
std::optional<CalendarDate> command_line_date(std::string_view text) {
  const std::span<const std::uint8_t> bytes = bytes_of(text);
  if (text.size() == 8) return short_date(bytes);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits_at(bytes, {0, 1, 2, 3, 5, 6, 8, 9})) {
    return std::nullopt;
  }
  const int year = number_at(bytes, 0, 4);
  // Keeps the year within the four digits that put_iso_date writes without padding; 0999-01-01 is
  // refused.
  if (year < 1000) return std::nullopt;
  return real_date(year, number_at(bytes, 5, 2), number_at(bytes, 8, 2));
}

// The days before March 1st of the year, counted in 400-year eras, so that
// a leap day comes last in its year.
std::int64_t day_number(CalendarDate date) {
  const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
  // Rounds down for negative years too: year -1 gives era -1, keeping year_of_era within 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // Months count from March as 0, so April 1st gives (153 + 2) / 5 = 31 and January 1st gives 306.
  const std::int64_t day_of_year = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era has 146097 days; 719468 moves day 0 from 0000-03-01 to 1970-01-01.
  return era * 146097 + day_of_era - 719468;
}

// Keys compare only within one length. December 2029 gives 24360 and January 2030 gives 24361.
std::int64_t period_key(CalendarDate date, PeriodLength length) {
  switch (length) {
    case PeriodLength::week: {
      const std::int64_t day = day_number(date);
      return day - weekday_of(day);  // its Monday
    }
    case PeriodLength::month: return std::int64_t{date.year} * 12 + date.month;
    case PeriodLength::year: break;
  }
  return date.year;
}

std::string period_name(CalendarDate date, PeriodLength length) {
  std::array<char, 16> text{};
  char* end = text.data();
  switch (length) {
    case PeriodLength::week: {
      // The ISO year can differ from date.year.
      const IsoWeek week = iso_week(date);
      end = put_digits(end, week.year, 4);
      *end++ = '-';
      *end++ = 'W';
      end = put_digits(end, week.week, 2);
      break;
    }
    case PeriodLength::month:
      end = put_digits(end, date.year, 4);
      *end++ = '-';
      end = put_digits(end, date.month, 2);
      break;
    case PeriodLength::year: end = put_digits(end, date.year, 4); break;
  }
  return std::string(text.data(), end);
}

std::string iso_text(CalendarDate date) {
  std::array<char, 10> text{};
  return std::string(text.data(), put_iso_date(text.data(), date));
}

}  // namespace talvek
