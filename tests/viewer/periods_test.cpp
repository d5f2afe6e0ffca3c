// The text outputs over chosen days (--from, --to, --last) and by period
// (--by week, month or year), against the log decoded and grouped here with
// the standard library's calendar.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <sstream>

#include "tests/viewer/viewer_run.h"
#include "viewer/viewer.h"

namespace talvek::test_support {
namespace {

using std::chrono::year_month_day;

// MM-DD-YY with a real day, the year pivoting at 80.
std::optional<year_month_day> date_of(std::string_view text) {
  // Built once, on the first call, because compiling a regex is slow. The whole text must match,
  // so "1-1-96" and "" fail here, and the groups that reach std::stoi are two digits each.
  static const std::regex kShape(R"((\d\d)-(\d\d)-(\d\d))");
  std::match_results<std::string_view::const_iterator> parts;
  if (!std::regex_match(text.begin(), text.end(), parts, kShape)) return std::nullopt;
  const int short_year = std::stoi(parts[3].str());
  // 79 gives 2079 and 80 gives 1980, the same pivot the command line's short dates are tested for.
  const year_month_day date{std::chrono::year(short_year < 80 ? 2000 + short_year : 1900 + short_year),
                            std::chrono::month(static_cast<unsigned>(std::stoi(parts[1].str()))),
                            std::chrono::day(static_cast<unsigned>(std::stoi(parts[2].str())))};
  // The shape alone lets 02-30-96 and 13-01-96 through; ok() turns them away because the calendar
  // has no such day or month.
  if (!date.ok()) return std::nullopt;
  return date;
}

// Zero-padded to a fixed width, so the text can be compared directly with the dates in the
// exports. Ten characters and the terminator fit the buffer for a four-digit year.
std::string iso(year_month_day date) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text.data();
}

// The ISO 8601 week: the year of its Thursday, and the weeks since that year's first Thursday.
std::string period_of(year_month_day date, std::string_view by) {
  std::array<char, 32> text{};
  if (by == "week") {
    // Weekdays and day arithmetic need a count of days, which year_month_day does not offer by
    // itself.
    const std::chrono::sys_days day{date};
    const int weekday = static_cast<int>(std::chrono::weekday(day).iso_encoding());  // Monday 1 to Sunday 7
    // The Thursday of the same Monday-to-Sunday week. For Monday 12-31-29 the weekday is 1, so
    // three days are added and 2030-01-03 decides the year: 2030, not 2029.
    const std::chrono::sys_days thursday = day + std::chrono::days(4 - weekday);
    const std::chrono::year year = year_month_day(thursday).year();
    // Counts whole weeks from January 1 to that Thursday. For Saturday 01-01-05 the Thursday is
    // 2004-12-30, 364 days after 2004-01-01, and 364 / 7 + 1 gives week 53 of 2004.
    const auto week = (thursday - std::chrono::sys_days(year / std::chrono::January / 1)).count() / 7 + 1;
    std::snprintf(text.data(), text.size(), "%04d-W%02d", static_cast<int>(year), static_cast<int>(week));
  } else if (by == "month") {
    std::snprintf(text.data(), text.size(), "%04d-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()));
  } else {
    std::snprintf(text.data(), text.size(), "%04d", static_cast<int>(date.year()));
  }
  return text.data();
}

// The counters as the statistics screens take them, in the records' order:
// calls, messages, uploads, downloads, doors as signed 16-bit numbers, new callers as a signed byte.
std::array<std::int64_t, 6> widened(const DayRecord& record) {
  // The casts keep the stored bits and change only their reading: 65535 becomes -1, and 200 in
  // new_callers becomes -56. Totals, averages and maxima therefore have to cope with negative
  // values.
  return {record.calls_signed(),
          static_cast<std::int16_t>(record.messages),
          static_cast<std::int16_t>(record.uploads),
          static_cast<std::int16_t>(record.downloads),
          static_cast<std::int16_t>(record.doors),
          static_cast<std::int8_t>(record.new_callers)};
}

struct Choice {
  std::optional<year_month_day> from;
  std::optional<year_month_day> to;
  // 0 means no limit, as in the parsed options.
  std::size_t last = 0;
};

// The indices of the records chosen: those dated in the range (every record
// without one), then the last N of them.
std::vector<std::size_t> chosen(const std::vector<DayRecord>& log, const Choice& choice) {
  std::vector<std::size_t> indices;
  for (std::size_t k = 0; k < log.size(); ++k) {
    const auto date = date_of(log[k].date_text());
    // With neither bound set, undated records are kept, so that --last can count them. One bound
    // is enough to drop them, because they cannot be placed in a range. Both ends are inclusive.
    const bool in_range = (!choice.from && !choice.to) ||
                          (date && (!choice.from || *date >= *choice.from) && (!choice.to || *date <= *choice.to));
    if (in_range) indices.push_back(k);
  }
  // The size is compared first because end() - last would otherwise point before the beginning.
  // This runs after the range filter, so the last 3 of a range are counted among its own days and
  // not among the whole log's.
  if (choice.last > 0 && indices.size() > choice.last) indices.erase(indices.begin(), indices.end() - choice.last);
  return indices;
}

struct PeriodRow {
  std::string period;
  std::string first_date;
  std::string last_date;
  // Counts the records merged into the row. A row is only created for a record that is then added
  // to it, so this is at least 1 when the averages divide by it.
  std::int64_t days = 0;
  std::array<std::int64_t, 6> totals{};
  std::array<std::int64_t, 6> maxima{};
  // The date on which each maximum was first reached; a later tie does not replace it.
  std::array<std::string, 6> maxima_dates;
};

// The rows: runs of chosen, dated records of one period, in the log's order.
std::vector<PeriodRow> periods(const std::vector<DayRecord>& log, const Choice& choice, std::string_view by) {
  std::vector<PeriodRow> rows;
  for (const std::size_t k : chosen(log, choice)) {
    const auto date = date_of(log[k].date_text());
    // Skipping happens before any row is touched, so an undated record between two days of one
    // month does not split that month's row.
    if (!date) continue;
    const std::string period = period_of(*date, by);
    // Only the latest row is compared. When the clock is set back and an earlier period returns,
    // it gets a second row instead of being added to its first one.
    if (rows.empty() || rows.back().period != period) {
      rows.push_back(PeriodRow{});
      rows.back().period = period;
      rows.back().first_date = iso(*date);
    }
    PeriodRow& row = rows.back();
    const auto values = widened(log[k]);
    for (std::size_t c = 0; c < 6; ++c) {
      row.totals[c] += values[c];
      // The first record's value is taken whatever it is; starting from the initial 0 would give a
      // wrong maximum for a column of only negative values. The strict comparison keeps the
      // earliest date on a tie.
      if (row.days == 0 || values[c] > row.maxima[c]) {
        row.maxima[c] = values[c];
        row.maxima_dates[c] = iso(*date);
      }
    }
    row.last_date = iso(*date);
    // Must come after the loop above, which recognizes a row's first record by days being 0.
    ++row.days;
  }
  return rows;
}

// In the order of widened(), since one index picks both the name and the value.
constexpr const char* kNames[] = {"calls", "messages", "uploads", "downloads", "doors", "new_callers"};

std::vector<std::string> expected_csv(const std::vector<PeriodRow>& rows) {
  std::ostringstream header;
  header << "period,first_date,last_date,days";
  for (const char* name : kNames) header << ',' << name;
  for (const char* name : kNames) header << ",avg_" << name;
  for (const char* name : kNames) header << ",max_" << name << ",max_" << name << "_date";
  std::vector<std::string> lines = {header.str()};
  for (const PeriodRow& row : rows) {
    std::ostringstream line;
    line << row.period << ',' << row.first_date << ',' << row.last_date << ',' << row.days;
    for (const std::int64_t total : row.totals) line << ',' << total;
    // Integer division cuts toward zero, so a total of -5 over 2 days is expected as -2 and not
    // -3.
    for (const std::int64_t total : row.totals) line << ',' << total / row.days;
    for (std::size_t c = 0; c < 6; ++c) line << ',' << row.maxima[c] << ',' << row.maxima_dates[c];
    lines.push_back(line.str());
  }
  return lines;
}

// One object for each row and no header line. The strings are written without escaping, as periods
// and dates consist of digits, hyphens and the letter W.
std::vector<std::string> expected_json(const std::vector<PeriodRow>& rows) {
  std::vector<std::string> lines;
  for (const PeriodRow& row : rows) {
    std::ostringstream line;
    line << "{\"period\":\"" << row.period << "\",\"first_date\":\"" << row.first_date << "\",\"last_date\":\""
         << row.last_date << "\",\"days\":" << row.days;
    for (std::size_t c = 0; c < 6; ++c) line << ",\"" << kNames[c] << "\":" << row.totals[c];
    for (std::size_t c = 0; c < 6; ++c) line << ",\"avg_" << kNames[c] << "\":" << row.totals[c] / row.days;
    for (std::size_t c = 0; c < 6; ++c) {
      line << ",\"max_" << kNames[c] << "\":" << row.maxima[c] << ",\"max_" << kNames[c] << "_date\":\""
           << row.maxima_dates[c] << '"';
    }
    lines.push_back(line.str() + "}");
  }
  return lines;
}

// Each day from `first` on, `count` of them, as the log writes them; calls
// count up so that every day differs, with doors of 65535 (-1) on every
// fifth and 200 (-56) new callers on every seventh.
std::vector<DayRecord> days_from(year_month_day first, int count, int calls_from = 1) {
  std::vector<DayRecord> days;
  for (int k = 0; k < count; ++k) {
    // Adding through sys_days rolls over month ends, leap days and year ends.
    const year_month_day date{std::chrono::sys_days(first) + std::chrono::days(k)};
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%02u-%02u-%02d", static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(date.year()) % 100);
    // The fifth and seventh days are counted from k = 0, so the first day already has both extreme
    // values. The short cycles of k % 3 and k % 4 repeat their highest values within a month,
    // which puts the rule for tied maxima to the test.
    days.push_back(day(text.data(), static_cast<std::uint16_t>(calls_from + k), static_cast<std::uint16_t>(k % 3),
                       static_cast<std::uint16_t>(k % 4), 7, k % 5 == 0 ? 65535 : 2, k % 7 == 0 ? 200 : 1));
  }
  return days;
}

std::vector<DayRecord> joined(std::initializer_list<std::vector<DayRecord>> parts) {
  std::vector<DayRecord> log;
  for (const auto& part : parts) log.insert(log.end(), part.begin(), part.end());
  return log;
}

year_month_day ymd(int year, unsigned month, unsigned day) {
  return year_month_day{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
}

// Days whose dates do not parse, and dates set back, among real days.
std::vector<DayRecord> untidy_log() {
  // The starting counts 1, 50, 70 and 80 and the 900s give every record its own number of calls.
  // The two records dated 12-28-99 thus have different lines, and a test can tell which of them
  // was exported.
  return joined({days_from(ymd(1999, 12, 26), 4),
                 {day("bogus", 900), day("02-30-96", 901), day("13-01-96", 902), day("", 903), day("1-1-96", 904)},
                 days_from(ymd(1999, 12, 30), 5, 50),
                 days_from(ymd(1999, 12, 28), 2, 70),  // the clock set back into the last week of 1999
                 days_from(ymd(2000, 1, 4), 2, 80)});
}

TEST(Periods, RowsEqualTheLogGroupedByHand) {
  struct Case {
    const char* name;
    std::vector<DayRecord> log;
    std::vector<std::string> options;  // after --csv or --json and --by
    // The same selection as in options, in the form periods() takes. The two are written by hand
    // and must be changed together.
    Choice choice;
    const char* by;
  };
  const std::vector<DayRecord> months = joined({days_from(ymd(1996, 1, 1), 31 + 29 + 31 + 30),  // a leap February
                                                days_from(ymd(1999, 2, 1), 28), days_from(ymd(2000, 2, 1), 29)});
  // 1998 and 2004 have a week 53; 12-31-29 is a Monday, in 2030's week 1; 01-01-05 a Saturday of 2004-W53.
  const std::vector<DayRecord> year_ends =
      joined({days_from(ymd(1998, 12, 24), 14), days_from(ymd(2004, 12, 25), 10), days_from(ymd(2029, 12, 27), 10)});
  // The 40 last days of the months log are the 29 of February 2000 and 11 of February 1999, so
  // that case still crosses a gap of a year. The last five from 12-29-99 are 01-02, 01-03, the
  // second 12-29, 01-04 and 01-05, which makes three rows: 2000, 1999, 2000.
  const Case cases[] = {
      {"months of 28 to 31 days", months, {}, {}, "month"},
      {"weeks across a year's end", year_ends, {}, {}, "week"},
      {"years across 1999 and 2000", joined({days_from(ymd(1999, 12, 20), 20)}), {}, {}, "year"},
      {"weeks of an untidy log", untidy_log(), {}, {}, "week"},
      {"months of an untidy log", untidy_log(), {}, {}, "month"},
      {"a range of weeks",
       year_ends,
       {"--from", "2004-12-27", "--to", "01-02-30"},
       {ymd(2004, 12, 27), ymd(2030, 1, 2), 0},
       "week"},
      {"the last days' months", months, {"--last", "40"}, {std::nullopt, std::nullopt, 40}, "month"},
      {"the last days of a range, by year",
       untidy_log(),
       {"--from", "12-29-99", "--last", "5"},
       {ymd(1999, 12, 29), std::nullopt, 5},
       "year"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = periods(c.log, c.choice, c.by);
    // A case that yields a single row would pass without showing that rows are split at the right
    // places.
    ASSERT_GT(rows.size(), 1u);
    for (const bool json : {false, true}) {
      ViewerRun run;
      run.write_log(c.log);
      std::vector<std::string> options = {json ? "--json" : "--csv", "--by", c.by};
      options.insert(options.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(run.run_export(options), 0);
      // CSV lines end in CR LF and JSON lines in LF alone, so each output is split by its own line
      // end.
      expect_lines(lines_of(run.exported, json ? "\n" : "\r\n"), json ? expected_json(rows) : expected_csv(rows));
      EXPECT_TRUE(run.diagnostics.lines.empty());
    }
  }
}

// The first four fields of each line.
std::vector<std::string> leading_fields(const std::string& csv) {
  std::vector<std::string> fields;
  for (const std::string& line : lines_of(csv, "\r\n")) {
    std::size_t end = 0;
    // Looks for the fourth comma. The first search starts at 0 and each later one just past the
    // comma found before. A line with fewer than four commas leaves end at npos, and substr then
    // keeps the whole line.
    for (int k = 0; k < 4 && end != std::string::npos; ++k) end = line.find(',', end + (k > 0 ? 1 : 0));
    fields.push_back(line.substr(0, end));
  }
  return fields;
}

TEST(Periods, AClockSetBackStartsANewRowAndUndatedDaysSplitNone) {
  ViewerRun run;
  run.write_log(untidy_log());
  ASSERT_EQ(run.run_export({"--csv", "--by", "month"}), 0);
  // The first row holds six days: 12-26 to 12-29, then 12-30 and 12-31 from beyond the five
  // undated records. 1999-12 and 2000-01 each come twice because of the set-back clock.
  EXPECT_EQ(leading_fields(run.exported),
            (std::vector<std::string>{"period,first_date,last_date,days", "1999-12,1999-12-26,1999-12-31,6",
                                      "2000-01,2000-01-01,2000-01-03,3", "1999-12,1999-12-28,1999-12-29,2",
                                      "2000-01,2000-01-04,2000-01-05,2"}));
}

// The untidy log's records: 1-4 are 12-26-99 to 12-29-99, 5-9 have no
// valid date, 10-14 are 12-30-99 to 01-03-00, 15-16 12-28-99 and 12-29-99
// again, 17-18 01-04-00 and 01-05-00.
TEST(ChosenDays, AreTheDailyLinesOfTheRecordsInTheRange) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<int> records;
  };
  const Case cases[] = {
      {"both ends inclusive, across 2000, in both forms", {"--from", "12-31-99", "--to", "2000-01-01"}, {11, 12}},
      {"one day", {"--from", "2000-01-03", "--to", "01-03-00"}, {14}},
      {"from a day on", {"--from", "01-02-00"}, {13, 14, 17, 18}},
      {"up to a day, a set-back clock's days too", {"--to", "1999-12-28"}, {1, 2, 3, 15}},
      {"the last days, undated ones too", {"--last", "15"}, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"more than the log holds", {"--last", "100"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"the last days of a range", {"--from", "12-29-99", "--last", "3"}, {16, 17, 18}},
  };
  for (const bool json : {false, true}) {
    // An export of the whole log supplies the expected lines, so this test is about which records
    // are chosen and in what order, not about what a line contains.
    ViewerRun whole;
    whole.write_log(untidy_log());
    ASSERT_EQ(whole.run_export({json ? "--json" : "--csv"}), 0);
    const std::vector<std::string> every_line = lines_of(whole.exported, json ? "\n" : "\r\n");
    const std::size_t header_lines = json ? 0 : 1;
    // Undated records have lines of their own too. The check also protects the indexing below,
    // which reaches up to record 18.
    ASSERT_EQ(every_line.size(), 18 + header_lines);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (json ? ", JSON" : ", CSV"));
      std::vector<std::string> expected(every_line.begin(), every_line.begin() + static_cast<long>(header_lines));
      for (const int record : c.records)
        expected.push_back(every_line[header_lines + static_cast<std::size_t>(record) - 1]);
      ViewerRun run;
      run.write_log(untidy_log());
      std::vector<std::string> options = {json ? "--json" : "--csv"};
      options.insert(options.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(run.run_export(options), 0);
      expect_lines(lines_of(run.exported, json ? "\n" : "\r\n"), expected);
    }
  }
}

TEST(ChosenDays, NoneChosenIsRefusedOnStandardErrorOnly) {
  struct Case {
    const char* name;
    std::vector<DayRecord> log;
    std::vector<std::string> options;  // after the output's option
    const char* reason;
  };
  // The log does contain a dated day, but the last 2 records are both undated, so --last leaves
  // nothing to group by month.
  const std::vector<DayRecord> ends_undated = {day("12-25-95", 1), day("bogus", 2), day("", 3)};
  // A range whose start lies after its end is no error in the options; it simply chooses nothing.
  // The reasons give dates in ISO form even when they were typed as 12-25-99.
  const Case cases[] = {
      {"after the last day", untidy_log(), {"--from", "2000-01-06"}, "none dated from 2000-01-06"},
      {"before the first day", untidy_log(), {"--to", "12-25-99"}, "none dated up to 1999-12-25"},
      {"from after to",
       untidy_log(),
       {"--from", "01-02-00", "--to", "01-01-00"},
       "none dated from 2000-01-02 to 2000-01-01"},
      {"periods of undated days",
       ends_undated,
       {"--by", "month", "--last", "2"},
       "none with a valid date in the last 2"},
      {"periods of no dated day", {day("bogus")}, {"--by", "year"}, "none with a valid date"},
  };
  for (const char* output : {"--csv", "--json", "--summary"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + output);
      ViewerRun run;
      run.write_log(c.log);
      std::vector<std::string> options = {output};
      options.insert(options.end(), c.options.begin(), c.options.end());
      EXPECT_EQ(run.run_export(options), 1);
      EXPECT_EQ(run.exported, "");
      EXPECT_EQ(run.standard_output, "");
      EXPECT_EQ(run.diagnostics.lines,
                std::vector<std::string>{"talvekvw: no records in TALVEK.LOG (" +
                                         (run.directory / "TALVEK.LOG").string() + "): " + c.reason});
    }
  }
}

std::vector<std::vector<std::string>> words_of_lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    // Added before any word is read, so a blank line stays as an empty entry and later lines keep
    // their index. Splitting at white space leaves column widths out of the comparison.
    lines.emplace_back();
    for (std::string word; words >> word;) lines.back().push_back(word);
  }
  return lines;
}

