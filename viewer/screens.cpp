// The viewer's four screens as data, cell by cell.
#include <algorithm>
#include <array>
#include <string_view>

#include "viewer/viewer.h"

namespace talvek {
namespace {

constexpr std::uint8_t kFrame = 0x1F;       // white on blue
constexpr std::uint8_t kLabel = 0x1E;       // yellow on blue
constexpr std::uint8_t kKeyBracket = 0x1C;  // light red on blue
constexpr std::uint8_t kKeySign = 0x1B;     // light cyan on blue
constexpr std::uint8_t kKeyWord = 0x1A;     // light green on blue
constexpr int kFrameLeft = 11;
constexpr int kFrameRight = 69;

// Row 6: the title bar, each letter of the short name in a colour of its own.
constexpr void put_title_bar(ScreenImage& image) {
  constexpr int row = 6;
  put_text(image, row, kFrameLeft, "╒[ TALVEK Log File Display Section ]═══[ Zellor Software ]╕"_cp437, kFrame);
  struct Span {
    int first;
    int last;
    std::uint8_t attribute;
  };
  // clang-format off
  constexpr std::array<Span, 14> spans{{{11, 13, 0x1F}, {14, 14, 0x19}, {15, 15, 0x1C}, {16, 16, 0x1D},
                                        {17, 17, 0x1E}, {18, 18, 0x1F}, {19, 20, 0x1B}, {21, 24, 0x1D},
                                        {25, 29, 0x1A}, {30, 37, 0x1B}, {38, 45, 0x1C}, {46, 51, 0x1F},
                                        {52, 67, 0x9E}, {68, 69, 0x1F}}};
  // clang-format on
  for (const Span& span : spans) set_attributes(image, row, span.first, span.last, span.attribute);
}

constexpr void put_rule(ScreenImage& image, int row, std::string_view left, std::string_view line,
                        std::string_view right) {
  put_text(image, row, kFrameLeft, left, kFrame);
  for (int column = kFrameLeft + 1; column < kFrameRight; ++column) put_text(image, row, column, line, kFrame);
  put_text(image, row, kFrameRight, right, kFrame);
}

// A frame row: the sides, blanks between them.
constexpr void put_frame_row(ScreenImage& image, int row) {
  fill_cells(image, row, kFrameLeft, kFrameRight, Cell{' ', kFrame});
  put_text(image, row, kFrameLeft, "│"_cp437, kFrame);
  put_text(image, row, kFrameRight, "│"_cp437, kFrame);
}

// The key line from column 13: brackets in light red, the keys inside them in
// light cyan, the words and the blanks after each in light green.
constexpr void put_key_line(ScreenImage& image, int row, std::string_view text) {
  put_frame_row(image, row);
  int column = 13;
  bool inside = false;
  for (const char ch : text) {
    std::uint8_t attribute = inside ? kKeySign : kKeyWord;
    if (ch == '(' || ch == ')') {
      attribute = kKeyBracket;
      inside = ch == '(';
    }
    put_text(image, row, column++, std::string_view(&ch, 1), attribute);
  }
  set_attributes(image, row, column, kFrameRight - 1, kKeyWord);
}

// What every screen shares: the frame of rows 6-18 on a background of `outside`.
constexpr ScreenImage framed_screen(std::uint8_t outside, std::string_view key_line) {
  ScreenImage image = filled_image(Cell{' ', outside});
  put_title_bar(image);
  put_rule(image, 7, "├"_cp437, "─"_cp437, "┤"_cp437);
  for (int row = 8; row <= 15; ++row) put_frame_row(image, row);
  put_rule(image, 16, "├"_cp437, "─"_cp437, "┤"_cp437);
  put_key_line(image, 17, key_line);
  put_rule(image, 18, "╘"_cp437, "═"_cp437, "╛"_cp437);
  return image;
}

constexpr std::array<std::string_view, 8> kBrowseLabels{
    "Record Number...... :", "Viewing Date....... :", "Total Calls........ :", "Total Uploads...... :",
    "Total Downloads.... :", "Total Messages..... :", "Total Door Usage... :", "Total New Callers.. :"};

static_assert("╒[ TALVEK Log File Display Section ]═══[ Zellor Software ]╕"_cp437.size() ==
              kFrameRight - kFrameLeft + 1);
static_assert(std::all_of(kBrowseLabels.begin(), kBrowseLabels.end(),
                          [](std::string_view label) { return label.size() == 21; }));  // columns 14-34

constexpr ScreenImage build_browse_screen() {
  ScreenImage image = framed_screen(0x0F, "(Q)uit  (+/-)Up/Down A Record  (D)By Date  (S)Stat's");
  for (int row = 8; row <= 15; ++row) {
    set_attributes(image, row, 14, kFrameRight - 1, kLabel);
    put_text(image, row, 14, kBrowseLabels[static_cast<std::size_t>(row - 8)], kLabel);
  }
  set_attributes(image, 15, 35, kFrameRight - 1, kFrame);
  return image;
}

// A statistics screen: labels on rows 9-14 from `label_column`; on row 14 the
// cells from `last_row_frame_from` on are white on blue.
constexpr ScreenImage build_statistics_screen(const std::array<std::string_view, 6>& labels, int label_column,
                                              int last_row_frame_from) {
  ScreenImage image = framed_screen(0x0E, "(Q)uit To Main  (C)ycle Stat's  (E)xit To Dos");
  for (int row = 9; row <= 14; ++row) {
    set_attributes(image, row, label_column, kFrameRight - 1, kLabel);
    put_text(image, row, label_column, labels[static_cast<std::size_t>(row - 9)], kLabel);
  }
  set_attributes(image, 14, last_row_frame_from, kFrameRight - 1, kFrame);
  return image;
}

constexpr std::array<std::string_view, 6> kAveragesLabels{
    "Average Number Of Calls For All Records......:", "Average Number Of Uploads For All Records....:",
    "Average Number Of Downloads For All Records..:", "Average Number Of Messages For All Records...:",
    "Average Number Of Doors Used For All Records.:", "Average Number Of New Callers For All Records:"};
constexpr std::array<std::string_view, 6> kTotalsLabels{
    "Total Number Of Calls For All Records.......:", "Total Number Of Uploads For All Records.....:",
    "Total Number Of Downloads For All Records...:", "Total Number Of Messages For All Records....:",
    "Total Number Of Doors Used For All Records..:", "Total Number Of New Callers For All Records.:"};
constexpr std::array<std::string_view, 6> kMaximaLabels{
    "Most Calls Found Out Of All Records......:", "Most Uploads Found Out Of All Records....:",
    "Most Downloads Found Out Of All Records..:", "Most Messages Found Out Of All Records...:",
    "Most Doors Used Found Out Of All Records.:", "Most New Callers Found Out Of All Records:"};

// Each label ends two columns before its screen's value column.
constexpr bool labels_end_at(const std::array<std::string_view, 6>& labels, int first_column, int last_column) {
  for (const std::string_view label : labels) {
    if (first_column + static_cast<int>(label.size()) - 1 != last_column) return false;
  }
  return true;
}
static_assert(labels_end_at(kAveragesLabels, 14, 59));
static_assert(labels_end_at(kTotalsLabels, 14, 58));
static_assert(labels_end_at(kMaximaLabels, 13, 54));

constexpr ScreenImage kBrowseScreen = build_browse_screen();
constexpr ScreenImage kAveragesScreen = build_statistics_screen(kAveragesLabels, 14, 61);
constexpr ScreenImage kTotalsScreen = build_statistics_screen(kTotalsLabels, 14, 59);
constexpr ScreenImage kMaximaScreen = build_statistics_screen(kMaximaLabels, 13, 55);

}  // namespace

ScreenImage browse_screen_image() { return kBrowseScreen; }
ScreenImage averages_screen_image() { return kAveragesScreen; }
ScreenImage totals_screen_image() { return kTotalsScreen; }
ScreenImage maxima_screen_image() { return kMaximaScreen; }

}  // namespace talvek
