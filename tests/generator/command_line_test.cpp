// The command line: its argument count, HomeDir and the node path built from
// it, LOCAL in any mix of case, and the plain report when output is a pipe.

#include <gtest/gtest.h>

#include "common/cp437.h"
#include "tests/generator/run_harness.h"

namespace talvek::testing {
namespace {

struct HomeDirCase {
  std::string argument;
  std::string home_dir;
};

TEST(HomeDir, EndsInTheArgumentsOwnKindOfSeparator) {
  const HomeDirCase cases[] = {
      {"C:\\SF", "C:\\SF\\"},       {"C:\\SF\\", "C:\\SF\\"}, {"C:", "C:\\"},
      {"/srv/sf", "/srv/sf/"},      {"/srv/sf/", "/srv/sf/"}, {"", "\\"},
      {"SF", "SF\\"},               {"C:/SF", "C:/SF/"},      {"/srv\\sf", "/srv\\sf\\"},
      {"C:\\SF/", "C:\\SF/"},
  };
  for (const HomeDirCase& c : cases) EXPECT_EQ(make_home_dir(c.argument), c.home_dir) << c.argument;
}

struct NodePathCase {
  std::string argument;
  std::string node_path;  // as shown, upper case
  bool found;
};

// The node path appears in the report when SFNODE.DAT is found (the current
// directory's tree holds SF\SFNODE.DAT), else in the "Can't Find Or Open" stop.
TEST(HomeDir, GivesTheNodePathAsShown) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  const std::string host_home = bbs.home().string();
  auto upper = [](std::string text) {
    for (char& ch : text) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return text;
  };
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
      EXPECT_NE(report.find("■ Reading "_cp437 + c.node_path + " And C:\\SF\\DATA\\SFSYSTEM.DAT\n"), std::string::npos)
          << report;
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(report, error_heading() + "\n■ Can't Find Or Open "_cp437 + c.node_path + "\n■ Halting!\n\a"_cp437);
    }
  }
}

struct SecondArgumentCase {
  std::string argument;
  bool local;
};

// LOCAL mode opens the screen and needs no TALVEK.CFG; a normal run without
// one stops at the configuration.
TEST(CommandLine, SecondArgumentSelectsLocalModeInAnyCase) {
  GeneratorHarness bbs;
  const SecondArgumentCase cases[] = {
      {"LOCAL", true}, {"local", true}, {"Local", true},  {"lOcAl", true},
      {"FOO", false},  {"LOCA", false}, {"LOCALS", false}, {"", false},
  };
  for (const SecondArgumentCase& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(c.local, is_local_argument(c.argument));
    const int code = bbs.run({bbs.home().string(), c.argument});
    EXPECT_EQ(bbs.screens_opened(), c.local ? 1 : 0);
    EXPECT_EQ(code, c.local ? 0 : 1);
    const bool config_stop =
        bbs.transcript().plain().find("■ Can't Open TALVEK.CFG File"_cp437) != std::string::npos;
    EXPECT_EQ(config_stop, !c.local);
  }
}

TEST(CommandLine, NoneOrThreeArgumentsStopWithTheBadCommandLineScreen) {
  const std::vector<std::vector<std::string>> argument_lists = {{}, {"C:\\SF", "LOCAL", "X"}};
  for (const std::vector<std::string>& arguments : argument_lists) {
    SCOPED_TRACE(arguments.size());
    GeneratorHarness bbs;
    EXPECT_EQ(bbs.run(arguments), 1);
    EXPECT_EQ(bbs.transcript().plain(),
              error_heading() +
                  "\n■ Invaild Command Line. You Must Enter The SPITFIRE Home Directory On The\n"
                  "■ Command Line.  EXAMPLE: TALVEK C:\\SF\n"
                  "■ Halting!\n\a"_cp437);
    std::vector<ColouredLine> expected = error_heading_lines();
    expected.push_back({10, "■ Invaild Command Line. You Must Enter The SPITFIRE Home Directory On The"_cp437});
    expected.push_back({10, "■ Command Line.  EXAMPLE: TALVEK C:\\SF"_cp437});
    expected.push_back({4, "■ Halting!"_cp437});
    EXPECT_EQ(bbs.lines(), expected);
    EXPECT_EQ(bbs.transcript().bells, 1);
    EXPECT_EQ(bbs.transcript().clears, 1);
    EXPECT_EQ(bbs.final_colour(), 7);
    EXPECT_FALSE(std::filesystem::exists(bbs.data() / "TALVEKTO.DAT"));
    EXPECT_FALSE(std::filesystem::exists(bbs.current() / "TALVEK.LOG"));
  }
}

// Redirected, the report is plain lines: no escape sequence, bell or CR.
TEST(CommandLine, ReportThroughAPipeIsPlainText) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t pid = start_talvek({"/tmp/nowhere"}, std::filesystem::temp_directory_path(), pipe_ends[1]);
  ::close(pipe_ends[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  EXPECT_EQ(exit_code_of(pid), 1);
  EXPECT_NE(output.find("\u25a0 Can't Find Or Open /TMP/NOWHERE/SFNODE.DAT\n\u25a0 Halting!\n"), std::string::npos)
      << output;
  EXPECT_EQ(output.find('\x1b'), std::string::npos);
  EXPECT_EQ(output.find('\a'), std::string::npos);
  EXPECT_EQ(output.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace talvek::testing
