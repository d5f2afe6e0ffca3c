#pragma once
// printf-style formatting with C's rules for the conversions the programs use
// (d i u x X c s %, flags, width, precision, length h hh l ll), type-safe.
// Every %s value is marked as data: text that came from a file or a user is
// shown as glyphs on the console and never acts as a control code, and it is
// never used as a format.

#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace talvek {

class FormatArg {
 public:
  enum class Kind { signed_number, unsigned_number, text };

  template <std::signed_integral T>
  FormatArg(T value) : kind_(Kind::signed_number), signed_(value) {}
  template <std::unsigned_integral T>
  FormatArg(T value) : kind_(Kind::unsigned_number), unsigned_(value) {}
  FormatArg(std::string_view text) : kind_(Kind::text), text_(text) {}
  FormatArg(const char* text) : kind_(Kind::text), text_(text) {}
  FormatArg(const std::string& text) : kind_(Kind::text), text_(text) {}

  Kind kind() const { return kind_; }
  // The value as a 64-bit pattern; a conversion's length modifier cuts it to size.
  std::uint64_t bits() const { return kind_ == Kind::signed_number ? static_cast<std::uint64_t>(signed_) : unsigned_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  std::int64_t signed_ = 0;
  std::uint64_t unsigned_ = 0;
  std::string_view text_;
};

// Receives the output in pieces: `is_data` is true for the characters of a %s value.
using FormatSink = std::function<void(std::string_view piece, bool is_data)>;

void format_to(std::string_view format, std::span<const FormatArg> args, const FormatSink& sink);
std::string format_text(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string format_text(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return format_text(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace talvek
