// The averages, totals and maxima screens and their keys.
#include "viewer/statistics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <span>

#include "tests/viewer/viewer_run.h"
#include "viewer/viewer.h"

namespace talvek::test_support {
namespace {

// The six figures of a statistics screen, rows 9-14 from the screen's value column up to the frame.
std::vector<std::string> figures(const ScreenGrid& grid, int value_column, int last_column = 68) {
  std::vector<std::string> values;
  for (int row = 9; row <= 14; ++row) values.push_back(ViewerRun::text(grid, row, value_column, last_column));
  return values;
}

bool shows_label(const ScreenGrid& grid, std::string_view label) {
  return ViewerRun::text(grid, 9, 13, 59).find(label) <= 1;  // from column 13 or 14
}

constexpr int kAverages = 61;
constexpr int kTotals = 60;
constexpr int kMaxima = 56;

TEST(Statistics, FiguresOfEachScreen) {
  struct Case {
    const char* name;
    std::vector<DayRecord> log;
    const char* keys;
    int value_column;
    std::vector<std::string> expected;  // calls, uploads, downloads, messages, doors, new callers
  };
  const std::vector<DayRecord> one = {day("01-02-96", 10, 20, 30, 40, 50, 6)};
  const std::vector<DayRecord> two = {day("01-01-96", 1, 4, 7, 7, 5, 1), day("01-02-96", 2, 4, 7, 1, 1234, 2)};
  const std::vector<DayRecord> wrapped = {day("03-01-96", 65535, 65534, 0, 0, 0, 200),
                                          day("03-02-96", 3, 65535, 0, 0, 0, 255)};
  const Case cases[] = {
      {"one record, averages", one, "S", kAverages, {"10", "30", "40", "20", "50", "6"}},
      {"one record, totals", one, "SC", kTotals, {"10", "30", "40", "20", "50", "6"}},
      {"one record, maxima",
       one,
       "SCC",
       kMaxima,
       {"10  01-02-96", "30  01-02-96", "40  01-02-96", "20  01-02-96", "50  01-02-96", "6   01-02-96"}},
      {"1 and 2, averages", two, "S", kAverages, {"1", "7", "4", "4", "619", "1"}},
      {"1 and 2, totals", two, "SC", kTotals, {"3", "14", "8", "8", "1239", "3"}},
      {"ties keep the earlier day",
       two,
       "SCC",
       kMaxima,
       {"2   01-02-96", "7   01-01-96", "7   01-01-96", "4   01-01-96", "1234 01-02-96", "2   01-02-96"}},
      // 65535 counts as -1, 65534 as -2, a new-caller byte of 200 as -56 and 255 as -1.
      {"signed totals", wrapped, "SC", kTotals, {"2", "0", "0", "-3", "0", "-57"}},
      {"averages truncate toward zero", wrapped, "S", kAverages, {"1", "0", "0", "-1", "0", "-28"}},
      {"signed maxima",
       wrapped,
       "SCC",
       kMaxima,
       {"3   03-02-96", "0   03-01-96", "0   03-01-96", "-1  03-02-96", "0   03-01-96", "-1  03-02-96"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRun run;
    run.write_log(c.log);
    ASSERT_EQ(run.run(keys(c.keys)), 0);
    EXPECT_EQ(figures(run.at_last_key(), c.value_column), c.expected);
    EXPECT_EQ(run.at_last_key().cell(8, c.value_column - 1).attribute, 0x1C);
  }
}

TEST(Statistics, SumsBeyond32BitsPrintInFull) {
  ViewerRun run;
  run.write_log(std::vector<DayRecord>(70000, day("01-01-96", 32767, 0, 32767, 0, 0, 127)));
  ASSERT_EQ(run.run(keys("SC")), 0);
  EXPECT_EQ(figures(run.at_key(1), kAverages), (std::vector<std::string>{"32767", "32767", "0", "0", "0", "127"}));
  // A ten-digit figure is printed whole and covers the frame's right side.
  const std::vector<std::string> totals = figures(run.at_key(2), kTotals, 69);
  EXPECT_EQ(totals[0], "2293690000");
  EXPECT_EQ(totals[1], "2293690000");
  EXPECT_EQ(totals[5], "8890000  \xB3");
}

// Logs longer than one block of the scan: a maximum reached again later keeps
// the earlier date, a higher one later takes its own, wherever they fall.
TEST(Statistics, MaximaAcrossALongLogKeepTheEarliestDay) {
  std::vector<DayRecord> log(10000, day("01-01-96", 1, 1, 1, 1, 1, 1));
  log[5] = day("05-05-96", 500, 1, 1, 1, 1, 1);
  log[4000] = day("04-04-96", 500, 1, 900, 1, 1, 1);  // calls tie with record 5; uploads rise
  log[4001] = day("04-05-96", 1, 1, 900, 1, 1, 1);    // uploads tie with record 4000
  log[9999] = day("09-09-96", 1, 1, 1, 1, 1, 9);      // new callers rise in the last record
  ViewerRun run;
  run.write_log(log);
  ASSERT_EQ(run.run(keys("SCC")), 0);
  const std::vector<std::string> maxima = figures(run.at_last_key(), kMaxima);
  EXPECT_EQ(maxima[0], "500 05-05-96");
  EXPECT_EQ(maxima[1], "900 04-04-96");
  EXPECT_EQ(maxima[2], "1   01-01-96");
  EXPECT_EQ(maxima[5], "9   09-09-96");
}

// The figures worked out field by field from the decoded records: the
// counters signed 16-bit, the new-caller byte signed 8-bit, a maximum moving
// only to a strictly greater value.
LogStatistics expected_figures(const std::vector<DayRecord>& log) {
  LogStatistics figures;
  for (const DayRecord& record : log) {
    const std::int64_t values[] = {record.calls_signed(),
                                   static_cast<std::int16_t>(record.uploads),
                                   static_cast<std::int16_t>(record.downloads),
                                   static_cast<std::int16_t>(record.messages),
                                   record.doors_signed(),
                                   record.new_callers_signed()};
    for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
      figures.totals[k] += values[k];
      if (figures.record_count > 0 && values[k] <= figures.maxima[k]) continue;
      figures.maxima[k] = values[k];
      figures.maxima_dates[k] = record.date;
    }
    ++figures.record_count;
  }
  return figures;
}

void expect_same_figures(const LogStatistics& figures, const LogStatistics& expected) {
  EXPECT_EQ(figures.record_count, expected.record_count);
  EXPECT_EQ(figures.totals, expected.totals);
  EXPECT_EQ(figures.maxima, expected.maxima);
  for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
    EXPECT_EQ(figures.maximum_date(k), expected.maximum_date(k)) << "counter " << k;
  }
}

// Record by record, and in runs of whole records of uneven lengths, the
// accumulator gives the figures of the fields: across the blocks within
// which it sums in 32 bits (65,535 records), with an odd record at the end,
// large and negative values, and maxima tied or first reached in any lane.
TEST(StatisticsAccumulator, OneAtATimeAndManyTogetherGiveTheFiguresOfTheFields) {
  std::vector<DayRecord> log;
  std::uint32_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint16_t>(seed >> 12);
  };
  for (int k = 0; k < 140001; ++k) {
    const std::string date = std::to_string(k % 100000);
    log.push_back(day(date, next() % 30000, next(), next() % 40000, next(), next(), static_cast<std::uint8_t>(next())));
  }
  log[3] = day("early", 32767, 32767, 32767, 32767, 32767, 127);
  // In the second block, tied with record 3: the earlier day keeps every maximum.
  log[65535 + 4] = day("tied", 32767, 32767, 32767, 32767, 32767, 127);
  const std::vector<std::uint8_t> bytes = log_bytes(log);
  const LogStatistics expected = expected_figures(log);

