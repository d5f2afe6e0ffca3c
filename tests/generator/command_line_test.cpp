// The command line: its options and their refusals, -C, the drive map by
// option and by variable, the argument count, HomeDir and the node path built
// from it, LOCAL in any mix of case, and the plain report when output is a pipe.

#include <gtest/gtest.h>

#include "common/cp437.h"
#include "tests/generator/run_harness.h"

namespace talvek::test_support {
namespace {

// Checks the command line at three depths: the parsing and path functions called directly, whole
// runs through GeneratorHarness, which keeps the transcript and the diagnostics, and the program
// started by run_talvek, whose exit code, output and errors come back apart. Nearly all of it is
// tables of cases, with SCOPED_TRACE naming the row that failed. Where a command line has to be
// turned down, tree_state is taken before and after the run to prove that the directory did not
// change. The drive map tests tell directories apart by giving each its own date and reading that
// date back from the report.
struct HomeDirCase {
  std::string argument;
  std::string home_dir;
};

TEST(HomeDir, EndsInTheArgumentsOwnKindOfSeparator) {
  // The last separator in the argument decides: "/srv\\sf" holds both kinds and gets a backslash.
  // With no separator at all a backslash is added, even to an empty argument, and a path that
  // already ends in either kind is left alone.
  const HomeDirCase cases[] = {
      {"C:\\SF", "C:\\SF\\"},  {"C:\\SF\\", "C:\\SF\\"}, {"C:", "C:\\"},
      {"/srv/sf", "/srv/sf/"}, {"/srv/sf/", "/srv/sf/"}, {"", "\\"},
      {"SF", "SF\\"},          {"C:/SF", "C:/SF/"},      {"/srv\\sf", "/srv\\sf\\"},
      {"C:\\SF/", "C:\\SF/"},
  };
  for (const HomeDirCase& c : cases) EXPECT_EQ(make_home_dir(c.argument), c.home_dir) << c.argument;
}

struct NodePathCase {
  std::string argument;
  std::string node_path;  // as shown, upper case
  // Chooses between the two outcomes: exit code 0 with the path in the report, or 1 with the path
  // in the stop message.
  bool found;
};

// The node path appears in the report when SFNODE.DAT is found (the current
// directory's tree holds SF\SFNODE.DAT), else in the "Can't Find Or Open" stop.
TEST(HomeDir, GivesTheNodePathAsShown) {
  GeneratorHarness bbs;
  // The found rows are complete runs, which need a configuration.
  bbs.write_config(kWorkingConfig);
  const std::string host_home = bbs.home().string();
  auto upper = [](std::string text) {
    // Changes only a to z and leaves every other byte, separators and digits included, as it is.
    for (char& ch : text) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return text;
  };
  // The DOS spellings in either case and the host path reach the same directory. "C:" is refused
  // because the file lies in SF and not at the top of the drive, and an empty argument becomes a
  // lone backslash before the file name.
  const NodePathCase cases[] = {
      {"C:\\SF", "C:\\SF\\SFNODE.DAT", true},
      {"C:\\SF\\", "C:\\SF\\SFNODE.DAT", true},
      {"c:\\sf", "C:\\SF\\SFNODE.DAT", true},
      {host_home, upper(host_home + "/SFNODE.DAT"), true},
      {host_home + "/", upper(host_home + "/SFNODE.DAT"), true},
      {"C:", "C:\\SFNODE.DAT", false},
      {host_home + "/nowhere", upper(host_home + "/nowhere/SFNODE.DAT"), false},
      {"", "\\SFNODE.DAT", false},
  };
  for (const NodePathCase& c : cases) {
    SCOPED_TRACE(c.argument);
    const int code = bbs.run({c.argument});
    const std::string report = bbs.transcript().plain();
    if (c.found) {
      EXPECT_EQ(code, 0);
      // However HOME was spelled, the second path stays the same; only the node path follows the
      // argument.
      EXPECT_NE(report.find("■ Reading "_cp437 + c.node_path + " And C:\\SF\\DATA\\SFSYSTEM.DAT\n"), std::string::npos)
          << report;
    } else {
      EXPECT_EQ(code, 1);
      // Compares the whole transcript, so nothing else may be shown before the stop.
      EXPECT_EQ(report, error_heading() + "\n■ Can't Find Or Open "_cp437 + c.node_path + "\n■ Halting!\n\a"_cp437);
    }
  }
}

struct SecondArgumentCase {
  std::string argument;
  // Both what is_local_argument must return and whether the run must open a screen.
  bool local;
};

// LOCAL mode opens the screen and needs no TALVEK.CFG; a normal run without
// one stops at the configuration, after a warning that its second argument
// is not LOCAL.
TEST(CommandLine, SecondArgumentSelectsLocalModeInAnyCase) {
  // No configuration is written here. That is what separates the modes: a local run ends well
  // without it and a normal one stops.
  GeneratorHarness bbs;
  // LOCA and LOCALS show that the whole word is compared, not a beginning. The empty string still
  // counts as a second argument that was given.
  const SecondArgumentCase cases[] = {
      {"LOCAL", true}, {"local", true}, {"Local", true},   {"lOcAl", true},
      {"FOO", false},  {"LOCA", false}, {"LOCALS", false}, {"", false},
  };
  for (const SecondArgumentCase& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(c.local, is_local_argument(c.argument));
    const int code = bbs.run({bbs.home().string(), c.argument});
    // The harness serves all rows, yet each local row expects 1, so the count is that of the
    // latest run.
    EXPECT_EQ(bbs.screens_opened(), c.local ? 1 : 0);
    EXPECT_EQ(code, c.local ? 0 : 1);
    const bool config_stop = bbs.transcript().plain().find("■ Can't Open TALVEK.CFG File"_cp437) != std::string::npos;
    EXPECT_EQ(config_stop, !c.local);
    // An empty argument would leave a gap in the sentence, so it has a wording of its own.
    const std::string warning =
        "talvek: warning: " + (c.argument.empty() ? "an empty second argument" : "second argument " + c.argument) +
        " is not LOCAL: a normal run";
    const std::vector<std::string>& lines = bbs.diagnostic_lines();
    // Counts whole lines equal to the warning: a normal run gives it exactly once, a local run not
    // at all.
    EXPECT_EQ(std::ranges::count(lines, warning), c.local ? 0 : 1);
  }
}

TEST(CommandLine, NoneOrThreeArgumentsStopWithTheBadCommandLineScreen) {
  // One and two arguments are the accepted numbers; these lists lie just outside them on either
  // side.
  const std::vector<std::vector<std::string>> argument_lists = {{}, {"C:\\SF", "LOCAL", "X"}};
  for (const std::vector<std::string>& arguments : argument_lists) {
    SCOPED_TRACE(arguments.size());
    // A new harness for each list, so the checks for missing files below cannot be upset by the
    // list before.
    GeneratorHarness bbs;
    EXPECT_EQ(bbs.run(arguments), 1);
    EXPECT_EQ(bbs.transcript().plain(),
              error_heading() +
                  "\n■ Invaild Command Line. You Must Enter The SPITFIRE Home Directory On The\n"
                  "■ Command Line.  EXAMPLE: TALVEK C:\\SF\n"
                  "■ Halting!\n\a"_cp437);
    // The same screen again, now with colours: 10 for the two lines of the message and 4 for the
    // halt, after the heading's own lines.
    std::vector<ColouredLine> expected = error_heading_lines();
    expected.push_back({10, "■ Invaild Command Line. You Must Enter The SPITFIRE Home Directory On The"_cp437});
    expected.push_back({10, "■ Command Line.  EXAMPLE: TALVEK C:\\SF"_cp437});
    expected.push_back({4, "■ Halting!"_cp437});
    EXPECT_EQ(bbs.lines(), expected);
    EXPECT_EQ(bbs.transcript().bells, 1);
    EXPECT_EQ(bbs.transcript().clears, 1);
    // The screen's colours must not stay behind; the run ends in colour 7.
    EXPECT_EQ(bbs.final_colour(), 7);
    // Neither the data file nor the log may exist, as the stop comes before either is made.
    EXPECT_FALSE(std::filesystem::exists(bbs.data() / "TALVEKTO.DAT"));
    EXPECT_FALSE(std::filesystem::exists(bbs.current() / "TALVEK.LOG"));
  }
}

// Redirected, the report is plain lines: no escape sequence, bell or CR.
TEST(CommandLine, ReportThroughAPipeIsPlainText) {
  const ProcessEnd end = run_talvek({"/tmp/nowhere"}, std::filesystem::temp_directory_path());
  const std::string& output = end.output;
  EXPECT_EQ(end.exit_code, 1);
  // The square is expected here as the Unicode character, where the harness's transcript holds the
  // CP437 byte.
  EXPECT_NE(output.find("\u25a0 Can't Find Or Open /TMP/NOWHERE/SFNODE.DAT\n\u25a0 Halting!\n"), std::string::npos)
      << output;
  EXPECT_EQ(output.find('\x1b'), std::string::npos);
  EXPECT_EQ(output.find('\a'), std::string::npos);
  EXPECT_EQ(output.find('\r'), std::string::npos);
}

struct OptionCase {
  const char* name;
  std::vector<std::string> words;
  // For help, version and refuse this is all that is compared, apart from the refusal text; the
  // fields below count only for run.
  GeneratorCommand::Action action;
  std::vector<std::string> directories;
  // The letter is expected in upper case, however it was typed.
  std::vector<std::string> drives;  // "C=DIR"
  bool dry_run;
  // What remains once the options and their values are taken away, in the order given.
  std::vector<std::string> arguments;
};

TEST(Options, ComeBeforeTheArgumentsAndTakeTheirValuesInEitherForm) {
  using Action = GeneratorCommand::Action;
  // The rows show that words are read from left to right: -h before an unknown option still gives
  // help, and after "--" even "-odd" is an argument. "--drive=E=/srv/e" is split after the option
  // name and again after the letter. Any word with a dash after HOME is refused, so "SF -C" fails
  // for its place as well as for its lack of a value.
  const OptionCase cases[] = {
      {"no option", {"C:\\SF", "LOCAL"}, Action::run, {}, {}, false, {"C:\\SF", "LOCAL"}},
      {"-C DIR", {"-C", "/srv/bbs", "SF"}, Action::run, {"/srv/bbs"}, {}, false, {"SF"}},
      {"-CDIR", {"-C/srv/bbs", "SF"}, Action::run, {"/srv/bbs"}, {}, false, {"SF"}},
      {"--directory=DIR", {"--directory=/srv/bbs", "SF"}, Action::run, {"/srv/bbs"}, {}, false, {"SF"}},
      {"--directory DIR twice", {"--directory", "a", "-C", "b", "SF"}, Action::run, {"a", "b"}, {}, false, {"SF"}},
      {"-n", {"-n", "SF"}, Action::run, {}, {}, true, {"SF"}},
      {"--dry-run with LOCAL", {"--dry-run", "SF", "local"}, Action::run, {}, {}, true, {"SF", "local"}},
      {"--drive in both forms",
       {"--drive", "d=/srv/d", "--drive=E=/srv/e", "SF"},
       Action::run,
       {},
       {"D=/srv/d", "E=/srv/e"},
       false,
       {"SF"}},
      {"-- ends the options", {"-n", "--", "-odd", "-x"}, Action::run, {}, {}, true, {"-odd", "-x"}},
      {"no argument", {"-n"}, Action::run, {}, {}, true, {}},
      {"an empty HOME", {""}, Action::run, {}, {}, false, {""}},
      {"--help", {"--help", "SF"}, Action::help, {}, {}, false, {}},
      {"-h before an unknown option", {"-h", "-x"}, Action::help, {}, {}, false, {}},
      {"--version", {"--version"}, Action::version, {}, {}, false, {}},
      {"an unknown short option", {"-V"}, Action::refuse, {}, {}, false, {}},
      {"an unknown long option", {"--frobnicate", "SF"}, Action::refuse, {}, {}, false, {}},
      {"a lone dash", {"-", "SF"}, Action::refuse, {}, {}, false, {}},
      {"flags run together", {"-nC", "d", "SF"}, Action::refuse, {}, {}, false, {}},
      {"an option after HOME", {"SF", "--dry-run"}, Action::refuse, {}, {}, false, {}},
      {"a dash word as the second argument", {"SF", "-LOCAL"}, Action::refuse, {}, {}, false, {}},
      {"-C without its DIR", {"SF", "-C"}, Action::refuse, {}, {}, false, {}},
      {"-C at the end", {"-C"}, Action::refuse, {}, {}, false, {}},
      {"--drive without a letter", {"--drive", "=/srv", "SF"}, Action::refuse, {}, {}, false, {}},
      {"--drive with a digit", {"--drive", "1=/srv", "SF"}, Action::refuse, {}, {}, false, {}},
      {"--drive without a directory", {"--drive", "C=", "SF"}, Action::refuse, {}, {}, false, {}},
      {"--drive of two letters", {"--drive=CD=/srv", "SF"}, Action::refuse, {}, {}, false, {}},
      {"--dry-run with a value", {"--dry-run=yes", "SF"}, Action::refuse, {}, {}, false, {}},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GeneratorCommand command = parse_command_line(c.words);
    EXPECT_EQ(command.action, c.action);
    // The refusal text and the action must agree: there is a text exactly when the command line is
    // refused.
    EXPECT_EQ(command.refusal.empty(), c.action != GeneratorCommand::Action::refuse) << command.refusal;
    // The lists of the other actions are not compared, so their empty columns in the table promise
    // nothing.
    if (c.action != GeneratorCommand::Action::run) continue;
    EXPECT_EQ(command.directories, c.directories);
    // Joined back into "D=/srv/d" form so that one comparison covers letter, directory and order.
    std::vector<std::string> drives;
    for (const DriveOption& drive : command.drives)
      drives.push_back(std::string(1, drive.letter) + "=" + drive.directory);
    EXPECT_EQ(drives, c.drives);
    EXPECT_EQ(command.dry_run, c.dry_run);
    EXPECT_EQ(command.arguments, c.arguments);
  }
}

// Each option the parser takes is in --help, and so is the drive variable.
TEST(Options, HelpListsEveryOption) {
  const std::string help = help_text();
  // Options that take a value are given one, because without it the parser would refuse them for
  // that reason instead.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{{"-C", "d"},
                                                                                     {"--directory", "d"},
                                                                                     {"-n"},
                                                                                     {"--dry-run"},
                                                                                     {"--drive", "C=d"},
                                                                                     {"-h"},
                                                                                     {"--help"},
                                                                                     {"--version"}}) {
    SCOPED_TRACE(words[0]);
    EXPECT_NE(parse_command_line(words).action, GeneratorCommand::Action::refuse);
    // A short option is searched for with its comma. A bare "-h" would also be found inside
    // "--help" and prove nothing.
    EXPECT_NE(help.find(words[0] + (words[0].size() > 2 ? "" : ",")), std::string::npos);
  }
  EXPECT_NE(help.find("TALVEK_DRIVE_X=DIR"), std::string::npos);
}

