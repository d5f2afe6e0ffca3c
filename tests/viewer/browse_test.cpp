// The viewer's start-up, the browse screen and its keys, and the exit banner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "tests/viewer/viewer_run.h"
#include "viewer/viewer.h"

namespace talvek::test_support {
namespace {

// Counted from 1. The value area runs from here to column 67, the 32 cells to which expected rows
// are padded below.
constexpr int kValueColumn = 36;

// Compared with unpadded strings; the tests that care about trailing blanks read row_text instead.
std::string value(const ScreenGrid& grid, int row) { return ViewerRun::text(grid, row, kValueColumn, 68); }

// Day 3 is "01-03-96" with 3 calls, so date and count both identify the record. The count must
// stay below 10 for the date to keep its eight characters.
std::vector<DayRecord> numbered_days(int count) {
  std::vector<DayRecord> days;
  for (int k = 1; k <= count; ++k)
    days.push_back(day("01-0" + std::to_string(k) + "-96", static_cast<std::uint16_t>(k)));
  return days;
}

// Each refusal shows its text on standard output, as the screen's program
// does, and one line on standard error with the host path and the reason.
TEST(ViewerStartUp, RefusesALogItCannotUse) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::uint8_t>> log;  // none: no TALVEK.LOG at all
    bool directory;                                // a directory named TALVEK.LOG
    const char* expected;
    const char* diagnostic;  // after "talvekvw: ", with the log's host path for PATH
  };
  const char* const kCannotOpen = "Sorry can't seem to open TALVEK.LOG\n\r";
  const char* const kNoRecords = "Sorry no records in TALVEK.LOG yet!\n\rTry again in 24 Hours!\n\r";
  const Case cases[] = {
      {"missing", std::nullopt, false, kCannotOpen, "cannot open TALVEK.LOG (PATH): No such file or directory"},
      {"a directory", std::nullopt, true, kCannotOpen, "cannot open TALVEK.LOG (PATH): Is a directory"},
      {"empty", std::vector<std::uint8_t>{}, false, kNoRecords,
       "no records in TALVEK.LOG (PATH): 0 bytes, less than one 20-byte record"},
      {"19 bytes", std::vector<std::uint8_t>(19, 0x31), false, kNoRecords,
       "no records in TALVEK.LOG (PATH): 19 bytes, less than one 20-byte record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRun run;
    // An empty vector still writes a file, of 0 bytes; nullopt writes none. The two refusals
    // differ.
    if (c.log) run.write_log(*c.log);
    if (c.directory) std::filesystem::create_directory(run.directory / "TALVEK.LOG");
    // The key is on offer but should not matter: the run has to end with 1 before a screen is
    // opened.
    EXPECT_EQ(run.run(keys("Q")), 1);
    EXPECT_EQ(run.standard_output, c.expected);
    EXPECT_FALSE(run.screen_opened);
    EXPECT_EQ(run.banner.plain(), "");
    std::string diagnostic = std::string("talvekvw: ") + c.diagnostic;
    // Every run has a directory of its own, so the path can be filled in only now.
    diagnostic.replace(diagnostic.find("PATH"), 4, (run.directory / "TALVEK.LOG").string());
    // Comparing the whole list also proves that there is no second line.
    EXPECT_EQ(run.diagnostics.lines, std::vector<std::string>{diagnostic});
  }
}

TEST(ViewerStartUp, OpensAReadOnlyLogAndLeavesItUnchanged) {
  ViewerRun run;
  run.write_log({day("12-25-95", 7)});
  const auto path = run.directory / "TALVEK.LOG";
  // Replaces the file's permissions, so nobody keeps a write bit. For an ordinary user an attempt
  // to open the log for writing would fail.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_EQ(run.run(keys("+-DSCCQQ")), 0);
  EXPECT_EQ(value(run.at_key(0), 10), "7");
  // One record of 20 bytes, as it was written.
  EXPECT_EQ(std::filesystem::file_size(path), 20u);
}

TEST(ViewerStartUp, FindsTheLogWhateverTheCaseOfItsName) {
  ViewerRun run;
  run.write_log({day("12-25-95")});
  // Where file names are case-sensitive, TALVEK.LOG no longer exists after this, so the viewer has
  // to find the lower-case name.
  std::filesystem::rename(run.directory / "TALVEK.LOG", run.directory / "talvek.log");
  EXPECT_EQ(run.run(keys("Q")), 0);
  EXPECT_EQ(value(run.at_key(0), 9), "12-25-95");
}

TEST(BrowseScreen, ShowsTheFirstRecordOnTheBrowseScreen) {
  ViewerRun run;
  // Six different counters, so that two swapped rows would show.
  run.write_log({day("12-25-95", 1, 2, 3, 4, 5, 6), day("12-26-95")});
  ASSERT_EQ(run.run(keys("Q")), 0);
  // at_key(n) is the screen after n keys have taken effect; 0 is the one shown before the first.
  const ScreenGrid& shown = run.at_key(0);
  EXPECT_FALSE(shown.cursor_visible);
  const ScreenImage browse = browse_screen_image();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = shown.cell(row - 1, column - 1);
      // Within this area the text depends on the log, so just the colour is checked here and the
      // text further down. Outside it glyph and colour must both match the image.
      const bool value_area = row >= 8 && row <= 15 && column >= kValueColumn && column <= 67;
      if (value_area) {
        EXPECT_EQ(cell.attribute, 0x1C) << row << "," << column;  // light red on blue
      } else {
        EXPECT_EQ(cell, browse[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)])
            << row << "," << column;
      }
    }
  }
  // The rows follow the screen's order, not the record's.
  const std::vector<std::string> values = {"1 of 2      50%", "12-25-95", "1", "3", "4", "2", "5", "6"};
  // Rows 10 to 15 show the first, third, fourth, second, fifth and sixth counter.
  for (int row = 8; row <= 15; ++row) EXPECT_EQ(value(shown, row), values[static_cast<std::size_t>(row - 8)]);
}

