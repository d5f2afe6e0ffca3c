/*
 * Drives the scrolling line of the local screen step by step on a scripted screen and compares the
 * grid with a model computed apart from it. The step tests call the marquee's step with a line and
 * window of their own, going through a fixture that first fills the screen with a marker cell, so
 * a stray write shows up. The turn tests let the marquee choose its line from a table of slots,
 * and check slot order, turns per slot and time slices given up. The marquee keeps its progress
 * between calls, so each case starts with a fresh one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "local/local.h"
#include "tests/local/local_test_support.h"
#include "tests/support/console_doubles.h"

namespace talvek {
namespace {

using test_support::FakeMachine;

// A marker no drawing here can produce: neither the character nor the attribute 0x07 occurs in the
// test lines and window colours, so a cell equal to it was not written.
constexpr Cell kUntouched{'#', 0x07};

// Row and columns count from 0 and end_column is excluded, so columns 20 to 60 make 40 cells.
// row_text counts from 1 and includes its last column, hence 15, 21, 60 for the same window.
struct Window {
  int row, first_column, end_column;
  int foreground, background;
  std::uint16_t spin_count;
};
constexpr Window kLocalWindow{14, 20, 60, 14, 1, 32767};

// What the window shows after step `step` (1-based) of a line that started on
// untouched cells: the line enters with its head one column further left per
// step, then leaves at the left edge one character per step, then is gone.
std::vector<Cell> expected_window(std::string_view line, const Window& w, int step) {
  // For "ABCDEF" in a window of four cells, step 3 gives head 1 and skipped 0, so the cells are
  // marker, A, B, C. Step 5 gives head 0 and skipped 1, so they are B, C, D, E.
  const int width = w.end_column - w.first_column;
  const int length = static_cast<int>(line.size());
  const Cell blank{0, make_attribute(w.foreground, w.background)};
  // Past the end of the line the window is filled with character 0 in the window's own colours,
  // not with a space or the marker.
  const auto character_cell = [&](int index) {
    return index < length ? Cell{static_cast<std::uint8_t>(line[static_cast<std::size_t>(index)]), blank.attribute}
                          : blank;
  };
  std::vector<Cell> cells(static_cast<std::size_t>(width), kUntouched);
  const int head = step < width ? width - step : 0;     // window cell of the first drawn character
  const int skipped = step < width ? 0 : step - width;  // characters already past the left edge
  for (int cell = 0; cell < width; ++cell) {
    if (cell >= head) cells[static_cast<std::size_t>(cell)] = character_cell(skipped + cell - head);
  }
  if (step == width + length) cells[0] = blank;  // the final step clears the last cell
  return cells;
}

std::vector<Cell> window_cells(const ScreenConsole& console, const Window& w) {
  std::vector<Cell> cells;
  for (int column = w.first_column; column < w.end_column; ++column)
    cells.push_back(console.grid().cell(w.row, column));
  return cells;
}

struct MarqueeFixture {
  MarqueeFixture() { console.put_block(filled_image(kUntouched)); }
  int step(std::string_view line, const Window& w) {
    return marquee.step(line, w.row, w.spin_count, w.foreground, w.background, w.first_column, w.end_column);
  }
  // The whole screen outside the window is as it was.
  void expect_only_window_touched(const Window& w) const {
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        if (row == w.row && column >= w.first_column && column < w.end_column) continue;
        // ASSERT_EQ may only stand in a function returning void. It leaves this helper at the
        // first differing cell, but not the test that called it.
        ASSERT_EQ(console.grid().cell(row, column), kUntouched) << "row " << row << " column " << column;
      }
    }
  }

  // The order of these members matters: the console refers to the device, the probes to the
  // machine and the marquee to both console and probes, and members are constructed in the order
  // declared.
  ScriptedScreenDevice device;
  ScreenConsole console{device};
  FakeMachine machine;
  Probes probes{machine};
  Marquee marquee{console, probes};
};

// first_byte + count must not exceed 256. The two runs used below, 128 with 79 and 207 with 49,
// meet at 207 and together cover 128 to 255.
std::string cp437_run(int first_byte, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>(first_byte + i));
  return text;
}

struct StepCase {
  const char* name;
  std::string line;
  Window window;
};

TEST(MarqueeStep, LineEntersScrollsAndLeavesTheWindow) {
  const StepCase cases[] = {
      {"one character", "A", kLocalWindow},
      {"short line", "Hello", kLocalWindow},
      {"exactly the window", std::string(40, 'w'), kLocalWindow},
      {"longest line, CP437 128-206", cp437_run(128, 79), kLocalWindow},
      {"CP437 207-255", cp437_run(207, 49), kLocalWindow},
      {"empty line", "", kLocalWindow},
      {"small window, other colours", "ABCDEF", Window{0, 0, 4, 15, 4, 0}},
      {"one-cell window", "XYZ", Window{24, 79, 80, 10, 0, 1}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarqueeFixture f;
    const int width = c.window.end_column - c.window.first_column;
    const int length = static_cast<int>(c.line.size());
    // "Hello" in 40 cells takes 39 + 5 = 44 drawing steps, and the 45th call reports the line
    // finished. An empty line still takes 39 before its finishing call.
    const int drawing_steps = width - 1 + length;
    for (int step = 1; step <= drawing_steps + 1; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const int finished = f.step(c.line, c.window);
      ASSERT_EQ(finished, step == drawing_steps + 1 ? 1 : 0);
      ASSERT_EQ(window_cells(f.console, c.window), expected_window(c.line, c.window, step));
      // The finishing step adds no pause, so the count stops at drawing_steps.
      ASSERT_EQ(f.device.pauses.size(), static_cast<std::size_t>(std::min(step, drawing_steps)));
    }
    EXPECT_EQ(f.marquee.position(), -1);
    EXPECT_EQ(f.marquee.offset(), 0);
    f.expect_only_window_touched(c.window);
    // The cases use spin counts of 32767, 0 and 1, and the pause must be 100 ms for each.
    for (const auto pause : f.device.pauses) EXPECT_EQ(pause, std::chrono::milliseconds(100));
  }
}

TEST(MarqueeStep, FirstStepsOnTheLocalWindow) {
  MarqueeFixture f;
  const std::string_view line = "Thanks";
  f.step(line, kLocalWindow);
  EXPECT_EQ(f.console.grid().cell(14, 59), (Cell{'T', 0x1E}));
  EXPECT_EQ(f.console.grid().cell(14, 58), kUntouched);
  // The position is the column where the head goes on the next step: T was drawn at 59, and the
  // second step draws it at 58.
  EXPECT_EQ(f.marquee.position(), 58);
  f.step(line, kLocalWindow);
  EXPECT_EQ(f.console.grid().row_text(15, 59, 60), "Th");
  EXPECT_EQ(f.console.grid().cell(14, 57), kUntouched);
  EXPECT_EQ(f.console.grid().cursor_row, 0);  // write-cell leaves the cursor where it was
  EXPECT_EQ(f.console.grid().cursor_column, 0);
}

TEST(MarqueeStep, EmptyWindowReportsEveryLineFinishedAtOnce) {
  // A width of zero, and one of -10 where the end lies before the start: neither may draw, pause
  // or get stuck.
  for (const Window w : {Window{14, 20, 20, 14, 1, 32767}, Window{14, 30, 20, 14, 1, 32767}}) {
    MarqueeFixture f;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.step("Hello", w), 1);
    EXPECT_TRUE(f.device.pauses.empty());
    EXPECT_EQ(f.marquee.position(), -1);
    EXPECT_EQ(f.console.grid().cells(), filled_image(kUntouched));
  }
}

TEST(MarqueeStep, LineEndsAtItsZeroByte) {
  MarqueeFixture f;
  // The explicit length 5 keeps the zero byte and the CD after it in the string. Only AB may
  // count, giving 39 + 2 = 41 drawing steps and the finish on the 42nd.
  const std::string line("AB\0CD", 5);
  for (int step = 1; step <= 41; ++step) ASSERT_EQ(f.step(line, kLocalWindow), 0);
  EXPECT_EQ(f.console.grid().cell(14, 20), (Cell{'B', 0x1E}));
  EXPECT_EQ(f.console.grid().cell(14, 21), (Cell{0, 0x1E}));
  EXPECT_EQ(f.step(line, kLocalWindow), 1);
}

MarqueeLines make_lines(std::initializer_list<std::string_view> texts) {
  // Zeroed slots supply the byte that ends each text, as the copy adds none. A text must therefore
  // be shorter than its slot, and there may be no more texts than slots.
  MarqueeLines lines{};
  std::size_t slot = 0;
  for (const std::string_view text : texts) {
    std::copy(text.begin(), text.end(), lines[slot++].begin());
  }
  return lines;
}

// The slots shown in order, and the number of turns each one took.
std::vector<std::pair<std::size_t, int>> turn_sequence(const MarqueeLines& lines, int line_count) {
  ScriptedScreenDevice device;
  ScreenConsole console(device);
  FakeMachine machine;
  Probes probes(machine);
  Marquee marquee(console, probes, lines);
  std::vector<std::pair<std::size_t, int>> sequence;
  while (static_cast<int>(sequence.size()) < line_count) {
    const std::size_t line = marquee.current_line();
    int turns = 0;
    // The limit of 1000 keeps a marquee that never moves on from hanging the test. The lines need
    // at least two shown slots, since a single one wraps to itself and its change could not be
    // seen.
    while (marquee.current_line() == line && turns < 1000) {
      marquee.turn();
      ++turns;
    }
    sequence.emplace_back(line, turns);
  }
  return sequence;
}

TEST(MarqueeTurn, SlotsFollowEachOtherAndWrapToTheFirst) {
  // 39 steps to bring the head to the second window cell from the left, one per character, and one
  // to finish: "one" takes 43 turns, 79 characters take 119.
  const auto turns = [](std::string_view text) { return 39 + static_cast<int>(text.size()) + 1; };
  using Sequence = std::vector<std::pair<std::size_t, int>>;

  const auto& own = default_marquee_lines();
  std::vector<std::string_view> own_texts;
  for (const auto& slot : own) own_texts.push_back(slot_text(slot));
  EXPECT_EQ(turn_sequence(own, 5), (Sequence{{0, turns(own_texts[0])},
                                             {1, turns(own_texts[1])},
                                             {2, turns(own_texts[2])},
                                             {3, turns(own_texts[3])},
                                             {0, turns(own_texts[0])}}));

  const MarqueeLines six = make_lines({"one", "two", "three", "four", "five", std::string(79, 's')});
  EXPECT_EQ(turn_sequence(six, 7), (Sequence{{0, 43}, {1, 43}, {2, 45}, {3, 44}, {4, 44}, {5, 119}, {0, 43}}));

  // An empty slot ends the list, so "four" behind the gap is never reached and slot 0 follows slot
  // 1.
  const MarqueeLines gap = make_lines({"one", "two", "", "four"});
  EXPECT_EQ(turn_sequence(gap, 3), (Sequence{{0, 43}, {1, 43}, {0, 43}}));
}

TEST(MarqueeTurn, RunsOnRow15Columns21To60) {
  ScriptedScreenDevice device;
  ScreenConsole console(device);
  console.put_block(filled_image(kUntouched));
  FakeMachine machine;
  Probes probes(machine);
  const MarqueeLines lines = make_lines({"Hi"});
  Marquee marquee(console, probes, lines);
  // On the 40th turn the head reaches the window's left edge, column 20 counted from 0.
  for (int turn = 0; turn < 40; ++turn) marquee.turn();
  EXPECT_EQ(console.grid().row_text(15, 21, 22), "Hi");
  EXPECT_EQ(console.grid().cell(14, 20).attribute, 0x1E);
  EXPECT_EQ(console.grid().cell(14, 19), kUntouched);
  EXPECT_EQ(console.grid().cell(14, 60), kUntouched);
}

TEST(MarqueeTurn, GivesUpTheTimeSliceBeforeEachStepAndAfterEachDrawingStep) {
  ScriptedScreenDevice device;
  ScreenConsole console(device);
  FakeMachine machine;
  machine.desqview = {0x00, 0x021A};
  Probes probes(machine);
  // Without this the multitasker version would not be set from the start-up report, which the next
  // assertion checks before slices are counted.
  test_support::enable_time_slicing(probes, 0x021A);
  ASSERT_NE(probes.multitasker_version(), 0);
  const MarqueeLines lines = make_lines({"Hi"});
  Marquee marquee(console, probes, lines);
  for (int turn = 0; turn < 39 + 2 + 1; ++turn) marquee.turn();
  EXPECT_EQ(marquee.current_line(), 0u);
  // 42 turns give up one slice each beforehand, and the 41 that draw give up another, 83 in all;
  // the finishing turn has no second one.
  EXPECT_EQ(machine.slices_given_up, (39 + 2 + 1) + (39 + 2));
}

TEST(MarqueeLines, FourOwnLinesThenTwoEmptySlots) {
  const MarqueeLines& lines = default_marquee_lines();
  for (std::size_t slot = 0; slot < kMarqueeSlots; ++slot) {
    const std::string_view text = slot_text(lines[slot]);
    EXPECT_LT(text.size(), kMarqueeSlotSize);
    // Checks both ways: the first four slots must hold text and the later ones must be empty,
    // which is what makes the marquee wrap after the fourth.
    EXPECT_EQ(text.empty(), slot >= 4) << "slot " << slot + 1;
  }
  EXPECT_NE(slot_text(lines[0]).find("TALVEK"), std::string_view::npos);
  EXPECT_NE(slot_text(lines[3]).find("Zellor Software"), std::string_view::npos);
}

}  // namespace
}  // namespace talvek