// A refused command line, help and the version are answered before any file is looked at.
TEST(Options, UnknownOrMisplacedOptionChangesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    // Only the first line differs between the cases; the usage line is added to it in the
    // comparison.
    std::string first_line;
  };
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  const std::string home = bbs.home().string();
  // The last row puts an escape byte in the word. It must come back as the four characters \x1b,
  // so that the message cannot send a control sequence to the terminal.
  const Case cases[] = {
      {"-V", {"-V", home}, "talvek: unknown option -V"},
      {"an option after HOME", {home, "--dry-run"}, "talvek: option --dry-run after HOME: options come before HOME"},
      {"a control byte in the word", {"--\x1b[2J", home}, "talvek: unknown option --\\x1b[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = tree_state(bbs.current());
    const ProcessEnd result = run_talvek(c.words, bbs.current());
    EXPECT_EQ(result.exit_code, 1);
    // A refusal goes to the error stream alone, and the ordinary output stays empty.
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, c.first_line + "\ntalvek: " + std::string(usage_line()) + "\n");
    EXPECT_EQ(tree_state(bbs.current()), before);
  }
  for (const char* word : {"--help", "--version"}) {
    // Help and version count as success, with exit code 0 and nothing on the error stream.
    const ProcessEnd result = run_talvek({word}, bbs.current());
    EXPECT_EQ(result.exit_code, 0) << word;
    EXPECT_EQ(result.errors, "") << word;
  }
}

