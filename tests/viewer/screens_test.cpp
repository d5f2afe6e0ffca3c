// The four screens as pictures: rows 6-18 as they read, and a letter per
// cell for the attributes; every other row is blank.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string_view>

#include "viewer/viewer.h"

namespace talvek {
namespace {

// w white on black, o yellow on black, f white on blue, y yellow on blue,
// b/r/m/g/c light blue/red/magenta/green/cyan on blue, Z blinking yellow on blue.
const std::map<char, std::uint8_t> kAttributeCodes = {
    {'w', 0x0F}, {'o', 0x0E}, {'f', 0x1F}, {'y', 0x1E}, {'b', 0x19},
    {'r', 0x1C}, {'m', 0x1D}, {'g', 0x1A}, {'c', 0x1B}, {'Z', 0x9E},
};

// One row as two parallel strings: position i in both describes the cell in column i + 1. The
// views own nothing, so the characters must outlive them. That holds for the literals in the
// table, and the test keeps its blank strings alive for the same reason.
struct PictureRow {
  // Exactly 80 bytes, one for each cell. Frame characters take several bytes in the source's
  // UTF-8, so the literals carry _cp437 and must come out with one byte per character to pass the
  // size check.
  std::string_view text;
  // One letter from kAttributeCodes for each cell, blanks included. A letter missing from that map
  // makes at() throw, which fails the test.
  std::string_view attributes;
};

struct Picture {
  const char* name;
  // A pointer to the function that builds the screen. The table only names it; the image is made
  // when the test reaches this picture.
  ScreenImage (*image)();
  char outside;                     // the attribute letter of rows 1-5 and 19-25
  // Index 0 is screen row 6 and index 12 is row 18. A row left out of an initializer would be an
  // empty view and be stopped by the size check.
  std::array<PictureRow, 13> rows;  // rows 6-18
};

// The attribute letters line up with the text above them. In the title row the six letters of
// TALVEK have b, r, m, y, f and c, and the blank after them still has c. In the menu rows a key
// such as (Q) reads r, c, r: red brackets around a cyan letter. Blanks matter as well: in the New
// Callers row of each screen the cells next to the right frame are f, while the counter rows above
// it have y there. The margins beside the frame repeat the picture's outside letter.
const Picture kPictures[] = {
    {"browse",
     browse_screen_image,
     'w',
     {{
         {"          ╒[ TALVEK Log File Display Section ]═══[ Zellor Software ]╕           "_cp437,
          "wwwwwwwwwwfffbrmyfccmmmmgggggccccccccrrrrrrrrffffffZZZZZZZZZZZZZZZZffwwwwwwwwwww"},
         {"          ├─────────────────────────────────────────────────────────┤           "_cp437,
          "wwwwwwwwwwfffffffffffffffffffffffffffffffffffffffffffffffffffffffffffwwwwwwwwwww"},
         {"          │  Record Number...... :                                  │           "_cp437,
          "wwwwwwwwwwfffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfwwwwwwwwwww"},
         {"          │  Viewing Date....... :                                  │           "_cp437,
          "wwwwwwwwwwfffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfwwwwwwwwwww"},
         {"          │  Total Calls........ :                                  │           "_cp437,
          "wwwwwwwwwwfffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfwwwwwwwwwww"},
         {"          │  Total Uploads...... :                                  │           "_cp437,
          "wwwwwwwwwwfffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfwwwwwwwwwww"},
         {"          │  Total Downloads.... :                                  │           "_cp437,
          "wwwwwwwwwwfffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfwwwwwwwwwww"},
         {"          │  Total Messages..... :                                  │           "_cp437,
          "wwwwwwwwwwfffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfwwwwwwwwwww"},
         {"          │  Total Door Usage... :                                  │           "_cp437,
          "wwwwwwwwwwfffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfwwwwwwwwwww"},
         {"          │  Total New Callers.. :                                  │           "_cp437,
          "wwwwwwwwwwfffyyyyyyyyyyyyyyyyyyyyyfffffffffffffffffffffffffffffffffffwwwwwwwwwww"},
         {"          ├─────────────────────────────────────────────────────────┤           "_cp437,
          "wwwwwwwwwwfffffffffffffffffffffffffffffffffffffffffffffffffffffffffffwwwwwwwwwww"},
         {"          │ (Q)uit  (+/-)Up/Down A Record  (D)By Date  (S)Stat's    │           "_cp437,
          "wwwwwwwwwwffrcrgggggrcccrggggggggggggggggggrcrgggggggggrcrggggggggggfwwwwwwwwwww"},
         {"          ╘═════════════════════════════════════════════════════════╛           "_cp437,
          "wwwwwwwwwwfffffffffffffffffffffffffffffffffffffffffffffffffffffffffffwwwwwwwwwww"},
     }}},
    {"averages",
     averages_screen_image,
     'o',
     {{
         {"          ╒[ TALVEK Log File Display Section ]═══[ Zellor Software ]╕           "_cp437,
          "oooooooooofffbrmyfccmmmmgggggccccccccrrrrrrrrffffffZZZZZZZZZZZZZZZZffooooooooooo"},
         {"          ├─────────────────────────────────────────────────────────┤           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          │                                                         │           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          │  Average Number Of Calls For All Records......:         │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │  Average Number Of Uploads For All Records....:         │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │  Average Number Of Downloads For All Records..:         │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │  Average Number Of Messages For All Records...:         │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │  Average Number Of Doors Used For All Records.:         │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │  Average Number Of New Callers For All Records:         │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfffffffffooooooooooo"},
         {"          │                                                         │           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          ├─────────────────────────────────────────────────────────┤           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          │ (Q)uit To Main  (C)ycle Stat's  (E)xit To Dos           │           "_cp437,
          "ooooooooooffrcrgggggggggggggrcrgggggggggggggrcrgggggggggggggggggggggfooooooooooo"},
         {"          ╘═════════════════════════════════════════════════════════╛           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
     }}},
    {"totals",
     totals_screen_image,
     'o',
     {{
         {"          ╒[ TALVEK Log File Display Section ]═══[ Zellor Software ]╕           "_cp437,
          "oooooooooofffbrmyfccmmmmgggggccccccccrrrrrrrrffffffZZZZZZZZZZZZZZZZffooooooooooo"},
         {"          ├─────────────────────────────────────────────────────────┤           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          │                                                         │           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          │  Total Number Of Calls For All Records.......:          │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │  Total Number Of Uploads For All Records.....:          │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │  Total Number Of Downloads For All Records...:          │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │  Total Number Of Messages For All Records....:          │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │  Total Number Of Doors Used For All Records..:          │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │  Total Number Of New Callers For All Records.:          │           "_cp437,
          "oooooooooofffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfffffffffffooooooooooo"},
         {"          │                                                         │           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          ├─────────────────────────────────────────────────────────┤           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          │ (Q)uit To Main  (C)ycle Stat's  (E)xit To Dos           │           "_cp437,
          "ooooooooooffrcrgggggggggggggrcrgggggggggggggrcrgggggggggggggggggggggfooooooooooo"},
         {"          ╘═════════════════════════════════════════════════════════╛           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
     }}},
    {"maxima",
     maxima_screen_image,
     'o',
     {{
         {"          ╒[ TALVEK Log File Display Section ]═══[ Zellor Software ]╕           "_cp437,
          "oooooooooofffbrmyfccmmmmgggggccccccccrrrrrrrrffffffZZZZZZZZZZZZZZZZffooooooooooo"},
         {"          ├─────────────────────────────────────────────────────────┤           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          │                                                         │           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          │ Most Calls Found Out Of All Records......:              │           "_cp437,
          "ooooooooooffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │ Most Uploads Found Out Of All Records....:              │           "_cp437,
          "ooooooooooffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │ Most Downloads Found Out Of All Records..:              │           "_cp437,
          "ooooooooooffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │ Most Messages Found Out Of All Records...:              │           "_cp437,
          "ooooooooooffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │ Most Doors Used Found Out Of All Records.:              │           "_cp437,
          "ooooooooooffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfooooooooooo"},
         {"          │ Most New Callers Found Out Of All Records:              │           "_cp437,
          "ooooooooooffyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyfffffffffffffffooooooooooo"},
         {"          │                                                         │           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          ├─────────────────────────────────────────────────────────┤           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
         {"          │ (Q)uit To Main  (C)ycle Stat's  (E)xit To Dos           │           "_cp437,
          "ooooooooooffrcrgggggggggggggrcrgggggggggggggrcrgggggggggggggggggggggfooooooooooo"},
         {"          ╘═════════════════════════════════════════════════════════╛           "_cp437,
          "oooooooooofffffffffffffffffffffffffffffffffffffffffffffffffffffffffffooooooooooo"},
     }}},
};

// Builds each image once and walks it in screen coordinates, comparing character and attribute
// together. Rows outside the frame are checked against a made-up blank row, so stray text or a
// wrong colour there fails as well.
TEST(ViewerScreens, EachScreenCellByCell) {
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.name);
    const ScreenImage image = picture.image();
    // Named strings, not temporaries, because the PictureRow made for a blank row only views them.
    // Both must live until the last row of this picture has been compared.
    const std::string blank_text(kScreenColumns, ' ');
    // A blank cell still has an attribute: 0x0F around the browse screen and 0x0E around the other
    // three.
    const std::string blank_attributes(kScreenColumns, picture.outside);
    // Starts anew for each picture, so many wrong cells in one do not hide the reports of the
    // next.
    int mismatches = 0;
    // Rows and columns count from 1, as in the picture's description and in the failure messages;
    // 1 is taken off only where an index is formed.
    for (int row = 1; row <= kScreenRows; ++row) {
      // 6 to 18 are 13 rows, the size of Picture::rows. Changing one of these without the other
      // would index outside the array or leave rows unchecked.
      const bool framed = row >= 6 && row <= 18;
      const PictureRow expected =
          framed ? picture.rows[static_cast<std::size_t>(row - 6)] : PictureRow{blank_text, blank_attributes};
      // Guards the indexing by column below. An ASSERT ends the whole test, later pictures
      // included, since a row of the wrong length means that the table itself is mistyped. The
      // blank rows pass through here too, so kScreenColumns has to be 80.
      ASSERT_EQ(expected.text.size(), 80u) << "row " << row;
      // Checked apart from the text, because the two strings are typed separately and one letter
      // too few would shift every attribute after it.
      ASSERT_EQ(expected.attributes.size(), 80u) << "row " << row;
      for (int column = 1; column <= kScreenColumns; ++column) {
        // The image is one flat run of cells, row after row. Row 6, column 11, the frame's top
        // left corner, is at 5 * 80 + 10 = 410.
        const Cell cell = image[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
        const auto i = static_cast<std::size_t>(column - 1);
        // The cast goes through an unsigned byte because the frame characters lie above 0x7F and
        // would be negative where char is signed.
        const Cell wanted{static_cast<std::uint8_t>(expected.text[i]), kAttributeCodes.at(expected.attributes[i])};
        // The order matters: for an equal cell the || stops before the increment, so only
        // mismatches are counted. The first ten of a picture are reported and the rest passed
        // over, since a single shifted row could otherwise print dozens of messages.
        if (cell == wanted || ++mismatches > 10) continue;
        // Row and column are written before std::hex and stay decimal, while both attributes after
        // it are hexadecimal, so white on black shows as 0xf. int{} is needed because a byte-sized
        // attribute would be printed as a character.
        ADD_FAILURE() << "row " << row << " column " << column << ": '" << cell.character << "' 0x" << std::hex
                      << int{cell.attribute} << ", expected '" << wanted.character << "' 0x" << int{wanted.attribute};
      }
    }
  }
}

}  // namespace
}  // namespace talvek
