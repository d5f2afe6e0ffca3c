// The signal handlers that give the terminal back on every way out and
// across a stop, and the wake pipe that tells a waiting screen to draw again.
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/files.h"
#include "platform/standard_streams.h"

namespace talvek {

namespace {

// The signals that end the process, from outside or from a fault: each gives
// the terminal back first.
constexpr std::array kRestoreSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
// The signals from outside whose handlers read what is to be restored.
constexpr std::array kOutsideSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

// ---------------------------------------------------------------------------
// What the signal handlers restore. Changed only while the outside signals are
// held; the handlers use nothing but write, tcsetattr, sigaction,
// sigprocmask, the signal-set helpers and raise.

ScreenTerminal g_screen_terminal;
volatile std::sig_atomic_t g_screen_active = 0;
volatile std::sig_atomic_t g_screen_stopped = 0;  // given back for a stop, not yet taken again
volatile std::sig_atomic_t g_report_output = -1;  // standard output when the report is in colour
std::string_view g_report_reset;
volatile std::sig_atomic_t g_redraw_wake = -1;    // the write end of the open screen's wake pipe
volatile std::sig_atomic_t g_redraw_pending = 0;  // set before a byte goes into the wake pipe

// Asks the screen to be drawn whole again and wakes a device that waits.
void request_redraw_from_handler() {
  g_redraw_pending = 1;
  const int wake = g_redraw_wake;
  const char byte = 1;
  if (wake >= 0 && ::write(wake, &byte, 1) < 0) {
    // the pipe is full: a wake is already pending
  }
}

// The screen's raw keys and display again, the grid drawn whole.
void take_terminal_again() {
  take_for_screen(g_screen_terminal);
  request_redraw_from_handler();
}

void set_default_action(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
}

extern "C" void restore_and_reraise(int signal_number) {
  remove_pending_temporaries();  // a display file being named is left as it was
  if (g_screen_active != 0) {
    give_back(g_screen_terminal);
  } else if (g_report_output >= 0) {
    write_all(g_report_output, g_report_reset);
  }
  set_default_action(signal_number);
  ::raise(signal_number);  // delivered with the default action once this handler returns
}

sigset_t outside_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal_number : kOutsideSignals) sigaddset(&signals, signal_number);
  return signals;
}

// A handler that runs with the outside signals held back; calls it
// interrupts go on afterwards.
struct sigaction handler_action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = outside_signals();
  action.sa_flags = SA_RESTART;
  return action;
}

extern "C" void stop_with_terminal_given_back(int signal_number);

struct sigaction stop_action() {
  struct sigaction action = handler_action(stop_with_terminal_given_back);
  sigdelset(&action.sa_mask, SIGCONT);  // its handler runs as the stop ends, inside this one
  return action;
}

// SIGTSTP: the terminal is given back, the process stops with the default
// action, and on waking the handler is set again. A stop the system discards
// (a process group no shell looks after) returns at once: the screen is then
// taken again here, as SIGCONT would have done.
extern "C" void stop_with_terminal_given_back(int signal_number) {
  const int saved_errno = errno;
  if (g_screen_active != 0) {
    give_back(g_screen_terminal);
    g_screen_stopped = 1;
  }
  set_default_action(signal_number);
  sigset_t stop_signal;
  sigemptyset(&stop_signal);
  sigaddset(&stop_signal, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
  ::raise(signal_number);  // the process stops here until SIGCONT
  ::sigprocmask(SIG_BLOCK, &stop_signal, nullptr);
  const struct sigaction again = stop_action();
  ::sigaction(signal_number, &again, nullptr);
  if (g_screen_stopped != 0) {
    g_screen_stopped = 0;
    take_terminal_again();
  }
  errno = saved_errno;
}

// SIGCONT, after a stop of any kind: the shell may have set its own modes
// and drawn on the terminal meanwhile.
extern "C" void continue_with_screen(int) {
  const int saved_errno = errno;
  if (g_screen_active != 0) {
    g_screen_stopped = 0;
    take_terminal_again();
  }
  errno = saved_errno;
}

extern "C" void redraw_on_resize(int) {
  const int saved_errno = errno;
  request_redraw_from_handler();
  errno = saved_errno;
}

bool started_ignored(int signal_number) {
  struct sigaction previous {};
  return sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

}  // namespace

void give_back(const ScreenTerminal& terminal) {
  if (terminal.output >= 0) write_all(terminal.output, terminal.leave_screen);
  if (terminal.modes_saved) ::tcsetattr(terminal.input, TCSANOW, &terminal.saved_modes);
}

void take_for_screen(const ScreenTerminal& terminal) {
  if (terminal.modes_saved) ::tcsetattr(terminal.input, TCSANOW, &terminal.screen_modes);
  if (terminal.output >= 0) write_all(terminal.output, terminal.enter_screen);
}

void install_restore_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  const struct sigaction action = handler_action(restore_and_reraise);
  for (const int signal_number : kRestoreSignals) {
    if (!started_ignored(signal_number)) sigaction(signal_number, &action, nullptr);
  }
}

void ignore_write_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void reset_report_on_signals(int descriptor, std::string_view reset) {
  const OutsideSignalsHeld held;
  g_report_reset = reset;
  g_report_output = descriptor;
}

OutsideSignalsHeld::OutsideSignalsHeld() {
  const sigset_t blocked = outside_signals();
  sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

OutsideSignalsHeld::~OutsideSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

ScreenSignals::ScreenSignals(const ScreenTerminal& terminal) {
  g_screen_terminal = terminal;
  g_screen_active = 1;
  g_screen_stopped = 0;
  if (::pipe2(wake_.data(), O_NONBLOCK | O_CLOEXEC) != 0) wake_ = {-1, -1};
  g_redraw_pending = 0;
  g_redraw_wake = wake_[1];
  const struct sigaction resize = handler_action(redraw_on_resize);
  sigaction(SIGWINCH, &resize, &previous_resize_);
  const struct sigaction continued = handler_action(continue_with_screen);
  sigaction(SIGCONT, &continued, &previous_continue_);
  stop_handled_ = !started_ignored(SIGTSTP);
  if (stop_handled_) {
    const struct sigaction stop = stop_action();
    sigaction(SIGTSTP, &stop, &previous_stop_);
  }
}

ScreenSignals::~ScreenSignals() {
  sigaction(SIGWINCH, &previous_resize_, nullptr);
  sigaction(SIGCONT, &previous_continue_, nullptr);
  if (stop_handled_) sigaction(SIGTSTP, &previous_stop_, nullptr);
  g_redraw_wake = -1;
  for (const int descriptor : wake_) {
    if (descriptor >= 0) ::close(descriptor);
  }
  g_screen_active = 0;
}

// The pipe is read only when the flag is set: a handler sets the flag before
// it writes the byte.
bool ScreenSignals::take_redraw() const {
  if (g_redraw_pending == 0) return false;
  g_redraw_pending = 0;
  std::array<char, 64> drained;
  while (wake_[0] >= 0 && ::read(wake_[0], drained.data(), drained.size()) > 0) {
  }
  return true;
}

}  // namespace talvek
