#pragma once
// CP437, the PC's character set: the glyph of every byte, and program texts
// written in UTF-8 in the source but stored as the CP437 bytes the DOS screen
// and the BBS callers' terminals expect.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvek {

// The glyph a PC shows for each byte (byte 0 as a blank).
inline constexpr std::u32string_view kCp437Glyphs =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    U"abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(kCp437Glyphs.size() == 256);

// Appends the UTF-8 form of the glyph of `byte`.
void append_glyph_utf8(std::string& out, std::uint8_t byte);

namespace cp437_detail {

template <std::size_t N>
struct Utf8Literal {
  char text[N]{};
  consteval Utf8Literal(const char (&source)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = source[i];
  }
};

template <std::size_t N>
struct Converted {
  std::array<char, N> bytes{};
  std::size_t length = 0;
};

consteval std::uint8_t byte_for_code_point(char32_t code_point) {
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  for (std::size_t i = 0x80; i < 0x100; ++i) {
    if (kCp437Glyphs[i] == code_point) return static_cast<std::uint8_t>(i);
  }
  throw "character has no CP437 byte";
}

template <std::size_t N>
consteval Converted<N> convert(const char (&text)[N]) {
  Converted<N> out;
  std::size_t i = 0;
  while (i + 1 < N) {  // the literal's own NUL is not part of the text
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t code_point = 0;
    std::size_t extra = 0;
    if (lead < 0x80) {
      code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      code_point = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      code_point = lead & 0x0F;
      extra = 2;
    } else {
      throw "unexpected UTF-8 byte in a CP437 text";
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += extra + 1;
    out.bytes[out.length++] = static_cast<char>(byte_for_code_point(code_point));
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto kStored = convert(S.text);

}  // namespace cp437_detail

// "■ Halting!\n\r"_cp437 is the text as CP437 bytes, in static storage.
template <cp437_detail::Utf8Literal S>
constexpr std::string_view operator""_cp437() {
  const auto& stored = cp437_detail::kStored<S>;
  return std::string_view(stored.bytes.data(), stored.length);
}

}  // namespace talvek