  StatisticsAccumulator one_at_a_time;
  for (std::size_t at = 0; at < bytes.size(); at += kDayRecordSize) {
    one_at_a_time.add(std::span<const std::uint8_t, kDayRecordSize>(bytes.data() + at, kDayRecordSize));
  }
  expect_same_figures(one_at_a_time.statistics(), expected);

  for (const std::size_t run_records : {std::size_t{1}, std::size_t{7}, std::size_t{6552}, std::size_t{70000}}) {
    SCOPED_TRACE(run_records);
    StatisticsAccumulator together;
    for (std::size_t at = 0; at < bytes.size(); at += run_records * kDayRecordSize) {
      together.add_records(std::span<const std::uint8_t>(bytes).subspan(at).first(
          std::min(run_records * kDayRecordSize, bytes.size() - at)));
    }
    expect_same_figures(together.statistics(), expected);
  }
}

// Each lane of the vector scan on its own: one counter's maximum in the last,
// odd record, every other counter negative throughout.
TEST(StatisticsAccumulator, EachCounterKeepsItsOwnMaximumAndSum) {
  for (std::size_t counter = 0; counter < kStatisticsCounters; ++counter) {
    SCOPED_TRACE(counter);
    std::vector<DayRecord> log(5, day("low", 65535, 65535, 65535, 65535, 65535, 255));
    DayRecord& last = log.back();
    last.set_date("high");
    std::uint16_t* const fields[] = {&last.calls, &last.uploads, &last.downloads, &last.messages, &last.doors};
    if (counter < 5) {
      *fields[counter] = 9;
    } else {
      last.new_callers = 9;
    }
    StatisticsAccumulator accumulator;
    accumulator.add_records(log_bytes(log));
    expect_same_figures(accumulator.statistics(), expected_figures(log));
    EXPECT_EQ(accumulator.statistics().maximum_date(counter), "high");
    EXPECT_EQ(accumulator.statistics().totals[counter], 5);
  }
}

TEST(Statistics, ShowsEachScreenOnItsImage) {
  ViewerRun run;
  run.write_log({day("01-01-96", 1)});
  ASSERT_EQ(run.run(keys("SCC")), 0);
  const ScreenImage images[] = {averages_screen_image(), totals_screen_image(), maxima_screen_image()};
  const int columns[] = {kAverages, kTotals, kMaxima};
  for (std::size_t k = 0; k < 3; ++k) {
    const ScreenGrid& shown = run.at_key(k + 1);
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const bool value =
            row >= 9 && row <= 14 && column >= columns[k] && shown.cell(row - 1, column - 1).attribute == 0x1C;
        if (value) continue;
        EXPECT_EQ(shown.cell(row - 1, column - 1), images[k][static_cast<std::size_t>((row - 1) * 80 + column - 1)])
            << "screen " << k << " row " << row << " column " << column;
      }
    }
  }
}

