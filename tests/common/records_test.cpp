/*
 * Pins the byte layouts of the day record and the BBS's host records, and what decoding does with
 * input that is short, unterminated or has odd lengths. Expected bytes are written out by hand, so
 * an encoder and decoder that are wrong in the same way still fail.
 */
#include <gtest/gtest.h>

#include "common/common.h"

namespace talvek {
namespace {

// Nine date bytes, five 16-bit words and one count byte make the twenty. Each word has two
// different bytes, except doors, so a swapped order shows: 0x0102 must appear as 02 01. The count
// 200 read as signed is 200 - 256 = -56.
TEST(DayRecord, EncodesTheTwentyByteLayoutLittleEndian) {
  DayRecord record;
  record.set_date("12-25-95");
  record.calls = 0x0102;
  record.messages = 0x0304;
  record.uploads = 0x0506;
  record.downloads = 0x0708;
  record.doors = 0xFFFF;
  record.new_callers = 200;
  const DayRecordBytes expected = {'1',  '2',  '-',  '2',  '5',  '-',  '9',  '5',  0,    0x02,
                                   0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0xFF, 0xFF, 200};
  EXPECT_EQ(encode_day_record(record), expected);
  EXPECT_EQ(decode_day_record(expected), record);
  EXPECT_EQ(record.new_callers_signed(), -56);
}

TEST(DayRecord, DateNeverReadsPastItsField) {
  DayRecordBytes bytes{};
  bytes.fill('7');
  const DayRecord record = decode_day_record(bytes);
  EXPECT_EQ(record.date_text(), "777777777");  // no NUL: all nine bytes, nothing more

  DayRecord cut;
  // Eight characters are kept, which leaves the ninth byte for the NUL.
  cut.set_date("123456789ABC");
  EXPECT_EQ(cut.date_text(), "12345678");
  // The explicit length 5 carries the NUL into the view, and the split literal keeps "\0" from
  // joining the digits after it as one octal escape.
  cut.set_date(
      std::string_view("12\0"
                       "45",
                       5));
  EXPECT_EQ(cut.date_text(), "12");
}

TEST(DayRecord, ShortReadKeepsTheFieldsItDidNotReach) {
  DayRecord record;
  record.calls = 7;
  record.new_callers = 9;
  const std::uint8_t head[] = {'A', 0, 0, 0, 0, 0, 0, 0, 0, 0x05};  // date and calls' low byte only
  decode_day_record(head, record);
  EXPECT_EQ(record.date_text(), "A");
  // Only the low byte of calls was replaced: 0x0007 became 0x0005, its high byte still being the
  // old 0.
  EXPECT_EQ(record.calls, 5);
  EXPECT_EQ(record.new_callers, 9);
}

TEST(HostRecords, LengthPrefixedTexts) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t capacity;
    std::string expected;
  };
  const Case cases[] = {
      {"length 0", {0, 'A', 'B'}, 27, ""},
      {"length 128 reads as negative", {128, 'A', 'B'}, 27, ""},
      {"length 255 reads as negative", {255, 'A', 'B'}, 27, ""},
      {"NUL inside ends early", {4, 'A', 0, 'B', 'C'}, 27, "A"},
      {"cut to capacity", {10, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}, 8, "12345678"},
      {"short record reads zero bytes as the end", {5, 'A', 'B'}, 27, "AB"},
      {"no record at all", {}, 27, ""},
  };
  // The name is streamed so that a failure tells which row of the table it came from.
  for (const Case& c : cases) EXPECT_EQ(take_length_prefixed_text(c.bytes, 0, c.capacity), c.expected) << c.name;
}

TEST(HostRecords, ShortFilesLeaveTheRestZero) {
  const std::vector<std::uint8_t> node_head = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
  const NodeRecord node = decode_node_record(node_head);  // 19 bytes: the length but no characters
  EXPECT_EQ(node.chat_available, 1);
  EXPECT_EQ(node.data_dir, "");
  // Seven bytes end just before offset 7, where chat_available stands, so it reads as 0 although
  // the full head holds 1.
  EXPECT_EQ(decode_node_record(std::span<const std::uint8_t>(node_head.data(), 7)).chat_available, 0);

  std::vector<std::uint8_t> system(kSystemRecordSize, 0);
  system[31] = 0xFF;
  system[32] = 0xFF;
  system[33] = 0xFF;
  system[34] = 0xFF;
  system[160] = 200;
  const SystemRecord decoded = decode_system_record(system);
  EXPECT_EQ(decoded.total_calls, -1);
  EXPECT_EQ(decoded.new_users_today, 200);
  // A cut after 32 bytes leaves just the lowest byte of the total at offset 31, so the result is
  // 255 and not -1.
  EXPECT_EQ(decode_system_record(std::span<const std::uint8_t>(system.data(), 32)).total_calls, 0xFF);
}

}  // namespace
}  // namespace talvek