// -C makes DIR the directory of TALVEK.CFG and TALVEK.LOG, and the base of a relative HOME.
TEST(Options, DirectoryOptionChangesIntoDirFirst) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  // The program starts here and must leave it empty, which proves that the configuration was read
  // and the files were written under the other directory.
  const TempDirectory elsewhere;
  const ProcessEnd result = run_talvek({"-C", bbs.current().string(), "SF"}, elsewhere.path());
  EXPECT_EQ(result.exit_code, 0) << result.output << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(std::filesystem::exists(bbs.current() / "TALVEK.LOG"));
  EXPECT_TRUE(std::filesystem::exists(bbs.current() / "BBS.ASC"));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

  // Each -C starts from where the one before it led. From SF/DATA the first step reaches SF and
  // the second the directory that holds TALVEK.CFG; a single step, or two both counted from the
  // start, would stop at SF.
  const ProcessEnd relative = run_talvek({"-C", "..", "-C", "..", "--dry-run", "SF"}, bbs.data());
  EXPECT_EQ(relative.exit_code, 0) << relative.output << relative.errors;
  EXPECT_NE(relative.output.find("current directory: " + bbs.current().string() + " "), std::string::npos)
      << relative.output;
}

TEST(Options, DirectoryThatCannotBeEnteredStopsBeforeAnythingIsWritten) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  // An ordinary file with this name makes the change of directory fail for another reason than a
  // missing one.
  sample::write_text_file(bbs.current() / "FILE", "x");
  const struct {
    const char* name;
    std::string directory;
    std::string reason;
  } cases[] = {
      {"missing", "nowhere", "No such file or directory"},
      {"a file", "FILE", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = tree_state(bbs.current());
    const ProcessEnd result = run_talvek({"-C", c.directory, "SF"}, bbs.current());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, "");
    // The message gives the full path although the option was relative, so it also shows where the
    // search began.
    EXPECT_EQ(result.errors, "talvek: cannot change to the directory given by -C (" +
                                 (bbs.current() / c.directory).string() + "): " + c.reason + "\n");
    EXPECT_EQ(tree_state(bbs.current()), before);
  }
}

