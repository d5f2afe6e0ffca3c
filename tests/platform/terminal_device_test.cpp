/*
 * Runs the terminal screen device on pipes instead of a terminal, with the test holding the far
 * ends. Bytes put into the input pipe must come back as keys without decoding, and the output pipe
 * must stay empty. The pipes are declared before the device, so they outlive it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string_view>

#include "platform/terminal.h"

namespace talvek {
namespace {

// A pipe, both ends closed at the end.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(ends_.data(), O_CLOEXEC), 0); }
  ~Pipe() {
    close_write();
    ::close(ends_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void write(std::string_view bytes) const {
    ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Marks the end as closed, so the destructor can call this again without closing a reused
  // number.
  void close_write() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  std::array<int, 2> ends_{-1, -1};
};

TEST(TerminalScreenOnPipes, InputBytesAreTheKeysAsTheyAreAndItsEndIsKept) {
  Pipe input;
  Pipe output;
  input.write("\x1b[A\x7fq");
  input.close_write();
  {
    const auto device = open_terminal_screen_on(input.read_end(), output.write_end());
    // Esc [ A gives three separate keys here and 127 stays 127, unlike the decoded keys of a
    // terminal.
    for (const int expected : {27, int{'['}, int{'A'}, 127, int{'q'}}) {
      EXPECT_TRUE(device->key_waiting());
      EXPECT_EQ(device->wait_key(), expected);
    }
    // End of input counts as a waiting key and repeats, so a caller's key loop cannot hang on it.
    for (int again = 0; again < 2; ++again) {
      EXPECT_TRUE(device->key_waiting());
      EXPECT_EQ(device->wait_key(), kEndOfInput);
    }
    ScreenGrid grid;
    grid.fill(Cell{'x', 0x1F});
    device->show(grid);
    device->bell();
  }
  // With the write end closed, an empty pipe reads as 0 instead of blocking.
  output.close_write();
  std::array<char, 16> drawn;
  EXPECT_EQ(::read(output.read_end(), drawn.data(), drawn.size()), 0) << "nothing is drawn on a pipe";
}

TEST(TerminalScreenOnPipes, KeyWaitingDoesNotBlockWhileNoKeyHasCome) {
  Pipe input;
  Pipe output;
  const auto device = open_terminal_screen_on(input.read_end(), output.write_end());
  EXPECT_FALSE(device->key_waiting());
  input.write("k");
  EXPECT_TRUE(device->key_waiting());
  EXPECT_TRUE(device->key_waiting());  // still the same key
  EXPECT_EQ(device->wait_key(), 'k');
  EXPECT_FALSE(device->key_waiting());
}

TEST(TerminalScreenOnPipes, PauseWaitsAtLeastItsDuration) {
  Pipe input;
  Pipe output;
  const auto device = open_terminal_screen_on(input.read_end(), output.write_end());
  const auto start = std::chrono::steady_clock::now();
  device->pause(std::chrono::milliseconds(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace talvek
