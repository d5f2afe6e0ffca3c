/*
 * Checks how bytes read from a terminal turn into DOS key codes, where an extended key comes out
 * as 0 followed by its scan code. The table cases go through one helper that feeds each chunk to a
 * fresh decoder, drains it, and at the end drains it once more as idle. Two direct tests then pin
 * what that helper hides: when a held escape is released, and which call returns which half of an
 * extended key.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace talvek {
namespace {

// Feeds each chunk as one read, takes every code the decoder gives while more
// input may follow, then lets the input go idle and takes the rest.
std::vector<int> decode(const std::vector<std::string>& chunks) {
  KeyDecoder decoder;
  std::vector<int> codes;
  for (const std::string& chunk : chunks) {
    // Draining before the next chunk arrives is what tests split sequences. For the chunks ESC,
    // "[" and "A" the first two drains must give nothing, and the third gives 0, 72.
    decoder.feed(chunk);
    while (const auto code = decoder.next(false)) codes.push_back(*code);
  }
  while (const auto code = decoder.next(true)) codes.push_back(*code);
  return codes;
}

struct KeyCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<int> codes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Failures then show the case's name instead of its raw bytes.
void PrintTo(const KeyCase& named_case, std::ostream* out) { *out << named_case.name; }

class KeyDecoderTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTable, DecodesToDosCodes) { EXPECT_EQ(decode(GetParam().chunks), GetParam().codes); }

// A hex escape takes in all hex digits that follow it, so a chunk with a digit or a letter from A
// to F right after \x1B needs a split literal. The NUL case uses the counting constructor because
// a string built from "\0" would be empty.
const KeyCase kKeyCases[] = {
    {"printable", {"aZ~ 1"}, {'a', 'Z', '~', ' ', '1'}},
    {"high_bytes_as_themselves", {"\x80\xFE\xFF"}, {128, 254, 255}},
    {"enter_cr_and_lf", {"\r\n"}, {13, 13}},
    {"backspace_127_and_8", {"\x7F\x08"}, {8, 8}},
    {"tab", {"\t"}, {9}},
    {"ctrl_at_as_extended", {std::string(1, '\0')}, {0, 3}},
    {"lone_escape", {"\x1B"}, {27}},
    {"escape_then_letter", {"\x1Bx"}, {27, 'x'}},
    {"escape_escape_up", {"\x1B\x1B[A"}, {27, 0, 72}},
    {"csi_cursor_keys", {"\x1B[A\x1B[B\x1B[C\x1B[D\x1B[H\x1B[F"}, {0, 72, 0, 80, 0, 77, 0, 75, 0, 71, 0, 79}},
    {"ss3_cursor_keys", {"\x1BOA\x1BOB\x1BOC\x1BOD\x1BOH\x1BOF"}, {0, 72, 0, 80, 0, 77, 0, 75, 0, 71, 0, 79}},
    {"ss3_f1_to_f4", {"\x1BOP\x1BOQ\x1BOR\x1BOS"}, {0, 59, 0, 60, 0, 61, 0, 62}},
    {"tilde_editing_keys",
     {"\x1B[1~\x1B[7~\x1B[4~\x1B[8~\x1B[2~\x1B[3~\x1B[5~\x1B[6~"},
     {0, 71, 0, 71, 0, 79, 0, 79, 0, 82, 0, 83, 0, 73, 0, 81}},
    {"tilde_f1_to_f5", {"\x1B[11~\x1B[12~\x1B[13~\x1B[14~\x1B[15~"}, {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
    {"tilde_f6_to_f12",
     {"\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~\x1B[23~\x1B[24~"},
     {0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
    {"modifiers_ignored", {"\x1B[1;5A\x1B[3;2~\x1B[1;2P\x1BO5D"}, {0, 72, 0, 83, 0, 59, 0, 75}},
    {"linux_console_f1_to_f5", {"\x1B[[A\x1B[[B\x1B[[C\x1B[[D\x1B[[E"}, {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
    {"split_after_escape", {"\x1B", "[", "A"}, {0, 72}},
    {"split_inside_parameters", {"\x1B[1", "5~"}, {0, 63}},
    {"split_linux_console", {"\x1B[", "[", "B"}, {0, 60}},
    {"split_among_plain_keys", {"a\x1B", "[B", "c"}, {'a', 0, 80, 'c'}},
    {"unknown_tilde_dropped", {"\x1B[200~x"}, {'x'}},
    {"private_sequence_dropped", {"\x1B[?25hx"}, {'x'}},
    {"unknown_letter_dropped", {"\x1B[Mx\x1BOxy\x1B[[Zz"}, {'x', 'y', 'z'}},
    {"broken_sequence_keeps_next_key", {"\x1B[1\x1B[A"}, {0, 72}},
    {"cut_off_sequence_dropped_when_idle", {"\x1B[1;"}, {}},
    {"endless_parameters_dropped", {"\x1B[" + std::string(40, '1') + "~q"}, {'q'}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTable, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

TEST(KeyDecoder, HoldsALoneEscapeUntilTheInputIsIdle) {
  KeyDecoder decoder;
  decoder.feed("\x1B");
  // No code yet, since the escape could still be the start of a sequence whose rest comes with the
  // next read.
  EXPECT_EQ(decoder.next(false), std::nullopt);
  EXPECT_TRUE(decoder.holding_escape());
  EXPECT_EQ(decoder.next(true), 27);
  EXPECT_FALSE(decoder.holding_escape());
  EXPECT_EQ(decoder.next(true), std::nullopt);
}

TEST(KeyDecoder, GivesTheScanCodeOnTheCallAfterTheZero) {
  KeyDecoder decoder;
  decoder.feed("\x1B[Bq");
  EXPECT_EQ(decoder.next(false), 0);
  EXPECT_EQ(decoder.next(false), 80);
  EXPECT_EQ(decoder.next(false), 'q');
  EXPECT_EQ(decoder.next(false), std::nullopt);
}

}  // namespace
}  // namespace talvek