// Drive D: holds the data directory D:\DATA\. Found by itself it is the
// home directory SF (which holds a DATA directory); the variable and the
// option each name a tree of their own, told apart by the host's date.
class DriveMap : public ::testing::Test {
 protected:
  DriveMap() {
    bbs.write_config(kWorkingConfig);
    // The node record sends the data directory to drive D:, so a run must settle where that drive
    // lies before it can read its figures.
    bbs.write_node(sample::encode_node_record(1, "D:\\DATA\\"));
    write_tree(bbs.home(), "01-01-96");
    write_tree(bbs.current() / "BY_VARIABLE", "02-02-96");
    write_tree(bbs.current() / "BY_OPTION", "03-03-96");
  }
  // Makes a root with the one record that a run reads from its DATA directory. The date is the
  // only field set, as it is all that tells the trees apart.
  static void write_tree(const std::filesystem::path& root, const char* date) {
    std::filesystem::create_directories(root / "DATA");
    SystemRecord system;
    system.date = date;
    sample::write_file(root / "DATA" / "SFSYSTEM.DAT", sample::encode_system_record(system));
  }
  // The date the run read, or "" when it stopped without a report.
  std::string date_read() const {
    const std::string report = bbs.transcript().plain();
    const std::size_t at = report.find("Date Being Read [");
    // The searched words are 17 characters long with their bracket, and the date after them takes
    // 8, as in 02-02-96.
    return at == std::string::npos ? "" : report.substr(at + 17, 8);
  }

