// The real talvekvw: with keys from a file, and on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <fstream>
#include <sstream>

#include "tests/support/pty_program.h"
#include "tests/viewer/viewer_run.h"

namespace talvek::testing {
namespace {

struct Finished {
  int exit_code;
  std::string output;
};

// Runs talvekvw in `directory` with `arguments`, standard input from a file holding `keys`.
Finished run_with_input(const std::filesystem::path& directory, std::string_view keys, std::string_view arguments = "") {
  const auto input = directory / "keys.txt";
  const auto output = directory / "out.txt";
  std::ofstream(input, std::ios::binary) << keys;
  const std::string command = "cd '" + directory.string() + "' && '" TALVEKVW_BINARY "' " + std::string(arguments) +
                              " < '" + input.string() + "' > '" + output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(output, std::ios::binary).rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

TEST(ViewerProgram, RunsTheExitSequenceAtTheEndOfItsInput) {
  for (const char* keys : {"+-Q", "+-", "D12", "SCE"}) {
    ViewerRun files;
    files.write_log({day("12-25-95", 5), day("01-01-96", 6)});
    const Finished finished = run_with_input(files.directory.path(), keys);
    EXPECT_EQ(finished.exit_code, 0) << keys;
    EXPECT_EQ(finished.output,
              "TALVEK Log Viewer Version 1.60 (386) For TALVEK Version 3.10 And Above\n"
              "A Zellor Software Production, Now At Home On Linux\n"
              "\n"
              "Thank You For Keeping Your BBS History With TALVEK!\n")
        << keys;
  }
}

TEST(ViewerProgram, RefusalsAndInformation) {
  struct Case {
    const char* name;
    bool write_log;
    const char* arguments;
    int exit_code;
    const char* output_start;
  };
  const Case cases[] = {
      {"missing log", false, "", 1, "Sorry can't seem to open TALVEK.LOG\n"},
      {"empty log", true, "", 1, "Sorry no records in TALVEK.LOG yet!\nTry again in 24 Hours!\n"},
      {"version", false, "--version", 0, "talvekvw 1.60 (for TALVEK 3.50)\n"},
      {"help", false, "--help", 0, "Usage: talvekvw\n"},
      {"short help", false, "-h", 0, "Usage: talvekvw\n"},
  };
  for (const Case& c : cases) {
    ViewerRun files;
    if (c.write_log) files.write_log(std::vector<std::uint8_t>{});
    const Finished finished = run_with_input(files.directory.path(), "Q", c.arguments);
    EXPECT_EQ(finished.exit_code, c.exit_code) << c.name;
    EXPECT_TRUE(finished.output.starts_with(c.output_start)) << c.name << ": " << finished.output;
    if (c.exit_code == 1) {
      EXPECT_EQ(finished.output, c.output_start) << c.name;
    }
  }
}

TEST(ViewerProgram, BrowsesSearchesAndRestoresTheTerminal) {
  ViewerRun files;
  files.write_log({day("12-25-95", 5), day("01-01-96", 4242), day("07-04-96", 777)});
  PtyProgram terminal({{TALVEKVW_BINARY}, files.directory.path()});
  ASSERT_TRUE(terminal.started());
  const termios before = terminal.initial_modes();
  ASSERT_TRUE(terminal.read_until_output("Record Number"));
  terminal.send("+");
  EXPECT_TRUE(terminal.read_until_output("4242"));
  terminal.send("D");
  EXPECT_TRUE(terminal.read_until_output("Please Enter Search Date: "));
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
  EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
  EXPECT_NE(terminal.output_since_mark().find(
                "TALVEK Log Viewer Version 1.60 (386) For TALVEK Version 3.10 And Above"),
            std::string::npos);
  const termios after = terminal.modes();
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

}  // namespace
}  // namespace talvek::testing
