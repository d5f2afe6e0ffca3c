/*
 * Lines are built one character at a time from a buffer that is refilled from the file only once
 * it is used up.
 */
#include "platform/text_reader.h"

namespace talvek {

int TextReader::next_char() {
  while (true) {
    if (position_ == buffered_) {
      if (ended_) return -1;
      buffered_ = file_.read(buffer_);
      position_ = 0;
      if (buffered_ == 0) {
        ended_ = true;
        return -1;
      }
    }
    const std::uint8_t ch = buffer_[position_++];
    if (ch == '\r') continue;
    if (ch == 26) {  // Ctrl-Z ends a DOS text file
      ended_ = true;
      // Skips what is still buffered, so that the next call meets the ended_ check instead of
      // returning bytes after the Ctrl-Z.
      position_ = buffered_;
      return -1;
    }
    return ch;
  }
}

std::optional<std::string> TextReader::read_line(std::size_t size) {
  if (!is_open() || size < 2) return std::nullopt;
  std::string line;
  while (line.size() + 1 < size) {
    const int ch = next_char();
    if (ch < 0) break;
    line.push_back(static_cast<char>(ch));
    if (ch == '\n') break;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace talvek
