// The host's SFNODE.DAT and SFSYSTEM.DAT: their fields, length-prefixed
// texts and short files, the paths built from them, and their two stops.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/cp437.h"
#include "tests/generator/run_harness.h"

namespace talvek::test_support {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns each character into one byte, so escapes such as \x80 arrive as the raw values a record
// would hold.
Bytes bytes_of_text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// `record` starts with the length byte, followed by the text; `capacity` is the most characters
// the field may give.
struct TextCase {
  const char* name;
  Bytes record;
  std::size_t capacity;
  std::string expected;
};

// The result is the shortest of the length byte, the capacity and what is left of the record, and
// it ends early at a NUL. The length byte is signed, so 127 is the largest length, while 128
// (-128) and 255 (-1) give an empty text.
TEST(LengthPrefixedText, SignedLengthNulAndCapacity) {
  const std::string long_text(127, 'L');
  // The length byte is a literal of its own because a hex escape takes in every hex digit that
  // follows: "\x03ABCDEF" would be one escape. The two NUL cases pass a std::string with an
  // explicit size of 6, which keeps the bytes after the NUL.
  const TextCase cases[] = {
      {"length 0",
       bytes_of_text("\x00"
                     "ABC"),
       27, ""},
      {"length 3",
       bytes_of_text("\x03"
                     "ABCDEF"),
       27, "ABC"},
      {"length 127 cut to 27", bytes_of_text("\x7f" + long_text), 27, std::string(27, 'L')},
      {"length 127 cut to 8", bytes_of_text("\x7f" + long_text), 8, "LLLLLLLL"},
      {"length 128", bytes_of_text("\x80" + long_text), 27, ""},
      {"length 255", bytes_of_text("\xff" + long_text), 27, ""},
      {"NUL inside",
       bytes_of_text(std::string("\x05"
                                 "AB\0CD",
                                 6)),
       27, "AB"},
      {"NUL first",
       bytes_of_text(std::string("\x05\0"
                                 "ABCD",
                                 6)),
       27, ""},
      {"record ends inside the text",
       bytes_of_text("\x0a"
                     "ABC"),
       27, "ABC"},
      {"record ends at the length byte", bytes_of_text("\x0a"), 27, ""},
      {"record ends before the length byte", {}, 27, ""},
      {"control and high bytes kept", bytes_of_text("\x04\x1b[2J"), 27, "\x1b[2J"},
      {"exactly the capacity",
       bytes_of_text("\x08"
                     "12-31-96"),
       8, "12-31-96"},
      {"one past the capacity",
       bytes_of_text("\x0a"
                     "12-31-1996"),
       8, "12-31-19"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(take_length_prefixed_text(c.record, 0, c.capacity), c.expected) << c.name;
  }
  // The offset is that of the length byte, not of the text: the two x's are skipped, and the 2 at
  // offset 2 takes "AB".
  EXPECT_EQ(take_length_prefixed_text(bytes_of_text("xx\x02"
                                                    "AB"),
                                      2, 27),
            "AB");
}

TEST(HostRecords, FieldsAtTheirOffsets) {
  SystemRecord system;
  // Its two bytes differ and the top bit is set, so swapped bytes (0x0180) or a lost high bit
  // would show. 0x0304 below does the same for uploads, and the negative total_calls checks that
  // its sign survives.
  system.calls_today = 0x8001;
  system.messages_today = 2;
  system.uploads_today = 0x0304;
  system.downloads_today = 5;
  system.doors_today = 0xFFFF;
  system.total_calls = -123456;
  system.date = "01-17-96";
  system.sysop_name = std::string(29, 'S');
  system.new_users_today = 200;
  system.rip_support = 1;
  const SystemRecord decoded = decode_system_record(sample::encode_system_record(system));
  EXPECT_EQ(decoded.calls_today, 0x8001);
  EXPECT_EQ(decoded.messages_today, 2);
  EXPECT_EQ(decoded.uploads_today, 0x0304);
  EXPECT_EQ(decoded.downloads_today, 5);
  EXPECT_EQ(decoded.doors_today, 0xFFFF);
  EXPECT_EQ(decoded.total_calls, -123456);
  EXPECT_EQ(decoded.date, "01-17-96");
  EXPECT_EQ(decoded.sysop_name, system.sysop_name);
  EXPECT_EQ(decoded.new_users_today, 200);
  EXPECT_EQ(decoded.rip_support, 1);

  const NodeRecord node = decode_node_record(sample::encode_node_record(3, "C:\\SF\\DATA\\"));
  EXPECT_EQ(node.chat_available, 3);
  EXPECT_EQ(node.data_dir, "C:\\SF\\DATA\\");
}

TEST(HostRecords, EachShortHeadOfASampleRecordLeavesTheRestZero) {
  const Bytes full_node = sample::encode_node_record(9, "C:\\SF\\DATA\\");
  // Decodes only the first `size` bytes of the node record. The heads stop on both sides of a
  // field's edge: chat_available is byte 7, so 7 bytes leave it zero and 8 bytes give 9.
  const auto node_head = [&](std::size_t size) {
    return decode_node_record(Bytes(full_node.begin(), full_node.begin() + size));
  };
  EXPECT_EQ(node_head(0).chat_available, 0);
  EXPECT_EQ(node_head(7).chat_available, 0);
  EXPECT_EQ(node_head(8).chat_available, 9);
  // The length byte of data_dir is byte 18. A head of 18 bytes lacks it, 19 bytes hold the length
  // but no text, and 23 bytes hold four characters, "C:\S".
  EXPECT_EQ(node_head(18).data_dir, "");
  EXPECT_EQ(node_head(19).data_dir, "");
  EXPECT_EQ(node_head(23).data_dir, "C:\\S");

  // calls_today starts at byte 1 with its low byte first, so 0x34 0x12 is 0x1234. The record ends
  // after the low byte of messages_today, and its missing high byte counts as zero.
  const SystemRecord head = decode_system_record(Bytes{0x00, 0x34, 0x12, 0x78});
  EXPECT_EQ(head.calls_today, 0x1234);
  EXPECT_EQ(head.messages_today, 0x78);
  EXPECT_EQ(head.doors_today, 0);
  EXPECT_EQ(head.date, "");
  EXPECT_EQ(head.sysop_name, "");
  EXPECT_EQ(head.rip_support, 0);
}

struct HostStopCase {
  const char* name;
  std::string data_dir;
  // When false, SFNODE.DAT is removed after it has been written, and `data_dir` plays no part.
  bool node_file;
  std::string_view expected;  // the transcript after the title block
};

TEST(HostFiles, StopsWhenAFileCannotBeFound) {
  // The file name is joined straight onto data_dir, with no backslash added, and the path is shown
  // in upper case. In the 27-character case "C:\SF\DATA\" takes 11 characters, which leaves room
  // for the 16 letters A to P. The bell comes after "Halting!" for the node file and before it for
  // SFSYSTEM.DAT.
  const HostStopCase cases[] = {
      {"no node file", "C:\\SF\\DATA\\", false, "\n■ Can't Find Or Open C:\\SF\\SFNODE.DAT\n■ Halting!\n\a"_cp437},
      {"data_dir without a backslash", "C:\\SF\\DATA", true,
       "\n■ Can't Find Or Open C:\\SF\\DATASFSYSTEM.DAT\n\a■ Halting!\n"_cp437},
      {"data_dir in lower case", "c:\\sf\\data", true,
       "\n■ Can't Find Or Open C:\\SF\\DATASFSYSTEM.DAT\n\a■ Halting!\n"_cp437},
      {"data_dir cut to 27 characters", "C:\\SF\\DATA\\ABCDEFGHIJKLMNOPQRS", true,
       "\n■ Can't Find Or Open C:\\SF\\DATA\\ABCDEFGHIJKLMNOPSFSYSTEM.DAT\n\a■ Halting!\n"_cp437},
      {"data_dir naming a missing directory", "C:\\SF\\NONE\\", true,
       "\n■ Can't Find Or Open C:\\SF\\NONE\\SFSYSTEM.DAT\n\a■ Halting!\n"_cp437},
  };
  for (const HostStopCase& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratorHarness bbs;
    bbs.write_config(kWorkingConfig);
    bbs.write_node(sample::encode_node_record(1, c.data_dir));
    if (!c.node_file) std::filesystem::remove(bbs.home() / "SFNODE.DAT");
    EXPECT_EQ(bbs.run({"C:\\SF"}), 1);
    EXPECT_EQ(bbs.transcript().plain(), error_heading() + c.expected);
    std::vector<ColouredLine> lines = bbs.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].colour, 10);
    EXPECT_EQ(lines[3], (ColouredLine{4, "■ Halting!"_cp437}));
    EXPECT_EQ(bbs.transcript().bells, 1);
    EXPECT_EQ(bbs.final_colour(), 7);
    // Neither stop may leave a day file or a log behind, so the host's files have to be found
    // before these are created.
    EXPECT_FALSE(std::filesystem::exists(bbs.data() / "TALVEKTO.DAT"));
    EXPECT_FALSE(std::filesystem::exists(bbs.current() / "TALVEK.LOG"));
  }
}

