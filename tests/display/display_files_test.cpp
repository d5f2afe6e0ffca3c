// The three display files byte by byte, and their opening, writing and
// console report against temporary directories.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "display/display.h"
#include "sample_bbs/sample_bbs.h"
#include "tests/display/display_figures.h"
#include "tests/support/console_doubles.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

constexpr char kEsc = '\x1b';

// Splits at each line end and drops it. The result has at least one element: "a\nb\n" gives "a",
// "b" and "", and an empty text gives one empty string. Tests use that last element to see whether
// a text ends in a line end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));  // what follows the last line end
  return lines;
}

// The text without its SGR sequences: what a caller's screen shows.
std::string visible(const std::string& ansi) {
  std::string out;
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] == kEsc) {
      // Moves to the closing m, which the loop's own step then passes. Every escape in the text
      // has to be a sequence that ends in m.
      i = ansi.find('m', i);
      continue;
    }
    out += ansi[i];
  }
  return out;
}

// The SGR parameters of a line, in order ("1;37", "34", ...).
std::vector<std::string> sgr_parameters(const std::string& ansi) {
  std::vector<std::string> found;
  for (std::size_t i = ansi.find(kEsc); i != std::string::npos; i = ansi.find(kEsc, i + 1)) {
    // Skips the escape and the bracket and stops before the m. For a sequence at 0 holding 1;37
    // the m is at 6, so 6 - 0 - 2 = 4 characters are taken.
    found.push_back(ansi.substr(i + 2, ansi.find('m', i) - i - 2));
  }
  return found;
}

using TextMaker = std::string (*)(const DisplayInputs&);
// Pairs a text maker with the name that a failed check prints. ASCII and ANSI share one layout
// line for line, so one loop can test both; the RIP text is built of commands and has tests of its
// own.
struct TextFile {
  const char* name;
  TextMaker make;
};
const TextFile kTextFiles[] = {{"ASCII", ascii_file_text}, {"ANSI", ansi_file_text}};

TEST(DisplayText, BeginsWithFormFeedStxAndTheBreakControlAndEndsWithDle) {
  for (const TextFile& file : kTextFiles) {
    for (const bool non_breakable : {true, false}) {
      Figures figures;
      figures.config.non_breakable = non_breakable;
      const std::string text = file.make(figures.inputs());
      // Four single characters, with the third chosen by the setting: ETX when the display is
      // non-breakable, a space otherwise. The space keeps the head at four characters in both
      // cases.
      const std::string head = {'\x0c', '\x02', non_breakable ? '\x03' : ' ', '\n'};
      EXPECT_EQ(text.substr(0, 4), head) << file.name;
      // DLE stands alone on the last line with no line end after it, so the text must stop exactly
      // there.
      EXPECT_EQ(text.substr(text.size() - 3), "\n\n\x10") << file.name;
    }
  }
}

TEST(DisplayText, AsciiBoxesLineUpInTheirColumns) {
  Figures figures;
  // Five digits fill each number column, which makes a shifted frame show up. 12345 also reads the
  // same signed or unsigned, and 100 does so in the one-byte new caller count.
  figures.set_yesterday(12345, 12345, 12345, 12345, 12345, 100);
  figures.set_today(12345, 12345, 12345, 12345, 12345, 100);
  const std::vector<std::string> lines = lines_of(ascii_file_text(figures.inputs()));
  // Lines 6-15 are the boxes: frame characters (CP437) by 1-based column.
  const auto frames = [](std::uint8_t left, std::uint8_t right, bool shadowed) {
    // The left box spans columns 3 to 36 and the right one 41 to 75. The shadow is a full block
    // one column to the right of each, at 37 and 76.
    std::map<std::size_t, std::uint8_t> at = {{3, left}, {36, right}, {41, left}, {75, right}};
    if (shadowed) at.insert({{37, 0xDB}, {76, 0xDB}});
    return at;
  };
  for (std::size_t n = 6; n <= 15; ++n) {
    const std::string& line = lines[n - 1];
    const auto expected = n == 6    ? frames(0xC9, 0xBB, false)
                          : n == 8  ? frames(0xCC, 0xB9, true)
                          : n == 15 ? frames(0xC8, 0xBC, true)
                                    : frames(0xBA, 0xBA, true);
    // The top line ends at the frame in column 75; the rest run one further for the shadow. ASSERT
    // is used because the loop below indexes up to that column.
    ASSERT_EQ(line.size(), n == 6 ? 75U : 76U) << "line " << n;
    for (const auto& [column, glyph] : expected) {
      // The cast matters where char is signed: 0xDB would otherwise be compared as a negative
      // number.
      EXPECT_EQ(static_cast<std::uint8_t>(line[column - 1]), glyph) << "line " << n << " column " << column;
    }
  }
  const std::string& shadow = lines[15];
  // The shadow row lies one column right of the boxes: 3 spaces put the first bar at columns 4 to
  // 37, and 4 more put the second at 42 to 76, each ending under the side shadow.
  EXPECT_EQ(shadow, std::string(3, ' ') + std::string(34, '\xDF') + std::string(4, ' ') + std::string(35, '\xDF'));
}

