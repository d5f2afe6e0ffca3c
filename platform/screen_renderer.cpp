// Drawing the screen grid on a terminal: the cells that changed since the
// last frame, each in its SGR attribute, as one string.
#include "platform/screen_renderer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/cp437.h"

namespace talvek {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// The terminal's default colours and an empty screen, before a whole frame.
constexpr std::string_view kClearScreen = "\x1b[0m\x1b[2J";
// Without autowrap the terminal's last cell is written in place: no scroll.
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";

void append_cursor_position(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

// The whole attribute at once, so nothing of the previous one (blink) lingers.
void append_sgr(std::string& out, std::uint8_t attribute) {
  const int foreground = ansi_colour(attribute & 0x07);
  const bool bright = (attribute & 0x08) != 0;
  const int background = ansi_colour((attribute >> 4) & 0x07);
  out += "\x1b[0;";
  out += std::to_string((bright ? 90 : 30) + foreground);
  out += ';';
  out += std::to_string(40 + background);
  if (attribute & 0x80) out += ";5";
  out += 'm';
}

}  // namespace

std::string ScreenRenderer::render(const ScreenGrid& grid, int rows, int columns) {
  rows = std::max(rows, 1);
  columns = std::max(columns, 1);
  if (rows != drawn_rows_ || columns != drawn_columns_) drawn_.reset();
  drawn_rows_ = rows;
  drawn_columns_ = columns;

  const bool whole_frame = !drawn_;
  std::string out;
  bool cursor_shown = !whole_frame && drawn_->cursor_visible;
  if (whole_frame) {
    out += kHideCursor;
    out += kClearScreen;
    shown_attribute_ = -1;
  }

  bool drew_cells = false;
  int at_row = -1;  // where the terminal's cursor is, -1 when not known
  int at_column = -1;
  const int last_row = std::min(rows, kScreenRows);
  const int last_column = std::min(columns, kScreenColumns);
  for (int row = 0; row < last_row; ++row) {
    for (int column = 0; column < last_column; ++column) {
      const Cell& cell = grid.cell(row, column);
      if (!whole_frame && drawn_->cell(row, column) == cell) continue;
      if (cursor_shown) {
        out += kHideCursor;  // no cursor flickering across the frame
        cursor_shown = false;
      }
      drew_cells = true;
      if (row != at_row || column != at_column) append_cursor_position(out, row, column);
      if (cell.attribute != shown_attribute_) {
        append_sgr(out, cell.attribute);
        shown_attribute_ = cell.attribute;
      }
      const bool terminal_corner = row == rows - 1 && column == columns - 1;
      if (terminal_corner) out += kAutowrapOff;
      append_glyph_utf8(out, cell.character);
      if (terminal_corner) out += kAutowrapOn;
      at_row = row;
      at_column = column + 1 < columns ? column + 1 : -1;
    }
  }

  if (grid.cursor_visible) {
    const bool moved = whole_frame || drew_cells || grid.cursor_row != drawn_->cursor_row ||
                       grid.cursor_column != drawn_->cursor_column;
    if (moved) {
      append_cursor_position(out, std::clamp(grid.cursor_row, 0, rows - 1),
                             std::clamp(grid.cursor_column, 0, columns - 1));
    }
    if (!cursor_shown) out += kShowCursor;
  } else if (cursor_shown) {
    out += kHideCursor;
  }
  drawn_ = grid;
  return out;
}

}  // namespace talvek