TEST(Statistics, CycleBeepsAndComesBackToTheAverages) {
  ViewerRun run;
  run.write_log({day("01-01-96", 1)});
  ASSERT_EQ(run.run(keys("SCCC")), 0);
  const char* expected[] = {
      "Average Number Of Calls For All Records......:", "Total Number Of Calls For All Records.......:",
      "Most Calls Found Out Of All Records......:", "Average Number Of Calls For All Records......:"};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_TRUE(shows_label(run.at_key(k + 1), expected[k])) << expected[k];
    EXPECT_EQ(run.bells_at_key[k + 1], static_cast<int>(k));
  }
}

// Every drawing shows the log as it is: a record rewritten in place or a log
// cut short while the screens are open changes the next screen drawn, be it
// redrawn after an ignored key or an extended key, or cycled to. The averages
// still divide by the record count of start-up.
TEST(Statistics, FiguresFollowTheLogWhileTheScreensAreOpen) {
  struct Case {
    const char* name;
    std::function<void(ViewerRun&)> change;  // before the second key wait
    std::vector<std::string> calls;          // key waits 2-4: averages, totals, maxima
  };
  const Case cases[] = {
      {"rewritten in place",
       [](ViewerRun& run) { run.rewrite_record(0, day("01-09-96", 1735)); },
       {"745", "2235", "1735 01-09-96"}},
      {"cut to two records and a part",
       [](ViewerRun& run) { std::filesystem::resize_file(run.directory / "TALVEK.LOG", 47); },
       {"100", "300", "200 01-02-96"}},
      {"cut to nothing",
       [](ViewerRun& run) { std::filesystem::resize_file(run.directory / "TALVEK.LOG", 0); },
       {"0", "0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRun run;
    run.write_log({day("01-01-96", 100), day("01-02-96", 200), day("01-03-96", 300)});
    run.before_key = [&run, &c](std::size_t wait) {
      if (wait == 1) c.change(run);
    };
    // Key waits: 0 browse, 1 averages, 2 averages after "x", 3 totals, 4 maxima,
    // 5 maxima after an extended key, 6 browse after "q".
    ASSERT_EQ(run.run(keys("SxCC") + std::deque<int>{0, kUp} + keys("q")), 0);
    EXPECT_EQ(figures(run.at_key(1), kAverages)[0], "200");
    EXPECT_EQ(figures(run.at_key(2), kAverages)[0], c.calls[0]);
    EXPECT_EQ(figures(run.at_key(3), kTotals)[0], c.calls[1]);
    EXPECT_EQ(figures(run.at_key(4), kMaxima)[0], c.calls[2]);
    EXPECT_EQ(figures(run.at_key(5), kMaxima)[0], c.calls[2]);
    EXPECT_EQ(run.bells_at_key[2], 0);  // no beep for the ignored key
    EXPECT_EQ(run.bells_at_key[4], 2);
  }
}

TEST(Statistics, LeavesOutRecordsAppendedWhileTheViewerRuns) {
  ViewerRun run;
  run.write_log({day("01-01-96", 1), day("01-02-96", 2)});
  run.before_key = [&run](std::size_t wait) {
    if (wait == 1) run.append_to_log({day("01-03-96", 100)});
  };
  ASSERT_EQ(run.run(keys("SxC")), 0);
  EXPECT_EQ(figures(run.at_key(2), kAverages)[0], "1");
  EXPECT_EQ(figures(run.at_key(3), kTotals)[0], "3");
}

TEST(Statistics, QuitGoesBackToTheSameRecordAndSOpensTheAveragesAgain) {
  ViewerRun run;
  run.write_log({day("01-01-96", 1), day("01-02-96", 2), day("01-03-96", 3)});
  ASSERT_EQ(run.run(keys("+SCCqs")), 0);
  const ScreenGrid& browse = run.at_key(5);
  EXPECT_EQ(ViewerRun::text(browse, 8, 36, 68), "2 of 3      66%");
  EXPECT_EQ(ViewerRun::text(browse, 10, 36, 68), "2");
  ScreenImage expected = browse_screen_image();
  for (int row = 8; row <= 15; ++row) {
    for (int column = 36; column <= 67; ++column) {
      expected[static_cast<std::size_t>((row - 1) * 80 + column - 1)] = browse.cell(row - 1, column - 1);
    }
  }
  EXPECT_EQ(browse.cells(), expected);
  EXPECT_TRUE(shows_label(run.at_last_key(), "Average Number Of Calls For All Records......:"));
}

TEST(Statistics, ExitFromEachScreen) {
  for (const char* script : {"SE", "SCe", "SCCE"}) {
    ViewerRun run;
    run.write_log({day("01-01-96", 1)});
    EXPECT_EQ(run.run(keys(script)), 0) << script;
    EXPECT_TRUE(run.screen_ended);
    EXPECT_EQ(run.last_shown.cells(), filled_image(Cell{' ', 0x07}));
    EXPECT_TRUE(
        run.banner.plain().starts_with("TALVEK Log Viewer Version 1.60 (386) For TALVEK Version 3.10 And Above\n"));
  }
}

}  // namespace
}  // namespace talvek::test_support