// Line 13 holds the door uses, line 14 the new callers, in both text files.
struct ValueCase {
  const char* what;
  // A plain function pointer is enough, since the lambdas in the table capture nothing.
  void (*set)(Figures&);
  // Counted from 1, so the test subtracts one before it indexes.
  std::size_t line;
  const char* yesterday_shows;
  // May be longer than five characters; the test compares as many as this holds.
  const char* today_shows;
  std::size_t ascii_length;  // 76 when every number takes five columns
};
// Each row changes one day's or both days' figures and leaves the rest as Figures sets them, which
// is where 505 and 55 door uses come from. A byte of 200 reads as 200 - 256 = -56. Today's door
// uses are read as signed 16-bit, so 65535 gives -1 and 32768 gives -32768, while yesterday's are
// read as unsigned.
const ValueCase kValueCases[] = {
    {"200 new callers read as signed bytes",
     [](Figures& f) {
       f.yesterday.new_callers = 200;
       f.set_today(1, 1, 1, 1, 1, 200);
     },
     14, "  -56", "  -56", 76},
    {"127 new callers",
     [](Figures& f) {
       // 127 is the largest count that a signed byte still shows as positive.
       f.yesterday.new_callers = 127;
       f.set_today(1, 1, 1, 1, 1, 127);
     },
     14, "  127", "  127", 76},
    {"today's 65535 door uses are -1", [](Figures& f) { f.set_today(1, 1, 1, 1, 65535, 1); }, 13, "  505", "   -1", 76},
    {"today's 32768 door uses push the frame", [](Figures& f) { f.set_today(1, 1, 1, 1, 32768, 1); }, 13, "  505",
     "-32768", 77},
    {"yesterday's 65535 door uses stay unsigned", [](Figures& f) { f.yesterday.doors = 65535; }, 13, "65535", "   55",
     76},
};

TEST(DisplayText, ValuesTakeTheirFormatsSignedness) {
  for (const ValueCase& c : kValueCases) {
    Figures figures;
    c.set(figures);
    const std::string ascii = lines_of(ascii_file_text(figures.inputs()))[c.line - 1];
    // The colour sequences must go before columns can be counted; after that the ANSI line has to
    // match the ASCII one in every check below.
    const std::string ansi = visible(lines_of(ansi_file_text(figures.inputs()))[c.line - 1]);
    for (const std::string& line : {ascii, ansi}) {
      EXPECT_EQ(line.substr(29, 5), c.yesterday_shows) << c.what;
      // Today's number starts at column 69. Five characters leave the frame in place, but "-32768"
      // takes six and moves everything after it, which is why that row expects 77 columns.
      EXPECT_EQ(line.substr(68, std::string(c.today_shows).size()), c.today_shows) << c.what;
      EXPECT_EQ(line.size(), c.ascii_length) << c.what;
      // The shadow block still closes the line, even when a wide number has pushed it right.
      EXPECT_EQ(static_cast<std::uint8_t>(line.back()), 0xDB) << c.what;
    }
  }
}

