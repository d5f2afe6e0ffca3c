#include "common/diagnostics.h"

#include <cstdint>
#include <cstring>

namespace talvek {
namespace {

void append_escaped(std::string& out, std::uint8_t byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// The length of the valid UTF-8 sequence at the start of `text` that is no
// control character, or 0.
std::size_t printable_sequence_length(std::string_view text) {
  // Reads the first byte unchecked, so the text must not be empty.
  const auto lead = static_cast<std::uint8_t>(text[0]);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  std::size_t length = 0;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3FU);
  }
  // Indexed by sequence length: the smallest code point that needs that many bytes. E0 80 80
  // decodes to 0, below 0x800, and is refused as overlong.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool overlong = code_point < kSmallest[length];
  const bool c1_control = code_point >= 0x80 && code_point <= 0x9F;
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (overlong || c1_control || surrogate || code_point > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = printable_sequence_length(text);
    if (length == 0) {
      append_escaped(out, static_cast<std::uint8_t>(text[0]));
      // Drops just one byte, so a valid character right after a broken sequence is still found.
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

std::string describe_failure(std::string_view what, std::string_view host_path, int error) {
  std::string line(what);
  // Only the path is escaped here; `what` goes in as it is, so outside text in it must pass
  // through printable first.
  if (!host_path.empty()) line += " (" + printable(host_path) + ")";
  if (error != 0) {
    line += ": ";
    line += error == kNotARegularFile ? "not a regular file" : std::strerror(error);
  }
  return line;
}

std::string unfound_drive_reason(char letter) {
  const std::string drive(1, letter);
  return "drive " + drive + ": not found above the home or the current directory (map it with --drive " + drive +
         "=DIR)";
}

}  // namespace talvek
