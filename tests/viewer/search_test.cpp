// The date entry field and the date search.
#include <gtest/gtest.h>

#include "tests/viewer/viewer_run.h"
#include "viewer/date_entry.h"
#include "viewer/log_file.h"

namespace talvek::test_support {
namespace {

using namespace std::chrono_literals;

// Each case feeds its keys one at a time and checks the text, the ended flag and the echo of the
// last key alone. The dash is added with the second digit of a pair, so "12" gives "12-" and
// echoes "2-". Backspace on "12-" takes the dash and the digit together, hence two "\b \b" groups,
// while on "12-3" it takes just the 3. A 0 opens an extended key, and the code after it is
// swallowed.
TEST(DateEntry, KeepsTheShapeOfADate) {
  struct Case {
    std::deque<int> script;
    const char* text;
    bool ended;
    const char* last_echo;
  };
  const Case cases[] = {
      {keys("122595"), "12-25-95", true, "5"},
      {keys("1"), "1", false, "1"},
      {keys("12"), "12-", false, "2-"},
      {keys("12") + std::deque<int>{kBackspace}, "1", false, "\b \b\b \b"},
      {keys("12") + std::deque<int>{kBackspace} + keys("3"), "13-", false, "3-"},
      {keys("123") + std::deque<int>{kBackspace}, "12-", false, "\b \b"},
      {std::deque<int>{kBackspace}, "", false, ""},
      {keys("1a2-b/:"), "12-", false, ""},  // letters, signs and a typed dash are ignored
      {std::deque<int>{0, kUp, 0, kF1} + keys("7"), "7", false, "7"},
      {keys("12") + std::deque<int>{kEnter} + keys("3"), "12-", true, ""},
      {keys("1") + std::deque<int>{kEscape}, "1", true, ""},
      {keys("12345678"), "12-34-56", true, ""},  // the entry ended by itself: later keys do nothing
  };
  for (const Case& c : cases) {
    DateEntry entry;
    for (const int key : c.script) entry.take_key(key);
    EXPECT_EQ(entry.text(), c.text);
    EXPECT_EQ(entry.ended(), c.ended) << c.text;
    // A key that changes nothing leaves an empty echo, not the previous one, so a caller can print
    // the echo after every key.
    EXPECT_EQ(entry.echo(), c.last_echo) << c.text;
  }
}

// Records 1 and 3 share a date, to show which one a search picks. The last date lacks its final
// digit, so it equals no complete entry.
std::vector<DayRecord> four_days() {
  return {day("12-25-95", 1), day("01-01-96", 2), day("12-25-95", 3), day("12-25-9", 4)};
}
// Trailing blanks are trimmed, so a cleared row 20 reads as "".
std::string search_row(const ScreenGrid& grid) { return ViewerRun::text(grid, 20, 1); }
std::string record_line(const ScreenGrid& grid) { return ViewerRun::text(grid, 8, 36, 68); }

// The sixth digit completes the entry and starts the search, so no script here holds an Enter.
// Record 1 of 4 gives 25%, record 2 gives 50%.
TEST(DateSearch, FindsTheFirstRecordWithTheWholeDateWithoutEnter) {
  struct Case {
    std::deque<int> script;
    const char* found;
  };
  const Case cases[] = {
      {keys("-D122595"), "1 of 4      25%"},  // the earlier of two equal dates
      {keys("D010196"), "2 of 4      50%"},
      {keys("dd010196"), "2 of 4      50%"},  // "d" inside the field is ignored
  };
  for (const Case& c : cases) {
    ViewerRun one;
    one.write_log(four_days());
    ASSERT_EQ(one.run(c.script), 0);
    EXPECT_EQ(record_line(one.at_last_key()), c.found);
    EXPECT_EQ(search_row(one.at_last_key()), "");
    EXPECT_TRUE(one.pauses.empty());
  }
}

// Backspace turns "12-" into "1" and the 3 makes "13-". The 26 characters of the prompt fill
// columns 20-45 and the date columns 46-48, which is the range whose colour is checked. The field
// is still open when the script runs out.
TEST(DateSearch, EchoesThePromptAndTheDigitsInLightGreenFromColumn20) {
  ViewerRun run;
  run.write_log(four_days());
  ASSERT_EQ(run.run(keys("D12") + std::deque<int>{kBackspace} + keys("3")), 0);
  const ScreenGrid& typing = run.at_last_key();
  EXPECT_EQ(search_row(typing), std::string(19, ' ') + "Please Enter Search Date: 13-");
  for (int column = 20; column <= 48; ++column) EXPECT_EQ(typing.cell(19, column - 1).attribute, 0x0A) << column;
  EXPECT_FALSE(typing.cursor_visible);
}

// The leading "+" moves to record 2, so returning there can be told from starting over at record
// 1. In the second case "12-25-" begins the dates of records 1 and 3, yet finds neither.
TEST(DateSearch, ShowsNotFoundForTwoSecondsThenTheRecordFromBefore) {
  struct Case {
    std::deque<int> script;
    const char* message;
  };
  const Case cases[] = {
      {keys("+D122") + std::deque<int>{kEscape}, "Search Date 12-2 Not Found"},
      {keys("+D1225") + std::deque<int>{kEnter}, "Search Date 12-25- Not Found"},  // the whole text must match
  };
  for (const Case& c : cases) {
    ViewerRun one;
    one.write_log(four_days());
    ASSERT_EQ(one.run(c.script), 0);
    // Stops here if nothing paused, since pauses[0] is read below.
    ASSERT_EQ(one.pauses.size(), 1u) << c.message;
    EXPECT_EQ(one.pause_lengths[0], 2000ms);
    const ScreenGrid& message = one.pauses[0];
    EXPECT_EQ(search_row(message), std::string(22, ' ') + c.message);
    // The colour runs to the right edge, well past the end of the message.
    for (int column = 20; column <= 80; ++column) EXPECT_EQ(message.cell(19, column - 1).attribute, 0x0B) << column;
    EXPECT_EQ(record_line(one.at_last_key()), "2 of 4      50%");
    EXPECT_EQ(search_row(one.at_last_key()), "");
  }
}

TEST(DateSearch, EnterOrEscOnAnEmptyPromptSearchesNothing) {
  for (const int ending : {kEnter, kEscape}) {
    ViewerRun one;
    one.write_log({day("12-25-95", 1), day("01-01-96", 2)});
    ASSERT_EQ(one.run(keys("+D") + std::deque<int>{ending}), 0);
    EXPECT_TRUE(one.pauses.empty());
    EXPECT_EQ(record_line(one.at_last_key()), "2 of 2      100%");
    EXPECT_EQ(search_row(one.at_last_key()), "");
    EXPECT_EQ(one.at_last_key().cell(19, 19).attribute, 0x0A);  // cleared in the search's colours
    // The whole script, ending key included, rings the bell once.
    EXPECT_EQ(one.bells_at_key.back(), 1);
  }
}

// "99-" is unfinished when the keys run out. It is dropped without a search, so no message pauses
// the run, and the viewer still returns 0.
TEST(DateSearch, TheEndOfTheInputInsideTheFieldRunsTheExitSequence) {
  ViewerRun run;
  run.write_log(four_days());
  EXPECT_EQ(run.run(keys("+D99")), 0);
  EXPECT_TRUE(run.pauses.empty());
  EXPECT_TRUE(run.screen_ended);
  EXPECT_TRUE(run.banner.plain().starts_with("TALVEK Log Viewer Version 1.60"));
}

TEST(DateSearch, LeavesOutRecordsAppendedWhileTheViewerRuns) {
  ViewerRun run;
  run.write_log(four_days());
  run.before_key = [&run](std::size_t wait) {
    // The hook runs at every key wait, so the test on wait appends just once, after the viewer has
    // shown its first screen and before it gets the D.
    if (wait == 0) run.append_to_log({day("07-04-96", 9)});
  };
  ASSERT_EQ(run.run(keys("D070496")), 0);
  ASSERT_EQ(run.pauses.size(), 1u);
  EXPECT_EQ(search_row(run.pauses[0]), std::string(22, ' ') + "Search Date 07-04-96 Not Found");
}

// The result is an index counted from 0, or nullopt when nothing matches. Neither text may be just
// the start of the other: "12-25" and "12-25-95" fail both ways round.
TEST(FindDate, ComparesWholeTextsIgnoringCaseOverWholeRecords) {
  struct Case {
    std::vector<std::uint8_t> log;
    const char* text;
    std::optional<std::int64_t> found;
  };
  std::vector<std::uint8_t> with_part = log_bytes({day("a"), day("b")});
  // These three bytes would read as the date "c" if the search went past the last whole record.
  with_part.insert(with_part.end(), {'c', 0, 0});
  std::vector<std::uint8_t> no_nul(kDayRecordSize, 'x');
  const Case cases[] = {
      {log_bytes({day("Ab-Cd"), day("ab-cd")}), "aB-cD", 0},
      {log_bytes({day("12-25-95")}), "12-25", std::nullopt},
      {log_bytes({day("12-25")}), "12-25-95", std::nullopt},
      {with_part, "b", 1},
      {with_part, "c", std::nullopt},  // a trailing part record is not searched
      {no_nul, "xxxxxxxxx", 0},        // a date without a NUL is its 9 bytes
      {log_bytes({day(""), day("1")}), "", 0},
  };
  for (const Case& c : cases) {
    // Used just for its directory and its log writer; the viewer itself is not run.
    ViewerRun files;
    files.write_log(c.log);
    DosFiles dos(files.directory.path());
    LogFile log(dos.open_read_only("TALVEK.LOG"));
    EXPECT_EQ(find_date(log, c.text), c.found) << c.text;
  }
}

}  // namespace
}  // namespace talvek::test_support