TEST(BrowseScreen, ReadsCountersUnsignedAndNewCallersSigned) {
  ViewerRun run;
  // 65535, 40000 and 32768 would come out negative as signed 16-bit numbers. The last counter is a
  // signed byte: 200 - 256 = -56.
  run.write_log({day("01-01-96", 65535, 40000, 32768, 1, 0, 200)});
  ASSERT_EQ(run.run(keys("Q")), 0);
  const std::vector<std::string> values = {"65535", "32768", "1", "40000", "0", "-56"};
  for (int row = 10; row <= 15; ++row) EXPECT_EQ(value(run.at_key(0), row), values[static_cast<std::size_t>(row - 10)]);
}

TEST(BrowseScreen, StepsWithWrapAroundAndBeepsOnlyForPlusAndMinus) {
  struct Case {
    int records;
    std::deque<int> script;
    const char* record_line;
    int bells;
  };
  // "--+" on three records goes 1, 3, 2, 3 and beeps three times. The percentage is cut, not
  // rounded: 2 of 3 is 66. '=' and the pairs of 0 and a key code neither move nor beep.
  const Case cases[] = {
      {1, keys(""), "1 of 1      100%", 0},
      {3, keys(""), "1 of 3      33%", 0},
      {1, keys("+"), "1 of 1      100%", 1},
      {1, keys("-"), "1 of 1      100%", 1},
      {3, keys("-"), "3 of 3      100%", 1},
      {3, keys("+++"), "1 of 3      33%", 3},
      {3, keys("--+"), "3 of 3      100%", 3},
      {3, keys("+="), "2 of 3      66%", 1},
      {3, keys("+") + std::deque<int>{0, kUp, 0, kF1}, "2 of 3      66%", 1},
  };
  for (const Case& c : cases) {
    ViewerRun run;
    run.write_log(numbered_days(c.records));
    ASSERT_EQ(run.run(c.script), 0);
    const std::string line = value(run.at_last_key(), 8);
    EXPECT_EQ(line, c.record_line) << c.records << " records, " << c.script.size() << " keys";
    // The bells add up over the run, so the last entry is the total.
    EXPECT_EQ(run.bells_at_key.back(), c.bells) << line;
    // The record line's first digit is the record's number, which numbered_days also made its
    // calls. This shows that the values changed along with the heading.
    EXPECT_EQ(value(run.at_last_key(), 10), line.substr(0, 1));  // the calls of day k are k
  }
}

TEST(BrowseScreen, CountsWholeRecordsOnlyAndNeverShowsATrailingPart) {
  ViewerRun run;
  std::vector<std::uint8_t> bytes = log_bytes({day("01-01-96", 1), day("01-02-96", 2)});
  // Now 45 bytes: two records and 5 bytes over.
  bytes.insert(bytes.end(), {'9', '9', '-', '9', '9'});
  run.write_log(bytes);
  // '-' from the first record must wrap to the second, not to a third made of the leftover bytes;
  // '+' then wraps back to the first.
  ASSERT_EQ(run.run(keys("-+")), 0);
  EXPECT_EQ(value(run.at_key(1), 8), "2 of 2      100%");
  EXPECT_EQ(value(run.at_key(2), 8), "1 of 2      50%");
}

