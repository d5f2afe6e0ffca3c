// The process's terminal as the screen console's device, and the signal
// handlers that give the terminal back on every way out and across a stop.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "platform/files.h"

namespace talvek {

bool is_terminal(int descriptor) { return ::isatty(descriptor) == 1; }

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
// Default colours, cursor shown, autowrap on, the normal screen back.
constexpr std::string_view kScreenRestore = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr std::chrono::milliseconds kEscapeTimeout{50};
constexpr int kDefaultRows = kScreenRows;
constexpr int kDefaultColumns = kScreenColumns;
// The signals that end the process, from outside or from a fault: each gives
// the terminal back first.
constexpr std::array kRestoreSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
// The signals from outside whose handlers read what is to be restored.
constexpr std::array kOutsideSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

// ---------------------------------------------------------------------------
// What the signal handlers restore. Changed only while the outside signals are
// blocked; the handlers use nothing but write, tcsetattr, sigaction,
// sigprocmask, the signal-set helpers and raise.

struct ScreenRestore {
  int output = -1;  // the terminal the screen is drawn on, -1 when nothing is drawn
  int input = -1;
  bool modes_saved = false;
  termios saved_modes{};   // the terminal's modes before the screen
  termios screen_modes{};  // raw keys, while the screen is shown
};

ScreenRestore g_screen_restore;
volatile std::sig_atomic_t g_screen_active = 0;
volatile std::sig_atomic_t g_screen_stopped = 0;  // given back for a stop, not yet taken again
volatile std::sig_atomic_t g_report_output = -1;  // standard output when the report is in colour
volatile std::sig_atomic_t g_redraw_wake = -1;    // the write end of the open screen's wake pipe
volatile std::sig_atomic_t g_redraw_pending = 0;  // set before a byte goes into the wake pipe

void write_from_handler(int descriptor, std::string_view text) {
  if (::write(descriptor, text.data(), text.size()) < 0) {
    // nothing more can be done for the terminal from a signal handler
  }
}

// Asks the screen to be drawn whole again and wakes a device that waits.
void request_redraw_from_handler() {
  g_redraw_pending = 1;
  const int wake = g_redraw_wake;
  const char byte = 1;
  if (wake >= 0 && ::write(wake, &byte, 1) < 0) {
    // the pipe is full: a wake is already pending
  }
}

// The terminal as it was before the screen: normal screen, cursor, modes.
void give_terminal_back() {
  const ScreenRestore& restore = g_screen_restore;
  if (restore.output >= 0) write_from_handler(restore.output, kScreenRestore);
  if (restore.modes_saved) ::tcsetattr(restore.input, TCSANOW, &restore.saved_modes);
}

// The screen's raw keys and alternate screen again, the grid drawn whole.
void take_terminal_again() {
  const ScreenRestore& restore = g_screen_restore;
  if (restore.modes_saved) ::tcsetattr(restore.input, TCSANOW, &restore.screen_modes);
  if (restore.output >= 0) write_from_handler(restore.output, kEnterAlternateScreen);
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
    give_terminal_back();
  } else if (g_report_output >= 0) {
    write_from_handler(g_report_output, kResetAttributes);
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
    give_terminal_back();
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

// Blocks the outside signals for its lifetime.
class OutsideSignalsBlocked {
 public:
  OutsideSignalsBlocked() {
    const sigset_t blocked = outside_signals();
    sigprocmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~OutsideSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  OutsideSignalsBlocked(const OutsideSignalsBlocked&) = delete;
  OutsideSignalsBlocked& operator=(const OutsideSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

bool started_ignored(int signal_number) {
  struct sigaction previous {};
  return sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

// Installed once for the process. A signal the process was started with
// ignored (nohup's SIGHUP) stays ignored.
void install_restore_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  const struct sigaction action = handler_action(restore_and_reraise);
  for (const int signal_number : kRestoreSignals) {
    if (!started_ignored(signal_number)) sigaction(signal_number, &action, nullptr);
  }
}

// While a screen is open: a resize or a continue after a stop draws it whole
// again, woken through a pipe; a stop gives the terminal back first. The
// handlers in place before are put back at the end.
class ScreenSignals {
 public:
  ScreenSignals() {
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
  ~ScreenSignals() {
    sigaction(SIGWINCH, &previous_resize_, nullptr);
    sigaction(SIGCONT, &previous_continue_, nullptr);
    if (stop_handled_) sigaction(SIGTSTP, &previous_stop_, nullptr);
    g_redraw_wake = -1;
    for (const int descriptor : wake_) {
      if (descriptor >= 0) ::close(descriptor);
    }
  }
  ScreenSignals(const ScreenSignals&) = delete;
  ScreenSignals& operator=(const ScreenSignals&) = delete;

  int wake_descriptor() const { return wake_[0]; }
  // True when the screen is to be drawn whole since the last call. The pipe
  // is read only then: a handler sets the flag before it writes the byte.
  bool take_redraw() const {
    if (g_redraw_pending == 0) return false;
    g_redraw_pending = 0;
    std::array<char, 64> drained;
    while (wake_[0] >= 0 && ::read(wake_[0], drained.data(), drained.size()) > 0) {
    }
    return true;
  }

 private:
  std::array<int, 2> wake_{-1, -1};
  bool stop_handled_ = false;
  struct sigaction previous_resize_ {};
  struct sigaction previous_continue_ {};
  struct sigaction previous_stop_ {};
};

// Raw keys, but Ctrl-C still interrupts; no suspend or quit characters.
termios screen_modes(const termios& saved) {
  termios modes = saved;
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  modes.c_lflag |= ISIG;
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  return modes;
}

int milliseconds_until(Clock::time_point deadline) {
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(remaining.count(), 0));
}

// ---------------------------------------------------------------------------

class TerminalScreen final : public ScreenDevice {
 public:
  TerminalScreen(int input, int output);
  ~TerminalScreen() override;
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void show(const ScreenGrid& grid) override;
  void bell() override;
  bool key_waiting() override;
  int wait_key() override;
  void pause(std::chrono::milliseconds duration) override;

 private:
  void read_input();
  bool input_ready() const;
  bool escape_wait_over() const;
  std::optional<int> take_key();
  void redraw_if_asked();
  void measure();
  int wake_descriptor() const { return signals_ ? signals_->wake_descriptor() : -1; }

  int input_;
  int output_;
  bool input_terminal_;
  bool output_terminal_;
  bool modes_saved_ = false;
  termios saved_modes_{};
  std::optional<ScreenSignals> signals_;

  KeyDecoder decoder_;
  std::deque<int> raw_keys_;  // input that is not a terminal: its bytes as they are
  std::optional<int> waiting_key_;
  bool end_of_input_ = false;
  Clock::time_point last_input_ = Clock::now();

  ScreenRenderer renderer_;
  std::optional<ScreenGrid> shown_;
  int rows_ = kDefaultRows;
  int columns_ = kDefaultColumns;
};

TerminalScreen::TerminalScreen(int input, int output)
    : input_(input), output_(output), input_terminal_(is_terminal(input)), output_terminal_(is_terminal(output)) {
  if (input_terminal_ && ::tcgetattr(input_, &saved_modes_) == 0) modes_saved_ = true;
  install_restore_handlers();
  const OutsideSignalsBlocked blocked;
  ScreenRestore& restore = g_screen_restore;
  restore = ScreenRestore{};
  restore.output = output_terminal_ ? output_ : -1;
  restore.input = input_;
  restore.modes_saved = modes_saved_;
  restore.saved_modes = saved_modes_;
  restore.screen_modes = screen_modes(saved_modes_);
  g_screen_active = 1;
  g_screen_stopped = 0;
  if (input_terminal_ || output_terminal_) signals_.emplace();
  if (modes_saved_) ::tcsetattr(input_, TCSANOW, &restore.screen_modes);
  if (output_terminal_) {
    measure();
    write_all(output_, kEnterAlternateScreen);
  }
}

TerminalScreen::~TerminalScreen() {
  const OutsideSignalsBlocked blocked;
  signals_.reset();
  if (output_terminal_) write_all(output_, kScreenRestore);
  if (modes_saved_) ::tcsetattr(input_, TCSANOW, &saved_modes_);
  g_screen_active = 0;
}

void TerminalScreen::measure() {
  winsize size{};
  if (::ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  } else {
    rows_ = kDefaultRows;
    columns_ = kDefaultColumns;
  }
}

// After a resize, or when the screen comes back after a stop.
void TerminalScreen::redraw_if_asked() {
  if (!signals_ || !signals_->take_redraw() || !output_terminal_) return;
  measure();
  renderer_.invalidate();
  if (shown_) write_all(output_, renderer_.render(*shown_, rows_, columns_));
}

void TerminalScreen::show(const ScreenGrid& grid) {
  if (!output_terminal_) return;
  redraw_if_asked();
  const std::string frame = renderer_.render(grid, rows_, columns_);
  write_all(output_, frame);
  shown_ = grid;
}

void TerminalScreen::bell() {
  if (output_terminal_) write_all(output_, "\a");
}

void TerminalScreen::read_input() {
  std::array<char, 256> bytes;
  const ssize_t count = ::read(input_, bytes.data(), bytes.size());
  if (count > 0) {
    const std::string_view received(bytes.data(), static_cast<std::size_t>(count));
    if (input_terminal_) {
      decoder_.feed(received);
    } else {
      for (const char byte : received) raw_keys_.push_back(static_cast<std::uint8_t>(byte));
    }
    last_input_ = Clock::now();
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    end_of_input_ = true;
  }
}

bool TerminalScreen::input_ready() const {
  pollfd ready{input_, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

// A held-back Esc is a key of its own once 50 ms have passed with no byte
// after it, counting a byte that came but has not been read yet.
bool TerminalScreen::escape_wait_over() const {
  return end_of_input_ || (Clock::now() - last_input_ >= kEscapeTimeout && !input_ready());
}

std::optional<int> TerminalScreen::take_key() {
  if (waiting_key_) return std::exchange(waiting_key_, std::nullopt);
  if (!input_terminal_) {
    if (raw_keys_.empty()) return std::nullopt;
    const int key = raw_keys_.front();
    raw_keys_.pop_front();
    return key;
  }
  return decoder_.next(decoder_.holding_escape() && escape_wait_over());
}

bool TerminalScreen::key_waiting() {
  redraw_if_asked();
  if (!waiting_key_) waiting_key_ = take_key();
  // More input is read only when none is left over, so what is held stays small.
  if (!waiting_key_ && !end_of_input_ && input_ready()) {
    read_input();
    waiting_key_ = take_key();
  }
  return waiting_key_.has_value() || end_of_input_;
}

int TerminalScreen::wait_key() {
  for (;;) {
    if (const std::optional<int> key = take_key()) return *key;
    if (end_of_input_) return kEndOfInput;
    // A held-back Esc is decided when its 50 ms are up.
    const int timeout = decoder_.holding_escape() ? milliseconds_until(last_input_ + kEscapeTimeout) : -1;
    std::array<pollfd, 2> waits{{{input_, POLLIN, 0}, {wake_descriptor(), POLLIN, 0}}};
    if (::poll(waits.data(), waits.size(), timeout) < 0) {
      if (errno != EINTR) end_of_input_ = true;
      continue;
    }
    if (waits[1].revents != 0) redraw_if_asked();
    if (waits[0].revents != 0) read_input();
  }
}

void TerminalScreen::pause(std::chrono::milliseconds duration) {
  const Clock::time_point deadline = Clock::now() + duration;
  for (int timeout = milliseconds_until(deadline); timeout > 0; timeout = milliseconds_until(deadline)) {
    pollfd wake{wake_descriptor(), POLLIN, 0};
    if (::poll(&wake, 1, timeout) > 0) redraw_if_asked();
  }
}

// NO_COLOR (any value but the empty one) and TERM=dumb ask for text without
// colours or other controls.
bool report_colours_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') return false;
  const char* terminal_type = std::getenv("TERM");
  return terminal_type == nullptr || std::string_view(terminal_type) != "dumb";
}

// A write that cannot be done (standard output closed, a file over the
// size limit) fails with an error instead of ending the process.
void ignore_write_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

std::unique_ptr<ScreenDevice> open_terminal_screen_on(int input_descriptor, int output_descriptor) {
  return std::make_unique<TerminalScreen>(input_descriptor, output_descriptor);
}

std::unique_ptr<ScreenDevice> open_terminal_screen() { return open_terminal_screen_on(STDIN_FILENO, STDOUT_FILENO); }

std::unique_ptr<DescriptorReportSink> open_standard_output_report() {
  ignore_write_signals();
  const bool terminal = is_terminal(STDOUT_FILENO);
  const ReportForm form{.colours = terminal && report_colours_wanted(), .interactive = terminal};
  if (form.colours) g_report_output = STDOUT_FILENO;
  install_restore_handlers();  // also removes a pending temporary name on the way out
  return std::make_unique<DescriptorReportSink>(STDOUT_FILENO, form);
}

}  // namespace talvek
