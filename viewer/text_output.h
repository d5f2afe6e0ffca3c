#pragma once
// The pieces the text outputs are written with: a block of text handed on
// to standard output whenever it is full, and the writers of numbers and
// dates into it. A line is written straight into the block's free room,
// which is always larger than the longest line.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talvek {

// Hands text on to standard output: 0, or the system's error number of the write that failed.
using OutputWriter = std::function<int(std::string_view)>;

// More than the longest line: a 19-digit record number, a date of nine
// three-byte glyphs (twice over where escaped), the counters and the names;
// or a period's JSON object of 28 keys, 19 figures of at most 20 digits and
// nine dates.
inline constexpr std::size_t kLineRoom = 1024;

// A block of text with room for one more line at every line's end; handed
// on whenever it holds 64 KiB. After a failed write it keeps the error and
// hands on nothing more.
class OutputBlock {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

  explicit OutputBlock(const OutputWriter& write);
  char* cursor() { return text_.data() + used_; }
  // Takes the line written up to `end`; false once a write has failed.
  bool end_line(char* end) {
    used_ = static_cast<std::size_t>(end - text_.data());
    if (used_ >= kBlockSize) flush();
    return error_ == 0;
  }
  // Hands on what is left; 0, or the error of the write that failed.
  int finish();

 private:
  void flush();
  const OutputWriter& write_;
  std::vector<char> text_;
  std::size_t used_ = 0;
  int error_ = 0;
};

// The writers of the per-record fields are inline: the outputs of a long
// log spend most of their time in them.
inline char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int k = 0; k < 100; ++k) {
    pairs[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
    pairs[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
  }
  return pairs;
}();

// A number from 0 to 65535 in decimal.
inline char* put_counter(char* out, unsigned value) {
  if (value >= 10000) *out++ = static_cast<char>('0' + value / 10000);
  if (value >= 1000) *out++ = static_cast<char>('0' + value / 1000 % 10);
  if (value >= 100) *out++ = static_cast<char>('0' + value / 100 % 10);
  if (value >= 10) return put(out, std::string_view(&kDigitPairs[std::size_t{2} * (value % 100)], 2));
  *out = static_cast<char>('0' + value);
  return out + 1;
}

// A number from -65535 to 65535 in decimal.
inline char* put_signed(char* out, int value) {
  if (value < 0) *out++ = '-';
  return put_counter(out, static_cast<unsigned>(value < 0 ? -value : value));
}

char* put_number(char* out, std::int64_t value);

// What a date's bytes need in the outputs, one bit each, or-ed over the date.
enum ByteKind : std::uint8_t {
  kGlyph = 1,  // outside printable ASCII: written as its CP437 glyph
  kComma = 2,
  kQuote = 4,
  kBackslash = 8,
};
inline constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    if (byte < 0x20 || byte > 0x7E) kinds[byte] = kGlyph;
  }
  kinds[','] = kComma;
  kinds['"'] = kQuote;
  kinds['\\'] = kBackslash;
  return kinds;
}();

inline std::uint8_t kinds_of(std::string_view date) {
  std::uint8_t kinds = 0;
  for (const char ch : date) kinds |= kByteKinds[static_cast<std::uint8_t>(ch)];
  return kinds;
}

// `date` as UTF-8: printable ASCII as itself, every other byte as its CP437
// glyph, so no byte of the log becomes a control character (a CR or LF byte
// becomes ♪ or ◙). `escape` goes before every byte of kind `special`.
char* put_date_text(char* out, std::string_view date, std::uint8_t special = 0, char escape = '\0');
// The same as a string.
std::string date_utf8(std::string_view date);

}  // namespace talvek
