// The screen programs on a pseudo-terminal as a shell and a terminal treat
// them. Stopped and continued as the shell's job control (Ctrl-Z, or a stop
// from outside) does it: the terminal is given back for the stop where the
// program is told (SIGTSTP), and on SIGCONT the raw keys and the whole screen
// come back; Ctrl-Z is no key, so LOCAL mode does not end on it. In a window
// smaller than 80x25 they say so until a resize makes room, and a terminal
// that cannot place the cursor is refused before anything is done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>

#include "common/records.h"
#include "sample_bbs/sample_bbs.h"
#include "tests/support/pty_program.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

using namespace std::chrono_literals;
using test_support::PtyCommand;
using test_support::PtyProgram;

enum class Program { local_mode, viewer };

struct StopCase {
  const char* name;
  Program program;
  int stop_signal;
  bool under_shell;    // a job of its own: the stop really stops it
  bool typed = false;  // Ctrl-Z on the terminal rather than kill()
};

void PrintTo(const StopCase& named_case, std::ostream* out) { *out << named_case.name; }

// A BBS tree with a log of two days, and the program to run in it.
class Scene {
 public:
  explicit Scene(Program program) : program_(program) {
    sample::write_bbs(home_, sample::system_record());
    std::ofstream log(home_ / "TALVEK.LOG", std::ios::binary);
    for (const auto& [date, calls] : {std::pair{"01-15-96", 5}, std::pair{"01-16-96", 4242}}) {
      DayRecord record;
      record.set_date(date);
      record.calls = static_cast<std::uint16_t>(calls);
      const DayRecordBytes bytes = encode_day_record(record);
      log.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }

  const std::filesystem::path& home() const { return home_; }
  PtyCommand command() const {
    if (program_ == Program::viewer) return {{TALVEKVW_BINARY}, home_};
    return {{TALVEK_BINARY, home_.string(), "LOCAL"}, home_};
  }
  // A text the program's first screen shows.
  std::string_view screen_text() const {
    return program_ == Program::viewer ? "Record Number" : "TALVEK Local Stat Display Section";
  }
  // Sends a key and waits for what it does at once: LOCAL mode ends, the
  // viewer shows the next day (and then ends on Q).
  void expect_key_acts(PtyProgram& run) const {
    if (program_ == Program::viewer) {
      run.send("+");
      EXPECT_TRUE(run.read_until([&] { return run.screen.shows("4242"); }));
      run.send("Q");
    } else {
      run.send("x");
    }
    const auto status = run.wait(2s);
    ASSERT_TRUE(status.has_value()) << "the key did not act";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }

 private:
  Program program_;
  test_support::TempDirectory directory_;
  std::filesystem::path home_ = directory_ / "SF";
};

class ScreenProgramStopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(ScreenProgramStopped, GivesTheTerminalBackAndTakesItAgainOnContinue) {
  const StopCase& stop = GetParam();
  const Scene scene(stop.program);
  PtyCommand command = scene.command();
  command.own_job = stop.under_shell;
  PtyProgram run(command);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.read_until([&] { return run.screen.shows(scene.screen_text()); }));
  ASSERT_TRUE(test_support::raw_keys(run.modes()));

  ASSERT_TRUE(stop.typed ? run.send("\x1a") : run.signal(stop.stop_signal));
  if (stop.under_shell) {
    ASSERT_TRUE(run.read_until([&] { return run.state() == 'T'; })) << "the program did not stop";
    run.read_for(50ms);
    if (stop.stop_signal == SIGTSTP) {
      EXPECT_TRUE(test_support::same_modes(run.modes(), run.initial_modes())) << "the modes as before, while stopped";
      EXPECT_FALSE(run.screen.alternate_screen);
      EXPECT_TRUE(run.screen.cursor_visible);
    }
    run.set_modes(run.initial_modes());  // the shell's own modes, while it has the terminal
    run.screen.clear();                  // and what it wrote meanwhile
    ASSERT_TRUE(run.signal(SIGCONT));
  } else {
    // Nobody could continue it, so the system does not stop it: the
    // terminal is given back and taken again at once.
    ASSERT_TRUE(run.read_until_output("\x1b[?1049l"));
    ASSERT_TRUE(run.read_until_output("\x1b[?1049h"));
    ASSERT_TRUE(run.read_until_output("\x1b[2J")) << "the whole screen drawn again";
  }

