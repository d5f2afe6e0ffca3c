// The ANSI display file as a caller's 80-column screen shows it: its colour
// sequences played into a grid of characters and attributes, compared cell
// by cell with a picture drawn here, a letter per cell for the attribute.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "display/display.h"
#include "tests/display/display_figures.h"

namespace talvek {
namespace {

constexpr std::size_t kColumns = 80;
constexpr std::size_t kRows = 25;

// What the screen shows of one row: its written cells' characters, and
// their attributes as PC attribute bytes (low nibble the foreground, bold
// the bright half, bits 4-6 the background).
struct ScreenRow {
  std::string text;
  std::vector<std::uint8_t> attributes;
};

// SGR colour numbers (black, red, green, yellow, blue, magenta, cyan, white) as PC colours.
constexpr std::array<std::uint8_t, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The SGR state of a caller's terminal: 0 resets, 1 is bold, 30-37 the foreground, 40-47 the background.
struct Pen {
  bool bold = false;
  int foreground = 7;
  int background = 0;

  std::uint8_t attribute() const {
    return static_cast<std::uint8_t>(kPcColour[static_cast<std::size_t>(background)] << 4U |
                                     kPcColour[static_cast<std::size_t>(foreground)] | (bold ? 8U : 0U));
  }
  void take(std::string_view parameters) {
    std::size_t start = 0;
    while (start <= parameters.size()) {
      const std::size_t end = std::min(parameters.find(';', start), parameters.size());
      const int value = end == start ? 0 : std::stoi(std::string(parameters.substr(start, end - start)));
      if (value == 0) {
        *this = Pen{};
      } else if (value == 1) {
        bold = true;
      } else if (value >= 30 && value <= 37) {
        foreground = value - 30;
      } else if (value >= 40 && value <= 47) {
        background = value - 40;
      } else {
        ADD_FAILURE() << "SGR parameter " << value << " in \"" << parameters << "\"";
      }
      start = end + 1;
    }
  }
};

// Plays the file into the screen: a form feed clears it, "\n" (CR LF on
// disk) starts the next row, STX, ETX and DLE are the BBS's own controls and
// take no cell; any other control byte, or a cell past the screen, fails.
std::vector<ScreenRow> played(std::string_view file) {
  std::vector<ScreenRow> screen(1);
  Pen pen;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const char byte = file[i];
    if (byte == '\x1b') {
      const std::size_t end = file.find('m', i);
      if (file.substr(i, 2) != "\x1b[" || end == std::string_view::npos) {
        ADD_FAILURE() << "not an SGR sequence at byte " << i;
        break;
      }
      pen.take(file.substr(i + 2, end - i - 2));
      i = end;
    } else if (byte == '\x0c') {
      screen.assign(1, ScreenRow{});
    } else if (byte == '\n') {
      screen.emplace_back();
    } else if (byte == '\x02' || byte == '\x03' || byte == '\x10') {
      continue;
    } else if (static_cast<std::uint8_t>(byte) < 32) {
      ADD_FAILURE() << "control byte " << static_cast<int>(byte) << " at byte " << i;
    } else {
      ScreenRow& row = screen.back();
      row.text += byte;
      row.attributes.push_back(pen.attribute());
    }
  }
  for (std::size_t row = 0; row < screen.size(); ++row) {
    EXPECT_LE(screen[row].text.size(), kColumns) << "row " << row + 1;
  }
  EXPECT_LE(screen.size(), kRows);
  return screen;
}

// One letter per cell: w light grey, W white, Y yellow, r/b red/blue, R/B/G/C/M
// light red/blue/green/cyan/magenta, g green, m magenta, all on black; X white
// on red, Z white on blue.
const std::map<char, std::uint8_t> kAttributeCodes = {
    {'w', 0x07}, {'W', 0x0F}, {'Y', 0x0E}, {'r', 0x04}, {'b', 0x01}, {'g', 0x02}, {'m', 0x05},
    {'R', 0x0C}, {'B', 0x09}, {'G', 0x0A}, {'C', 0x0B}, {'M', 0x0D}, {'X', 0x4F}, {'Z', 0x1F},
};

std::string letters_of(const std::vector<std::uint8_t>& attributes) {
  std::string letters;
  for (const std::uint8_t attribute : attributes) {
    char letter = '?';
    for (const auto& [code, value] : kAttributeCodes) {
      if (value == attribute) letter = code;
    }
    letters += letter;
  }
  return letters;
}

struct PictureRow {
  std::string_view text;
  std::string_view attributes;
};

// The screen of the figures below, the presenter "The Test BBS", page
// status on and chat on; the file's last byte, DLE, stands on row 24.
const PictureRow kPicture[] = {
    {" ", "w"},
    {"    The Test BBS Presents:", "wwwwWWWWWWWWWWWWWYYYYYYYYY"},
    {"", ""},
    {"    Bulletin  Board  Statistics.  (TALVEK)  Version  3.50 ",
     "YYYYgGGGgGGGGGbBbBBBBmMMmMMMMMMMMMYBRMYWCYYYWWWWWWWWWCCCCC"},
    {"", ""},
    {"  ╔════════════════════════════════╗    ╔═════════════════════════════════╗"_cp437,
     "CCWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
    {"  ║    Yesterday's Statistic's     ║█   ║      Today's Statistic's        ║█"_cp437,
     "WWWXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXWrrrrWZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZWb"},
    {"  ╠════════════════════════════════╣█   ╠═════════════════════════════════╣█"_cp437,
     "bbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWrrrrWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWb"},
    {"  ║ Total Calls Yesterday .:   101 ║█   ║ Total Calls Today ......:    11 ║█"_cp437,
     "bbWBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBWrrrrWBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBWb"},
    {"  ║ Total Messages Left ...:   202 ║█   ║ Total Messages Today ...:    22 ║█"_cp437,
     "bbWGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGWrrrrWGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGWb"},
    {"  ║ Total Uploads .........:   303 ║█   ║ Total Uploads Today ....:    33 ║█"_cp437,
     "bbWCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCWrrrrWCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCWb"},
    {"  ║ Total Downloads .......:   404 ║█   ║ Total Downloads Today ..:    44 ║█"_cp437,
     "bbWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWrrrrWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWb"},
    {"  ║ Total Door Usage ......:   505 ║█   ║ Total Door Usage Today .:    55 ║█"_cp437,
     "bbWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWrrrrWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWb"},
    {"  ║ Total New Callers .....:     6 ║█   ║ Total New Callers Today :     7 ║█"_cp437,
     "bbWMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMWrrrrWMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMWb"},
    {"  ╚════════════════════════════════╝█   ╚═════════════════════════════════╝█"_cp437,
     "bbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWrrrrWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWb"},
    {"   ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀    ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp437,
     "bbrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
    {"", ""},
    {"                Your Sysop Has The Spitfire Chat On Currently",
     "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"},
    {"", ""},
    {"     (TALVEK)  Is A Zellor Software Production For Spitfire BBS Systems.",
     "BBBBBggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},
    {"", ""},
    {"                Run A Spitfire BBS? Ask Your Sysop About TALVEK.",
     "ggggggggggggggggCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"},
    {"", ""},
    {"", ""},
};

TEST(AnsiPicture, EveryCellOfTheCallersScreenInItsColour) {
  const std::vector<ScreenRow> screen = played(ansi_file_text(Figures{}.inputs()));
  ASSERT_EQ(screen.size(), std::size(kPicture));
  for (std::size_t row = 0; row < screen.size(); ++row) {
    ASSERT_EQ(kPicture[row].text.size(), kPicture[row].attributes.size()) << "picture row " << row + 1;
    EXPECT_EQ(screen[row].text, kPicture[row].text) << "row " << row + 1;
    EXPECT_EQ(letters_of(screen[row].attributes), kPicture[row].attributes) << "row " << row + 1;
  }
}

}  // namespace
}  // namespace talvek
