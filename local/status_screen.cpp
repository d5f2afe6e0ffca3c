// The local status screen: the host's total callers and today's six counters
// in the blue box, and the key wait that runs the marquee under them.
#include <cstdint>

#include "local/local.h"

namespace talvek {

namespace {

constexpr std::uint8_t kOutside = make_attribute(15, 0);
constexpr std::uint8_t kFrame = make_attribute(15, 1);
constexpr std::uint8_t kInterior = make_attribute(14, 1);

// The box's top edge: the title in many colours, the maker's name blinking.
constexpr void put_title_row(ScreenImage& image) {
  constexpr int row = 6;
  put_text(image, row, 11, "╒[ "_cp437, kFrame);
  constexpr int title_colours[] = {9, 12, 13, 14, 15, 11};  // T A L V E K
  constexpr std::string_view title = "TALVEK";
  for (std::size_t i = 0; i < title.size(); ++i) {
    put_text(image, row, 14 + static_cast<int>(i), title.substr(i, 1), make_attribute(title_colours[i], 1));
  }
  put_text(image, row, 20, " ", kFrame);
  put_text(image, row, 21, "Local", make_attribute(13, 1));
  put_text(image, row, 26, " ", kFrame);
  put_text(image, row, 27, "Stat", make_attribute(10, 1));
  put_text(image, row, 31, " ", kFrame);
  put_text(image, row, 32, "Display", make_attribute(11, 1));
  put_text(image, row, 39, " ", kFrame);
  put_text(image, row, 40, "Section", make_attribute(12, 1));
  put_text(image, row, 47, " ]═[ "_cp437, kFrame);
  put_text(image, row, 52, "Zellor Software", make_attribute(14, 1, true));
  put_text(image, row, 67, " ]╕"_cp437, kFrame);
}

constexpr ScreenImage build_local_status_image() {
  ScreenImage image = filled_image(Cell{' ', kOutside});
  put_title_row(image);
  for (int row = 7; row <= 16; ++row) {
    put_text(image, row, 11, "│"_cp437, kFrame);
    fill_cells(image, row, 12, 68, Cell{' ', kInterior});
    put_text(image, row, 69, "│"_cp437, kFrame);
  }
  constexpr std::string_view labels[] = {
      "Total Number Of Callers.. :", "Total Calls Today........ :", "Total Uploads Today...... :",
      "Total Downloads Today.... :", "Total Messages Today..... :", "Total Door Usage Today... :",
      "Total New Users Today.... :",
  };
  int row = 8;
  for (const std::string_view label : labels) put_text(image, row++, 14, label, kInterior);
  put_text(image, 16, 24, "Press your favorite key to continue.", kInterior);
  put_text(image, 17, 11, "╘"_cp437, kFrame);
  for (int column = 12; column <= 68; ++column) put_text(image, 17, column, "═"_cp437, kFrame);
  put_text(image, 17, 69, "╛"_cp437, kFrame);
  return image;
}

constexpr ScreenImage kLocalStatusImage = build_local_status_image();

// Rows 8-14 from column 42, in yellow on blue. The 16-bit counters are shown
// unsigned except the door uses; the new-caller byte is signed.
void print_values(ScreenConsole& console, const SystemRecord& system, const DayRecord& today) {
  constexpr int value_column = 42;
  console.go_to(value_column, 8);
  print_grouped(console, system.total_calls, true);
  const std::uint16_t unsigned_counters[] = {today.calls, today.uploads, today.downloads, today.messages};
  int row = 9;
  for (const std::uint16_t counter : unsigned_counters) {
    console.go_to(value_column, row++);
    console.print("%-26hu", counter);
  }
  console.go_to(value_column, 13);
  console.print("%-26d", today.doors_signed());
  console.go_to(value_column, 14);
  console.print("%-26d", today.new_callers_signed());
}

}  // namespace

ScreenImage local_status_image() { return kLocalStatusImage; }

void show_local_status(ScreenConsole& console, const SystemRecord& system, const DayRecord& today, Probes& probes) {
  console.clear_screen();
  console.put_block(kLocalStatusImage);
  console.set_text_background(1);
  console.set_text_colour(14);
  print_values(console, system, today);
  console.go_to(1, 24);
  console.set_cursor_visible(false);

  // A key already waiting ends the wait before any marquee step. Only the
  // first code of an extended key is taken; the end of the input counts as a key.
  Marquee marquee(console, probes);
  while (!console.key_available()) marquee.turn();
  console.read_key_with_echo();

  console.set_cursor_visible(true);
  console.set_attribute(0x07);
  console.clear_screen();
}

}  // namespace talvek
