#pragma once
// The text console of both programs, in the two forms the host gives it:
//  - ReportConsole streams the generator's report to standard output (colours
//    on a terminal, plain lines when redirected);
//  - ScreenConsole is an 80x25 grid of cells that acts exactly as DOS video
//    memory, shown on the terminal by a ScreenDevice, with keys and delays.
// Tests drive both against in-memory sinks and devices (TranscriptSink,
// ScriptedScreenDevice) and check every message and every cell.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/format.h"
#include "common/screen.h"

namespace talvek {

// Program text may hold the control codes \n, \r, \a and \b; data (names,
// dates, paths, typed keys) is always shown as glyphs, whatever its bytes.
enum class TextOrigin { program, data };

class TextConsole {
 public:
  virtual ~TextConsole() = default;

  virtual void clear_screen() = 0;
  virtual void write(std::string_view cp437_text, TextOrigin origin) = 0;

  void set_text_colour(int colour) { attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x8F)); }
  void set_text_background(int colour) {
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
  }
  void set_attribute(std::uint8_t attribute) { attribute_ = attribute; }
  std::uint8_t attribute() const { return attribute_; }

  void write_string(std::string_view cp437_text) {
    write(cp437_text, TextOrigin::program);
    end_of_message();
  }

  // Formatted output at the cursor in the current colours; %s values are data.
  template <class... Args>
  void print(std::string_view format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    print_args(format, std::span<const FormatArg>(list, sizeof...(Args)));
  }
  void print_args(std::string_view format, std::span<const FormatArg> args);

 protected:
  // One string or one formatted message has been written whole.
  virtual void end_of_message() {}

  std::uint8_t attribute_ = 0x07;
};

// ---------------------------------------------------------------------------
// Report console

// Where the report goes: runs of text in one attribute, line ends, bells, clears.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void text(std::uint8_t attribute, std::string_view cp437_text) = 0;
  virtual void line_end() = 0;
  virtual void bell() = 0;
  virtual void clear() = 0;
  // One message of the report is complete: what is held back may be shown now
  // (the program may go on to slow work, a message that ends mid-line included).
  virtual void end_of_message() {}
};

// A DOS console line feed moves down and a carriage return goes back to column
// 1, so "\n\r", "\r\n", "\n" and "\r" each end one line of the stream.
class ReportConsole final : public TextConsole {
 public:
  explicit ReportConsole(ReportSink& sink) : sink_(sink) {}
  void clear_screen() override;
  void write(std::string_view cp437_text, TextOrigin origin) override;

 private:
  void end_of_message() override { sink_.end_of_message(); }

  ReportSink& sink_;
  char pair_completion_ = 0;  // the control that would complete the last line end's pair
};

// ---------------------------------------------------------------------------
// Screen console

inline constexpr int kEndOfInput = -1;

class ScreenGrid {
 public:
  ScreenGrid() { cells_.fill(Cell{}); }
  const ScreenImage& cells() const { return cells_; }
  const Cell& cell(int row, int column) const;    // 0-based
  void set_cell(int row, int column, Cell cell);  // out-of-range cells are ignored
  void fill(Cell cell) { cells_.fill(cell); }
  void put_image(const ScreenImage& image) { cells_ = image; }
  void scroll_up(std::uint8_t attribute);
  // The text in a row, columns first..last (1-based, inclusive), as CP437 bytes.
  std::string row_text(int row, int first_column = 1, int last_column = kScreenColumns) const;

  int cursor_row = 0;     // 0-based
  int cursor_column = 0;  // 0-based
  bool cursor_visible = true;

 private:
  ScreenImage cells_;
};

// The screen console's link to the outside: a terminal, or a script in tests.
class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;
  virtual void show(const ScreenGrid& grid) = 0;  // bring the display up to date with the grid
  virtual void bell() = 0;
  virtual bool key_waiting() = 0;  // never blocks; also true at the end of the input
  virtual int wait_key() = 0;      // blocks without spinning; a DOS key code, or kEndOfInput
  virtual void pause(std::chrono::milliseconds duration) = 0;
};

class ScreenConsole final : public TextConsole {
 public:
  explicit ScreenConsole(ScreenDevice& device) : device_(device) {}
  ~ScreenConsole() override;

  void clear_screen() override;
  void write(std::string_view cp437_text, TextOrigin origin) override;

  void go_to(int column, int row);  // 1-based; out-of-range positions are ignored
  void clear_to_end_of_line();
  void put_block(const ScreenImage& image);                                              // the whole screen, 1,1,80,25
  void write_cell(int row, int column, std::uint8_t character, std::uint8_t attribute);  // 0-based
  bool key_available();
  int read_key();            // 0 then the scan code for an extended key; kEndOfInput at the end
  int read_key_with_echo();  // the key's character is shown at the cursor
  void set_cursor_visible(bool visible);
  void delay(std::chrono::milliseconds duration);
  void sleep(int seconds);
  void beep();     // the short speaker beep, the terminal bell here
  void refresh();  // shows the grid now

  const ScreenGrid& grid() const { return grid_; }

 private:
  void put_character(std::uint8_t ch);
  void line_feed();

  ScreenDevice& device_;
  ScreenGrid grid_;
};

}  // namespace talvek
