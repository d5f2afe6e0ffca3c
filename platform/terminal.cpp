// The process's terminal as the screen console's device, and the signal
// handlers that give the terminal back on Ctrl-C, SIGTERM and SIGHUP.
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
#include <cstring>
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
constexpr std::array kRestoreSignals = {SIGINT, SIGTERM, SIGHUP};

// ---------------------------------------------------------------------------
// What the signal handlers restore. Changed only while those signals are
// blocked; the handlers use nothing but write, tcsetattr, signal and raise.

struct ScreenRestore {
  std::array<char, 64> text{};
  std::size_t length = 0;
  int output = -1;
  bool restore_modes = false;
  termios modes{};
  int input = -1;
};

ScreenRestore g_screen_restore;
volatile std::sig_atomic_t g_screen_active = 0;
volatile std::sig_atomic_t g_report_output = -1;  // standard output when the report is on a terminal
volatile std::sig_atomic_t g_resize_wake = -1;    // the write end of the open screen's wake pipe

extern "C" void restore_and_reraise(int signal_number) {
  if (g_screen_active != 0) {
    const ScreenRestore& restore = g_screen_restore;
    if (restore.length > 0 && ::write(restore.output, restore.text.data(), restore.length) < 0) {
      // nothing more can be done for the terminal on the way out
    }
    if (restore.restore_modes) ::tcsetattr(restore.input, TCSANOW, &restore.modes);
  } else if (g_report_output >= 0) {
    if (::write(g_report_output, kResetAttributes.data(), kResetAttributes.size()) < 0) {
      // as above
    }
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);  // delivered with the default action once this handler returns
}

extern "C" void wake_on_resize(int) {
  const int saved_errno = errno;
  const int wake = g_resize_wake;
  const char byte = 1;
  if (wake >= 0 && ::write(wake, &byte, 1) < 0) {
    // the pipe is full: a wake is already pending
  }
  errno = saved_errno;
}

// Blocks SIGINT, SIGTERM and SIGHUP for its lifetime.
class RestoreSignalsBlocked {
 public:
  RestoreSignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal_number : kRestoreSignals) sigaddset(&blocked, signal_number);
    sigprocmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~RestoreSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  RestoreSignalsBlocked(const RestoreSignalsBlocked&) = delete;
  RestoreSignalsBlocked& operator=(const RestoreSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Installed once for the process. A signal the process was started with
// ignored (nohup's SIGHUP) stays ignored.
void install_restore_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = restore_and_reraise;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kRestoreSignals) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : kRestoreSignals) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

// A pipe whose read end wakes a waiting device when the terminal is resized.
class ResizeWake {
 public:
  ResizeWake() {
    if (::pipe2(descriptors_.data(), O_NONBLOCK | O_CLOEXEC) != 0) descriptors_ = {-1, -1};
    g_resize_wake = descriptors_[1];
    struct sigaction action {};
    action.sa_handler = wake_on_resize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &previous_);
  }
  ~ResizeWake() {
    sigaction(SIGWINCH, &previous_, nullptr);
    g_resize_wake = -1;
    for (const int descriptor : descriptors_) {
      if (descriptor >= 0) ::close(descriptor);
    }
  }
  ResizeWake(const ResizeWake&) = delete;
  ResizeWake& operator=(const ResizeWake&) = delete;

  int descriptor() const { return descriptors_[0]; }
  // True when a resize happened since the last call.
  bool take() const {
    bool woken = false;
    std::array<char, 64> drained;
    while (descriptors_[0] >= 0 && ::read(descriptors_[0], drained.data(), drained.size()) > 0) woken = true;
    return woken;
  }

 private:
  std::array<int, 2> descriptors_{-1, -1};
  struct sigaction previous_ {};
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
  std::optional<int> take_key();
  void redraw_if_resized();
  void measure();

  int input_;
  int output_;
  bool input_terminal_;
  bool output_terminal_;
  bool modes_saved_ = false;
  termios saved_modes_{};
  std::optional<ResizeWake> resize_wake_;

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
  {
    const RestoreSignalsBlocked blocked;
    ScreenRestore& restore = g_screen_restore;
    restore = ScreenRestore{};
    if (output_terminal_) {
      std::memcpy(restore.text.data(), kScreenRestore.data(), kScreenRestore.size());
      restore.length = kScreenRestore.size();
      restore.output = output_;
    }
    restore.restore_modes = modes_saved_;
    restore.modes = saved_modes_;
    restore.input = input_;
    g_screen_active = 1;
  }
  install_restore_handlers();
  if (modes_saved_) {
    const termios modes = screen_modes(saved_modes_);
    ::tcsetattr(input_, TCSANOW, &modes);
  }
  if (output_terminal_) {
    resize_wake_.emplace();
    measure();
    write_all(output_, kEnterAlternateScreen);
  }
}

