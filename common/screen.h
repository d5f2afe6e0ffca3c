#pragma once
// The 80x25 text screen as DOS video memory holds it: cells of a CP437
// character and an attribute (low nibble foreground 0-15, bits 4-6
// background 0-7, bit 7 blink), and the ScreenImage that fills all of it.

#include <array>
#include <cstdint>
#include <string_view>

namespace talvek {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// A whole screen, 2000 cells in row order.
using ScreenImage = std::array<Cell, kScreenCells>;

constexpr std::uint8_t make_attribute(int foreground, int background, bool blink = false) {
  return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) | (blink ? 0x80 : 0));
}

// The ANSI colour number (0-7, as in SGR 30-37 and 40-47) of a PC colour 0-7:
// the PC has blue in bit 0 and red in bit 2, ANSI the other way round.
constexpr int ansi_colour(int pc_colour) {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc_colour & 7];
}

// Building images as data: rows and columns are 1-based, as on the DOS screen.
constexpr void fill_cells(ScreenImage& image, int row, int first_column, int last_column, Cell cell) {
  for (int column = first_column; column <= last_column; ++column) {
    image[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))] = cell;
  }
}

// Writes CP437 `text` from (row, column) in `attribute`; cells past column 80 are dropped.
constexpr void put_text(ScreenImage& image, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char ch : text) {
    if (column > kScreenColumns) break;
    image[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))] =
        Cell{static_cast<std::uint8_t>(ch), attribute};
    ++column;
  }
}

constexpr void set_attributes(ScreenImage& image, int row, int first_column, int last_column, std::uint8_t attribute) {
  for (int column = first_column; column <= last_column; ++column) {
    image[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))].attribute = attribute;
  }
}

constexpr ScreenImage filled_image(Cell cell) {
  ScreenImage image{};
  image.fill(cell);
  return image;
}

}  // namespace talvek
