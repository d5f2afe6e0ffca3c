/*
 * Drives the two consoles against test doubles: ReportConsole writes into a TranscriptSink, which
 * gathers text in runs of one colour and counts bells, while ScreenConsole keeps a grid of cells
 * and passes keys, bells and pauses to a ScriptedScreenDevice. Each test builds its own double and
 * console, then reads the result back from the sink, the grid or the device.
 */
#include <gtest/gtest.h>

#include "common/common.h"
#include "tests/support/console_doubles.h"

namespace talvek {
namespace {

using Segment = TranscriptSink::Segment;

TEST(ReportConsole, EachLineEndPairIsOneLine) {
  TranscriptSink sink;
  ReportConsole console(sink);
  console.write_string("title");
  console.write_string("\r\nnotice\r\n");
  // Pairs are taken from the left, so "\n\r\n\r" is two line ends, not three; a lone "\n" also
  // counts as one.
  console.write_string("\n\r\n\rmessage\n\r");
  console.write_string("■ Writing [x]..."_cp437);
  console.write_string("Done!\n\r");
  console.write_string("\n");
  EXPECT_EQ(sink.plain(), "title\nnotice\n\n\nmessage\n\xFE Writing [x]...Done!\n\n");
}

TEST(ReportConsole, KeepsEveryCharactersColourAndRingsBells) {
  TranscriptSink sink;
  ReportConsole console(sink);
  console.set_text_colour(12);
  console.write_string("A\n\r");
  console.set_text_colour(4);
  console.write_string("B\n\r\a");
  console.set_text_background(1);
  console.set_text_colour(14);
  console.write_string("C");
  // The attribute holds the background in its high four bits: background 1 with text 14 gives
  // 0x1E. The bell is counted but leaves no character in a segment.
  EXPECT_EQ(sink.segments, (std::vector<Segment>{{0x0C, "A\n"}, {0x04, "B\n"}, {0x1E, "C"}}));
  EXPECT_EQ(sink.bells, 1);
}

TEST(ReportConsole, DataNeverActsAsControlCodes) {
  TranscriptSink sink;
  ReportConsole console(sink);
  // Only the format's own "\n\r" is folded into a line end.
  console.print("[%s]\n\r", std::string("a\nb\rc\ad\x1b"));
  EXPECT_EQ(sink.plain(), "[a\nb\rc\ad\x1b]\n");  // the data's bytes stay as characters
  EXPECT_EQ(sink.bells, 0);
  ASSERT_EQ(sink.segments.size(), 1U);
}

TEST(ScreenConsole, ActsAsVideoMemory) {
  ScriptedScreenDevice device;
  ScreenConsole console(device);
  console.set_attribute(0x1E);
  console.clear_screen();
  EXPECT_EQ(console.grid().cell(24, 79), (Cell{' ', 0x1E}));
  // go_to() takes column then row, both from 1, but cell() takes row then column from 0, so this
  // is cell(1, 78).
  console.go_to(79, 2);
  console.write_string("ABC");  // wraps to the next row
  EXPECT_EQ(console.grid().cell(1, 78).character, 'A');
  EXPECT_EQ(console.grid().cell(1, 79).character, 'B');
  EXPECT_EQ(console.grid().cell(2, 0).character, 'C');
  console.go_to(5, 5);
  console.write_string("x\ny");  // a line feed goes down without returning
  EXPECT_EQ(console.grid().cell(4, 4).character, 'x');
  EXPECT_EQ(console.grid().cell(5, 5).character, 'y');
  // The first backspace returns to column 0 and the second stops there, so q overwrites z.
  console.write_string("\rz\b\bq");
  EXPECT_EQ(console.grid().cell(5, 0).character, 'q');
  console.go_to(81, 1);  // ignored
  console.go_to(0, 1);
  EXPECT_EQ(console.grid().cursor_column, 1);
  console.write_cell(14, 20, 0xB0, 0x1E);
  EXPECT_EQ(console.grid().cell(14, 20), (Cell{0xB0, 0x1E}));
  console.write_cell(25, 0, 'X', 0x1E);  // outside: nothing happens
}

TEST(ScreenConsole, ClearToEndOfLineAndScrolling) {
  ScriptedScreenDevice device;
  ScreenConsole console(device);
  console.put_block(filled_image(Cell{'#', 0x0F}));
  console.set_attribute(0x0A);
  // Column 20 is cell 19, so 19 marks survive and 61 blanks in the current attribute complete the
  // 80.
  console.go_to(20, 20);
  console.clear_to_end_of_line();
  EXPECT_EQ(console.grid().row_text(20), std::string(19, '#') + std::string(61, ' '));
  EXPECT_EQ(console.grid().cell(19, 19).attribute, 0x0A);
  console.go_to(1, 25);
  console.write_string("\n");
  EXPECT_EQ(console.grid().row_text(19), std::string(19, '#') + std::string(61, ' '));
  EXPECT_EQ(console.grid().row_text(25), std::string(80, ' '));
}

TEST(ScreenConsole, KeysBellsAndPausesGoThroughTheDevice) {
  ScriptedScreenDevice device({'a', 0, 72});
  ScreenConsole console(device);
  console.go_to(1, 24);
  EXPECT_EQ(console.read_key_with_echo(), 'a');
  EXPECT_EQ(console.grid().cell(23, 0).character, 'a');
  EXPECT_EQ(console.read_key(), 0);
  EXPECT_EQ(console.read_key(), 72);
  EXPECT_EQ(console.read_key(), kEndOfInput);
  console.beep();
  console.write_string("\a");
  console.sleep(2);
  console.delay(std::chrono::milliseconds(100));
  EXPECT_EQ(device.bells, 2);
  // sleep() counts seconds: 2000 ms plus 100 ms.
  EXPECT_EQ(device.paused, std::chrono::milliseconds(2100));
  EXPECT_EQ(device.last_shown.cell(23, 0).character, 'a');
}

}  // namespace
}  // namespace talvek