TerminalScreen::~TerminalScreen() {
  resize_wake_.reset();
  const RestoreSignalsBlocked blocked;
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

void TerminalScreen::redraw_if_resized() {
  if (!resize_wake_ || !resize_wake_->take()) return;
  measure();
  renderer_.invalidate();
  if (shown_) write_all(output_, renderer_.render(*shown_, rows_, columns_));
}

void TerminalScreen::show(const ScreenGrid& grid) {
  if (!output_terminal_) return;
  redraw_if_resized();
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

std::optional<int> TerminalScreen::take_key() {
  if (waiting_key_) return std::exchange(waiting_key_, std::nullopt);
  if (!input_terminal_) {
    if (raw_keys_.empty()) return std::nullopt;
    const int key = raw_keys_.front();
    raw_keys_.pop_front();
    return key;
  }
  return decoder_.next(end_of_input_ || Clock::now() - last_input_ >= kEscapeTimeout);
}

bool TerminalScreen::key_waiting() {
  redraw_if_resized();
  if (!waiting_key_) waiting_key_ = take_key();
  // More input is read only when none is left over, so what is held stays small.
  pollfd ready{input_, POLLIN, 0};
  if (!waiting_key_ && !end_of_input_ && ::poll(&ready, 1, 0) > 0) {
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
    std::array<pollfd, 2> waits{{{input_, POLLIN, 0}, {resize_wake_ ? resize_wake_->descriptor() : -1, POLLIN, 0}}};
    if (::poll(waits.data(), waits.size(), timeout) < 0) {
      if (errno != EINTR) end_of_input_ = true;
      continue;
    }
    if (waits[1].revents != 0) redraw_if_resized();
    if (waits[0].revents != 0) read_input();
  }
}

void TerminalScreen::pause(std::chrono::milliseconds duration) {
  const Clock::time_point deadline = Clock::now() + duration;
  for (int timeout = milliseconds_until(deadline); timeout > 0; timeout = milliseconds_until(deadline)) {
    pollfd wake{resize_wake_ ? resize_wake_->descriptor() : -1, POLLIN, 0};
    if (::poll(&wake, 1, timeout) > 0) redraw_if_resized();
  }
}

}  // namespace

std::unique_ptr<ScreenDevice> open_terminal_screen_on(int input_descriptor, int output_descriptor) {
  return std::make_unique<TerminalScreen>(input_descriptor, output_descriptor);
}

std::unique_ptr<ScreenDevice> open_terminal_screen() { return open_terminal_screen_on(STDIN_FILENO, STDOUT_FILENO); }

std::unique_ptr<DescriptorReportSink> open_standard_output_report() {
  const bool terminal = is_terminal(STDOUT_FILENO);
  if (terminal) {
    g_report_output = STDOUT_FILENO;
    install_restore_handlers();
  }
  return std::make_unique<DescriptorReportSink>(STDOUT_FILENO, terminal);
}

}  // namespace talvek
