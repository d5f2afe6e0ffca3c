// TALVEK.CFG: six lines read in DOS text mode, texts of at most 49
// characters, numbers converted as atoi does, and the two stops.

#include <gtest/gtest.h>

#include "common/cp437.h"
#include "tests/generator/run_harness.h"
#include "tests/support/console_doubles.h"

namespace talvek::test_support {
namespace {

// read_config over one TALVEK.CFG (none without `text`) in a fresh current
// directory, with four data files held open as a run holds them.
struct ConfigRead {
  // The steps are in a fixed order: the file access has to exist before HELD.DAT can be opened
  // through it, and chat_available has to be set before read_config works out chat_on. Nothing is
  // written for an absent `text`, while an empty one makes an empty TALVEK.CFG, which is a
  // different stop.
  explicit ConfigRead(std::optional<std::string_view> text, std::uint8_t chat_available = 0) {
    if (text) sample::write_text_file(temp / "TALVEK.CFG", *text);
    run.files.emplace(temp.path());
    run.host.node.chat_available = chat_available;
    sample::write_text_file(temp / "HELD.DAT", "x");
    // The four handles share one small file, since the tests ask only whether they are still open
    // afterwards.
    for (BinaryFile* file :
         {&run.host.node_file, &run.host.system_file, &run.days.today_file, &run.days.yesterday_file}) {
      *file = run.files->open_read_only("HELD.DAT");
    }
    try {
      read_config(run);
    } catch (const ProgramExit& exit) {
      // A stop arrives here as an exception, so the test can go on to look at the screen, the
      // handles and the code.
      exit_code = exit.code;
    }
  }
  // One open handle is enough for true, so expecting false demands that all four are closed.
  bool data_files_open() {
    return run.host.node_file.is_open() || run.host.system_file.is_open() || run.days.today_file.is_open() ||
           run.days.yesterday_file.is_open();
  }

  // The order of the members matters: platform is built from temp, console and machine, and run
  // from platform. Destruction goes the other way, so run is gone before the things it refers to
  // and before the directory object.
  TempDirectory temp;
  TranscriptSink sink;
  ReportConsole console{sink};
  FakeMachine machine;
  RecordedDiagnostics diagnostics;
  GeneratorPlatform platform{temp.path(), console, machine, nullptr, diagnostics};
  Run run{platform};
  // Stays empty when read_config returns normally.
  std::optional<int> exit_code;
};

std::string with_numbers(std::string_view line5, std::string_view line6) {
  return "A.ASC\nA.ANS\nA.RIP\nName\n" + std::string(line5) + "\n" + std::string(line6) + "\n";
}

// One text has two expected results because the two settings keep different widths of the
// converted number.
struct NumberCase {
  std::string line;
  bool non_breakable;  // as line 5
  bool page_status;    // as line 6
};

TEST(Config, NumbersAreReadAsAtoiWithEightAndSixteenBitFlags) {
  const NumberCase cases[] = {
      {"1", true, true},
      {"+1", true, true},
      {"-1", true, true},
      {"1x", true, true},
      {"   1", true, true},
      {"\t\v\f 1", true, true},
      {"0", false, false},
      {"", false, false},
      {"x1", false, false},
      {"256", false, true},
      {"255", true, true},
      {"2", true, true},
      {"65536", false, false},
      {"65537", true, true},
      {"-256", false, true},
      {"- 1", false, false},
      {"+-1", false, false},
      {"0001", true, true},
      {"4294967297", true, true},
      {"4294967296", false, false},
      {"99999999999999999999", true, true},
      {"1 2", true, true},
      {std::string(300, ' ') + "1", false, false},
  };
  // Each text is tried on one line with "0" on the other, so a number that reached the wrong
  // setting would fail the check on the other flag.
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.line);
    ConfigRead as_line5(with_numbers(c.line, "0"));
    ASSERT_FALSE(as_line5.exit_code);
    EXPECT_EQ(as_line5.run.config.non_breakable, c.non_breakable);
    EXPECT_FALSE(as_line5.run.config.page_status);
    ConfigRead as_line6(with_numbers("0", c.line));
    ASSERT_FALSE(as_line6.exit_code);
    EXPECT_EQ(as_line6.run.config.page_status, c.page_status);
    EXPECT_FALSE(as_line6.run.config.non_breakable);
  }
}

struct TextCase {
  const char* name;
  std::string file;
  // The order has to match the list built from the settings in the test below.
  std::vector<std::string> texts;  // ascii, ansi, rip, presenter
  bool non_breakable;
  bool page_status;
};

