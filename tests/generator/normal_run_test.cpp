// Whole normal runs over a temporary BBS tree laid out as drive C: holds it
// (<temp>/SF is C:\SF, <temp> the current directory with TALVEK.CFG): the
// start-up report's order, texts and colours, the display files on disk,
// and the faults of the display step, with the machine's answers set here.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "tests/generator/run_harness.h"
#include "tests/support/console_doubles.h"

namespace talvek::test_support {
namespace {

// Runs the generator in-process over a temporary tree and checks three results: the coloured
// transcript, the bytes of the display files and the lines meant for standard error. The fixture
// writes the node record and the configuration once, while its run() writes the system record
// afresh and keeps the transcript, diagnostics and last colour of the latest run only. A test
// therefore changes the record, machine or configuration first, calls run(), then inspects. Files
// left in the tree carry over to the next run of the same test. The table of stops at the end uses
// GeneratorHarness instead, with a new tree for each case.
std::string as_string(std::string_view cp437) { return std::string(cp437); }

// These are the paths as the configuration spells them; on the host they lie under display_dir().
// Expected report rows repeat the spelling in full, so a change here must be made there too.
constexpr std::string_view kBbs = "C:\\SF\\DISPLAY\\TALVEK.BBS";
constexpr std::string_view kClr = "C:\\SF\\DISPLAY\\TALVEK.CLR";
constexpr std::string_view kRip = "C:\\SF\\DISPLAY\\TALVEK.RIP";

class NormalRun : public ::testing::Test {
 protected:
  // SFSYSTEM.DAT is not written here, because run() encodes it from `system` after the test has
  // made its changes.
  NormalRun() {
    std::filesystem::create_directories(temp / "SF" / "DATA");
    std::filesystem::create_directories(display_dir());
    sample::write_file(temp / "SF" / "SFNODE.DAT", sample::encode_node_record(1, "C:\\SF\\DATA\\"));
    // Nine digits make the report show both thousands separators: 123,456,789.
    machine.free_bytes = 123'456'789;
    system.date = "01-17-96";
    system.sysop_name = "Sysop";
    // The six counters all differ, so a number printed under the wrong label cannot pass for the
    // right one.
    system.calls_today = 57;
    system.messages_today = 31;
    system.uploads_today = 4;
    system.downloads_today = 40;
    system.doors_today = 19;
    system.new_users_today = 6;
    system.rip_support = 1;
    write_config(kClr);
  }