  ASSERT_TRUE(run.read_until([&] {
    return run.state() != 'T' && test_support::raw_keys(run.modes()) && run.screen.alternate_screen &&
           run.screen.shows(scene.screen_text());
  })) << "raw keys and the whole screen again";
  scene.expect_key_acts(run);
}

INSTANTIATE_TEST_SUITE_P(Stops, ScreenProgramStopped,
                         ::testing::Values(StopCase{"local_sigtstp", Program::local_mode, SIGTSTP, true},
                                           StopCase{"viewer_sigtstp", Program::viewer, SIGTSTP, true},
                                           StopCase{"local_sigstop", Program::local_mode, SIGSTOP, true},
                                           StopCase{"viewer_sigstop", Program::viewer, SIGSTOP, true},
                                           StopCase{"local_sigtstp_no_shell", Program::local_mode, SIGTSTP, false},
                                           StopCase{"local_ctrl_z", Program::local_mode, SIGTSTP, true, true},
                                           StopCase{"viewer_ctrl_z", Program::viewer, SIGTSTP, true, true}),
                         [](const ::testing::TestParamInfo<StopCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

class ScreenProgramWindow : public ::testing::TestWithParam<Program> {};

TEST_P(ScreenProgramWindow, TooSmallSaysSoUntilAResizeMakesRoom) {
  const Scene scene(GetParam());
  PtyCommand command = scene.command();
  command.rows = 20;
  command.columns = 60;
  PtyProgram run(command);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.read_until([&] {
    return run.screen.shows("The screen needs a window of 80x25 or larger.") &&
           run.screen.shows("This window is 60x20: make it larger to see it.");
  })) << run.output();
  run.read_for(150ms);  // LOCAL mode's marquee goes on meanwhile
  EXPECT_FALSE(run.screen.shows(scene.screen_text()));
  EXPECT_FALSE(run.screen.cursor_visible);

  run.resize(25, 80);
  ASSERT_TRUE(run.read_until([&] { return run.screen.shows(scene.screen_text()); })) << "the screen once it fits";
  EXPECT_FALSE(run.screen.shows("The screen needs a window"));
  scene.expect_key_acts(run);
}

INSTANTIATE_TEST_SUITE_P(Programs, ScreenProgramWindow, ::testing::Values(Program::local_mode, Program::viewer),
                         [](const ::testing::TestParamInfo<Program>& case_info) {
                           return std::string(case_info.param == Program::viewer ? "viewer" : "local");
                         });

struct CursorlessCase {
  const char* name;
  Program program;
  const char* terminal_type;  // the environment's change
  const char* refusal;        // the whole line on standard error, here on the terminal
};

void PrintTo(const CursorlessCase& named_case, std::ostream* out) { *out << named_case.name; }

class ScreenProgramOnACursorlessTerminal : public ::testing::TestWithParam<CursorlessCase> {};

TEST_P(ScreenProgramOnACursorlessTerminal, IsRefusedBeforeAnythingIsDone) {
  const CursorlessCase& terminal = GetParam();
  const Scene scene(terminal.program);
  PtyCommand command = scene.command();
  command.environment = {terminal.terminal_type};
  PtyProgram run(command);
  const auto status = run.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
  EXPECT_EQ(run.output(), std::string(terminal.refusal) + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(scene.home() / "DATA" / "TALVEKTO.DAT")) << "the day records as they were";
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ScreenProgramOnACursorlessTerminal,
    ::testing::Values(
        CursorlessCase{"viewer_dumb", Program::viewer, "TERM=dumb",
                       "talvekvw: the screens need a terminal that can place the cursor, and this one cannot "
                       "(TERM=dumb); --summary, --csv and --json show the log as text"},
        CursorlessCase{"viewer_unset", Program::viewer, "TERM",
                       "talvekvw: the screens need a terminal that can place the cursor, and this one cannot "
                       "(TERM is not set); --summary, --csv and --json show the log as text"},
        CursorlessCase{"local_dumb", Program::local_mode, "TERM=dumb",
                       "talvek: LOCAL needs a terminal that can place the cursor, and this one cannot (TERM=dumb): "
                       "nothing was done; run it in a terminal such as xterm, or without LOCAL"}),
    [](const ::testing::TestParamInfo<CursorlessCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace talvek
