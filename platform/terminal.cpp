// The process's terminal as the screen console's device: raw modes, keys
// read and decoded, the grid drawn, and the terminal given back at the end.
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
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/key_decoder.h"
#include "platform/screen_renderer.h"
#include "platform/signals.h"

namespace talvek {

bool is_terminal(int descriptor) { return ::isatty(descriptor) == 1; }

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
// Default colours, cursor shown, autowrap on, the normal screen back.
constexpr std::string_view kScreenRestore = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr std::chrono::milliseconds kEscapeTimeout{50};
constexpr int kDefaultRows = kScreenRows;
constexpr int kDefaultColumns = kScreenColumns;

// What TERM says when it names no terminal that can place the cursor.
std::optional<std::string> cursorless_terminal_type() {
  const char* terminal_type = std::getenv("TERM");
  if (terminal_type == nullptr) return "TERM is not set";
  if (*terminal_type == '\0') return "TERM is empty";
  if (std::string_view(terminal_type) == "dumb") return "TERM=dumb";
  return std::nullopt;
}

// Raw keys, but Ctrl-C still interrupts and the terminal's suspend character
// (Ctrl-Z) still stops the job, as in the shell; no quit character.
termios screen_modes(const termios& saved) {
  termios modes = saved;
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  modes.c_lflag |= ISIG;
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  return modes;
}

// What a window too small for the grid shows instead: the size it needs and
// its own, at its top left, with the cursor hidden.
std::string window_size_notice(int rows, int columns) {
  std::string notice = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  notice += "The screen needs a window of " + std::to_string(kScreenColumns) + "x" + std::to_string(kScreenRows) +
            " or larger.\r\n";
  notice += "This window is " + std::to_string(columns) + "x" + std::to_string(rows) + ": make it larger to see it.";
  return notice;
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
  bool window_fits() const { return rows_ >= kScreenRows && columns_ >= kScreenColumns; }
  void draw_shown();
  int wake_descriptor() const { return signals_ ? signals_->wake_descriptor() : -1; }

  int input_;
  int output_;
  bool input_terminal_;
  bool output_terminal_;
  ScreenTerminal terminal_;  // as given back at the end and taken again after a stop
  std::optional<ScreenSignals> signals_;

  KeyDecoder decoder_;
  std::deque<int> raw_keys_;  // input that is not a terminal: its bytes as they are
  std::optional<int> waiting_key_;
  bool end_of_input_ = false;
  Clock::time_point last_input_ = Clock::now();

  ScreenRenderer renderer_;
  std::optional<ScreenGrid> shown_;
  bool notice_shown_ = false;  // the window is too small, and says so
  int rows_ = kDefaultRows;
  int columns_ = kDefaultColumns;
};

TerminalScreen::TerminalScreen(int input, int output)
    : input_(input),
      output_(output),
      input_terminal_(is_terminal(input)),
      output_terminal_(is_terminal(output)),
      terminal_{.input = input_,
                .output = output_terminal_ ? output_ : -1,
                .leave_screen = kScreenRestore,
                .enter_screen = kEnterAlternateScreen} {
  terminal_.modes_saved = input_terminal_ && ::tcgetattr(input_, &terminal_.saved_modes) == 0;
  terminal_.screen_modes = screen_modes(terminal_.saved_modes);
  install_restore_handlers();
  const OutsideSignalsHeld held;
  if (input_terminal_ || output_terminal_) signals_.emplace(terminal_);
  if (output_terminal_) measure();
  take_for_screen(terminal_);
}

TerminalScreen::~TerminalScreen() {
  const OutsideSignalsHeld held;
  signals_.reset();
  give_back(terminal_);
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
  notice_shown_ = false;
  draw_shown();
}

// The grid, in a window that holds it; else the notice that asks for a
// larger one, until a resize brings one.
void TerminalScreen::draw_shown() {
  if (!shown_) return;
  if (window_fits()) {
    write_all(output_, renderer_.render(*shown_, rows_, columns_));
  } else if (!notice_shown_) {
    write_all(output_, window_size_notice(rows_, columns_));
    notice_shown_ = true;
  }
}

void TerminalScreen::show(const ScreenGrid& grid) {
  if (!output_terminal_) return;
  redraw_if_asked();
  shown_ = grid;
  draw_shown();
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

}  // namespace

std::optional<std::string> cursorless_terminal() {
  if (!is_terminal(STDOUT_FILENO)) return std::nullopt;
  return cursorless_terminal_type();
}

std::unique_ptr<ScreenDevice> open_terminal_screen_on(int input_descriptor, int output_descriptor) {
  return std::make_unique<TerminalScreen>(input_descriptor, output_descriptor);
}

std::unique_ptr<ScreenDevice> open_terminal_screen() { return open_terminal_screen_on(STDIN_FILENO, STDOUT_FILENO); }

}  // namespace talvek
