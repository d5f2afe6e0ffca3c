/*
 * Checks the local status screen in two ways: as the fixed image from local_status_image, and as
 * show_local_status paints it on a recording device while waiting for a key. The tables of row
 * texts and attribute letters describe the fixed image; the value test reuses the texts for its
 * labels. LocalRun scripts the keys and empty polls first, then shows the screen and keeps the
 * console's last grid and attribute. The device's recorded screens tell what was visible along the
 * way. The tables and row_text count rows and columns from 1, cell and the cursor from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "local/local.h"
#include "tests/local/local_test_support.h"

namespace talvek {
namespace {

using test_support::FakeMachine;
using test_support::RecordingScreenDevice;

// Rows 6-17 as the screen shows them; every other row is blank.
const std::map<int, std::string_view> kImageRows = {
    {6, "          ╒[ TALVEK Local Stat Display Section ]═[ Zellor Software ]╕           "_cp437},
    {7, "          │                                                         │           "_cp437},
    {8, "          │  Total Number Of Callers.. :                            │           "_cp437},
    {9, "          │  Total Calls Today........ :                            │           "_cp437},
    {10, "          │  Total Uploads Today...... :                            │           "_cp437},
    {11, "          │  Total Downloads Today.... :                            │           "_cp437},
    {12, "          │  Total Messages Today..... :                            │           "_cp437},
    {13, "          │  Total Door Usage Today... :                            │           "_cp437},
    {14, "          │  Total New Users Today.... :                            │           "_cp437},
    {15, "          │                                                         │           "_cp437},
    {16, "          │            Press your favorite key to continue.         │           "_cp437},
    {17, "          ╘═════════════════════════════════════════════════════════╛           "_cp437},
};

// One letter per cell: w white on black, f white on blue, y yellow on blue,
// b/r/m/g/c light blue/red/magenta/green/cyan on blue, Z blinking yellow on blue.
const std::map<char, std::uint8_t> kAttributeCodes = {
    {'w', 0x0F}, {'f', 0x1F}, {'y', 0x1E}, {'b', 0x19}, {'r', 0x1C}, {'m', 0x1D}, {'g', 0x1A}, {'c', 0x1B}, {'Z', 0x9E},
};
// The first word changes colour with each letter (b r m y f c) and the next four words have one
// colour each. The fifteen Z cells include the space inside the last title, so it blinks as one
// piece.
constexpr std::string_view kTitleAttributes =
    "wwwwwwwwwwfffbrmyfcfmmmmmfggggfcccccccfrrrrrrrfffffZZZZZZZZZZZZZZZfffwwwwwwwwwww";
constexpr std::string_view kBoxAttributes =
    "wwwwwwwwwwfyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfwwwwwwwwwww";
constexpr std::string_view kBottomAttributes =
    "wwwwwwwwwwfffffffffffffffffffffffffffffffffffffffffffffffffffffffffffwwwwwwwwwww";
constexpr std::string_view kBlankAttributes =
    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww";

// `row` counts from 1. Rows 7 and 15 hold no text but lie inside the box, so they take its
// colours.
std::string_view expected_attributes(int row) {
  if (row == 6) return kTitleAttributes;
  if (row >= 7 && row <= 16) return kBoxAttributes;
  if (row == 17) return kBottomAttributes;
  return kBlankAttributes;
}

TEST(LocalStatusImage, DrawsEveryCellOfTheStatusScreen) {
  const ScreenImage image = local_status_image();
  const std::string blank_row(kScreenColumns, ' ');
  for (int row = 1; row <= kScreenRows; ++row) {
    const auto text = kImageRows.contains(row) ? kImageRows.at(row) : std::string_view(blank_row);
    const std::string_view attributes = expected_attributes(row);
    // Both strings are indexed by column below, so a table row of another length must stop the
    // test here.
    ASSERT_EQ(text.size(), 80u);
    ASSERT_EQ(attributes.size(), 80u);
    for (int column = 1; column <= kScreenColumns; ++column) {
      // The image is one flat array, row after row: row 6, column 11 is at 5 * 80 + 10 = 410.
      const Cell cell = image[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
      const auto i = static_cast<std::size_t>(column - 1);
      // Box-drawing bytes lie above 0x7F, where a plain char may be negative; the cast makes them
      // comparable with the unsigned cell.
      EXPECT_EQ(cell.character, static_cast<std::uint8_t>(text[i])) << "row " << row << " column " << column;
      EXPECT_EQ(cell.attribute, kAttributeCodes.at(attributes[i])) << "row " << row << " column " << column;
    }
  }
}

// Runs the screen with `keys` scripted after `turns` marquee turns.
struct LocalRun {
  explicit LocalRun(std::deque<int> keys, int turns = 0) {
    device.script.keys = std::move(keys);
    device.script.polls_before_keys = turns;
  }
  void show(const SystemRecord& system, const DayRecord& today) {
    ScreenConsole console(device);
    show_local_status(console, system, today, probes);
    final_grid = console.grid();
    final_attribute = console.attribute();
  }
  void show() { show(SystemRecord{}, DayRecord{}); }

  RecordingScreenDevice device;
  FakeMachine machine;
  // Built from machine, so it must stay declared after it: members are initialised in declaration
  // order.
  Probes probes{machine};
  ScreenGrid final_grid;
  std::uint8_t final_attribute = 0;
};

// Counters for one run and the texts they must give, in row order from total_calls in row 8 to
// new_callers in row 14. All but the total are stored unsigned, yet doors and new_callers are
// shown as signed: 0xFFFF reads -1, and 200 reads 200 - 256 = -56.
struct ValuesCase {
  const char* name;
  std::int32_t total_calls;
  std::uint16_t calls, uploads, downloads, messages, doors;
  std::uint8_t new_callers;
  std::array<const char*, 7> shown;  // rows 8-14 from column 42
};

// Commas start at five digits, not counting the minus sign: -9999 stays plain, -10000 becomes
// -10,000. The case with seven different values would reveal two counters swapped.
const ValuesCase kValuesCases[] = {
    {"four digits keep no comma", 9999, 1, 2, 3, 4, 5, 6, {"9999", "1", "2", "3", "4", "5", "6"}},
    {"five digits get one", 10000, 12, 0, 0, 0, 0, 0, {"10,000", "12", "0", "0", "0", "0", "0"}},
    {"seven digits get two", 1234567, 0, 0, 0, 0, 0, 0, {"1,234,567", "0", "0", "0", "0", "0", "0"}},
    {"largest total", 2147483647, 0, 0, 0, 0, 0, 0, {"2,147,483,647", "0", "0", "0", "0", "0", "0"}},
    {"negative total", -10000, 0, 0, 0, 0, 0, 0, {"-10,000", "0", "0", "0", "0", "0", "0"}},
    {"negative four digits", -9999, 0, 0, 0, 0, 0, 0, {"-9999", "0", "0", "0", "0", "0", "0"}},
    {"signedness of each counter",
     0,
     0xFFFF,
     0xFFFF,
     0xFFFF,
     0xFFFF,
     0xFFFF,
     200,
     {"0", "65535", "65535", "65535", "65535", "-1", "-56"}},
    {"rows follow the labels", 7, 100, 200, 300, 400, 32767, 127, {"7", "100", "200", "300", "400", "32767", "127"}},
    {"smallest signed values", 0, 0, 0, 0, 0, 0x8000, 128, {"0", "0", "0", "0", "0", "-32768", "-128"}},
};

TEST(ShowLocalStatus, ValuesAtColumn42InYellowOnBlue) {
  for (const ValuesCase& c : kValuesCases) {
    SCOPED_TRACE(c.name);
    SystemRecord system;
    system.total_calls = c.total_calls;
    DayRecord today;
    today.calls = c.calls;
    today.uploads = c.uploads;
    today.downloads = c.downloads;
    today.messages = c.messages;
    today.doors = c.doors;
    today.new_callers = c.new_callers;
    LocalRun run({'x'});
    run.show(system, today);
    ASSERT_TRUE(run.device.screen_at_key);
    const ScreenGrid& screen = *run.device.screen_at_key;
    for (int row = 8; row <= 14; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      std::string expected = c.shown[static_cast<std::size_t>(row - 8)];
      expected.resize(68 - 42 + 1, ' ');  // the value, then spaces up to column 68
      // Comparing all 27 columns up to the border also catches stray characters after the value.
      EXPECT_EQ(screen.row_text(row, 42, 68), expected);
      EXPECT_EQ(screen.row_text(row, 1, 41), std::string(kImageRows.at(row).substr(0, 41)));
      for (int column = 12; column <= 68; ++column) EXPECT_EQ(screen.cell(row - 1, column - 1).attribute, 0x1E);
      EXPECT_EQ(screen.cell(row - 1, 68), (Cell{static_cast<std::uint8_t>("│"_cp437[0]), 0x1F}));
    }
  }
}

TEST(ShowLocalStatus, KeyAlreadyWaitingEndsTheWaitBeforeAnyMarqueeStep) {
  LocalRun run({'q'});
  run.show();
  EXPECT_TRUE(run.device.script.pauses.empty());
  ASSERT_TRUE(run.device.screen_at_key);
  const ScreenGrid& waiting = *run.device.screen_at_key;
  EXPECT_FALSE(waiting.cursor_visible);
  EXPECT_EQ(waiting.cursor_row, 23);
  EXPECT_EQ(waiting.cursor_column, 0);
  EXPECT_EQ(waiting.row_text(15, 21, 60), std::string(40, ' '));

  // The key is echoed at column 1 of row 24, then the screen is cleared.
  ASSERT_GT(run.device.shown.size(), run.device.shows_before_key);
  // shows_before_key counts the screens shown before the key, so it is also the index of the first
  // one after it.
  EXPECT_EQ(run.device.shown[run.device.shows_before_key].cell(23, 0), (Cell{'q', 0x1E}));
  EXPECT_EQ(run.final_grid.cells(), filled_image(Cell{' ', 0x07}));
  EXPECT_TRUE(run.final_grid.cursor_visible);
  EXPECT_EQ(run.final_grid.cursor_row, 0);
  EXPECT_EQ(run.final_grid.cursor_column, 0);
  EXPECT_EQ(run.final_attribute, 0x07);
}

TEST(ShowLocalStatus, ExtendedKeyLeavesItsScanCodeUnread) {
  LocalRun run({0, 72});
  run.show();
  // The 0 that begins an extended key ends the wait by itself, so 72 must still be queued.
  EXPECT_EQ(run.device.script.keys, std::deque<int>{72});
  EXPECT_EQ(run.final_grid.cells(), filled_image(Cell{' ', 0x07}));
}

TEST(ShowLocalStatus, EndOfInputCountsAsTheKey) {
  // With no keys scripted, input ends after three empty polls; that must leave the loop and clear
  // the screen rather than turn the marquee for ever.
  LocalRun run({}, 3);
  run.show();
  EXPECT_EQ(run.device.script.pauses.size(), 3u);
  EXPECT_EQ(run.final_grid.cells(), filled_image(Cell{' ', 0x07}));
  EXPECT_TRUE(run.final_grid.cursor_visible);
}

TEST(ShowLocalStatus, EachPassWithoutAKeyRunsOneMarqueeTurn) {
  LocalRun run({'x'}, 5);
  run.show();
  EXPECT_EQ(run.device.script.pauses, std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(100)));
  const std::string_view first_line = slot_text(default_marquee_lines()[0]);
  // The line enters at the right edge and moves one column a turn: after five turns the 40-column
  // window holds 35 blanks and the first five characters.
  std::string expected(35, ' ');
  expected += first_line.substr(0, 5);
  std::string window = run.device.screen_at_key->row_text(15, 21, 60);
  std::replace(window.begin(), window.end(), '\0', ' ');
  EXPECT_EQ(window, expected);
}

// Through a whole round of the four lines and into the next, no cell outside
// row 15, columns 21-60 changes, and the window stays yellow on blue.
TEST(ShowLocalStatus, MarqueeTouchesNothingOutsideItsWindow) {
  int round = 0;  // turns for the four lines: 39 + L drawing steps and one final step each
  for (const auto& slot : default_marquee_lines()) {
    const auto length = static_cast<int>(slot_text(slot).size());
    // A line of 10 characters takes 39 + 10 + 1 = 50 turns; an empty one takes none.
    if (length > 0) round += 39 + length + 1;
  }
  SystemRecord system;
  system.total_calls = 123456;
  DayRecord today;
  today.calls = 42;
  today.new_callers = 200;
  LocalRun run({'x'}, round + 10);
  run.show(system, today);
  // With fewer recorded screens the loop below could pass without having seen a whole round.
  ASSERT_GE(run.device.shows_before_key, static_cast<std::size_t>(round));
  const ScreenGrid& first = run.device.shown.front();
  const auto in_window = [](int row, int column) { return row == 14 && column >= 20 && column < 60; };
  // Ends before the key, because the echo and the clearing after it change cells outside the
  // window.
  for (std::size_t i = 0; i < run.device.shows_before_key; ++i) {
    const ScreenGrid& grid = run.device.shown[i];
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        if (in_window(row, column)) {
          ASSERT_EQ(grid.cell(row, column).attribute, 0x1E) << "show " << i << " column " << column;
        } else {
          ASSERT_EQ(grid.cell(row, column), first.cell(row, column))
              << "show " << i << " row " << row << " column " << column;
        }
      }
    }
    // Drawing in the window must not leave the cursor there: each of these screens has it at row
    // 24, column 1.
    ASSERT_EQ(grid.cursor_row, 23);
    ASSERT_EQ(grid.cursor_column, 0);
  }
}

}  // namespace
}  // namespace talvek
