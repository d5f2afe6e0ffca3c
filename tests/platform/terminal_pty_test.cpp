// The terminal device end to end: the key probe runs on a pseudo-terminal,
// gets real key bytes and must leave the terminal as it found it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/pty_program.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::PtyProgram;
using test_support::same_modes;

// The key probe on a fresh 80x25 pseudo-terminal, writing every code it gets
// as a line of its codes file.
class ProbeRun {
 public:
  ProbeRun() : program_({{std::string(TEST_PROGRAMS_DIR) + "/key_probe", codes_.string()}}) {}

  PtyProgram& program() { return program_; }
  // The probe's first frame is complete: the cursor is shown at its end.
  bool wait_for_first_frame() {
    return program_.read_until_output("KEY PROBE") && program_.read_until_output("\x1b[?25h");
  }
  std::string codes() const {
    std::ifstream file(codes_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // The codes file once it holds `lines` codes (or what it holds after the patience).
  std::string codes_after(std::size_t lines) {
    const auto deadline = Clock::now() + test_support::kPtyPatience;
    while (static_cast<std::size_t>(std::ranges::count(codes(), '\n')) < lines && Clock::now() < deadline) {
      program_.read_for(2ms);
    }
    return codes();
  }

 private:
  test_support::TempDirectory directory_;
  std::filesystem::path codes_ = directory_ / "codes.txt";
  PtyProgram program_;
};

void expect_screen_modes(const termios& modes, const termios& initial) {
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(modes.c_lflag & ISIG, 0u) << "Ctrl-C must still interrupt";
  EXPECT_EQ(modes.c_iflag & ICRNL, 0u);
  EXPECT_EQ(modes.c_cc[VSUSP], initial.c_cc[VSUSP]) << "Ctrl-Z must still stop the job";
  EXPECT_EQ(modes.c_cc[VQUIT], _POSIX_VDISABLE);
}

// The output ends on the normal screen with the cursor shown.
void expect_terminal_given_back(const std::string& output) {
  const auto entered = output.rfind("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_TRUE(output.ends_with("\x1b[?1049l")) << "the normal screen comes back last";
  const auto hidden = output.rfind("\x1b[?25l");
  const auto shown = output.rfind("\x1b[?25h");
  ASSERT_NE(shown, std::string::npos);
  EXPECT_TRUE(hidden == std::string::npos || shown > hidden);
  EXPECT_GT(output.rfind("\x1b[0m"), output.rfind("\x1b[0;"));
}

TEST(TerminalOnPty, DecodesKeysAndRestoresTheTerminal) {
  ProbeRun probe;
  PtyProgram& program = probe.program();
  ASSERT_TRUE(probe.wait_for_first_frame());
  expect_screen_modes(program.modes(), program.initial_modes());

  program.send("\x1b");
  ASSERT_EQ(probe.codes_after(1), "27\n") << "a lone Esc is a key of its own";
  program.send("\x1b[A");
  program.send("\x7f");
  program.send("q");
  const auto status = program.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(probe.codes(), "27\n0\n72\n8\n113\n");
  EXPECT_TRUE(same_modes(program.modes(), program.initial_modes()));
  expect_terminal_given_back(program.output());
}

// A terminal may deliver a key's sequence in parts: what follows an Esc
// within its wait belongs to it.
TEST(TerminalOnPty, EscapeAndTheRestOfAKey10MsLaterAreStillTheKey) {
  constexpr auto kGap = 10ms;
  constexpr auto kGapThatStillTells = 30ms;  // longer, and this process was held up: the try tells nothing
  for (int attempt = 0; attempt < 5; ++attempt) {
    ProbeRun probe;
    ASSERT_TRUE(probe.wait_for_first_frame());
    const auto first_sent = Clock::now();
    probe.program().send("\x1b");
    std::this_thread::sleep_for(kGap);
    probe.program().send("[A");
    if (Clock::now() - first_sent > kGapThatStillTells) continue;
    EXPECT_EQ(probe.codes_after(2), "0\n72\n");
    return;
  }
  FAIL() << "the two parts never went out within " << kGapThatStillTells.count() << " ms of each other";
}

TEST(TerminalOnPty, LoneEscapeIsAKeyOnlyAfter50Ms) {
  ProbeRun probe;
  ASSERT_TRUE(probe.wait_for_first_frame());
  const auto sent = Clock::now();
  probe.program().send("\x1b");
  ASSERT_EQ(probe.codes_after(1), "27\n");
  EXPECT_GE(Clock::now() - sent, 50ms);
}

TEST(TerminalOnPty, ResizeWhileWaitingRedrawsForTheNewSize) {
  ProbeRun probe;
  PtyProgram& program = probe.program();
  ASSERT_TRUE(probe.wait_for_first_frame());
  program.mark_output();
  const std::size_t redraw_start = program.output().size();
  program.resize(30, 100);
  ASSERT_TRUE(probe.wait_for_first_frame());  // the whole frame again
  const std::string_view redrawn = std::string_view(program.output()).substr(redraw_start);
  EXPECT_NE(redrawn.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(redrawn.find("\x1b[26;"), std::string::npos) << "nothing below the grid";
  program.send("q");
  ASSERT_TRUE(program.wait().has_value());
}

// An 80x24 window is one row short: it shows the notice, not a grid without
// its last row, and the keys still arrive.
TEST(TerminalOnPty, WindowOneRowShortShowsTheSizeNotice) {
  ProbeRun probe;
  PtyProgram& program = probe.program();
  ASSERT_TRUE(probe.wait_for_first_frame());
  program.resize(24, 80);
  ASSERT_TRUE(program.read_until([&] { return program.screen.shows("This window is 80x24"); }));
  EXPECT_FALSE(program.screen.shows("KEY PROBE"));
  program.send("q");
  ASSERT_TRUE(program.wait().has_value());
  EXPECT_EQ(probe.codes(), "113\n");
}

struct SignalCase {
  const char* name;
  int signal_number;
  bool typed;  // Ctrl-C on the terminal rather than kill()
};

void PrintTo(const SignalCase& named_case, std::ostream* out) { *out << named_case.name; }

class TerminalOnPtySignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalOnPtySignals, EndByTheSignalWithTheTerminalRestored) {
  ProbeRun probe;
  PtyProgram& program = probe.program();
  ASSERT_TRUE(probe.wait_for_first_frame());
  if (GetParam().typed) {
    program.send("\x03");
  } else {
    program.signal(GetParam().signal_number);
  }
  const auto status = program.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam().signal_number);
  EXPECT_TRUE(same_modes(program.modes(), program.initial_modes()));
  expect_terminal_given_back(program.output());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalOnPtySignals,
                         ::testing::Values(SignalCase{"ctrl_c", SIGINT, true}, SignalCase{"sigterm", SIGTERM, false},
                                           SignalCase{"sighup", SIGHUP, false}, SignalCase{"sigquit", SIGQUIT, false},
                                           SignalCase{"sigabrt", SIGABRT, false}, SignalCase{"sigsegv", SIGSEGV, false},
                                           SignalCase{"sigbus", SIGBUS, false}, SignalCase{"sigfpe", SIGFPE, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

}  // namespace
}  // namespace talvek