  std::filesystem::path display_dir() const { return temp / "SF" / "DISPLAY"; }
  // Writes the six lines the generator reads, each ended by CR LF. Only the second, the ANSI path,
  // varies between tests, so a fault can be put on the middle one of the three display files.
  void write_config(std::string_view ansi_path) const {
    sample::write_text_file(temp / "TALVEK.CFG", std::string(kBbs) + "\r\n" + std::string(ansi_path) + "\r\n" +
                                                     std::string(kRip) + "\r\nThe Test BBS\r\n0\r\n1\r\n");
  }
  // Reads raw bytes, so control codes, CP437 characters and CR LF reach the comparison unchanged.
  std::string file(std::string_view name) const {
    const std::vector<std::uint8_t> bytes = sample::read_file(display_dir() / name);
    return std::string(bytes.begin(), bytes.end());
  }
  // Each old file holds its own name, so a test can tell an untouched file from one that was
  // rewritten or swapped with another.
  void write_previous_displays() const {
    for (const char* name : {"TALVEK.BBS", "TALVEK.CLR", "TALVEK.RIP"}) {
      sample::write_text_file(display_dir() / name, std::string("previous ") + name);
    }
  }
  // Directory iteration has no fixed order, hence the sort. Comparing the full list also catches
  // an extra file left beside the display files.
  std::vector<std::string> display_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(display_dir()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Performs one run and returns its exit code. Calling it twice in a test imitates two runs on
  // the same board: the system record is replaced, but whatever the first run saved stays on disk.
  int run() {
    sample::write_file(temp / "SF" / "DATA" / "SFSYSTEM.DAT", sample::encode_system_record(system));
    sink = TranscriptSink{};
    ReportConsole console(sink);
    diagnostics = RecordedDiagnostics{};
    // The null argument stands where GeneratorHarness passes its screen factory; the command below
    // has no LOCAL, so these runs supply none.
    GeneratorPlatform platform{temp.path(), console, machine, nullptr, diagnostics};
    GeneratorCommand command;
    // The home is given as a DOS path and the command is filled in directly, without
    // parse_command_line; GeneratorHarness covers the host path and the parser.
    command.arguments = {"C:\\SF"};
    const int code = run_generator(command, platform);
    // The low four bits of the attribute are the foreground. It is copied now because the console
    // is local to this call.
    final_colour = console.attribute() & 0x0F;
    return code;
  }

  TempDirectory temp;
  SystemRecord system;
  FakeMachine machine;
  TranscriptSink sink;
  RecordedDiagnostics diagnostics;
  int final_colour = 0;
};

TEST_F(NormalRun, ReportsEveryRowInOrderAndColourAndWritesTheFiles) {
  // The version word holds major and minor in its two bytes: 0x0205 is reported as 2.05.
  machine.desqview = {0x00, 0x0205};
  machine.share_al = 0xFF;
  ASSERT_EQ(run(), 0);
  // The whole list is compared, so a missing, extra, reordered or recoloured row fails. Date Saved
  // is empty because no earlier run has saved a day in this new tree.
  const std::vector<ColouredLine> expected = {
      {9, std::string(built_in_texts().title_line)},
      {11, notice_text()},
      {1, as_string("■ Total Disk Space For Current Drive: 123,456,789"_cp437)},
      {13, as_string("■ 80486 CPU Detected"_cp437)},
      {6, as_string("■ SHARE Detected. Using Share Mode."_cp437)},
      {15, as_string("■ DESQview 2.05 Detected. Time Slicing Enabled."_cp437)},
      {2, as_string("■ Reading TALVEK.CFG File"_cp437)},
      {10, as_string("■ Reading C:\\SF\\SFNODE.DAT And C:\\SF\\DATA\\SFSYSTEM.DAT"_cp437)},
      {3, as_string("■ PAGE Status Detected. Status On Display Files Enabled."_cp437)},
      {14, as_string("■ RIP Support Detected. RIP Display File Enabled."_cp437)},
      {15, as_string("■ Date Being Read [01-17-96] Date Saved [] New Day [FALSE]."_cp437)},
      {4, as_string("■ Both The BBS/CLR Files Will Be Breakable."_cp437)},
      {11, as_string("■ Writing ASCII FILE [C:\\SF\\DISPLAY\\TALVEK.BBS]...Done!"_cp437)},
      {10, as_string("■ Writing ANSI FILE  [C:\\SF\\DISPLAY\\TALVEK.CLR]...Done!"_cp437)},
      {9, as_string("■ Writing RIP FILE   [C:\\SF\\DISPLAY\\TALVEK.RIP]...Done!"_cp437)},
      {12, as_string("■ Done Processing Display Files!"_cp437)},
      {11, as_string("■ TALVEK Version 3.50 Released [01-17-96]"_cp437)},
      {15, as_string("■ Sysop,"_cp437)},
  };
  EXPECT_EQ(coloured_lines(sink), expected);
  // coloured_lines() drops empty pieces, so the leading clear and the closing blank line need
  // checks of their own on the plain text.
  EXPECT_EQ(sink.plain().substr(0, 1), "\f");
  EXPECT_EQ(sink.plain().substr(sink.plain().size() - 3), ",\n\n");  // the last output is one line feed
  EXPECT_EQ(sink.clears, 1);
  EXPECT_EQ(sink.bells, 0);

  EXPECT_EQ(display_names(), (std::vector<std::string>{"TALVEK.BBS", "TALVEK.CLR", "TALVEK.RIP"}));
  const std::string ascii = file("TALVEK.BBS");
  // Five bytes: 0x0C, 0x02, a space, CR and LF. The space also ends the hex escape before it.
  EXPECT_EQ(ascii.substr(0, 5), "\x0c\x02 \r\n");
  EXPECT_EQ(ascii.back(), '\x10');
  EXPECT_NE(ascii.find("     The Test BBS Presents:\r\n"), std::string::npos);
  EXPECT_NE(ascii.find("Total Door Usage Today .:    19 "), std::string::npos);
  // The tail is nine bytes long: seven characters and CR LF.
  EXPECT_EQ(file("TALVEK.RIP").substr(file("TALVEK.RIP").size() - 9), "!|#|#|#\r\n");
}

// The first run saves 57 calls under 01-17-96. The second reads 01-18-96 with 12 calls, so the
// dates differ, New Day turns TRUE and 57 moves to the yesterday box.
TEST_F(NormalRun, AfterADayChangeBothBoxesHoldNumbers) {
  ASSERT_EQ(run(), 0);
  system.calls_today = 12;
  system.date = "01-18-96";
  ASSERT_EQ(run(), 0);
  const std::vector<ColouredLine> lines = coloured_lines(sink);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      ColouredLine{
                          15, as_string("■ Date Being Read [01-18-96] Date Saved [01-17-96] New Day [TRUE]."_cp437)}),
            lines.end());
  // The searched text spans both boxes on one row, with the CP437 border and shadow bytes between
  // them, which proves that 57 and 12 stand side by side.
  EXPECT_NE(file("TALVEK.BBS").find("Total Calls Yesterday .:    57 \xBA\xDB   \xBA Total Calls Today ......:    12 "),
            std::string::npos);
  EXPECT_NE(file("TALVEK.CLR").find("Total Calls Yesterday .:    57 "), std::string::npos);
}

TEST_F(NormalRun, DeviceThatCannotTakeTheFileReportsErrorAndTheRunGoesOn) {
  // On Linux /dev/full opens normally but fails each write with ENOSPC, so this reaches the write
  // fault and not the open fault.
  write_config("/dev/full");
  ASSERT_EQ(run(), 0);
  const std::vector<ColouredLine> lines = coloured_lines(sink);
  // Takes the four rows of the display step by counting from the end: the last two rows, version
  // and sysop name, are left out. New closing rows would shift this window.
  const std::vector<ColouredLine> display_step(lines.end() - 6, lines.end() - 2);
  const std::vector<ColouredLine> expected = {
      {11, as_string("■ Writing ASCII FILE [C:\\SF\\DISPLAY\\TALVEK.BBS]...Done!"_cp437)},
      {10, as_string("■ Writing ANSI FILE  [/dev/full]...Error!"_cp437)},
      {9, as_string("■ Writing RIP FILE   [C:\\SF\\DISPLAY\\TALVEK.RIP]...Done!"_cp437)},
      {12, as_string("■ Done Processing Display Files!"_cp437)},
  };
  EXPECT_EQ(display_step, expected);
  EXPECT_EQ(sink.bells, 1);
  // The path appears twice, first as configured and then as the host path; for this absolute host
  // path the two are equal.
  EXPECT_EQ(diagnostics.lines,
            std::vector<std::string>{
                "talvek: warning: cannot write display file /dev/full (/dev/full): No space left on device"});
}

// Unlike a failed write, a failed open ends the run with exit code 1.
TEST_F(NormalRun, UnopenableAnsiPathStopsWithItsErrorScreenAndKeepsThePreviousFiles) {
  write_previous_displays();
  // The fixture never creates NOWHERE, so the open fails for want of a directory.
  write_config("C:\\SF\\NOWHERE\\TALVEK.CLR");
  EXPECT_EQ(run(), 1);
  std::vector<ColouredLine> expected = error_heading_lines();
  expected.push_back({13, as_string("■ Error Opening [C:\\SF\\NOWHERE\\TALVEK.CLR] For Write."_cp437)});
  expected.push_back({4, as_string("■ Halting!"_cp437)});
  EXPECT_EQ(coloured_lines(sink), expected);
  EXPECT_EQ(sink.bells, 1);
  EXPECT_EQ(final_colour, 7);
  // The ASCII file comes first and its own path is usable, yet it must keep its old text when a
  // later path cannot be opened.
  EXPECT_EQ(file("TALVEK.BBS"), "previous TALVEK.BBS");
  EXPECT_EQ(display_names(), (std::vector<std::string>{"TALVEK.BBS", "TALVEK.CLR", "TALVEK.RIP"}));
}

TEST_F(NormalRun, StopsBelowTenThousandFreeBytesInTheMiddleOfTheReport) {
  struct Case {
    std::int32_t free_bytes;
    int exit_code;
  };
  // The two values sit on either side of the limit: 9999 stops the run, 10000 is enough.
  for (const Case c : {Case{9999, 1}, Case{10000, 0}}) {
    // Renewed for each case, so both start from the same old files.
    write_previous_displays();
    machine.free_bytes = c.free_bytes;
    EXPECT_EQ(run(), c.exit_code) << c.free_bytes;
    const std::vector<ColouredLine> lines = coloured_lines(sink);
    // One clear in both cases: this stop adds its lines below the report rows already shown and
    // does not open a new error screen.
    EXPECT_EQ(sink.clears, 1) << c.free_bytes;
    if (c.exit_code == 1) {
      const std::vector<ColouredLine> expected = {
          {9, std::string(built_in_texts().title_line)},
          {11, notice_text()},
          {1, as_string("■ Total Disk Space For Current Drive: 9999"_cp437)},
          {4, as_string("■ Disk Space Is Less Than (10K)."_cp437)},
          {4, as_string("■ Halting!"_cp437)},
      };
      EXPECT_EQ(lines, expected);
      // The colour of the halting line stays in force here, whereas the stop on an unopenable path
      // ends in 7.
      EXPECT_EQ(final_colour, 4);
      EXPECT_EQ(file("TALVEK.BBS"), "previous TALVEK.BBS");
      EXPECT_EQ(file("TALVEK.CLR"), "previous TALVEK.CLR");
      EXPECT_EQ(file("TALVEK.RIP"), "previous TALVEK.RIP");
      EXPECT_EQ(display_names(), (std::vector<std::string>{"TALVEK.BBS", "TALVEK.CLR", "TALVEK.RIP"}));
    } else {
      // Index 2 is the row after the title and the notice. The separator appears at 10,000, while
      // 9999 above is printed without one.
      EXPECT_EQ(lines[2], (ColouredLine{1, as_string("■ Total Disk Space For Current Drive: 10,000"_cp437)}));
      EXPECT_EQ(file("TALVEK.BBS").substr(0, 2), "\x0c\x02");
    }
  }
}

TEST_F(NormalRun, RipFlagClearMentionsNoRipAndLeavesTheRipFileAlone) {
  write_previous_displays();
  // The configuration still names the RIP file, so the flag alone decides that it is skipped.
  system.rip_support = 0;
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(sink.plain().find("RIP"), std::string::npos);
  EXPECT_EQ(file("TALVEK.RIP"), "previous TALVEK.RIP");
  EXPECT_EQ(file("TALVEK.CLR").substr(0, 2), "\x0c\x02");
}

// Every stop leaves one line on standard error: what failed, the host path
// that was tried and the system's reason.
TEST(StopDiagnostics, EachStopNamesWhatFailedItsHostPathAndTheReason) {
  // `arrange` breaks one thing in a working tree. `line` is a function, not a string, because most
  // messages contain the temporary directory, which is known only once the harness exists.
  struct Case {
    const char* name;
    std::function<void(GeneratorHarness&)> arrange;
    bool with_home;  // the home directory as the argument; without it, none
    std::function<std::string(const GeneratorHarness&)> line;
  };
  const Case cases[] = {
      {"bad command line", [](GeneratorHarness&) {}, false,
       [](const GeneratorHarness&) {
         return std::string(
             "talvek: bad command line: 0 arguments after the options, where HOME and an optional LOCAL "
             "are expected");
       }},
      {"no SFNODE.DAT", [](GeneratorHarness& bbs) { std::filesystem::remove(bbs.home() / "SFNODE.DAT"); }, true,
       [](const GeneratorHarness& bbs) {
         return "talvek: cannot open SFNODE.DAT (" + (bbs.home() / "SFNODE.DAT").string() +
                "): No such file or directory";
       }},
      {"SFNODE.DAT a directory", [](GeneratorHarness& bbs) { make_directory_at(bbs.home() / "SFNODE.DAT"); }, true,
       [](const GeneratorHarness& bbs) {
         return "talvek: cannot open SFNODE.DAT (" + (bbs.home() / "SFNODE.DAT").string() + "): Is a directory";
       }},
      {"no SFSYSTEM.DAT", [](GeneratorHarness& bbs) { std::filesystem::remove(bbs.data() / "SFSYSTEM.DAT"); }, true,
       [](const GeneratorHarness& bbs) {
         return "talvek: cannot open SFSYSTEM.DAT (" + (bbs.data() / "SFSYSTEM.DAT").string() +
                "): No such file or directory";
       }},
      {"no TALVEK.CFG", [](GeneratorHarness& bbs) { std::filesystem::remove(bbs.current() / "TALVEK.CFG"); }, true,
       [](const GeneratorHarness& bbs) {
         return "talvek: cannot open TALVEK.CFG (" + (bbs.current() / "TALVEK.CFG").string() +
                "): No such file or directory";
       }},
      {"TALVEK.CFG of three lines", [](GeneratorHarness& bbs) { bbs.write_config("A\r\nB\r\nC\r\n"); }, true,
       [](const GeneratorHarness& bbs) {
         // Three lines were read, so the fourth is the first one missing.
         return "talvek: TALVEK.CFG ends before line 4 of 6 (" + (bbs.current() / "TALVEK.CFG").string() + ")";
       }},
      {"display file in a missing directory",
       [](GeneratorHarness& bbs) { bbs.write_config("BBS.ASC\r\nNONE/BBS.ANS\r\nR\r\nN\r\n0\r\n0\r\n"); }, true,
       [](const GeneratorHarness& bbs) {
         return "talvek: cannot open display file NONE/BBS.ANS for writing (" +
                (bbs.current() / "NONE" / "BBS.ANS").string() + "): No such file or directory";
       }},
      {"SFSYSTEM.DAT on a drive neither mapped nor found",
       [](GeneratorHarness& bbs) { bbs.write_node(sample::encode_node_record(1, "q:\\sfdata\\")); }, true,
       [](const GeneratorHarness&) {
         // With no host directory for the drive, the parentheses hold the DOS path, in capitals
         // though the node record has q:\sfdata\. The display file case below keeps the lower case
         // of the configuration.
         return std::string(
             "talvek: cannot open SFSYSTEM.DAT (Q:\\SFDATA\\SFSYSTEM.DAT): drive Q: not found above the "
             "home or the current directory (map it with --drive Q=DIR)");
       }},
      {"display file on a drive neither mapped nor found",
       [](GeneratorHarness& bbs) { bbs.write_config("BBS.ASC\r\nq:\\bbs\\bbs.ans\r\nR\r\nN\r\n0\r\n0\r\n"); }, true,
       [](const GeneratorHarness&) {
         return std::string(
             "talvek: cannot open display file q:\\bbs\\bbs.ans for writing: drive Q: not found above "
             "the home or the current directory (map it with --drive Q=DIR)");
       }},
      {"low disk", [](GeneratorHarness& bbs) { bbs.machine().free_bytes = 9999; }, true,
       [](const GeneratorHarness& bbs) {
         return "talvek: only 9999 bytes free on the file system of " + bbs.current().string() +
                " (at least 10000 are needed)";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case keeps one case's damage out of the next.
    GeneratorHarness bbs;
    // Must come before `arrange`, which may remove or replace this file; afterwards it would undo
    // the fault.
    bbs.write_config(kWorkingConfig);
    c.arrange(bbs);
    // The harness expects the parser to accept the words even when there are none, so the missing
    // home has to be refused by the run itself.
    EXPECT_EQ(bbs.run(c.with_home ? std::vector<std::string>{bbs.home().string()} : std::vector<std::string>{}), 1);
    // Comparing the whole vector also proves that nothing else was written for the stop.
    EXPECT_EQ(bbs.diagnostic_lines(), std::vector<std::string>{c.line(bbs)});
  }
}
}  // namespace
}  // namespace talvek::test_support
