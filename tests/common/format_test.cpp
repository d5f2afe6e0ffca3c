/*
 * Covers printf-style formatting and the CP437 character set. format_text() returns the finished
 * string, while format_to() hands it over piece by piece with a flag for text arguments; the
 * _cp437 literal turns UTF-8 glyphs into single bytes, and append_glyph_utf8() goes the other way.
 */
#include <gtest/gtest.h>

#include "common/common.h"

namespace talvek {
namespace {

struct FormatCase {
  std::string_view format;
  std::string expected;
  std::string actual;
};

TEST(FormatText, FollowsCConversionRules) {
  // The conversion, not the argument's type, settles the width: %hu turns -1 into 65535, %d keeps
  // the low 32 bits of 0xFFFFFFFF and prints -1, and %ld keeps 64 bits. A conversion without an
  // argument prints nothing.
  const FormatCase cases[] = {
      {"%5hu", "65535", format_text("%5hu", std::uint16_t{65535})},
      {"%5hu of -1", "65535", format_text("%5hu", -1)},
      {"%5d of int16 -1", "   -1", format_text("%5d", std::int16_t{-1})},
      {"%5d of int16 -32768", "-32768", format_text("%5d", std::int16_t{-32768})},
      {"%5d of int8", "  -56", format_text("%5d", static_cast<std::int8_t>(200))},
      {"%-26hu", "0" + std::string(25, ' '), format_text("%-26hu", std::uint16_t{0})},
      {"%-26d", std::string("-1") + std::string(24, ' '), format_text("%-26d", std::int16_t{-1})},
      {"%u.%02u", "2.05", format_text("%u.%02u", 2U, 5U)},
      {"%ld of %ld      %ld%%", "1 of 3      33%", format_text("%ld of %ld      %ld%%", 1, 3, 33)},
      {"%ld 64-bit", "4294967296", format_text("%ld", std::int64_t{4294967296})},
      {"%d wraps to 32 bits", "-1", format_text("%d", std::int64_t{0xFFFFFFFF})},
      {"%-3ld %s", "5   12-25-95", format_text("%-3ld %s", 5, "12-25-95")},
      {"%c", "\x03", format_text("%c", 3)},
      {"%s unchanged", "%s%d", format_text("name %s", "%s%d").substr(5)},
      {"%.3s", "abc", format_text("%.3s", "abcdef")},
      {"missing argument", "a", format_text("a%d")},
      {"lone percent at the end", "100%", format_text("100%")},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.format;
}

TEST(FormatText, MarksOnlyTextValuesAsData) {
  std::string program;
  std::string data;
  const FormatArg args[] = {FormatArg("\x1b[2J"), FormatArg(42)};
  // The number 42 is formatted by the program and so lands with the format's own text; only the
  // string argument is data.
  format_to("A %s B %d\n", args, [&](std::string_view piece, bool is_data) { (is_data ? data : program) += piece; });
  EXPECT_EQ(program, "A  B 42\n");
  EXPECT_EQ(data, "\x1b[2J");
}

TEST(Cp437, ConvertsGlyphsToTheirBytes) {
  EXPECT_EQ("■ "_cp437, "\xFE ");
  EXPECT_EQ("║█▀═"_cp437, "\xBA\xDB\xDF\xCD");
  EXPECT_EQ("╒[ ]╕"_cp437, "\xD5[ ]\xB8");
  EXPECT_EQ("\x0c\x02\n"_cp437, "\x0c\x02\n");
}

TEST(Cp437, GlyphsRoundTripThroughUtf8) {
  std::string out;
  // Bytes 0x00 and 0xFF have no visible glyph and come out as a space and a no-break space.
  for (const std::uint8_t byte : {0x00, 0x01, 0x1B, 0x41, 0x7F, 0xB0, 0xFE, 0xFF}) append_glyph_utf8(out, byte);
  EXPECT_EQ(out, " ☺←A⌂░■\u00A0");
}

}  // namespace
}  // namespace talvek
