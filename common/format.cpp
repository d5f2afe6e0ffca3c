/*
 * Expands printf-style formats from typed arguments and hands the result to a sink in pieces,
 * marking text arguments as data and all else as program text. format_to scans for '%',
 * parse_conversion splits up each conversion, and format_number or emit_text renders it. Numbers
 * go through snprintf; text is cut and padded here, so that its padding can reach the sink apart
 * from the value. format_text joins the pieces into one string.
 */
#include "common/format.h"

#include <array>
#include <cstdio>

namespace talvek {
namespace {

struct Conversion {
  std::string_view flags;
  std::string_view width;
  std::string_view precision;  // with its leading '.'
  std::string_view length;
  char letter = 0;
  std::size_t size = 0;  // characters of the format taken, from the '%'
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Parses the conversion that starts at format[start] == '%'; letter 0 when it is not one.
Conversion parse_conversion(std::string_view format, std::size_t start) {
  Conversion c;
  std::size_t i = start + 1;
  const auto take = [&](auto accept) {
    const std::size_t from = i;
    while (i < format.size() && accept(format[i])) ++i;
    return format.substr(from, i - from);
  };
  c.flags = take([](char ch) { return ch == '-' || ch == '+' || ch == ' ' || ch == '0' || ch == '#'; });
  c.width = take(is_digit);
  if (i < format.size() && format[i] == '.') {
    const std::size_t from = i++;
    take(is_digit);
    c.precision = format.substr(from, i - from);
  }
  c.length = take([](char ch) { return ch == 'h' || ch == 'l'; });
  if (i < format.size()) {
    const char letter = format[i];
    if (std::string_view("diuxXcs%").find(letter) != std::string_view::npos) {
      // Letter and size are set together, so size is 0 whenever letter is 0 and the caller must
      // test the letter before skipping ahead.
      c.letter = letter;
      c.size = i + 1 - start;
    }
  }
  return c;
}

// Cuts the value to the width its length modifier gives, as C's conversions do.
std::uint64_t cut_to_length(std::uint64_t bits, std::string_view length, bool is_signed) {
  // With "%hhu" 300 becomes 44; with "%hd" 65535 becomes -1, the sign being extended back to 64
  // bits.
  if (length == "hh") {
    return is_signed ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(bits)))
                     : static_cast<std::uint8_t>(bits);
  }
  if (length == "h") {
    return is_signed ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(bits)))
                     : static_cast<std::uint16_t>(bits);
  }
  if (length.empty()) {
    return is_signed ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(bits)))
                     : static_cast<std::uint32_t>(bits);
  }
  return bits;  // l and ll: the full 64 bits
}

std::string format_number(const Conversion& c, const FormatArg& arg) {
  const bool is_signed = c.letter == 'd' || c.letter == 'i';
  std::string printf_format = "%";
  printf_format.append(c.flags).append(c.width).append(c.precision);
  std::array<char, 96> buffer{};
  int written = 0;
  if (c.letter == 'c') {
    printf_format += 'c';
    // Goes through unsigned char so that bytes from 0x80 up are not passed as negative numbers.
    written = std::snprintf(buffer.data(), buffer.size(), printf_format.c_str(),
                            static_cast<int>(static_cast<unsigned char>(arg.bits())));
  } else {
    const std::uint64_t value = cut_to_length(arg.bits(), c.length, is_signed);
    // The value is already cut and widened to 64 bits, so "ll" fits whatever length the format
    // gave.
    printf_format += "ll";
    printf_format += c.letter == 'i' ? 'd' : c.letter;
    written = is_signed
                  ? std::snprintf(buffer.data(), buffer.size(), printf_format.c_str(), static_cast<long long>(value))
                  : std::snprintf(buffer.data(), buffer.size(), printf_format.c_str(),
                                  static_cast<unsigned long long>(value));
  }
  if (written < 0) return {};
  // snprintf returns the length it wanted, not what it stored: "%120d" reports 120, but only 95
  // characters are in the buffer.
  return std::string(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(written), buffer.size() - 1));
}

std::size_t parse_count(std::string_view digits) {
  std::size_t n = 0;
  for (const char ch : digits) {
    // Stops taking digits once n reaches 100000, so a long run cannot overflow; the result stays
    // below 1000000.
    if (n < 100000) n = n * 10 + static_cast<std::size_t>(ch - '0');
  }
  return n;
}

void emit_text(const Conversion& c, std::string_view text, const FormatSink& sink) {
  // The cut comes before the padding is measured: "%-5.2s" with "abc" gives "ab" and three spaces.
  // A bare "." counts as 0 and leaves no text.
  if (!c.precision.empty()) text = text.substr(0, parse_count(c.precision.substr(1)));
  const std::size_t width = parse_count(c.width);
  const std::string padding(width > text.size() ? width - text.size() : 0, ' ');
  const bool left = c.flags.find('-') != std::string_view::npos;
  if (!left && !padding.empty()) sink(padding, false);
  if (!text.empty()) sink(text, true);
  if (left && !padding.empty()) sink(padding, false);
}

}  // namespace

void format_to(std::string_view format, std::span<const FormatArg> args, const FormatSink& sink) {
  std::size_t next_arg = 0;
  std::size_t literal_start = 0;
  std::size_t i = 0;
  const auto flush_literal = [&](std::size_t end) {
    if (end > literal_start) sink(format.substr(literal_start, end - literal_start), false);
  };
  while (i < format.size()) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    const Conversion c = parse_conversion(format, i);
    // "100%" at the end of a format prints as it stands. A space is a flag, though, so "50% done"
    // holds the conversion "% d" and must be written with "%%".
    if (c.letter == 0) {  // not a conversion: the characters stand for themselves
      ++i;
      continue;
    }
    flush_literal(i);
    if (c.letter == '%') {
      sink("%", false);
    } else if (next_arg < args.size()) {
      // The argument is used up even if its kind does not suit the letter; such a conversion
      // prints nothing, as does one with no argument left, and later ones keep their places.
      const FormatArg& arg = args[next_arg++];
      const bool wants_text = c.letter == 's';
      if (wants_text && arg.kind() == FormatArg::Kind::text) {
        emit_text(c, arg.text(), sink);
      } else if (!wants_text && arg.kind() != FormatArg::Kind::text) {
        sink(format_number(c, arg), false);
      }
    }
    i += c.size;
    literal_start = i;
  }
  flush_literal(format.size());
}

std::string format_text(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  format_to(format, args, [&out](std::string_view piece, bool) { out.append(piece); });
  return out;
}

}  // namespace talvek