// The screens' order of the counters, as places in the records' order.
constexpr std::size_t kScreenOrder[] = {0, 2, 3, 1, 4, 5};

TEST(ChosenDays, TheSummaryOfARangeHasTheScreensFiguresOfItsDays) {
  ViewerRun run;
  run.write_log(untidy_log());
  ASSERT_EQ(run.run_export({"--summary", "--from", "12-29-99", "--to", "2000-01-04"}), 0);
  const Choice choice{ymd(1999, 12, 29), ymd(2000, 1, 4), 0};
  const std::vector<PeriodRow> all = periods(untidy_log(), choice, "year");
  // Eight dated records fall in the range, split over four rows by the set-back clock. Adding
  // totals and days and keeping the strictly larger maxima, in row order, gives the figures of one
  // row over all eight.
  PeriodRow expected = all.front();  // the years' rows, joined: 1999, 2000, 1999, 2000
  for (std::size_t r = 1; r < all.size(); ++r) {
    for (std::size_t c = 0; c < 6; ++c) {
      expected.totals[c] += all[r].totals[c];
      if (all[r].maxima[c] > expected.maxima[c]) {
        expected.maxima[c] = all[r].maxima[c];
        expected.maxima_dates[c] = all[r].maxima_dates[c];
      }
    }
    expected.days += all[r].days;
    expected.last_date = all[r].last_date;
  }
  const auto lines = words_of_lines(run.exported);
  // Three lines on the records, six counters at indices 4 to 9, and the closing note at 10. The
  // line at index 3 is counted but its content is not compared.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"records", std::to_string(expected.days)}));
  EXPECT_EQ(lines[1], (std::vector<std::string>{"first", "12-29-99"}));
  EXPECT_EQ(lines[2], (std::vector<std::string>{"last", "01-04-00"}));
  for (std::size_t k = 0; k < 6; ++k) {
    const std::size_t c = kScreenOrder[k];
    SCOPED_TRACE(kNames[c]);
    ASSERT_EQ(lines[4 + k].size(), 5u);
    EXPECT_EQ(lines[4 + k][0], kNames[c]);
    EXPECT_EQ(lines[4 + k][1], std::to_string(expected.totals[c] / expected.days));
    EXPECT_EQ(lines[4 + k][2], std::to_string(expected.totals[c]));
    EXPECT_EQ(lines[4 + k][3], std::to_string(expected.maxima[c]));
    // The summary writes MM-DD-YY while the expected date is in ISO form, so the word is parsed
    // and written anew before the comparison.
    EXPECT_EQ(iso(*date_of(lines[4 + k][4])), expected.maxima_dates[c]);
  }
  // The range shuts out the undated records, hence "left out".
  EXPECT_EQ(lines[10], (std::vector<std::string>{"5", "records", "without", "a", "valid", "date,", "left", "out"}));
}