TEST(Config, TextLinesAreTakenAsRead) {
  const std::string sixty(60, 'P');
  const std::string long_number_line = "1" + std::string(300, 'x');
  const std::string default_name(built_in_texts().default_presenter_name);
  // The row with NULs gives its length, 20, because a string made from the bare literal would end
  // at the first NUL. The Ctrl-Z literal is split because a hex escape takes in every hex digit
  // after it, and the "0" that follows is one.
  const TextCase cases[] = {
      {"CR LF lines",
       "C:\\A.ASC\r\nC:\\A.ANS\r\nC:\\A.RIP\r\nMy BBS\r\n1\r\n1\r\n",
       {"C:\\A.ASC", "C:\\A.ANS", "C:\\A.RIP", "My BBS"},
       true,
       true},
      {"LF lines",
       "C:\\A.ASC\nC:\\A.ANS\nC:\\A.RIP\nMy BBS\n1\n1\n",
       {"C:\\A.ASC", "C:\\A.ANS", "C:\\A.RIP", "My BBS"},
       true,
       true},
      {"last line without a line end", "a\nb\nc\nd\n0\n2", {"a", "b", "c", "d"}, false, true},
      {"spaces and case kept", " a \nB b\n\tc\n   \n0\n0\n", {" a ", "B b", "\tc", "   "}, false, false},
      {"empty presenter name", "a\nb\nc\n\n0\n0\n", {"a", "b", "c", default_name}, false, false},
      {"line 1 of 60 characters", sixty + "\nb\nc\nd\n0\n0\n", {sixty.substr(0, 49), "b", "c", "d"}, false, false},
      {"line of exactly 49 characters",
       sixty.substr(0, 49) + "\nb\nc\nd\n0\n0\n",
       {sixty.substr(0, 49), "b", "c", "d"},
       false,
       false},
      {"long lines 2 to 4",
       "a\n" + sixty + "\n" + sixty + "x\n" + sixty + "\n1\n1\n",
       {"a", sixty.substr(0, 49), sixty.substr(0, 49), sixty.substr(0, 49)},
       true,
       true},
      {"long line 5", "a\nb\nc\nd\n" + long_number_line + "\n0\n", {"a", "b", "c", "d"}, true, false},
      {"CRs inside lines dropped", "a\rb\r\r\nc\nd\ne\n1\n\r1\r\n", {"ab", "c", "d", "e"}, true, true},
      {"empty paths", "\n\n\nd\n0\n0\n", {"", "", "", "d"}, false, false},
      {"lines after the sixth ignored", "a\nb\nc\nd\n0\n0\n1\n1\n", {"a", "b", "c", "d"}, false, false},
      {"Ctrl-Z after line 6",
       "a\nb\nc\nd\n1\n1\x1a"
       "0\n",
       {"a", "b", "c", "d"},
       true,
       true},
      {"a NUL ends a text",
       std::string("A\0B\nb\nc\n\0Name\n0\n1\0x\n", 20),
       {"A", "b", "c", default_name},
       false,
       true},
      {"CP437 bytes kept", "\xb0\xdb\nb\nc\n\xfe Name\n0\n0\n", {"\xb0\xdb", "b", "c", "\xfe Name"}, false, false},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigRead read(c.file);
    ASSERT_FALSE(read.exit_code) << read.sink.plain();
    const ConfigSettings& config = read.run.config;
    // The outer parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::string>{config.ascii_path, config.ansi_path, config.rip_path, config.presenter_name}),
              c.texts);
    EXPECT_EQ(config.non_breakable, c.non_breakable);
    EXPECT_EQ(config.page_status, c.page_status);
    EXPECT_EQ(read.sink.plain(), "");
    // A successful read leaves the configuration stream open; the stop for a missing line closes
    // it.
    EXPECT_TRUE(read.run.config_stream.is_open());
  }
}

TEST(Config, ChatOnNeedsPageStatusAndTheSysopAvailable) {
  struct ChatCase {
    std::string page_line;
    std::uint8_t chat_available;
    bool chat_on;
  };
  // 0x80 shows that availability is any nonzero byte, not just 1. 65536 leaves zero in 16 bits, so
  // chat stays off although the sysop is available.
  const ChatCase cases[] = {{"1", 1, true}, {"1", 0x80, true}, {"1", 0, false}, {"0", 1, false}, {"65536", 1, false}};
  for (const ChatCase& c : cases) {
    SCOPED_TRACE(c.page_line + " " + std::to_string(c.chat_available));
    ConfigRead read(with_numbers("0", c.page_line), c.chat_available);
    EXPECT_EQ(read.run.config.chat_on, c.chat_on);
  }
}

struct MissingLineCase {
  const char* name;
  std::string file;
  // Counted from 1: the first line that could not be read, not the last one that was.
  int line;
};

