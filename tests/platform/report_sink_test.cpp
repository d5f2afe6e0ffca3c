/*
 * Tests the report at two levels: the sink and console writing to a descriptor, and the talvek
 * program run over a generated BBS tree. The sink tests write into a packet socket, so they can
 * check both the bytes and how they were divided into writes. They keep sink and console in an
 * inner block, because buffered text and the last colour reset go out when that block ends. The
 * program tests run talvek redirected, on a pseudo-terminal, into a pipe without a reader and
 * under a file-size limit, then compare its exit code, report and display files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/common.h"
#include "platform/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_program.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

// A descriptor that keeps each write apart (a packet socket), so a test sees
// how the report was cut into writes.
class WriteCapture {
 public:
  // A packet socket delivers one packet per receive, where a pipe or stream socket would merge
  // neighbouring writes. The check is an EXPECT because GoogleTest's ASSERT macros return from the
  // function and do not compile in a constructor.
  WriteCapture() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_.data()), 0); }
  ~WriteCapture() {
    for (const int end : ends_) ::close(end);
  }
  // The object owns both descriptors, and a copy would close them a second time.
  WriteCapture(const WriteCapture&) = delete;
  WriteCapture& operator=(const WriteCapture&) = delete;

  int write_end() const { return ends_[1]; }
  // The writes made since the last call, each as it came.
  std::vector<std::string> writes() const {
    std::vector<std::string> writes;
    // A receive cuts off whatever part of a packet does not fit its buffer, so this must stay
    // larger than the longest single write under test.
    std::vector<char> packet(1 << 16);
    for (;;) {
      // The write end is still open here, so a blocking receive on an empty queue would wait for
      // good. MSG_DONTWAIT makes it fail instead, which ends the loop.
      const ssize_t n = ::recv(ends_[0], packet.data(), packet.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      writes.emplace_back(packet.data(), static_cast<std::size_t>(n));
    }
    return writes;
  }
  // Joins the writes where their borders do not matter. It takes them off the queue just as
  // writes() does, so a second call returns only what was written in between.
  std::string text() const {
    std::string all;
    for (const std::string& one : writes()) all += one;
    return all;
  }

 private:
  std::array<int, 2> ends_{-1, -1};
};

constexpr ReportForm kRedirected{};
constexpr ReportForm kTerminal{.colours = true, .clears = true, .bell = true, .interactive = true};

TEST(DescriptorReportSink, PlainFormHasNoEscapesAndOneNewlinePerLine) {
  WriteCapture capture;
  {
    DescriptorReportSink sink(capture.write_end(), kRedirected);
    ReportConsole console(sink);
    console.clear_screen();
    console.set_text_colour(10);
    // The escape byte inside the argument is data, not a control, and comes out as the ← glyph.
    // The clear, the colour and the bell vanish in this form, and the "\n\r" pair becomes one
    // newline.
    console.print("■ Can't Find Or Open %s\n\r\a"_cp437, std::string("C:\\\x1b[31m"));
  }
  EXPECT_EQ(capture.text(), "■ Can't Find Or Open C:\\←[31m\n");
}

struct FormCase {
  const char* name;
  ReportForm form;
  const char* expected;
};

void PrintTo(const FormCase& named_case, std::ostream* out) { *out << named_case.name; }

class DescriptorReportSinkForms : public ::testing::TestWithParam<FormCase> {};

// Colours are numbered the DOS way and translated: 12 becomes 91, 1 becomes 34 and 7 becomes 37.
// On a terminal the colour is reset before the newline, so "B" is followed by the reset, then the
// newline and the bell. The reset after "C" comes when the block ends, as no newline follows it.
TEST_P(DescriptorReportSinkForms, SendsTheControlsItsFormAllows) {
  WriteCapture capture;
  {
    DescriptorReportSink sink(capture.write_end(), GetParam().form);
    ReportConsole console(sink);
    console.clear_screen();
    console.set_text_colour(12);
    console.write_string("A");
    console.set_text_colour(1);
    console.write_string("B\n\r\a");
    console.set_text_colour(7);
    console.write_string("C");
  }
  EXPECT_EQ(capture.text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DescriptorReportSinkForms,
    ::testing::Values(FormCase{"terminal", kTerminal,
                               "\x1b[H\x1b[2J\x1b[0;91mA\x1b[0;34mB\x1b[0m\n\a\x1b[0;37mC\x1b[0m"},
                      FormCase{"no_color", {.clears = true, .bell = true, .interactive = true}, "\x1b[H\x1b[2JAB\n\aC"},
                      FormCase{"no_cursor_controls", {.bell = true, .interactive = true}, "AB\n\aC"},
                      FormCase{"redirected", kRedirected, "AB\nC"}),
    [](const ::testing::TestParamInfo<FormCase>& case_info) { return std::string(case_info.param.name); });

// What a run's report does: lines, and a line that announces slow work and
// is completed after it.
void write_report(TextConsole& console, const WriteCapture& capture, std::vector<std::string>& before_work) {
  console.set_text_colour(11);
  for (int line = 0; line < 10; ++line) console.print("■ Line %d Of The Report\n\r"_cp437, line);
  console.print("■ Writing ASCII FILE [%s]..."_cp437, std::string("C:\\SF\\DISPLAY\\TALVEK.BBS"));
  // Taken between the announcement and its completion, where the slow work would be, so it holds
  // just what a reader could have seen by then.
  before_work = capture.writes();
  console.write_string("Done!\n\r");
}

TEST(DescriptorReportSink, RedirectedReportIsWrittenAtOnceAtTheEnd) {
  WriteCapture capture;
  std::vector<std::string> before_work;
  {
    DescriptorReportSink sink(capture.write_end(), kRedirected);
    ReportConsole console(sink);
    write_report(console, capture, before_work);
  }
  EXPECT_EQ(before_work.size(), 0u);
  // The earlier snapshot has already emptied the queue, so this holds what was sent after it. A
  // single write with the whole report means nothing was sent in between.
  const std::vector<std::string> writes = capture.writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_TRUE(writes[0].ends_with("■ Writing ASCII FILE [C:\\SF\\DISPLAY\\TALVEK.BBS]...Done!\n")) << writes[0];
}

TEST(DescriptorReportSink, OnATerminalEachMessageIsShownAsItEnds) {
  WriteCapture capture;
  std::vector<std::string> before_work;
  {
    DescriptorReportSink sink(capture.write_end(), kTerminal);
    ReportConsole console(sink);
    write_report(console, capture, before_work);
  }
  // Ten report lines and the announcement make eleven writes. The announcement has no newline, so
  // what sends it is the end of the message, not the end of a line.
  ASSERT_EQ(before_work.size(), 11u);
  EXPECT_EQ(before_work.back(), "\x1b[0;96m■ Writing ASCII FILE [C:\\SF\\DISPLAY\\TALVEK.BBS]...")
      << "the line that announces the work is seen before the work";
  // "Done!" carries no colour code because it continues a line whose colour is still on; the reset
  // comes before the newline that ends it.
  EXPECT_EQ(capture.writes(), (std::vector<std::string>{"Done!\x1b[0m\n"}));
}

TEST(DescriptorReportSink, LongRedirectedReportGoesOutInPiecesOfSomeKiB) {
  WriteCapture capture;
  const std::string line(99, 'x');
  {
    DescriptorReportSink sink(capture.write_end(), kRedirected);
    ReportConsole console(sink);
    // Each line is 99 characters and a newline, so a piece that ends on a line border and reaches
    // 4096 bytes has 41 lines, or 4100 bytes. The 20000 bytes thus give four such pieces and a
    // last one of 3600, which is why the last piece is exempt from the lower bound.
    for (int count = 0; count < 200; ++count) console.print("%s\n\r"_cp437, line);
  }
  const std::vector<std::string> writes = capture.writes();
  ASSERT_GT(writes.size(), 1u);
  std::size_t written = 0;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (i + 1 < writes.size()) {
      EXPECT_GE(writes[i].size(), 4096u);
    }
    EXPECT_LE(writes[i].size(), 4096u + line.size() + 1) << "at most one line past 4 KiB";
    EXPECT_TRUE(writes[i].ends_with('\n'));
    written += writes[i].size();
  }
  EXPECT_EQ(written, 200u * 100u) << "the rest goes out at the end";
}

// A failed write ends the report: a descriptor that would take writes later
// (here the number reused for a file) gets nothing more.
TEST(DescriptorReportSink, WritesNothingMoreAfterAWriteFails) {
  const test_support::TempDirectory directory;
  const auto later = directory / "later.txt";
  const int report = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // every write fails
  ASSERT_GE(report, 0);
  {
    DescriptorReportSink sink(report, kTerminal);
    ReportConsole console(sink);
    console.write_string("■ Lost\n\r"_cp437);
    const int file = ::open(later.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // The sink keeps using the same descriptor number, which from here on accepts writes. A sink
    // that merely tried again would therefore put the second line into the file, and the size
    // check would catch it.
    ASSERT_EQ(::dup3(file, report, O_CLOEXEC), report);
    ::close(file);
    console.write_string("■ Not Written Either\n\r"_cp437);
  }
  ::close(report);
  EXPECT_EQ(std::filesystem::file_size(later), 0u);
}

// ---------------------------------------------------------------------------
// The report of the real talvek over a sample BBS tree.

class SampleTree {
 public:
  // The tool is given the temporary directory and the tree is then used from SF below it. A
  // failure is recorded but does not stop the constructor, so later checks in the same test may
  // fail as a consequence.
  SampleTree() {
    test_support::ChildProcess tool;
    tool.command = {MAKE_SAMPLE_BBS_BINARY, directory_.path().string()};
    tool.directory = directory_.path();
    EXPECT_EQ(test_support::run_child(tool).exit_code, 0);
  }
  const std::filesystem::path& home() const { return home_; }
  // Lists whatever is in DISPLAY, so comparing the set also catches a stray temporary file. A set
  // makes the order of the directory entries irrelevant.
  std::set<std::string> display_files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_ / "DISPLAY")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // `talvek C:\SF` in the home directory, with its report redirected.
  test_support::ChildProcess run() const {
    // Returned unstarted, so that a test can still change its output descriptor or its file-size
    // limit before passing it to run_child.
    test_support::ChildProcess talvek;
    talvek.command = {TALVEK_BINARY, "C:\\SF"};
    talvek.directory = home_;
    return talvek;
  }
  // A run with standard output redirected; its report.
  std::string redirected_report() const {
    const test_support::ProcessEnd end = test_support::run_child(run());
    EXPECT_EQ(end.exit_code, 0);
    return end.output;
  }

 private:
  test_support::TempDirectory directory_;
  // Initialised from directory_, so it must stay declared after it.
  std::filesystem::path home_ = directory_ / "SF";
};

const std::set<std::string> kDisplayFiles = {"TALVEK.BBS", "TALVEK.CLR", "TALVEK.RIP"};

// `talvek 'C:\SF' | head -c 0`: the report has nowhere to go, the run still
// writes its display files and leaves nothing else behind.
TEST(ReportOfTheRun, ClosedStandardOutputStopsTheReportNotTheRun) {
  const SampleTree tree;
  std::array<int, 2> pipe_ends{};
  ASSERT_EQ(::pipe2(pipe_ends.data(), O_CLOEXEC), 0);
  ::close(pipe_ends[0]);
  test_support::ChildProcess run = tree.run();
  // With the read end closed beforehand, a write to this pipe fails with EPIPE and raises SIGPIPE,
  // which by default ends the process. Exit code 0 therefore shows that the run outlives its
  // report.
  run.output = pipe_ends[1];
  const test_support::ProcessEnd end = test_support::run_child(run);
  ::close(pipe_ends[1]);
  EXPECT_EQ(end.exit_code, 0) << "signal " << end.signal;
  EXPECT_EQ(tree.display_files(), kDisplayFiles);
}

// A file-size limit makes each display file's write fail: "Error!" for each,
// and the run goes on to its closing lines.
TEST(ReportOfTheRun, FileSizeLimitFailsTheDisplayFilesAndTheRunGoesOn) {
  const SampleTree tree;
  test_support::ChildProcess run = tree.run();
  run.file_size_limit = 1000;  // room for the day files, not a display file
  const test_support::ProcessEnd end = test_support::run_child(run);
  const std::string& report = end.output;
  // Writing past the limit raises SIGXFSZ, whose default action also kills the process, so a
  // normal exit matters here as much as the "Error!" lines.
  EXPECT_EQ(end.exit_code, 0) << "signal " << end.signal;
  for (const char* file :
       {"ASCII FILE [C:\\SF\\DISPLAY\\TALVEK.BBS]...Error!\n", "ANSI FILE  [C:\\SF\\DISPLAY\\TALVEK.CLR]...Error!\n",
        "RIP FILE   [C:\\SF\\DISPLAY\\TALVEK.RIP]...Error!\n"}) {
    EXPECT_NE(report.find(file), std::string::npos) << file << " in:\n" << report;
  }
  EXPECT_NE(report.find("■ TALVEK Version 3.50 Released [01-17-96]\n"), std::string::npos) << report;
  // A failed display file leaves nothing in DISPLAY, neither a cut-off file under its own name nor
  // a temporary one.
  EXPECT_EQ(tree.display_files(), std::set<std::string>{});
}

// The expectations for one environment. For a local-mode case `clears` is not checked, because the
// test returns before it gets that far.
struct ColourCase {
  const char* name;
  std::vector<std::string> environment;
  bool local_mode;
  bool colours;
  bool clears;
};

void PrintTo(const ColourCase& named_case, std::ostream* out) { *out << named_case.name; }

class ReportColours : public ::testing::TestWithParam<ColourCase> {};

constexpr std::string_view kClear = "\x1b[H\x1b[2J";

// The lines of a report without the free space, which may change between runs.
std::string comparable(std::string report) {
  std::erase(report, '\r');  // a terminal's line ends
  const auto free_space = report.find("■ Total Disk Space");
  // Erases up to the newline but not the newline itself, so both reports keep the same number of
  // lines.
  if (free_space != std::string::npos) report.erase(free_space, report.find('\n', free_space) - free_space);
  return report;
}

std::string without_clears(std::string report) {
  for (auto at = report.find(kClear); at != std::string::npos; at = report.find(kClear))
    report.erase(at, kClear.size());
  return report;
}

TEST_P(ReportColours, OnATerminalAsAskedByTheEnvironment) {
  const ColourCase& colour = GetParam();
  const SampleTree tree;
  tree.redirected_report();  // from now on each run's report is the same
  test_support::PtyCommand command({TALVEK_BINARY, "C:\\SF"}, tree.home());
  if (colour.local_mode) command.arguments.push_back("LOCAL");
  command.environment = colour.environment;
  test_support::PtyProgram run(command);
  if (colour.local_mode) {
    // Local mode stops at a prompt, so the key is sent once the screen shows it, and the wait for
    // the exit comes after that.
    ASSERT_TRUE(run.read_until([&] { return run.screen.shows("Press your favorite key"); }));
    run.send("x");
  }
  const auto status = run.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // Looks for the start of a colour code such as "\x1b[0;96m". A bare reset, "\x1b[0m", or a clear
  // does not match it.
  EXPECT_EQ(run.output().find("\x1b[0;") != std::string::npos, colour.colours);
  if (colour.local_mode) return;
  EXPECT_EQ(run.output().find(kClear) != std::string::npos, colour.clears);
  if (!colour.colours) {
    // An ordinary run without colours must not ring at all; the bell of a stopped run is tested
    // separately below.
    EXPECT_EQ(run.output().find('\a'), std::string::npos);
    EXPECT_EQ(comparable(without_clears(run.output())), comparable(tree.redirected_report()))
        << "as when redirected, the clears apart";
  }
}

// NO_COLOR removes the colours but leaves the clears, while a dumb or unset TERM removes both. An
// empty NO_COLOR counts as not set, and local mode keeps its colours even with NO_COLOR=1.
INSTANTIATE_TEST_SUITE_P(
    Environments, ReportColours,
    ::testing::Values(ColourCase{"no_color", {"NO_COLOR=1"}, false, false, true},
                      ColourCase{"term_dumb", {"TERM=dumb"}, false, false, false},
                      ColourCase{"term_unset", {"TERM"}, false, false, false},
                      ColourCase{"empty_no_color_is_not_set", {"NO_COLOR="}, false, true, true},
                      ColourCase{"xterm", {}, false, true, true},
                      ColourCase{"local_mode_keeps_its_colours", {"NO_COLOR=1"}, true, true, true}),
    [](const ::testing::TestParamInfo<ColourCase>& case_info) { return std::string(case_info.param.name); });

// A stop rings the bell however plain the terminal's report is.
TEST(ReportOfAStop, KeepsItsBellWithoutColours) {
  for (const char* setting : {"NO_COLOR=1", "TERM=dumb"}) {
    const SampleTree tree;
    // Without its configuration file the run stops early with exit code 1, which gives the test a
    // stop to listen for.
    std::filesystem::remove(tree.home() / "TALVEK.CFG");
    test_support::PtyCommand command({TALVEK_BINARY, "C:\\SF"}, tree.home());
    command.environment = {setting};
    test_support::PtyProgram run(command);
    const auto status = run.wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << setting;
    // The terminal turns the newline into "\r\n", and the bell must come right after it, behind
    // the complete message.
    EXPECT_NE(run.output().find("Can't Open TALVEK.CFG File....Aborting\r\n\a"), std::string::npos) << setting << ":\n"
                                                                                                    << run.output();
  }
}

}  // namespace
}  // namespace talvek
