/*
 * Interprets a byte stream as a small terminal would and keeps the resulting grid of cells. Each
 * byte goes to the escape, control or UTF-8 path, and half-read sequences and characters stay in
 * members, so input may be split anywhere between calls of feed. Finished glyphs are stored at the
 * cursor with the current attribute; finished sequences move the cursor, erase, set colours or
 * switch modes. The public counters record what happened on the way, for tests that care how a
 * screen was drawn.
 */
#include "tests/support/terminal_emulator.h"

#include <algorithm>
#include <cstdio>

namespace talvek::test_support {

namespace {

// ANSI numbers its colours red-green-blue, the PC blue-green-red.
int pc_colour(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

// The reverse of utf8_byte. Three bytes are enough, because lead bytes from 0xF0 up are refused
// there.
void append_utf8(std::string& out, char32_t glyph) {
  if (glyph < 0x80) {
    out += static_cast<char>(glyph);
  } else if (glyph < 0x800) {
    out += static_cast<char>(0xC0 | (glyph >> 6));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (glyph >> 12));
    out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  }
}

std::string shown_byte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

// The numbers of a CSI's parameters; an empty one is 0.
std::vector<int> numbers_of(std::string_view parameters) {
  // "1;31" gives 1 and 31, ";5" gives 0 and 5, and no parameters at all give a single 0.
  std::vector<int> numbers{0};
  for (const char ch : parameters) {
    if (ch == ';') {
      numbers.push_back(0);
    } else {
      // The cap keeps a long run of digits from overflowing int.
      numbers.back() = std::min(numbers.back() * 10 + (ch - '0'), 10000);
    }
  }
  return numbers;
}

}  // namespace

TerminalEmulator::TerminalEmulator(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

void TerminalEmulator::resize(int rows, int columns) {
  std::vector<Cell> resized(static_cast<std::size_t>(rows * columns));
  for (int row = 0; row < std::min(rows, rows_); ++row) {
    for (int column = 0; column < std::min(columns, columns_); ++column) {
      // cell() still counts with the old columns_, so the new size may be stored only after this
      // copy.
      resized[static_cast<std::size_t>(row * columns + column)] = cell(row, column);
    }
  }
  cells_ = std::move(resized);
  // A saved normal screen no longer fits the new size. Leaving the alternate screen then finds the
  // sizes unequal and keeps the cells as they are.
  normal_cells_.clear();
  rows_ = rows;
  columns_ = columns;
  cursor_row = std::min(cursor_row, rows - 1);
  cursor_column = std::min(cursor_column, columns - 1);
}

// Nothing checks the range; the caller must stay within rows() and columns().
const TerminalEmulator::Cell& TerminalEmulator::cell(int row, int column) const {
  return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

std::string TerminalEmulator::row_text(int row, int first_column, int last_column) const {
  if (last_column == 0) last_column = columns_;
  std::string text;
  for (int column = first_column; column <= last_column; ++column) append_utf8(text, cell(row - 1, column - 1).glyph);
  return text;
}

// Colours do not count: a space on a blue background is blank.
bool TerminalEmulator::blank() const {
  return std::all_of(cells_.begin(), cells_.end(), [](const Cell& shown) { return shown.glyph == U' '; });
}

// Rows are searched one by one, so text that runs over a row's end is not found.
bool TerminalEmulator::shows(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

void TerminalEmulator::feed(std::string_view bytes) {
  for (const char ch : bytes) feed_byte(static_cast<unsigned char>(ch));
}

void TerminalEmulator::feed_byte(unsigned char byte) {
  if (in_escape_) return sequence_byte(byte);
  // The interrupted character is dropped, and the new byte is then handled for what it is.
  if (continuation_bytes_ > 0 && (byte & 0xC0) != 0x80) {
    unexpected.push_back("cut UTF-8 sequence");
    continuation_bytes_ = 0;
  }
  if (byte == 0x1B) {
    in_escape_ = true;
    sequence_.clear();
  } else if (byte < 0x20 || byte == 0x7F) {
    control_byte(byte);
  } else {
    utf8_byte(byte);
  }
}

void TerminalEmulator::control_byte(unsigned char byte) {
  ++control_bytes;
  if (byte == '\r') {
    cursor_column = 0;
    // After 80 glyphs in an 80-column row a wrap is pending; dropping it here makes CR LF advance
    // one row, not two.
    wrap_pending_ = false;
  } else if (byte == '\n') {
    line_feed();
  } else if (byte == '\a') {
    ++bells;
  } else {
    // Takes back the count made on entry, which is meant for CR, LF and BEL.
    --control_bytes;
    unexpected.push_back("control byte " + shown_byte(byte));
  }
}

// E2 96 88 is gathered in glyph_ as 0x2, then 0x96, then 0x2588, which is written once no
// continuation byte is due.
void TerminalEmulator::utf8_byte(unsigned char byte) {
  if (byte < 0x80) return put_glyph(byte);
  if ((byte & 0xC0) == 0x80) {
    if (continuation_bytes_ == 0) {
      unexpected.push_back("stray UTF-8 byte " + shown_byte(byte));
      return;
    }
    glyph_ = (glyph_ << 6) | (byte & 0x3F);
    if (--continuation_bytes_ == 0) put_glyph(glyph_);
    return;
  }
  if (byte >= 0xF0) {
    // No continuation is expected after this, so the bytes that follow such a lead are each noted
    // as stray.
    unexpected.push_back("UTF-8 beyond the CP437 glyphs " + shown_byte(byte));
    return;
  }
  continuation_bytes_ = byte >= 0xE0 ? 2 : 1;
  glyph_ = byte & (byte >= 0xE0 ? 0x0F : 0x1F);
}

void TerminalEmulator::put_glyph(char32_t glyph) {
  // A wrap is put off until one more glyph arrives, so filling the bottom row does not scroll by
  // itself.
  if (wrap_pending_) {
    wrap_pending_ = false;
    ++wraps;
    cursor_column = 0;
    line_feed();
  }
  cells_[static_cast<std::size_t>(cursor_row * columns_ + cursor_column)] = Cell{glyph, attribute_};
  ++glyphs_written;
  if (cursor_column + 1 < columns_) {
    ++cursor_column;
  } else if (autowrap) {
    wrap_pending_ = true;
    // The next glyph would scroll the screen, unless the cursor is moved first.
    if (cursor_row == rows_ - 1) corner_written_with_autowrap = true;
  }
}

// The column stays as it is. On the bottom row the top one is dropped and a blank one added, so
// the number of cells does not change.
void TerminalEmulator::line_feed() {
  if (cursor_row + 1 < rows_) {
    ++cursor_row;
    return;
  }
  ++scrolls;
  cells_.erase(cells_.begin(), cells_.begin() + columns_);
  cells_.insert(cells_.end(), static_cast<std::size_t>(columns_), blank_cell());
}

// Keeps the current background with a plain foreground and no blink: 0x9C gives 0x17.
TerminalEmulator::Cell TerminalEmulator::blank_cell() const {
  return Cell{U' ', static_cast<std::uint8_t>((attribute_ & 0x70) | 0x07)};
}

void TerminalEmulator::erase_all() { std::fill(cells_.begin(), cells_.end(), blank_cell()); }

void TerminalEmulator::sequence_byte(unsigned char byte) {
  sequence_ += static_cast<char>(byte);
  if (sequence_.size() == 1) {
    if (byte != '[') {
      in_escape_ = false;
      unexpected.push_back("escape " + shown_byte(byte));
    }
    return;
  }
  const bool parameter = (byte >= '0' && byte <= '9') || byte == ';' || (byte == '?' && sequence_.size() == 2);
  // A sequence that reaches 32 bytes ends here even on a digit, which the next test then reports
  // as broken.
  if (parameter && sequence_.size() < 32) return;
  in_escape_ = false;
  if (byte < 0x40 || byte > 0x7E) {
    unexpected.push_back("broken sequence " + sequence_);
    return;
  }
  // Cuts off the leading '[' and the final byte: "[2J" leaves "2" and 'J'.
  control_sequence(std::string_view(sequence_).substr(1, sequence_.size() - 2), static_cast<char>(byte));
}

void TerminalEmulator::control_sequence(std::string_view parameters, char final_byte) {
  if (parameters.starts_with('?') && (final_byte == 'h' || final_byte == 'l')) {
    return private_mode(parameters.substr(1), final_byte == 'h');
  }
  const std::vector<int> numbers = numbers_of(parameters);
  if (final_byte == 'H') {
    // A missing or zero number means 1, and too large a one stops at the edge: "5;200" on 80
    // columns puts the cursor at row 4, column 79, counted from 0.
    const auto number = [&](std::size_t i) { return i < numbers.size() && numbers[i] > 0 ? numbers[i] : 1; };
    cursor_row = std::min(number(0), rows_) - 1;
    cursor_column = std::min(number(1), columns_) - 1;
    wrap_pending_ = false;
  } else if (final_byte == 'J' && numbers == std::vector<int>{2}) {
    ++clears;
    erase_all();
  } else if (final_byte == 'm') {
    select_graphic_rendition(parameters);
  } else {
    unexpected.push_back("sequence " + std::string(parameters) + final_byte);
  }
}

void TerminalEmulator::private_mode(std::string_view mode, bool set) {
  if (mode == "25") {
    cursor_visible = set;
  } else if (mode == "7") {
    autowrap = set;
  } else if (mode == "1049") {
    // A repeated switch does nothing; otherwise a second "on" would save the alternate screen over
    // the normal one.
    if (set == alternate_screen) return;
    alternate_screen = set;
    if (set) {
      used_alternate_screen_ = true;
      saved_row_ = cursor_row;
      saved_column_ = cursor_column;
      normal_cells_ = cells_;
      erase_all();
    } else {
      // Must come before the normal cells are put back, as it looks at the alternate screen.
      alternate_screen_left_blank_ = blank();
      if (normal_cells_.size() == cells_.size()) cells_ = normal_cells_;
      // The screen may have shrunk since the position was saved.
      cursor_row = std::min(saved_row_, rows_ - 1);
      cursor_column = std::min(saved_column_, columns_ - 1);
    }
  } else {
    unexpected.push_back("private mode ?" + std::string(mode));
  }
}

// The attribute holds the foreground in its low four bits, the background in the next three and
// blink in the top one. "0;91;44" resets, makes the foreground 4 + 8 = 12 and the background 1,
// which gives 0x1C. An unknown code is noted and the others still apply.
void TerminalEmulator::select_graphic_rendition(std::string_view parameters) {
  ++sgr_count;
  int foreground = attribute_ & 0x0F;
  int background = (attribute_ >> 4) & 0x07;
  bool blink = (attribute_ & 0x80) != 0;
  for (const int code : numbers_of(parameters)) {
    if (code == 0) {
      foreground = 7;
      background = 0;
      blink = false;
    } else if (code >= 30 && code <= 37) {
      foreground = pc_colour(code - 30);
    } else if (code >= 90 && code <= 97) {
      foreground = pc_colour(code - 90) + 8;
    } else if (code >= 40 && code <= 47) {
      background = pc_colour(code - 40);
    } else if (code == 5) {
      blink = true;
    } else {
      unexpected.push_back("SGR " + std::to_string(code));
    }
  }
  attribute_ = static_cast<std::uint8_t>(foreground | (background << 4) | (blink ? 0x80 : 0));
}

}  // namespace talvek::test_support
