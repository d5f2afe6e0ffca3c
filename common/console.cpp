/*
 * Turns printed bytes into output in two forms: ReportConsole passes text runs, line ends and
 * bells to a sink, while ScreenConsole draws cells into a grid that a device displays. Formatted
 * text reaches both through print_args, which marks %s values as data so that their bytes cannot
 * act as controls. Drawing on the screen console changes only the grid; refresh shows it, and runs
 * by itself before a key is polled or awaited, before a pause or beep, and at destruction.
 */
#include "common/console.h"

#include <cerrno>

#include "common/cp437.h"

namespace talvek {

void TextConsole::print_args(std::string_view format, std::span<const FormatArg> args) {
  format_to(format, args, [this](std::string_view piece, bool is_data) {
    write(piece, is_data ? TextOrigin::data : TextOrigin::program);
  });
  end_of_message();
}

// ---------------------------------------------------------------------------
// Report console

void ReportConsole::clear_screen() {
  pair_completion_ = 0;
  sink_.clear();
}

void ReportConsole::write(std::string_view cp437_text, TextOrigin origin) {
  std::size_t run_start = 0;
  const auto flush_run = [&](std::size_t end) {
    if (end > run_start) sink_.text(attribute_, cp437_text.substr(run_start, end - run_start));
  };
  for (std::size_t i = 0; i < cp437_text.size(); ++i) {
    const char ch = cp437_text[i];
    const bool control = origin == TextOrigin::program && (ch == '\n' || ch == '\r' || ch == '\a');
    if (!control) {
      // Anything between the two controls breaks the pair: "\n\r" ends one line, but "\nA\r" ends
      // two.
      pair_completion_ = 0;
      continue;
    }
    flush_run(i);
    run_start = i + 1;
    if (ch == '\a') {
      sink_.bell();
    } else if (ch == pair_completion_) {
      // The expected half is kept in a member, so a pair split over two writes still counts once.
      // "\n\n" ends two lines, as the second '\n' is not the awaited '\r'.
      pair_completion_ = 0;  // the second half of "\n\r" or "\r\n"
    } else {
      sink_.line_end();
      pair_completion_ = ch == '\n' ? '\r' : '\n';
    }
  }
  flush_run(cp437_text.size());
}

// ---------------------------------------------------------------------------
// Screen console

const Cell& ScreenGrid::cell(int row, int column) const {
  // Static, because the caller gets a reference that must outlive this call.
  static const Cell outside{};
  if (row < 0 || row >= kScreenRows || column < 0 || column >= kScreenColumns) return outside;
  return cells_[static_cast<std::size_t>(row * kScreenColumns + column)];
}

void ScreenGrid::set_cell(int row, int column, Cell cell) {
  if (row < 0 || row >= kScreenRows || column < 0 || column >= kScreenColumns) return;
  cells_[static_cast<std::size_t>(row * kScreenColumns + column)] = cell;
}

void ScreenGrid::scroll_up(std::uint8_t attribute) {
  // Copies in ascending order, so each cell is read before it is overwritten.
  for (std::size_t i = 0; i + kScreenColumns < cells_.size(); ++i) cells_[i] = cells_[i + kScreenColumns];
  for (int column = 0; column < kScreenColumns; ++column) set_cell(kScreenRows - 1, column, Cell{' ', attribute});
}

std::string ScreenGrid::row_text(int row, int first_column, int last_column) const {
  std::string text;
  for (int column = first_column; column <= last_column; ++column) {
    text.push_back(static_cast<char>(cell(row - 1, column - 1).character));
  }
  return text;
}

// Shows whatever was drawn last, so the device must outlive the console.
ScreenConsole::~ScreenConsole() { refresh(); }

void ScreenConsole::clear_screen() {
  grid_.fill(Cell{' ', attribute_});
  grid_.cursor_row = 0;
  grid_.cursor_column = 0;
}

// Keeps the column: a lone '\n' moves straight down. On the bottom row the cursor stays and the
// picture moves up instead.
void ScreenConsole::line_feed() {
  if (++grid_.cursor_row >= kScreenRows) {
    grid_.cursor_row = kScreenRows - 1;
    grid_.scroll_up(attribute_);
  }
}

void ScreenConsole::put_character(std::uint8_t ch) {
  grid_.set_cell(grid_.cursor_row, grid_.cursor_column, Cell{ch, attribute_});
  // Wraps as soon as the last column is filled, so a character put in the bottom right corner
  // scrolls the screen; write_cell fills that cell without scrolling.
  if (++grid_.cursor_column >= kScreenColumns) {
    grid_.cursor_column = 0;
    line_feed();
  }
}

void ScreenConsole::write(std::string_view cp437_text, TextOrigin origin) {
  for (const char ch : cp437_text) {
    if (origin == TextOrigin::data) {
      put_character(static_cast<std::uint8_t>(ch));
      continue;
    }
    switch (ch) {
      case '\n': line_feed(); break;
      case '\r': grid_.cursor_column = 0; break;
      case '\a': beep(); break;
      case '\b':
        // Only moves the cursor; the character there stays until overwritten.
        if (grid_.cursor_column > 0) --grid_.cursor_column;
        break;
      default: put_character(static_cast<std::uint8_t>(ch));
    }
  }
}

void ScreenConsole::go_to(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  grid_.cursor_column = column - 1;
  grid_.cursor_row = row - 1;
}

void ScreenConsole::clear_to_end_of_line() {
  for (int column = grid_.cursor_column; column < kScreenColumns; ++column) {
    grid_.set_cell(grid_.cursor_row, column, Cell{' ', attribute_});
  }
}

void ScreenConsole::put_block(const ScreenImage& image) { grid_.put_image(image); }

void ScreenConsole::write_cell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  grid_.set_cell(row, column, Cell{character, attribute});
}

bool ScreenConsole::key_available() {
  refresh();
  return device_.key_waiting();
}

int ScreenConsole::read_key() {
  refresh();
  return device_.wait_key();
}

int ScreenConsole::read_key_with_echo() {
  const int key = read_key();
  if (key != kEndOfInput) {
    const char ch = static_cast<char>(key);
    // Echoed as data, so key 13 draws its glyph and advances one cell instead of returning to
    // column 1.
    write(std::string_view(&ch, 1), TextOrigin::data);
    refresh();
  }
  return key;
}

void ScreenConsole::set_cursor_visible(bool visible) { grid_.cursor_visible = visible; }

void ScreenConsole::delay(std::chrono::milliseconds duration) {
  refresh();
  device_.pause(duration);
}

void ScreenConsole::sleep(int seconds) { delay(std::chrono::seconds(seconds)); }

void ScreenConsole::beep() {
  // Text written before a '\a' is on display by the time the bell sounds.
  refresh();
  device_.bell();
}

void ScreenConsole::refresh() { device_.show(grid_); }

}  // namespace talvek
