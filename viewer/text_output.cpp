/*
 * Gathers output text in a block that is handed on when full, and formats numbers and dates for
 * it.
 */
#include "viewer/text_output.h"

#include <charconv>
#include <cstring>

#include "common/cp437.h"

namespace talvek {

// Keeps a reference to `write`, so the writer must outlive the block.
OutputBlock::OutputBlock(const OutputWriter& write) : write_(write), text_(kBlockSize + kLineRoom) {}

int OutputBlock::finish() {
  flush();
  return error_;
}

void OutputBlock::flush() {
  if (error_ == 0 && used_ > 0) error_ = write_(std::string_view(text_.data(), used_));
  // Reset even after a failed write, so that later lines still find room.
  used_ = 0;
}

char* put_number(char* out, std::int64_t value) {
  return std::to_chars(out, out + 20, value).ptr;  // 20 characters hold every 64-bit number
}

char* put_date_text(char* out, std::string_view date, std::uint8_t special, char escape) {
  for (const char ch : date) {
    if (kByteKinds[static_cast<std::uint8_t>(ch)] & special) *out++ = escape;
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte >= 0x20 && byte <= 0x7E) {
      *out++ = ch;
    } else {
      std::string glyph;
      append_glyph_utf8(glyph, byte);
      out = put(out, glyph);
    }
  }
  return out;
}

std::string date_utf8(std::string_view date) {
  // A glyph takes at most three UTF-8 bytes, so 10 date bytes need at most 30; the resize then
  // cuts off what was not used.
  std::string text(date.size() * 3, '\0');
  text.resize(static_cast<std::size_t>(put_date_text(text.data(), date) - text.data()));
  return text;
}

}  // namespace talvek