// The lines between the shadow (line 16) and the credit line.
TEST(DisplayText, ChatSentenceOnlyWithPageStatus) {
  struct Case {
    bool page_status;
    bool chat_on;
    std::vector<std::string> between;
  };
  // The last case leaves the chat on but the page status off, which shows that the chat setting
  // alone prints nothing. The sentence then goes together with one of its blank lines, leaving two
  // instead of three entries.
  const Case cases[] = {{true, true, {"", "                Your Sysop Has The Spitfire Chat On Currently", ""}},
                        {true, false, {"", "                Your Sysop Has The Spitfire Chat Off Currently", ""}},
                        {false, true, {"", ""}}};
  for (const Case& c : cases) {
    for (const TextFile& file : kTextFiles) {
      Figures figures;
      figures.config.page_status = c.page_status;
      figures.config.chat_on = c.chat_on;
      std::vector<std::string> lines = lines_of(file.make(figures.inputs()));
      // Text without escapes passes through unchanged, so the ASCII lines can take the same path
      // as the ANSI ones.
      for (std::string& line : lines) line = visible(line);
      const std::vector<std::string> between(lines.begin() + 16, lines.begin() + 16 + c.between.size());
      EXPECT_EQ(between, c.between) << file.name;
      EXPECT_EQ(lines[16 + c.between.size()].substr(0, 15), "     (TALVEK)  ") << file.name;
    }
  }
}

TEST(DisplayText, PresenterNameIsAValueNeverAFormat) {
  Figures figures;
  // Passed as a format string, this name would have %s and %d replaced, or read arguments that are
  // not there. It must come out letter for letter in all three texts.
  figures.config.presenter_name = "100%s%d BBS";
  EXPECT_EQ(lines_of(ascii_file_text(figures.inputs()))[1], "     100%s%d BBS Presents:");
  EXPECT_EQ(visible(lines_of(ansi_file_text(figures.inputs()))[1]), "    100%s%d BBS Presents:");
  EXPECT_EQ(lines_of(rip_file_text(figures.inputs()))[26], "!|Y02000500|@1I0U100%s%d BBS  Presents:");
  // RIPscrip's own special characters in a name are escaped, so it cannot start a command or end the scene.
  figures.config.presenter_name = "A|#!B\\";
  // A backslash is put before the bar, the exclamation mark and the backslash itself; the number
  // sign stays as it is, because without a bare bar before it no command begins.
  EXPECT_EQ(lines_of(rip_file_text(figures.inputs()))[26], "!|Y02000500|@1I0UA\\|#\\!B\\\\  Presents:");
  // The escaping belongs to the RIP text alone; the ASCII line shows the name as configured.
  EXPECT_EQ(lines_of(ascii_file_text(figures.inputs()))[1], "     A|#!B\\ Presents:");
}

TEST(DisplayText, OurWordingOfTitleCreditAndAdvertisement) {
  Figures figures;
  const std::vector<std::string> ascii = lines_of(ascii_file_text(figures.inputs()));
  EXPECT_EQ(ascii[3], "     Bulletin  Board  Statistics.  (TALVEK)  Version  3.50      ");
  EXPECT_EQ(ascii[19], "     (TALVEK)  Is A Zellor Software Production For Spitfire BBS Systems.");
  EXPECT_EQ(ascii[21], "                Run A Spitfire BBS? Ask Your Sysop About TALVEK.");

  const std::vector<std::string> ansi = lines_of(ansi_file_text(figures.inputs()));
  EXPECT_EQ(visible(ansi[3]), "    Bulletin  Board  Statistics.  (TALVEK)  Version  3.50 ");
  // Each word in four pieces, normal then bold by turns, in green, blue and magenta.
  const std::vector<std::string> banner_colours = {"0;32", "1;32", "0;32", "1;32", "0;34", "1;34", "0;34", "1;34",
                                                   "0;35", "1;35", "0;35", "1;35", "1;33", "34",   "31",   "35",
                                                   "33",   "37",   "36",   "33",   "1;37", "1;36"};
  EXPECT_EQ(sgr_parameters(ansi[3]), banner_colours);
  EXPECT_EQ(visible(ansi[19]), ascii[19]);
  EXPECT_EQ(visible(ansi[21]), ascii[21]);
  // The ANSI file never resets its colour: its last sequence is the advertisement's bold cyan.
  const std::string text = ansi_file_text(figures.inputs());
  // Taking the text from its last escape to the end proves that no colour change follows the
  // advertisement.
  EXPECT_EQ(text.substr(text.rfind(kEsc)), "\x1b[1;36mRun A Spitfire BBS? Ask Your Sysop About TALVEK.\n\n\x10");
}

