/*
 * Feeds the bytes that ScreenRenderer returns for a grid to an emulated terminal, then compares
 * the emulator's cells, cursor and counters with the grid. The renderer keeps state between calls:
 * a first frame, a new size or an invalidate gives a full redraw, other calls give only the
 * differences. So a test has to feed the frames in the order they were rendered, and a full redraw
 * can go to a fresh emulator.
 */
#include "platform/screen_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp437.h"
#include "tests/support/terminal_emulator.h"

namespace talvek {
namespace {

using test_support::TerminalEmulator;

// The renderer may send only what the emulator knows, no control byte, and
// never a glyph past the right edge or the bottom.
void run(TerminalEmulator& terminal, const std::string& bytes) {
  terminal.feed(bytes);
  // Comparing with an empty list, rather than checking a size, makes a failure print the sequences
  // themselves.
  EXPECT_EQ(terminal.unexpected, std::vector<std::string>{});
  EXPECT_EQ(terminal.control_bytes, 0);
  EXPECT_EQ(terminal.wraps, 0);
  EXPECT_EQ(terminal.scrolls, 0);
}

// A grid that uses every byte and many attributes.
ScreenGrid busy_grid() {
  ScreenGrid grid;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const int index = row * kScreenColumns + column;
      // The character changes with each cell and the attribute with every seventh, so a frame
      // holds both attribute changes and runs without one. On 80 columns, row 3, column 60 has
      // index 300: character 300 - 256 = 44, attribute 300 / 7 = 42.
      grid.set_cell(row, column,
                    Cell{static_cast<std::uint8_t>(index % 256), static_cast<std::uint8_t>(index / 7 % 256)});
    }
  }
  return grid;
}

// Compares only the part that grid and terminal share, so a larger terminal is not read beyond the
// grid nor a smaller one beyond its edge. A failed ASSERT leaves this helper at the first wrong
// cell, but the calling test goes on.
void expect_shows(const TerminalEmulator& terminal, const ScreenGrid& grid, int rows, int columns) {
  for (int row = 0; row < std::min(rows, kScreenRows); ++row) {
    for (int column = 0; column < std::min(columns, kScreenColumns); ++column) {
      const Cell& cell = grid.cell(row, column);
      ASSERT_EQ(terminal.cell(row, column).glyph, kCp437Glyphs[cell.character]) << row << "," << column;
      ASSERT_EQ(terminal.cell(row, column).attribute, cell.attribute) << row << "," << column;
    }
  }
}

struct SizeCase {
  int rows;
  int columns;
};

class ScreenRendererSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ScreenRendererSizes, FirstFrameDrawsEveryCellThatFitsAndNothingElse) {
  const auto [rows, columns] = GetParam();
  ScreenRenderer renderer;
  const ScreenGrid grid = busy_grid();
  TerminalEmulator terminal(rows, columns);
  run(terminal, renderer.render(grid, rows, columns));
  EXPECT_GT(terminal.clears, 0);
  // Each visible cell is written exactly once: 2000 glyphs at 50x132, 400 at 10x40, 1975 at 25x79.
  EXPECT_EQ(terminal.glyphs_written, std::min(rows, kScreenRows) * std::min(columns, kScreenColumns));
  // A glyph in the bottom right cell can scroll a terminal that has autowrap on.
  EXPECT_FALSE(terminal.corner_written_with_autowrap);
  expect_shows(terminal, grid, rows, columns);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenRendererSizes,
                         ::testing::Values(SizeCase{25, 80}, SizeCase{24, 80}, SizeCase{50, 132}, SizeCase{10, 40},
                                           SizeCase{25, 79}),
                         [](const ::testing::TestParamInfo<SizeCase>& case_info) {
                           // Columns come first in the test name, the reverse of SizeCase: {25,
                           // 80} is named 80x25.
                           return std::to_string(case_info.param.columns) + "x" + std::to_string(case_info.param.rows);
                         });

TEST(ScreenRenderer, LaterFramesSendOnlyTheChangedCells) {
  ScreenRenderer renderer;
  ScreenGrid grid = busy_grid();
  TerminalEmulator terminal(25, 80);
  run(terminal, renderer.render(grid, 25, 80));
  EXPECT_EQ(renderer.render(grid, 25, 80), "");

  grid.set_cell(12, 40, Cell{'#', 0x1E});
  // Stays the base for both later counts: one glyph for the '#', then two more for 'a' and 'b'
  // make 3.
  const int before = terminal.glyphs_written;
  run(terminal, renderer.render(grid, 25, 80));
  EXPECT_EQ(terminal.glyphs_written - before, 1);
  expect_shows(terminal, grid, 25, 80);

  grid.set_cell(0, 0, Cell{'a', 0x07});
  grid.set_cell(0, 1, Cell{'b', 0x07});
  const int sgr_before = terminal.sgr_count;
  run(terminal, renderer.render(grid, 25, 80));
  EXPECT_EQ(terminal.glyphs_written - before, 3);
  // The two neighbours share attribute 0x07, so one SGR at most has to serve both.
  EXPECT_LE(terminal.sgr_count - sgr_before, 1);
  expect_shows(terminal, grid, 25, 80);
}

