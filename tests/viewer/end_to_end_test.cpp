// The real talvekvw: with keys on its standard input, and on a pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/pty_program.h"
#include "tests/viewer/viewer_run.h"
#include "viewer/viewer.h"

namespace talvek::test_support {
namespace {

// Runs talvekvw in `directory` with `keys` as its standard input, standard
// error kept with its output.
ProcessEnd run_with_input(const std::filesystem::path& directory, std::string_view keys) {
  ChildProcess process;
  process.command = {TALVEKVW_BINARY};
  process.directory = directory;
  process.input = keys;
  // Standard error joins the output so that comparing the output with the banner also fails on a
  // stray diagnostic.
  process.errors_with_output = true;
  return run_child(process);
}

// The whole standard output expected from a viewer session without a terminal. Comparing by
// equality also proves that no screen drawing goes to a pipe; the pseudo-terminal test looks for
// the first line alone.
constexpr const char* kBanner =
    "TALVEK Log Viewer Version 1.60 (386) For TALVEK Version 3.10 And Above\n"
    "A Zellor Software Production, Now At Home On Linux\n"
    "\n"
    "Thank You For Keeping Your BBS History With TALVEK!\n";

TEST(ViewerProgram, RunsTheExitSequenceAtTheEndOfItsInput) {
  // "+-Q" leaves by its own key, while the others run out of input: "+-" at the record screen,
  // "D12" partway through a search date, "SCE" after S has opened the statistics. The end of input
  // must give the same exit code and banner as Q.
  for (const char* keys : {"+-Q", "+-", "D12", "SCE"}) {
    ViewerRun files;
    files.write_log({day("12-25-95", 5), day("01-01-96", 6)});
    const ProcessEnd finished = run_with_input(files.directory.path(), keys);
    EXPECT_EQ(finished.exit_code, 0) << keys;
    EXPECT_EQ(finished.output, kBanner) << keys;
  }
}

// Runs talvekvw in `directory` in a session of its own, so that it has no
// controlling terminal: standard input, output and error are pipes.
ProcessEnd run_in_new_session(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                              std::string_view input = "") {
  ChildProcess process;
  process.command = {TALVEKVW_BINARY};
  process.command.insert(process.command.end(), arguments.begin(), arguments.end());
  process.directory = directory;
  process.input = input;
  process.own_session = true;
  return run_child(process);
}

std::string file_bytes(const std::filesystem::path& path) {
  std::stringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

TEST(ViewerProgram, RefusalsAndInformation) {
  struct Case {
    const char* name;
    std::optional<std::string> log;  // none: no TALVEK.LOG
    std::vector<std::string> arguments;
    int exit_code;
    const char* output;  // the whole standard output; none: the usage text
    const char* errors;  // the whole standard error; DIR stands for the directory
  };
  // Without an output option the viewer puts its apology on standard output and its diagnostic on
  // standard error; with --csv or --summary standard output stays empty. The dated record needs an
  // explicit length of 20 because its text holds NULs: nine bytes of date, calls of 5 as 05 00,
  // then nine zero bytes. Twenty '1' characters make a whole record too, so the case with a stray
  // argument gets as far as opening the viewer.
  const Case cases[] = {
      {"missing log",
       std::nullopt,
       {},
       1,
       "Sorry can't seem to open TALVEK.LOG\n",
       "talvekvw: cannot open TALVEK.LOG (DIR/TALVEK.LOG): No such file or directory\n"},
      {"empty log",
       "",
       {},
       1,
       "Sorry no records in TALVEK.LOG yet!\nTry again in 24 Hours!\n",
       "talvekvw: no records in TALVEK.LOG (DIR/TALVEK.LOG): 0 bytes, less than one 20-byte record\n"},
      {"csv of a missing log",
       std::nullopt,
       {"--csv"},
       1,
       "",
       "talvekvw: cannot open TALVEK.LOG (DIR/TALVEK.LOG): No such file or directory\n"},
      {"summary of a part record",
       "12345",
       {"--summary"},
       1,
       "",
       "talvekvw: no records in TALVEK.LOG (DIR/TALVEK.LOG): 5 bytes, less than one 20-byte record\n"},
      {"unknown option",
       "",
       {"--bogus", "--csv"},
       1,
       "",
       "talvekvw: unknown option --bogus\n"
       "Usage: talvekvw [-C DIR] [--csv | --json | --summary]\n"
       "                [--from DATE] [--to DATE] [--last N] [--by week|month|year]\n"
       "       talvekvw --help | -h | --version\n"
       "Try 'talvekvw --help' for more.\n"},
      {"an escape in an unknown option",
       std::nullopt,
       {"-\x1b[2J"},
       1,
       "",
       "talvekvw: unknown option -\\x1b[2J\n"
       "Usage: talvekvw [-C DIR] [--csv | --json | --summary]\n"
       "                [--from DATE] [--to DATE] [--last N] [--by week|month|year]\n"
       "       talvekvw --help | -h | --version\n"
       "Try 'talvekvw --help' for more.\n"},
      {"no record in the dates chosen",
       std::string("12-25-95\0\x05\0\0\0\0\0\0\0\0\0\0", 20),
       {"--csv", "--from", "12-26-95"},
       1,
       "",
       "talvekvw: no records in TALVEK.LOG (DIR/TALVEK.LOG): none dated from 1995-12-26\n"},
      {"directory missing",
       std::nullopt,
       {"-C", "DIR/none", "--csv"},
       1,
       "",
       "talvekvw: cannot change to the directory given by -C (DIR/none): No such file or directory\n"},
      {"directory that is a file",
       "",
       {"-C", "DIR/TALVEK.LOG", "--csv"},
       1,
       "",
       "talvekvw: cannot change to the directory given by -C (DIR/TALVEK.LOG): Not a directory\n"},
      {"an argument",
       std::string(20, '1'),
       {"summary"},
       0,
       kBanner,
       "talvekvw: warning: argument summary is ignored: talvekvw takes no arguments (did you mean --summary?)\n"},
      {"version", std::nullopt, {"--version"}, 0, "talvekvw 1.60 (for TALVEK 3.50)\n", ""},
      {"help", std::nullopt, {"--help"}, 0, nullptr, ""},
      {"short help", std::nullopt, {"-h"}, 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRun files;
    // An empty string still creates a file of zero bytes, which is what separates the empty log
    // from the missing one.
    if (c.log) std::ofstream(files.directory / "TALVEK.LOG", std::ios::binary) << *c.log;
    // The expected messages are built from the canonical path, with symbolic links resolved,
    // rather than from the path as ViewerRun gives it.
    const std::string directory = std::filesystem::canonical(files.directory.path()).string();
    const auto with_directory = [&directory](std::string text) {
      // The search needs the slash but the replacement covers just the three letters, so
      // DIR/TALVEK.LOG keeps its slash and the "-C DIR]" of the usage text stays as it is. The
      // search restarts at the front after a replacement, so the loop relies on a directory whose
      // own path contains no "DIR/".
      for (std::size_t at; (at = text.find("DIR/")) != std::string::npos;) text.replace(at, 3, directory);
      return text;
    };
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(with_directory(argument));
    // Q ends the viewer in the case that opens it.
    const ProcessEnd finished = run_in_new_session(files.directory.path(), arguments, "Q");
    EXPECT_EQ(finished.exit_code, c.exit_code);
    // A null output stands for the usage text, which is compared with the viewer's own constant;
    // an empty string means that nothing may be written.
    EXPECT_EQ(finished.output, c.output != nullptr ? std::string_view(c.output) : kViewerUsage);
    EXPECT_EQ(finished.errors, with_directory(c.errors));
  }
}

TEST(ViewerProgram, TextOutputsNeedNoTerminalAndLeaveTheLogAsItWas) {
  for (const ViewerOutput output : {ViewerOutput::csv, ViewerOutput::json_lines, ViewerOutput::summary}) {
    const char* option = output == ViewerOutput::csv          ? "--csv"
                         : output == ViewerOutput::json_lines ? "--json"
                                                              : "--summary";
    SCOPED_TRACE(option);
    ViewerRun files;
    // The second date holds a comma and quotes, which CSV must quote and JSON must escape; 65535
    // is the largest 16-bit counter, and a new-caller byte of 200 reads as 200 - 256 = -56.
    std::vector<std::uint8_t> log = log_bytes({day("12-25-95", 5, 1, 2, 3, 4, 200), day("a,\"b\"", 65535)});
    log.insert(log.end(), {'1', '2'});
    files.write_log(log);
    const auto path = files.directory / "TALVEK.LOG";
    const auto written = std::filesystem::last_write_time(path);
    // The export run inside the test supplies the expected text, so this test shows that the
    // program as a process writes the same bytes; the formats themselves are checked against a
    // separate decoding in export_test.cpp.
    ASSERT_EQ(files.run_export(output), 0);
    const ProcessEnd finished = run_in_new_session(files.directory.path(), {option});
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_EQ(finished.output, files.exported);
    EXPECT_EQ(finished.errors, "");
    EXPECT_EQ(file_bytes(path), std::string(log.begin(), log.end()));
    // The time was read before the runs: a log rewritten with the same bytes would pass the
    // comparison above but not this one.
    EXPECT_EQ(std::filesystem::last_write_time(path), written);
  }
}

TEST(ViewerProgram, ChangesIntoTheDirectoryOfTheLogFirst) {
  ViewerRun files;
  files.write_log({day("12-25-95", 5), day("01-01-96", 6)});
  // No log is written here, so finding two records proves that the program changed directory
  // before it opened TALVEK.LOG.
  std::filesystem::create_directory(files.directory / "elsewhere");
  const std::string log_directory = files.directory.path().string();
  const std::string parent = files.directory.path().parent_path().string();
  const std::string name = files.directory.path().filename().string();
  const std::vector<std::vector<std::string>> command_lines = {
      {"-C", log_directory, "--summary"},
      {"--directory=" + log_directory, "--summary"},
      {"-C" + log_directory, "--summary"},
      {"-C", parent, "-C", name, "--summary"},  // the second is taken from the first
      {"-C", "..", "--summary"},                // from the working directory
  };
  for (const std::vector<std::string>& words : command_lines) {
    SCOPED_TRACE(words[0] + " " + words[1]);
    const ProcessEnd finished = run_in_new_session(files.directory / "elsewhere", words);
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_TRUE(finished.output.starts_with("records     2\nfirst       12-25-95\n")) << finished.output;
    EXPECT_EQ(finished.errors, "");
  }
  // S and C go through the statistics, the first Q returns to the records and the second ends the
  // viewer.
  const ProcessEnd screens = run_in_new_session(files.directory / "elsewhere", {"-C", log_directory}, "SCQQ");
  EXPECT_EQ(screens.exit_code, 0);
  EXPECT_TRUE(screens.output.starts_with("TALVEK Log Viewer Version 1.60")) << screens.output;
}

TEST(ViewerProgram, DoubleDashEndsTheOptions) {
  ViewerRun files;
  files.write_log({day("12-25-95", 5)});
  // After "--" the word --csv counts as an argument, so it is warned about and the viewer opens
  // instead of an export; Q then ends it.
  const ProcessEnd finished = run_in_new_session(files.directory.path(), {"--", "--csv"}, "Q");
  EXPECT_EQ(finished.exit_code, 0);
  EXPECT_EQ(finished.output, kBanner);
  EXPECT_EQ(finished.errors, "talvekvw: warning: argument --csv is ignored: talvekvw takes no arguments\n");
}

TEST(ViewerProgram, BrowsesSearchesAndRestoresTheTerminal) {
  ViewerRun files;
  files.write_log({day("12-25-95", 5), day("01-01-96", 4242), day("07-04-96", 777)});
  PtyProgram terminal({{TALVEKVW_BINARY}, files.directory.path()});
  ASSERT_TRUE(terminal.started());
  const termios before = terminal.initial_modes();
  // Each key is sent after text of the screen it belongs to has appeared, so the test does not
  // depend on timing.
  ASSERT_TRUE(terminal.read_until_output("Record Number"));
  terminal.send("+");
  EXPECT_TRUE(terminal.read_until_output("4242"));
  terminal.send("D");
  EXPECT_TRUE(terminal.read_until_output("Please Enter Search Date: "));
  // The date is typed as digits alone: 070496 finds 07-04-96, the record with 777 calls.
  terminal.send("070496");
  EXPECT_TRUE(terminal.read_until_output("777"));
  terminal.send("S");
  // Only changed cells are drawn: wait for figures where the screen before was blank or different.
  EXPECT_TRUE(terminal.read_until_output("1674"));  // the average calls
  terminal.send("c");
  EXPECT_TRUE(terminal.read_until_output("5024"));  // the total calls
  terminal.send("Q");
  EXPECT_TRUE(terminal.read_until_output("Record Number"));
  terminal.send("Q");
  EXPECT_TRUE(terminal.read_until_output("\x1b[?1049l"));  // the alternate screen has ended
  const auto status = terminal.wait();
  ASSERT_TRUE(status.has_value());
  // A program ended by a signal has no exit status; -1 makes the comparison with 0 fail for it.
  EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
  EXPECT_NE(terminal.output_since_mark().find("TALVEK Log Viewer Version 1.60 (386) For TALVEK Version 3.10 And Above"),
            std::string::npos);
  const termios after = terminal.modes();
  // Of the local flags just line input, echo and signal keys are compared; the input and output
  // flags must match in full.
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

}  // namespace
}  // namespace talvek::test_support