TEST(RipText, ThirtyLinesWithTheContinuationAfterLineFour) {
  for (const bool page_status : {true, false}) {
    Figures figures;
    figures.config.page_status = page_status;
    const std::string text = rip_file_text(figures.inputs());
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 31U);  // thirty lines and nothing after the last line end
    EXPECT_EQ(lines[30], "");
    for (std::size_t n = 0; n < 30; ++n) {
      // Index 4 is the fifth line. It carries on the fourth, which ends in a backslash, so it does
      // not begin with an exclamation mark of its own.
      if (n != 4) {
        EXPECT_EQ(lines[n].front(), '!') << "line " << n + 1;
      }
    }
    EXPECT_EQ(lines[3].back(), '\\');
    EXPECT_EQ(lines[29], "!|#|#|#");
    // The status bar query: mode 0 and the reserved field 000.
    EXPECT_EQ(lines[0],
              "!|1\x1b"
              "0000$SBAROFF$|1K|*|W00|=00000003|c0F|R2R2B875P|R8M2BE55Q|L2S2V872V");
    const std::string chat = page_status ? "!|c09|@3P64Your Sysop Has The Spitfire Chat On Currently" : "!";
    EXPECT_EQ(lines[3], chat + "|c02|@1G6M(TALVEK)  Is A Zellor Software Production \\");
    EXPECT_EQ(lines[4],
              "For Spitfire BBS Systems.|c0B|@3P76Run A Spitfire BBS? Ask Your Sysop About TALVEK.|=00000001");
  }
}

TEST(RipText, ChatValuesAndTitlePieces) {
  Figures figures;
  figures.config.chat_on = false;
  figures.yesterday.new_callers = 255;
  // Both days' byte counts and today's door uses are beyond the signed range: yesterday's 255 new
  // callers show as -1, today's 200 as -56 and 65535 door uses as -1.
  figures.set_today(1, 2, 3, 4, 65535, 200);
  const std::vector<std::string> lines = lines_of(rip_file_text(figures.inputs()));
  EXPECT_EQ(lines[3].substr(0, 57), "!|c09|@3P64Your Sysop Has The Spitfire Chat Off Currently");
  // Each figure's line places yesterday's number first and today's second, both padded to five
  // characters, then sets the next colour.
  EXPECT_EQ(lines[20], "!|@6X30  101|@CV30    1|c0A");
  EXPECT_EQ(lines[24], "!|@6X4S  505|@CV4S   -1|c0D");
  EXPECT_EQ(lines[25], "!|@6X5A   -1|@CV5A  -56|c0F");

  // Lines 6-8: twelve pieces, each "|c" colour "|@" x y text; together the title without its full stop.
  const std::vector<std::string> colours = {"02", "0A", "02", "0A", "01", "09", "01", "09", "05", "0D", "05", "0D"};
  const std::vector<std::string> xs = {"1I", "1Q", "29", "2F", "3E", "3M", "3U", "42", "4W", "55", "5K", "5Q"};
  // Joins the three lines without their leading exclamation marks. The last is cut where its "|="
  // command begins; one is taken off the length because the copy starts at 1.
  std::string pieces_line = lines[5].substr(1) + lines[6].substr(1) + lines[7].substr(1, lines[7].find("|=") - 1);
  // Takes out the ten characters of a command that stands among the pieces, so that only colours,
  // positions and text remain.
  pieces_line.erase(pieces_line.find("|Y02000500"), 10);
  std::string title;
  for (std::size_t i = 0; i < 12; ++i) {
    const std::string head = "|c" + colours[i] + "|@" + xs[i] + "1H";
    ASSERT_EQ(pieces_line.substr(0, head.size()), head) << "piece " << i + 1;
    pieces_line.erase(0, head.size());
    // The last piece has no bar after it. find then returns npos, and the minimum turns that into
    // the rest of the line.
    const std::size_t end = std::min(pieces_line.find('|'), pieces_line.size());
    // Every fourth piece ends a word, at i = 3, 7 and 11, so the joined title also ends in a
    // space.
    title += pieces_line.substr(0, end) + (i % 4 == 3 ? " " : "");
    pieces_line.erase(0, end);
  }
  EXPECT_EQ(title, "Bulletin Board Statistics ");
  // An empty rest proves that there are twelve pieces and no more.
  EXPECT_EQ(pieces_line, "");
}