TEST(ScreenRenderer, SendsSgrOnlyWhenTheAttributeChanges) {
  ScreenRenderer renderer;
  ScreenGrid grid;
  grid.fill(Cell{'x', 0x1F});
  grid.set_cell(3, 3, Cell{'y', 0x0E});
  TerminalEmulator terminal(25, 80);
  run(terminal, renderer.render(grid, 25, 80));
  EXPECT_EQ(terminal.sgr_count, 1 + 3);  // the reset, then 1F, 0E, 1F again
}

TEST(ScreenRenderer, AttributesAsSgr) {
  // The low four bits are the foreground, the next three the background, the top bit blinks. PC
  // and ANSI colours swap red and blue: 0x43 has foreground 3 and background 4, which become 36
  // and 41.
  const struct {
    std::uint8_t attribute;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0;37;40m"}, {0x0C, "\x1b[0;91;40m"},    // light red
      {0x1F, "\x1b[0;97;44m"},                             // white on blue
      {0x43, "\x1b[0;36;41m"},                             // cyan on red
      {0x70, "\x1b[0;30;47m"}, {0x9E, "\x1b[0;93;44;5m"},  // blinking yellow on blue
  };
  for (const auto& [attribute, sgr] : cases) {
    ScreenGrid grid;
    grid.fill(Cell{'x', attribute});
    // A new renderer for each case makes the frame a full one, with no attribute left from the
    // case before.
    ScreenRenderer renderer;
    EXPECT_NE(renderer.render(grid, 25, 80).find(sgr), std::string::npos) << int{attribute};
  }
}

TEST(ScreenRenderer, CellContentNeverBecomesAControl) {
  ScreenRenderer renderer;
  ScreenGrid grid;
  // Fills the rows from the top, 80 bytes to a row: byte 200 lands in row 2, column 40, and byte
  // 255 ends in row 3, column 15.
  for (int byte = 0; byte < 256; ++byte)
    grid.set_cell(byte / 80, byte % 80, Cell{static_cast<std::uint8_t>(byte), 0x07});
  const std::string frame = renderer.render(grid, 25, 80);
  TerminalEmulator terminal(25, 80);
  run(terminal, frame);  // fails on any control byte or sequence it does not expect
  expect_shows(terminal, grid, 25, 80);
  EXPECT_EQ(terminal.cell(0, 0).glyph, U' ');  // byte 0 as a blank
}

TEST(ScreenRenderer, PlacesAndHidesTheCursor) {
  ScreenRenderer renderer;
  ScreenGrid grid;
  grid.cursor_row = 4;
  grid.cursor_column = 9;
  TerminalEmulator terminal(25, 80);
  run(terminal, renderer.render(grid, 25, 80));
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.cursor_row, 4);
  EXPECT_EQ(terminal.cursor_column, 9);

  grid.cursor_column = 10;
  // The grid counts from 0 and the sequence from 1, so row 4, column 10 is sent as 5;11. The exact
  // match also shows that a cursor move sends no cells.
  EXPECT_EQ(renderer.render(grid, 25, 80), "\x1b[5;11H");

  grid.cursor_visible = false;
  EXPECT_EQ(renderer.render(grid, 25, 80), "\x1b[?25l");

  grid.cursor_visible = true;
  grid.cursor_row = 24;  // beyond a 24-row terminal: kept on its last row
  // The changed size brings a full redraw, so a blank emulator of that size can take over here.
  terminal = TerminalEmulator(24, 80);
  run(terminal, renderer.render(grid, 24, 80));
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.cursor_row, 23);
}

TEST(ScreenRenderer, DrawsEverythingAgainAfterInvalidateOrANewSize) {
  ScreenRenderer renderer;
  const ScreenGrid grid = busy_grid();
  // The frame is dropped on purpose: it only gives the renderer something to remember, which the
  // redraws below must not rely on.
  renderer.render(grid, 25, 80);
  // One renderer goes through both cases: the first keeps the size and invalidates, the second
  // only changes the size.
  for (const auto& [rows, columns, invalidate] : {std::tuple{25, 80, true}, std::tuple{30, 100, false}}) {
    if (invalidate) renderer.invalidate();
    TerminalEmulator terminal(rows, columns);
    run(terminal, renderer.render(grid, rows, columns));
    EXPECT_GT(terminal.clears, 0);
    expect_shows(terminal, grid, rows, columns);
  }
}

}  // namespace
}  // namespace talvek