TEST(ChosenDays, TheSummaryOverTheWholeLogIsTheScreensSummary) {
  // Counters at their edges (65535 counts as -1, 200 new callers as -56) and tied maxima.
  const std::vector<DayRecord> log = {day("12-30-99", 65535, 65534, 4, 7, 0, 200),
                                      day("12-31-99", 3, 65535, 4, 7, 0, 255), day("01-01-00", 1, 2, 3, 4, 5, 6),
                                      day("01-02-00", 3, 0, 3, 1, 5, 6)};
  ViewerRun whole;
  whole.write_log(log);
  ASSERT_EQ(whole.run_export({"--summary"}), 0);
  ViewerRun ranged;
  ranged.write_log(log);
  ASSERT_EQ(ranged.run_export({"--summary", "--from", "1999-12-30", "--to", "01-02-00"}), 0);
  // The range runs from the first to the last of the four days and so chooses everything; the two
  // outputs must agree character for character.
  EXPECT_EQ(ranged.exported, whole.exported);

  // Days without a valid date are counted as the screens count them, and named.
  ViewerRun untidy;
  untidy.write_log(untidy_log());
  // The last 15 are records 4 to 18, with the five undated ones among them. No bound is set, so
  // these count as records and the note lacks "left out".
  ASSERT_EQ(untidy.run_export({"--summary", "--last", "15"}), 0);
  const auto lines = words_of_lines(untidy.exported);
  EXPECT_EQ(lines.front(), (std::vector<std::string>{"records", "15"}));
  EXPECT_EQ(lines.back(), (std::vector<std::string>{"5", "records", "without", "a", "valid", "date"}));
}

TEST(Periods, TheSummaryIsATableOfTotals) {
  ViewerRun run;
  run.write_log(untidy_log());
  ASSERT_EQ(run.run_export({"--summary", "--by", "month"}), 0);
  std::vector<std::vector<std::string>> expected = {
      {"period", "days", "calls", "uploads", "downloads", "messages", "doors", "new_callers"}};
  for (const PeriodRow& row : periods(untidy_log(), {}, "month")) {
    expected.push_back({row.period, std::to_string(row.days)});
    // The table lists uploads and downloads before messages, unlike the CSV columns, so the totals
    // are picked through kScreenOrder.
    for (const std::size_t c : kScreenOrder) expected.back().push_back(std::to_string(row.totals[c]));
  }
  // Grouping by period needs a date, so the undated records are left out here although no range
  // was given.
  expected.push_back({"5", "records", "without", "a", "valid", "date,", "left", "out"});
  EXPECT_EQ(words_of_lines(run.exported), expected);
  // Stays one column short of an 80-column line.
  for (const std::string_view line : lines_of(run.exported, "\n")) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace talvek::test_support