// ---------------------------------------------------------------------------
// Opening and writing on disk

class FakeStop final : public StopCallbacks {
 public:
  // Keeps only a reference, so the console must outlive this object.
  explicit FakeStop(TextConsole& console) : console_(console) {}
  void show_error_heading() override {
    console_.clear_screen();
    events += "heading;";
  }
  // Keeps the diagnostic for the test instead of printing it.
  void report_and_close(const StopMessage& stop) override {
    events += "closed;";
    diagnostic = stop.diagnostic;
  }
  // Grows by one word per call, which lets a test check the order of the calls as well as their
  // number.
  std::string events;
  std::string diagnostic;

 private:
  TextConsole& console_;
};

class DisplayFilesOnDisk : public ::testing::Test {
 protected:
  // The configured paths are full host paths inside the temporary directory, so the tests can read
  // the files back by the same strings.
  DisplayFilesOnDisk() : console(sink), stop(console), files(temp.path()) {
    figures.config.ascii_path = (temp / "BBS.ASC").string();
    figures.config.ansi_path = (temp / "BBS.ANS").string();
    figures.config.rip_path = (temp / "BBS.RIP").string();
  }
  std::string contents(const std::string& path) const {
    const std::vector<std::uint8_t> bytes = sample::read_file(path);
    return std::string(bytes.begin(), bytes.end());
  }
  // Every file the writers left in the temporary directory, by name.
  std::vector<std::string> names() const {
    // Sorted because a directory is listed in no fixed order.
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Opens everything before it writes anything. If opening throws, the writing is never reached.
  // The flag decides whether the RIP file takes part.
  void write_all(bool rip_flag) {
    DisplayFiles streams = open_display_files(files, figures.config, rip_flag, console, stop);
    write_display_files(streams, figures.inputs(), console, diagnostics);
  }

  // The order of the members counts: the console is built on the sink, the stop on the console and
  // the files on the directory's path, so each must be declared after what it uses.
  test_support::TempDirectory temp;
  TranscriptSink sink;
  ReportConsole console;
  FakeStop stop;
  DosFiles files;
  Figures figures;
  RecordedDiagnostics diagnostics;
};

std::string as_string(std::string_view cp437) { return std::string(cp437); }

// Turns the makers' bare line ends into the pair expected on disk: "a\nb" becomes "a\r\nb".
std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  return out;
}

