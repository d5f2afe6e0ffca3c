/*
 * Checks ScreenRenderer against a small terminal model that parses the returned bytes and keeps
 * the resulting cells, cursor and counters. The model turns SGR colours back into PC attribute
 * bytes and UTF-8 back into code points, so its cells can be compared directly with the grid's.
 * The renderer remembers what it sent last, so frames must reach the model in order; whenever a
 * full redraw is expected, the tests start a new model.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp437.h"
#include "platform/terminal.h"

namespace talvek {
namespace {

// A small terminal that understands what the renderer may send (CUP, SGR,
// DECTCEM, autowrap, erase display and UTF-8 glyphs) and fails the test on
// anything else: a control byte, an unknown sequence, a glyph off the screen.
class TerminalModel {
 public:
  // Starts with blanks in 0x07, stored row by row. A cell the renderer leaves out therefore shows
  // up as a difference wherever the grid holds something else.
  TerminalModel(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns), Shown{U' ', 0x07}) {}

  struct Shown {
    char32_t glyph;
    std::uint8_t attribute;
  };

  // Each helper returns the index just after what it consumed, so the loop always stands at the
  // start of a sequence or a glyph. A failed ASSERT ends this run and leaves the remaining bytes
  // unread, though the test itself continues.
  void run(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = run_sequence(bytes, i);
      } else {
        // DEL lies above 0x20 and needs the check of its own below. Bytes from 0x80 up pass both,
        // as they begin UTF-8 glyphs.
        ASSERT_GE(byte, 0x20) << "control byte " << int{byte} << " at " << i;
        ASSERT_NE(byte, 0x7F);
        i = put_glyph(bytes, i);
      }
    }
  }

  // Has no range check: row and column must lie inside the size given to the constructor.
  const Shown& at(int row, int column) const { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }
  // The counters and flags add up over all runs and are not reset, so a test that looks at one
  // frame takes the difference from an earlier value.
  int glyphs_written = 0;
  int sgr_count = 0;
  bool cursor_visible = true;
  bool cleared = false;
  bool corner_written_with_autowrap = false;
  // Both count from 0, while the sequences count from 1.
  int cursor_row = 0;
  int cursor_column = 0;

 private:
  // Uses EXPECT because gtest's ASSERT needs a function that returns void; a failed check is
  // recorded and parsing goes on.
  std::size_t run_sequence(const std::string& bytes, std::size_t start) {
    EXPECT_LT(start + 1, bytes.size());
    EXPECT_EQ(bytes[start + 1], '[') << "only CSI sequences are expected";
    std::size_t end = start + 2;
    // Stops at the first byte that is no parameter, which is the final byte. For "\x1b[5;11H" the
    // parameters are "5;11" and the final byte is H.
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';' || bytes[end] == '?')) {
      ++end;
    }
    EXPECT_LT(end, bytes.size());
    const std::string parameters = bytes.substr(start + 2, end - start - 2);
    const char final_byte = bytes[end];
    if (final_byte == 'H') {
      const auto separator = parameters.find(';');
      // "5;11" becomes row 4, column 10.
      cursor_row = std::stoi(parameters.substr(0, separator)) - 1;
      cursor_column = std::stoi(parameters.substr(separator + 1)) - 1;
    } else if (final_byte == 'm') {
      ++sgr_count;
      apply_sgr(parameters);
    } else if (parameters == "?25" && (final_byte == 'l' || final_byte == 'h')) {
      cursor_visible = final_byte == 'h';
    } else if (parameters == "?7" && (final_byte == 'l' || final_byte == 'h')) {
      autowrap_ = final_byte == 'h';
    } else if (parameters == "2" && final_byte == 'J') {
      // Only the fact is noted: the cells keep their content and the cursor its place.
      cleared = true;
    } else {
      ADD_FAILURE() << "unexpected sequence " << parameters << final_byte;
    }
    return end + 1;
  }

  // Begins from the defaults rather than the current attribute, so a sequence has to state the
  // complete attribute. "0;93;44;5" gives foreground 6 + 8 = 14, background 1 and blink, which is
  // 0x9E. Codes without a branch change nothing.
  void apply_sgr(const std::string& parameters) {
    int foreground = 7;
    int background = 0;
    bool blink = false;
    std::size_t from = 0;
    // With <= an empty parameter string still gets one pass, and an empty part counts as 0. After
    // the last part, from is size + 1 and ends the loop.
    while (from <= parameters.size()) {
      const auto to = std::min(parameters.find(';', from), parameters.size());
      const int code = to > from ? std::stoi(parameters.substr(from, to - from)) : 0;
      if (code >= 30 && code <= 37) foreground = pc_colour(code - 30);
      if (code >= 90 && code <= 97) foreground = pc_colour(code - 90) + 8;
      if (code >= 40 && code <= 47) background = pc_colour(code - 40);
      if (code == 5) blink = true;
      from = to + 1;
    }
    attribute_ = make_attribute(foreground, background, blink);
  }

  // Decodes one UTF-8 glyph of one to three bytes; the lead byte tells the length. E2 96 88 gives
  // 2, then 0x96, then 0x2588, the full block.
  std::size_t put_glyph(const std::string& bytes, std::size_t start) {
    const auto lead = static_cast<unsigned char>(bytes[start]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    char32_t glyph = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (std::size_t k = 1; k < length; ++k)
      glyph = (glyph << 6) | (static_cast<unsigned char>(bytes[start + k]) & 0x3F);
    EXPECT_LT(cursor_row, rows_);
    EXPECT_LT(cursor_column, columns_);
    // The failed EXPECTs above do not stop the function, so this condition keeps the write inside
    // cells_.
    if (cursor_row < rows_ && cursor_column < columns_) {
      cells_[static_cast<std::size_t>(cursor_row * columns_ + cursor_column)] = {glyph, attribute_};
      if (cursor_row == rows_ - 1 && cursor_column == columns_ - 1 && autowrap_) corner_written_with_autowrap = true;
    }
    ++glyphs_written;
    // The model does not wrap: after the last column the cursor stands at columns_, and another
    // glyph fails unless the cursor is placed first.
    ++cursor_column;
    return start + length;
  }

  // ANSI numbers red-green-blue, the PC blue-green-red.
  static int pc_colour(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

  int rows_;
  int columns_;
  std::vector<Shown> cells_;
  // Matches the attribute of the blank cells, and autowrap is on until a sequence turns it off, so
  // a renderer that ignores it is noticed at the corner.
  std::uint8_t attribute_ = 0x07;
  bool autowrap_ = true;
};

// A grid that uses every byte and many attributes.
ScreenGrid busy_grid() {
  ScreenGrid grid;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const int index = row * kScreenColumns + column;
      // On 80 columns the index runs to 1999 and the attribute takes all 256 values: 1999 / 7 =
      // 285, which wraps to 29.
      grid.set_cell(row, column,
                    Cell{static_cast<std::uint8_t>(index % 256), static_cast<std::uint8_t>(index / 7 % 256)});
    }
  }
  return grid;
}

// Expects the glyph that the CP437 table gives for the cell's character, and looks no further than
// the smaller of grid and terminal.
void expect_shows(const TerminalModel& terminal, const ScreenGrid& grid, int rows, int columns) {
  for (int row = 0; row < std::min(rows, kScreenRows); ++row) {
    for (int column = 0; column < std::min(columns, kScreenColumns); ++column) {
      const Cell& cell = grid.cell(row, column);
      ASSERT_EQ(terminal.at(row, column).glyph, kCp437Glyphs[cell.character]) << row << "," << column;
      ASSERT_EQ(terminal.at(row, column).attribute, cell.attribute) << row << "," << column;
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
  TerminalModel terminal(rows, columns);
  terminal.run(renderer.render(grid, rows, columns));
  EXPECT_TRUE(terminal.cleared);
  // Together with the cell comparison this rules out cells drawn twice: the count leaves room for
  // one glyph per visible cell.
  EXPECT_EQ(terminal.glyphs_written, std::min(rows, kScreenRows) * std::min(columns, kScreenColumns));
  EXPECT_FALSE(terminal.corner_written_with_autowrap);
  expect_shows(terminal, grid, rows, columns);
}

// Covers an exact fit, one row short, larger both ways, smaller both ways and one column short.
INSTANTIATE_TEST_SUITE_P(Sizes, ScreenRendererSizes,
                         ::testing::Values(SizeCase{25, 80}, SizeCase{24, 80}, SizeCase{50, 132}, SizeCase{10, 40},
                                           SizeCase{25, 79}));

TEST(ScreenRenderer, LaterFramesSendOnlyTheChangedCells) {
  ScreenRenderer renderer;
  ScreenGrid grid = busy_grid();
  TerminalModel terminal(25, 80);
  terminal.run(renderer.render(grid, 25, 80));
  // An unchanged grid must give no bytes, not even a cursor placement.
  EXPECT_EQ(renderer.render(grid, 25, 80), "");

  grid.set_cell(12, 40, Cell{'#', 0x1E});
  const int before = terminal.glyphs_written;
  terminal.run(renderer.render(grid, 25, 80));
  EXPECT_EQ(terminal.glyphs_written - before, 1);
  expect_shows(terminal, grid, 25, 80);

  grid.set_cell(0, 0, Cell{'a', 0x07});
  grid.set_cell(0, 1, Cell{'b', 0x07});
  const int sgr_before = terminal.sgr_count;
  terminal.run(renderer.render(grid, 25, 80));
  // Counted from before the '#': 1 + 2 glyphs.
  EXPECT_EQ(terminal.glyphs_written - before, 3);
  EXPECT_LE(terminal.sgr_count - sgr_before, 1);
  expect_shows(terminal, grid, 25, 80);
}

TEST(ScreenRenderer, SendsSgrOnlyWhenTheAttributeChanges) {
  ScreenRenderer renderer;
  ScreenGrid grid;
  grid.fill(Cell{'x', 0x1F});
  grid.set_cell(3, 3, Cell{'y', 0x0E});
  TerminalModel terminal(25, 80);
  terminal.run(renderer.render(grid, 25, 80));
  // The odd cell in the middle of a row splits the 1F cells into two runs, and each run needs its
  // attribute once.
  EXPECT_EQ(terminal.sgr_count, 1 + 3);  // the reset, then 1F, 0E, 1F again
}

TEST(ScreenRenderer, AttributesAsSgr) {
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
    // A whole grid in one attribute leaves the sequence no other place to hide: it has to be the
    // one for this attribute.
    grid.fill(Cell{'x', attribute});
    ScreenRenderer renderer;
    EXPECT_NE(renderer.render(grid, 25, 80).find(sgr), std::string::npos) << int{attribute};
  }
}

TEST(ScreenRenderer, CellContentNeverBecomesAControl) {
  ScreenRenderer renderer;
  ScreenGrid grid;
  // The range includes Esc, the other bytes below 0x20 and DEL, which would act as controls if
  // they were sent as they are.
  for (int byte = 0; byte < 256; ++byte)
    grid.set_cell(byte / 80, byte % 80, Cell{static_cast<std::uint8_t>(byte), 0x07});
  const std::string frame = renderer.render(grid, 25, 80);
  TerminalModel terminal(25, 80);
  terminal.run(frame);  // fails on any control byte or sequence it does not expect
  expect_shows(terminal, grid, 25, 80);
  EXPECT_EQ(terminal.at(0, 0).glyph, U' ');  // byte 0 as a blank
}

TEST(ScreenRenderer, PlacesAndHidesTheCursor) {
  ScreenRenderer renderer;
  ScreenGrid grid;
  grid.cursor_row = 4;
  grid.cursor_column = 9;
  TerminalModel terminal(25, 80);
  terminal.run(renderer.render(grid, 25, 80));
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.cursor_row, 4);
  EXPECT_EQ(terminal.cursor_column, 9);

  grid.cursor_column = 10;
  // Compared as text and not fed to the model, whose cursor stays at column 9 until it is replaced
  // below.
  EXPECT_EQ(renderer.render(grid, 25, 80), "\x1b[5;11H");

  grid.cursor_visible = false;
  EXPECT_EQ(renderer.render(grid, 25, 80), "\x1b[?25l");

  grid.cursor_visible = true;
  grid.cursor_row = 24;  // beyond a 24-row terminal: kept on its last row
  // A model of the new size is needed, since the renderer draws the whole frame again for 24 rows.
  terminal = TerminalModel(24, 80);
  terminal.run(renderer.render(grid, 24, 80));
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.cursor_row, 23);
}

TEST(ScreenRenderer, DrawsEverythingAgainAfterInvalidateOrANewSize) {
  ScreenRenderer renderer;
  const ScreenGrid grid = busy_grid();
  renderer.render(grid, 25, 80);
  // The sizes differ from case to case, so the second redraw comes from 25x80 becoming 30x100,
  // without an invalidate.
  for (const auto& [rows, columns, invalidate] : {std::tuple{25, 80, true}, std::tuple{30, 100, false}}) {
    if (invalidate) renderer.invalidate();
    // Starts blank, so sending only the differences from the last frame would leave cells missing
    // here.
    TerminalModel terminal(rows, columns);
    terminal.run(renderer.render(grid, rows, columns));
    EXPECT_TRUE(terminal.cleared);
    expect_shows(terminal, grid, rows, columns);
  }
}

}  // namespace
}  // namespace talvek