// An empty DataDir puts SFSYSTEM.DAT and the day files in the current directory.
TEST(HostFiles, EmptyDataDirMeansTheCurrentDirectory) {
  // The length byte is signed, so 128 (-128) and 200 (-56) count as empty just as 0 does.
  for (const std::uint8_t length_byte : {std::uint8_t{0}, std::uint8_t{128}, std::uint8_t{200}}) {
    SCOPED_TRACE(int{length_byte});
    GeneratorHarness bbs;
    Bytes node = sample::encode_node_record(1, "C:\\SF\\DATA\\");
    // Only the length byte changes. The old path text still follows it in the record, so the test
    // also shows that this text is not used.
    node[18] = length_byte;
    bbs.write_node(node);
    SystemRecord system;
    system.date = "02-02-96";
    system.calls_today = 3;
    sample::write_file(bbs.current() / "SFSYSTEM.DAT", sample::encode_system_record(system));
    EXPECT_EQ(bbs.run_local(), 0);
    EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEKTO.DAT"), day_bytes("02-02-96", 3, 0, 0, 0, 0, 0));
    // On a first run there is no day before, so TALVEKYS.DAT starts as 20 zero bytes.
    EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEKYS.DAT"), Bytes(20, 0));
    EXPECT_FALSE(std::filesystem::exists(bbs.data() / "TALVEKTO.DAT"));
  }
}