TEST_F(DisplayFilesOnDisk, WritesEachFileWithCrLfAndReportsDone) {
  write_all(true);
  const std::string& ascii = figures.config.ascii_path;
  EXPECT_EQ(contents(ascii), with_crlf(ascii_file_text(figures.inputs())));
  EXPECT_EQ(contents(figures.config.ansi_path), with_crlf(ansi_file_text(figures.inputs())));
  EXPECT_EQ(contents(figures.config.rip_path), with_crlf(rip_file_text(figures.inputs())));
  for (const std::string& path : {ascii, figures.config.ansi_path, figures.config.rip_path}) {
    const std::string bytes = contents(path);
    // Looks at the bytes without with_crlf, so a mistake in that helper could not hide a bare line
    // feed.
    for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1)) {
      ASSERT_EQ(bytes[i - 1], '\r') << path << " at " << i;
    }
  }
  // Each entry is a colour number and the text shown in it. The start of a line and its "Done!"
  // share one segment, and each file has its own colour.
  const std::vector<TranscriptSink::Segment> expected = {
      {0x0B, as_string("■ Writing ASCII FILE ["_cp437) + ascii + "]...Done!\n"},
      {0x0A, as_string("■ Writing ANSI FILE  ["_cp437) + figures.config.ansi_path + "]...Done!\n"},
      {0x09, as_string("■ Writing RIP FILE   ["_cp437) + figures.config.rip_path + "]...Done!\n"},
      {0x0C, as_string("■ Done Processing Display Files!\n\n"_cp437)},
  };
  EXPECT_EQ(sink.segments, expected);
  EXPECT_EQ(sink.bells, 0);
  // The listing also shows that no temporary file is left behind.
  EXPECT_EQ(names(), (std::vector<std::string>{"BBS.ANS", "BBS.ASC", "BBS.RIP"}));
}

// The inode tells a replaced file from the same one, and the time tells whether it was written to.
// Equality needs both.
struct FileStamp {
  ino_t inode;
  std::int64_t modified_ns;
  bool operator==(const FileStamp&) const = default;
};
FileStamp stamp_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Seconds are widened to 64 bits before they are multiplied. The test's 1,000,000,000 seconds
  // become 10^18 nanoseconds, which still fits.
  return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// A run whose figures did not change rewrites no display file: each keeps its
// inode and its time, and the report is the same as when they were written.
TEST_F(DisplayFilesOnDisk, UnchangedFilesAreNotRewritten) {
  write_all(true);
  const std::vector<TranscriptSink::Segment> first_report = sink.segments;
  const std::string paths[] = {figures.config.ascii_path, figures.config.ansi_path, figures.config.rip_path};
  const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  // Sets a time far in the past. Without it, a rewrite soon after the first run might leave a time
  // too close to tell apart.
  for (const std::string& path : paths) ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
  std::vector<FileStamp> before;
  for (const std::string& path : paths) before.push_back(stamp_of(path));

  // The sink gathers segments over runs, so it is emptied to hold the second report alone.
  sink.segments.clear();
  write_all(true);
  EXPECT_EQ(sink.segments, first_report);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(stamp_of(paths[i]), before[i]) << paths[i];

  // New figures change all three: each is replaced, the report unchanged.
  figures.set_today(12, 22, 33, 44, 55, 7);
  sink.segments.clear();
  write_all(true);
  EXPECT_EQ(sink.segments, first_report);
  // Only the inode is compared here: a file rewritten in place would keep it, so a new one shows
  // that another file took over the name.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(stamp_of(paths[i]).inode, before[i].inode) << paths[i];
  EXPECT_EQ(contents(figures.config.ansi_path), with_crlf(ansi_file_text(figures.inputs())));
  EXPECT_EQ(names(), (std::vector<std::string>{"BBS.ANS", "BBS.ASC", "BBS.RIP"}));
}

TEST_F(DisplayFilesOnDisk, RipFlagClearLeavesTheRipFileUntouched) {
  sample::write_text_file(figures.config.rip_path, "an older RIP scene");
  write_all(false);
  EXPECT_EQ(contents(figures.config.rip_path), "an older RIP scene");
  EXPECT_EQ(sink.plain().find("RIP"), std::string::npos);
  // The last line is 34 bytes long with its two line ends, the square being one byte in CP437.
  EXPECT_EQ(sink.plain().substr(sink.plain().size() - 34), "■ Done Processing Display Files!\n\n"_cp437);
}

