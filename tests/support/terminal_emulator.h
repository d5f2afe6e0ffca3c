#pragma once
// Just enough of an xterm to read back what the programs send to a terminal:
// UTF-8 glyphs, CR, LF and BEL, cursor position, erase display, SGR colours
// (kept as PC attributes), the cursor's visibility, autowrap and the
// alternate screen. Whatever else arrives is noted in `unexpected`, so a test
// can insist that a program sends nothing but this.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvek::test_support {

class TerminalEmulator {
 public:
  struct Cell {
    char32_t glyph = U' ';
    std::uint8_t attribute = 0x07;
  };

  explicit TerminalEmulator(int rows = 25, int columns = 80);

  void feed(std::string_view bytes);
  void resize(int rows, int columns);  // keeps what fits
  void clear() { erase_all(); }        // as if something else had been drawn over the screen

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const Cell& cell(int row, int column) const;  // 0-based
  // The glyphs of a row as UTF-8: 1-based row, columns first..last (last 0: the row's end).
  std::string row_text(int row, int first_column = 1, int last_column = 0) const;
  bool blank() const;
  bool shows(std::string_view text) const;  // in one of the rows
  // The program's last screen: the alternate one as it was left, when it was used.
  bool program_screen_blank() const { return used_alternate_screen_ ? alternate_screen_left_blank_ : blank(); }

  int cursor_row = 0;  // 0-based
  int cursor_column = 0;
  bool cursor_visible = true;
  bool alternate_screen = false;
  bool autowrap = true;

  int glyphs_written = 0;
  int sgr_count = 0;
  int clears = 0;
  int bells = 0;
  int control_bytes = 0;  // CR, LF and BEL received
  int wraps = 0;          // glyphs that went on to the next row past the right edge
  int scrolls = 0;        // rows scrolled off the top
  bool corner_written_with_autowrap = false;
  std::vector<std::string> unexpected;  // sequences and bytes this terminal does not know

 private:
  void feed_byte(unsigned char byte);
  void control_byte(unsigned char byte);
  void utf8_byte(unsigned char byte);
  void put_glyph(char32_t glyph);
  void sequence_byte(unsigned char byte);
  void control_sequence(std::string_view parameters, char final_byte);
  void private_mode(std::string_view mode, bool set);
  void select_graphic_rendition(std::string_view parameters);
  void line_feed();
  void erase_all();
  Cell blank_cell() const;

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  std::vector<Cell> normal_cells_;  // the normal screen while the alternate one is shown
  int saved_row_ = 0;
  int saved_column_ = 0;
  std::uint8_t attribute_ = 0x07;
  bool wrap_pending_ = false;
  bool in_escape_ = false;
  std::string sequence_;
  char32_t glyph_ = 0;
  int continuation_bytes_ = 0;
  bool used_alternate_screen_ = false;
  bool alternate_screen_left_blank_ = false;
};

}  // namespace talvek::test_support
