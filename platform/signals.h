#pragma once
// The signal handlers that give the terminal back: on every way out that a
// signal takes (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, and the crash signals
// SIGABRT, SIGSEGV, SIGBUS, SIGFPE), and across a job-control stop (SIGTSTP),
// after which SIGCONT takes the terminal again and asks for the screen to be
// drawn whole, as a resize (SIGWINCH) does. The handlers only write what they
// were given, set modes and raise signals; the terminal device and the report
// console say what is to be written.

#include <signal.h>
#include <termios.h>

#include <array>
#include <string_view>

namespace talvek {

// Installed once for the process. Each of the signals above removes a
// display file's pending temporary, gives back the screen or the report's
// colours, and ends the process by the same signal. A signal the process was
// started with ignored (nohup's SIGHUP) stays ignored.
void install_restore_handlers();

// SIGPIPE and SIGXFSZ ignored for the rest of the process: a write that
// cannot be done (standard output closed, a file over the size limit) fails
// with an error instead of ending the process.
void ignore_write_signals();

// The report on `descriptor` is in colour: a signal that ends the process
// while no screen is shown writes `reset` there first (its static storage
// outlives the process's handlers).
void reset_report_on_signals(int descriptor, std::string_view reset);

// Holds back the signals whose handlers read what is to be restored, for its
// lifetime: what they read is changed only while they are held.
class OutsideSignalsHeld {
 public:
  OutsideSignalsHeld();
  ~OutsideSignalsHeld();
  OutsideSignalsHeld(const OutsideSignalsHeld&) = delete;
  OutsideSignalsHeld& operator=(const OutsideSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The terminal a screen is shown on, as the handlers give it back and take it
// again. The texts are static strings.
struct ScreenTerminal {
  int input = -1;
  int output = -1;  // where the screen is drawn, -1 when nothing is drawn
  bool modes_saved = false;
  termios saved_modes{};          // the terminal's modes before the screen
  termios screen_modes{};         // raw keys, while the screen is shown
  std::string_view leave_screen;  // the normal screen, cursor and attributes back
  std::string_view enter_screen;  // the screen's own display again (drawn whole after)
};

// The terminal as it was before the screen: normal screen, cursor, modes.
// Async-signal-safe: the handlers and the device's own end both use it.
void give_back(const ScreenTerminal& terminal);
// The screen's raw keys and display; async-signal-safe.
void take_for_screen(const ScreenTerminal& terminal);

// While a screen is shown: the restore handlers give `terminal` back, a stop
// gives it back before the process stops, and a continue or a resize asks for
// the screen to be drawn whole, waking a wait on `wake_descriptor`. Made and
// ended with the outside signals held; the handlers in place before come back
// at the end.
class ScreenSignals {
 public:
  explicit ScreenSignals(const ScreenTerminal& terminal);
  ~ScreenSignals();
  ScreenSignals(const ScreenSignals&) = delete;
  ScreenSignals& operator=(const ScreenSignals&) = delete;

  int wake_descriptor() const { return wake_[0]; }
  // True when the screen is to be drawn whole since the last call.
  bool take_redraw() const;

 private:
  std::array<int, 2> wake_{-1, -1};
  bool stop_handled_ = false;
  struct sigaction previous_resize_ {};
  struct sigaction previous_continue_ {};
  struct sigaction previous_stop_ {};
};

}  // namespace talvek