TEST_F(DisplayFilesOnDisk, DeviceThatCannotTakeTheTextReportsError) {
  // This Linux device opens normally but refuses each write as if the disk were full, so the
  // failure comes while writing and not while opening.
  figures.config.ansi_path = "/dev/full";
  write_all(false);
  EXPECT_EQ(sink.plain().find("■ Writing ANSI FILE  [/dev/full]...Error!\n\a"_cp437) != std::string::npos, true)
      << sink.plain();
  EXPECT_NE(sink.plain().find("]...Done!\n■ Writing ANSI"_cp437), std::string::npos);
  // One bell for the one failure; the ASCII file before it is written in full.
  EXPECT_EQ(sink.bells, 1);
  EXPECT_EQ(contents(figures.config.ascii_path), with_crlf(ascii_file_text(figures.inputs())));
}

TEST_F(DisplayFilesOnDisk, FullDiskKeepsTheOldFileAndLeavesNoTemporaryFile) {
  sample::write_text_file(figures.config.ascii_path, "yesterday's display");
  // Opened before the limit is set, so that only the writing meets it.
  DisplayFiles streams = open_display_files(files, figures.config, false, console, stop);
  // A file-size limit makes every write past 100 bytes fail as a full disk would.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered. The hard limit stays, which is what allows the old value to be
  // set again.
  small.rlim_cur = 100;
  ::setrlimit(RLIMIT_FSIZE, &small);
  write_display_files(streams, figures.inputs(), console, diagnostics);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // Limit and handler hold for the whole process, so both are put back before the checks read
  // files or print failures.
  std::signal(SIGXFSZ, old_handler);

  EXPECT_NE(sink.plain().find("BBS.ASC]...Error!\n\a"), std::string::npos) << sink.plain();
  EXPECT_NE(sink.plain().find("BBS.ANS]...Error!\n\a"), std::string::npos) << sink.plain();
  EXPECT_EQ(contents(figures.config.ascii_path), "yesterday's display");
  // The ANSI file did not exist before and must not appear now, not even in part.
  EXPECT_EQ(names(), (std::vector<std::string>{"BBS.ASC"}));
  const std::string reason = std::strerror(EFBIG);
  EXPECT_EQ(diagnostics.lines,
            (std::vector<std::string>{"talvek: warning: cannot write display file " + figures.config.ascii_path + " (" +
                                          figures.config.ascii_path + "): " + reason,
                                      "talvek: warning: cannot write display file " + figures.config.ansi_path + " (" +
                                          figures.config.ansi_path + "): " + reason}));
}

TEST_F(DisplayFilesOnDisk, UnopenableFileShowsTheErrorScreenAndKeepsEarlierFiles) {
  sample::write_text_file(figures.config.ascii_path, "yesterday's display");
  // The directory does not exist, so the second of the three files cannot be opened.
  figures.config.ansi_path = (temp / "MISSING" / "BBS.ANS").string();
  try {
    write_all(true);
    // Reached only if no exception came, which would mean that the stop had let the run continue.
    FAIL() << "the run went on";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(stop.events, "heading;closed;");
  EXPECT_EQ(stop.diagnostic, "cannot open display file " + figures.config.ansi_path + " for writing (" +
                                 figures.config.ansi_path + "): No such file or directory");
  const std::vector<TranscriptSink::Segment> expected = {
      {0x07, "\n"},  // the message's leading line end comes before any text in colour 13
      {0x0D, as_string("■ Error Opening ["_cp437) + figures.config.ansi_path + "] For Write.\n"},
      {0x04, as_string("■ Halting!\n"_cp437)},
  };
  EXPECT_EQ(sink.segments, expected);
  EXPECT_EQ(sink.bells, 1);
  EXPECT_EQ(console.attribute() & 0x0F, 7);
  // The ASCII file had its turn before the failure, yet its old text remains: opening alone must
  // not empty or replace it.
  EXPECT_EQ(contents(figures.config.ascii_path), "yesterday's display");
  EXPECT_EQ(names(), (std::vector<std::string>{"BBS.ASC"}));
}

}  // namespace
}  // namespace talvek