  GeneratorHarness bbs;
};

TEST_F(DriveMap, OptionWinsOverVariableWhichWinsOverTheDriveFoundAboveHome) {
  const std::string variable = (bbs.current() / "BY_VARIABLE").string();
  const std::string option = (bbs.current() / "BY_OPTION").string();
  const std::string missing = (bbs.current() / "NOWHERE").string();
  // The order is option, variable, then the drive found by itself. Letters match in either case,
  // the last of two options for one letter wins, and an empty variable counts as not set. A
  // missing directory stops the run only when it is the one chosen: a bad variable under a good
  // option does no harm, but a bad option does not fall back to a good variable.
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<std::string> options;
    std::string date;  // "" for a stop
    std::string diagnostic;
  } cases[] = {
      {"found above HOME", {}, {}, "01-01-96", ""},
      {"TALVEK_DRIVE_D", {{"TALVEK_DRIVE_D", variable}}, {}, "02-02-96", ""},
      {"TALVEK_DRIVE_d", {{"TALVEK_DRIVE_d", variable}}, {}, "02-02-96", ""},
      {"an empty variable is no map", {{"TALVEK_DRIVE_D", ""}}, {}, "01-01-96", ""},
      {"a variable for another letter", {{"TALVEK_DRIVE_E", variable}}, {}, "01-01-96", ""},
      {"--drive", {}, {"--drive", "D=" + option}, "03-03-96", ""},
      {"--drive d= relative", {}, {"--drive", "d=BY_OPTION"}, "03-03-96", ""},
      {"--drive over the variable", {{"TALVEK_DRIVE_D", variable}}, {"--drive", "D=" + option}, "03-03-96", ""},
      {"the last --drive", {}, {"--drive", "D=" + variable, "--drive", "D=" + option}, "03-03-96", ""},
      {"--drive over a variable naming no directory",
       {{"TALVEK_DRIVE_D", missing}},
       {"--drive", "D=" + option},
       "03-03-96",
       ""},
      {"a variable naming no directory",
       {{"TALVEK_DRIVE_D", missing}},
       {},
       "",
       "talvek: cannot map drive D: given by TALVEK_DRIVE_D (" + missing + "): No such file or directory"},
      {"--drive naming no directory",
       {{"TALVEK_DRIVE_D", variable}},
       {"--drive", "D=" + missing},
       "",
       "talvek: cannot map drive D: given by --drive (" + missing + "): No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears this data file out of all three trees, so that no row starts with one from the row
    // before. Removing a file that is not there is no error.
    for (const char* root : {"SF", "BY_VARIABLE", "BY_OPTION"})
      std::filesystem::remove(bbs.current() / root / "DATA" / "TALVEKTO.DAT");
    // Replaces the whole environment, so a variable from an earlier row does not carry over.
    bbs.environment = c.environment;
    std::vector<std::string> words = c.options;
    // HOME comes last because options after it are refused.
    words.push_back(bbs.home().string());
    const auto before = tree_state(bbs.current());
    EXPECT_EQ(bbs.run(words), c.date.empty() ? 1 : 0);
    EXPECT_EQ(date_read(), c.date);
    if (c.date.empty()) {
      EXPECT_EQ(bbs.diagnostic_lines(), std::vector<std::string>{c.diagnostic});
      // A drive that cannot be mapped stops the run before the screen shows anything; the one
      // diagnostic line is all there is.
      EXPECT_EQ(bbs.transcript().plain(), "");
      EXPECT_EQ(tree_state(bbs.current()), before);
    } else {
      // A run that succeeds gives no warning, not even about a variable that was overruled.
      EXPECT_EQ(bbs.diagnostic_lines(), std::vector<std::string>{});
    }
  }
}

// The real program reads the variable from its own environment.
TEST_F(DriveMap, VariableReachesTheProgram) {
  const ProcessEnd result =
      run_talvek({bbs.home().string()}, bbs.current(), {"TALVEK_DRIVE_D=" + (bbs.current() / "BY_VARIABLE").string()});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  // This date stands only in the BY_VARIABLE tree. The drive found above HOME would have given
  // 01-01-96.
  EXPECT_NE(result.output.find("Date Being Read [02-02-96]"), std::string::npos) << result.output;
}
}  // namespace
}  // namespace talvek::test_support