TEST(BrowseScreen, AShortRecordAfterALongOneLeavesNoDigitsBehind) {
  ViewerRun run;
  // Each field of the first record is longer than the one that replaces it, down to the 128, which
  // as a signed byte shows as -128.
  run.write_log({day("12-25-95", 65535, 65535, 65535, 65535, 65535, 128), day("1", 1, 2, 3, 4, 5, 6)});
  ASSERT_EQ(run.run(keys("+")), 0);
  const ScreenGrid& shown = run.at_key(1);
  const std::vector<std::string> values = {"2 of 2      100%", "1", "1", "3", "4", "2", "5", "6"};
  for (int row = 8; row <= 15; ++row) {
    std::string expected = values[static_cast<std::size_t>(row - 8)];
    // Blanks up to the full width, so a digit left over from the first record would fail the
    // comparison.
    expected.resize(32, ' ');
    EXPECT_EQ(shown.row_text(row, kValueColumn, 67), expected) << "row " << row;
  }
}

TEST(BrowseScreen, ShowsAnyDateBytesAsCellsWithinTheField) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> date;  // the 9 bytes of the date field
    std::string shown;
  };
  // Without a NUL the date ends after its 9 bytes; with one it ends there, so the 'x' after the
  // NUL is not expected. Escape and control bytes must appear as cells and have no effect.
  const Case cases[] = {
      {"no NUL", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, "ABCDEFGHI"},
      {"control bytes", {0x1B, '[', '2', 'J', 0x07, '\n', '\r', 0, 'x'}, "\x1b[2J\a\n\r"},
      {"0xFF", std::vector<std::uint8_t>(9, 0xFF), std::string(9, '\xFF')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = c.date;
    // Fills the other 11 bytes with 0xFF. A date read too far would show them, and the calls
    // become 0xFFFF, which is 65535.
    bytes.resize(kDayRecordSize, 0xFF);
    ViewerRun run;
    run.write_log(bytes);
    ASSERT_EQ(run.run(keys("")), 0);
    std::string expected = c.shown;
    expected.resize(32, ' ');
    EXPECT_EQ(run.at_key(0).row_text(9, kValueColumn, 67), expected);
    EXPECT_EQ(value(run.at_key(0), 10), "65535");  // nothing in the date moved the cursor
  }
}

TEST(ExitSequence, EndsTheScreenThenShowsTheBannerAndExitsZero) {
  // Besides both cases of the quit key, input that has run out and a lone 0 with no key code after
  // it must also end the viewer.
  const std::deque<int> endings[] = {keys("Q"), keys("q"), keys(""), std::deque<int>{0}};
  for (const std::deque<int>& ending : endings) {
    ViewerRun run;
    run.write_log({day("12-25-95")});
    EXPECT_EQ(run.run(ending), 0);
    EXPECT_TRUE(run.screen_ended);
    EXPECT_FALSE(run.banner_before_screen_ended);
    EXPECT_TRUE(run.last_shown.cursor_visible);
    // The screen must be left empty in grey on black, not as the browse screen last stood.
    EXPECT_EQ(run.last_shown.cells(), filled_image(Cell{' ', 0x07}));
    ASSERT_EQ(run.banner.segments.size(), 2u);
    EXPECT_EQ(run.banner.segments[0].attribute, 9);
    EXPECT_TRUE(run.banner.segments[0].text.starts_with(
        "TALVEK Log Viewer Version 1.60 (386) For TALVEK Version 3.10 And Above\n"));
    EXPECT_NE(run.banner.segments[0].text.find("Zellor Software"), std::string::npos);
    // The light-cyan "\r\n" ends the credit line's row: a blank line, then the last line.
    EXPECT_TRUE(run.banner.segments[0].text.ends_with("\n\n"));
    // One for the title line, one for the credit line and one for the blank line.
    EXPECT_EQ(std::count(run.banner.segments[0].text.begin(), run.banner.segments[0].text.end(), '\n'), 3);
    EXPECT_EQ(run.banner.segments[1].attribute, 11);
    EXPECT_EQ(std::count(run.banner.segments[1].text.begin(), run.banner.segments[1].text.end(), '\n'), 1);
    EXPECT_TRUE(run.banner.segments[1].text.ends_with("\n"));
    EXPECT_EQ(run.standard_output, "");
  }
}

}  // namespace
}  // namespace talvek::test_support