TEST(Config, MissingLineStopsWithItsNumber) {
  const MissingLineCase cases[] = {
      {"empty file", "", 1},
      {"only a Ctrl-Z",
       "\x1a"
       "a\nb\nc\nd\n1\n1\n",
       1},
      {"two lines without a last line end", "a\nb", 3},
      {"three lines", "a\nb\nc\n", 4},
      {"Ctrl-Z at the start of line 5",
       "a\nb\nc\nd\n\x1a"
       "1\n1\n",
       5},
      {"five CR LF lines", "a\r\nb\r\nc\r\nd\r\n1\r\n", 6},
      {"sixty-character line 4 and no more", "a\nb\nc\n" + std::string(60, 'x'), 5},
  };
  for (const MissingLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigRead read(c.file);
    EXPECT_EQ(read.exit_code, 1);
    const std::string number = std::to_string(c.line);
    // Adjacent literals join before the suffix applies, so a single _cp437 at the end converts the
    // whole joined text.
    EXPECT_EQ(read.sink.plain(), error_heading() + "\n\n■ Config Error In Line Number ("_cp437 + number +
                                     ") Of The TALVEK.CFG File.\n\a"
                                     "■ Please Correct Problem. Read TALVEK.DOC For Help With Config File.\n"
                                     "■ Halting!\n"_cp437);
    // The coloured lines leave out the blank lines and the bell, which only the plain text above
    // shows.
    std::vector<ColouredLine> expected = error_heading_lines();
    expected.push_back({10, "■ Config Error In Line Number ("_cp437 + number + ") Of The TALVEK.CFG File."});
    expected.push_back({12, "■ Please Correct Problem. Read TALVEK.DOC For Help With Config File."_cp437});
    expected.push_back({2, "■ Halting!"_cp437});
    EXPECT_EQ(coloured_lines(read.sink), expected);
    EXPECT_EQ(read.sink.bells, 1);
    // The low four bits of a text attribute are the foreground colour; a stop has to put it back
    // to 7.
    EXPECT_EQ(read.console.attribute() & 0x0F, 7);
    EXPECT_FALSE(read.run.config_stream.is_open());
    EXPECT_FALSE(read.data_files_open());
  }
}

TEST(Config, MissingFileStopsWithTheCantOpenScreen) {
  ConfigRead read(std::nullopt);
  EXPECT_EQ(read.exit_code, 1);
  // This screen differs from the one for a missing line: no blank lines before the message, the
  // bell just before the last line, and that line in colour 4 instead of 2.
  EXPECT_EQ(read.sink.plain(), error_heading() + "■ Can't Open TALVEK.CFG File....Aborting\n\a■ Halting!\n"_cp437);
  std::vector<ColouredLine> expected = error_heading_lines();
  expected.push_back({10, "■ Can't Open TALVEK.CFG File....Aborting"_cp437});
  expected.push_back({4, "■ Halting!"_cp437});
  EXPECT_EQ(coloured_lines(read.sink), expected);
  EXPECT_EQ(read.sink.bells, 1);
  EXPECT_EQ(read.console.attribute() & 0x0F, 7);
  EXPECT_FALSE(read.data_files_open());
}

// The day records and the log are brought up to date before the configuration is read.
TEST(Config, StopKeepsTheRunsDayRecordAndLogUpdates) {
  for (const std::optional<std::string>& config :
       {std::optional<std::string>{}, std::optional<std::string>{"a\nb\nc\n"}}) {
    SCOPED_TRACE(config ? "three lines" : "no TALVEK.CFG");
    GeneratorHarness bbs;
    if (config) bbs.write_config(*config);
    // The stored day has 40 calls and the host now reports 1. That drop makes it a new day, so the
    // run has a rollover to do before it stops.
    const std::vector<std::uint8_t> before = day_bytes("05-01-96", 40, 1, 2, 3, 4, 5);
    sample::write_file(bbs.data() / "TALVEKTO.DAT", before);
    SystemRecord host;
    host.date = "05-02-96";
    host.calls_today = 1;
    host.doors_today = 7;
    bbs.write_system(host);
    EXPECT_EQ(bbs.run_normal(), 1);
    // The host's new figures: 1 call and 7 doors, with the counters left unset as zero.
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_bytes("05-02-96", 1, 0, 0, 0, 7, 0));
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), before);
    // No log existed before, so it holds exactly the one finished day.
    EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), before);
  }
}

struct ReportCase {
  std::string line5;
  std::string line6;
  bool page_line;
  std::string_view breakable_line;
};

// Rows 7, 9 and 12 of the start-up report.
TEST(Config, ReportShowsPageStatusAndBreakability) {
  // The last row repeats the first row's result with nonzero numbers: 256 is zero in 8 bits and
  // 65536 is zero in 16.
  const ReportCase cases[] = {
      {"0", "0", false, "■ Both The BBS/CLR Files Will Be Breakable."_cp437},
      {"1", "1", true, "■ Both The BBS/CLR Files Will \"Not\" Be Breakable."_cp437},
      {"256", "65536", false, "■ Both The BBS/CLR Files Will Be Breakable."_cp437},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.line5 + " " + c.line6);
    GeneratorHarness bbs;
    bbs.write_config("BBS.ASC\nBBS.ANS\nBBS.RIP\nName\n" + c.line5 + "\n" + c.line6 + "\n");
    ASSERT_EQ(bbs.run_normal(), 0);
    const std::vector<ColouredLine> lines = bbs.lines();
    // Matches a whole line, colour and text together.
    const auto has = [&](const ColouredLine& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has({2, "■ Reading TALVEK.CFG File"_cp437}));
    // Compared with page_line and not just expected, so the line must also be absent when page
    // status is off.
    EXPECT_EQ(has({3, "■ PAGE Status Detected. Status On Display Files Enabled."_cp437}), c.page_line);
    EXPECT_TRUE(has({4, c.breakable_line}));
  }
}

}  // namespace
}  // namespace talvek::test_support
