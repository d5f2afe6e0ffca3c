#pragma once
// Drawing the screen grid on a terminal as SGR attributes and CP437 glyphs.

#include <optional>
#include <string>

#include "common/console.h"

namespace talvek {

// Draws a grid on a terminal: the first call draws every cell, later calls
// only the cells that changed since, as one string to write at once.
class ScreenRenderer {
 public:
  // `rows` and `columns` are the terminal's size: cells outside it are not
  // drawn. A size other than the last one's draws everything again.
  std::string render(const ScreenGrid& grid, int rows, int columns);
  void invalidate() { drawn_.reset(); }  // the next render draws everything (after a resize)

 private:
  std::optional<ScreenGrid> drawn_;
  int drawn_rows_ = 0;
  int drawn_columns_ = 0;
  int shown_attribute_ = -1;  // the SGR state the terminal is in, -1 when not known
};

}  // namespace talvek