// The host's files are only read: read-only files on a read-only share still work.
TEST(HostFiles, ReadOnlyHostFilesAreReadAndLeftAlone) {
  GeneratorHarness bbs;
  SystemRecord system;
  system.calls_today = 4;
  bbs.write_system(system);
  // Both files are read before the run, to be compared byte for byte afterwards.
  const Bytes node_before = bbs.bytes_of(bbs.home() / "SFNODE.DAT");
  const Bytes system_before = bbs.bytes_of(bbs.data() / "SFSYSTEM.DAT");
  ::chmod((bbs.home() / "SFNODE.DAT").c_str(), 0444);
  ::chmod((bbs.data() / "SFSYSTEM.DAT").c_str(), 0444);
  // For an unprivileged user this fails if either file is opened for writing as well as reading,
  // since mode 0444 refuses that; root is not held back by it.
  EXPECT_EQ(bbs.run_local(), 0);
  // The system record was given no date, so the stored day has an empty one. Its 4 calls show that
  // the read-only SFSYSTEM.DAT really was read.
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_bytes("", 4, 0, 0, 0, 0, 0));
  EXPECT_EQ(bbs.bytes_of(bbs.home() / "SFNODE.DAT"), node_before);
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "SFSYSTEM.DAT"), system_before);
}

}  // namespace
}  // namespace talvek::test_support
