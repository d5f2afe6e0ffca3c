// The four screens against their tables, written out here span by span.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/viewer.h"

namespace talvek::testing {
namespace {

struct Span {
  int first;
  int last;
  std::uint8_t attribute;
};

void paint(ScreenImage& image, int row, const std::vector<Span>& spans) {
  for (const Span& span : spans) set_attributes(image, row, span.first, span.last, span.attribute);
}

// Rows 6, 7, 16 and 18 and the sides of rows 8-15 and 17, as both kinds of screen have them.
ScreenImage frame_on(std::uint8_t outside) {
  ScreenImage image = filled_image(Cell{' ', outside});
  put_text(image, 6, 11, "╒[ TALVEK Log File Display Section ]═══[ Zellor Software ]╕"_cp437, 0);
  paint(image, 6,
        {{11, 13, 0x1F}, {14, 14, 0x19}, {15, 15, 0x1C}, {16, 16, 0x1D}, {17, 17, 0x1E}, {18, 18, 0x1F},
         {19, 20, 0x1B}, {21, 24, 0x1D}, {25, 29, 0x1A}, {30, 37, 0x1B}, {38, 45, 0x1C}, {46, 51, 0x1F},
         {52, 67, 0x9E}, {68, 69, 0x1F}});
  for (const int row : {7, 16}) {
    put_text(image, row, 11, "├─────────────────────────────────────────────────────────┤"_cp437, 0x1F);
  }
  put_text(image, 18, 11, "╘═════════════════════════════════════════════════════════╛"_cp437, 0x1F);
  for (int row = 8; row <= 17; ++row) {
    if (row == 16) continue;
    fill_cells(image, row, 12, 68, Cell{' ', 0x1F});
    put_text(image, row, 11, "│"_cp437, 0x1F);
    put_text(image, row, 69, "│"_cp437, 0x1F);
  }
  return image;
}

void expect_same(const ScreenImage& actual, const ScreenImage& expected) {
  int mismatches = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const auto i = static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
      if (actual[i] == expected[i] || ++mismatches > 10) continue;
      ADD_FAILURE() << "row " << row << " column " << column << ": '" << actual[i].character << "' 0x" << std::hex
                    << int{actual[i].attribute} << ", expected '" << expected[i].character << "' 0x"
                    << int{expected[i].attribute};
    }
  }
}

TEST(ViewerScreens, BrowseScreenCellByCell) {
  ScreenImage expected = frame_on(0x0F);
  const char* labels[] = {"Record Number...... :", "Viewing Date....... :", "Total Calls........ :",
                          "Total Uploads...... :", "Total Downloads.... :", "Total Messages..... :",
                          "Total Door Usage... :", "Total New Callers.. :"};
  for (int row = 8; row <= 15; ++row) {
    put_text(expected, row, 14, labels[row - 8], 0x1E);
    paint(expected, row, {{14, 68, 0x1E}});
  }
  paint(expected, 15, {{35, 68, 0x1F}});
  put_text(expected, 17, 13, "(Q)uit  (+/-)Up/Down A Record  (D)By Date  (S)Stat's", 0);
  paint(expected, 17,
        {{13, 13, 0x1C}, {14, 14, 0x1B}, {15, 15, 0x1C}, {16, 20, 0x1A}, {21, 21, 0x1C}, {22, 24, 0x1B},
         {25, 25, 0x1C}, {26, 43, 0x1A}, {44, 44, 0x1C}, {45, 45, 0x1B}, {46, 46, 0x1C}, {47, 55, 0x1A},
         {56, 56, 0x1C}, {57, 57, 0x1B}, {58, 58, 0x1C}, {59, 68, 0x1A}});
  expect_same(browse_screen_image(), expected);
}

TEST(ViewerScreens, StatisticsScreensCellByCell) {
  struct Screen {
    const char* name;
    ScreenImage actual;
    int label_column;
    int last_row_white_from;
    std::vector<std::string> labels;
  };
  const Screen screens[] = {
      {"averages", averages_screen_image(), 14, 61,
       {"Average Number Of Calls For All Records......:", "Average Number Of Uploads For All Records....:",
        "Average Number Of Downloads For All Records..:", "Average Number Of Messages For All Records...:",
        "Average Number Of Doors Used For All Records.:", "Average Number Of New Callers For All Records:"}},
      {"totals", totals_screen_image(), 14, 59,
       {"Total Number Of Calls For All Records.......:", "Total Number Of Uploads For All Records.....:",
        "Total Number Of Downloads For All Records...:", "Total Number Of Messages For All Records....:",
        "Total Number Of Doors Used For All Records..:", "Total Number Of New Callers For All Records.:"}},
      {"maxima", maxima_screen_image(), 13, 55,
       {"Most Calls Found Out Of All Records......:", "Most Uploads Found Out Of All Records....:",
        "Most Downloads Found Out Of All Records..:", "Most Messages Found Out Of All Records...:",
        "Most Doors Used Found Out Of All Records.:", "Most New Callers Found Out Of All Records:"}},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    ScreenImage expected = frame_on(0x0E);
    for (int row = 9; row <= 14; ++row) {
      paint(expected, row, {{screen.label_column, 68, 0x1E}});
      put_text(expected, row, screen.label_column, screen.labels[static_cast<std::size_t>(row - 9)], 0x1E);
    }
    paint(expected, 14, {{screen.last_row_white_from, 68, 0x1F}});
    put_text(expected, 17, 13, "(Q)uit To Main  (C)ycle Stat's  (E)xit To Dos", 0);
    paint(expected, 17,
          {{13, 13, 0x1C}, {14, 14, 0x1B}, {15, 15, 0x1C}, {16, 28, 0x1A}, {29, 29, 0x1C}, {30, 30, 0x1B},
           {31, 31, 0x1C}, {32, 44, 0x1A}, {45, 45, 0x1C}, {46, 46, 0x1B}, {47, 47, 0x1C}, {48, 68, 0x1A}});
    expect_same(screen.actual, expected);
  }
}

}  // namespace
}  // namespace talvek::testing
