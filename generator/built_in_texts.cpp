// The built-in texts: the title line of every generator screen, its notice
// line and the default presenter name. They are stored scrambled, each with
// a one-byte key of its own, and unscrambled in place once when a run starts.

#include <array>

#include "generator/run.h"

namespace talvek {
namespace {

template <std::size_t N>
struct ScrambledText {
  std::array<char, N> bytes{};
  std::size_t length = 0;
  std::uint8_t key = 0;

  std::string_view unscramble() {
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(bytes[i] ^ key);
    return std::string_view(bytes.data(), length);
  }
};

template <cp437_detail::Utf8Literal S, std::uint8_t Key>
consteval auto scrambled() {
  const auto plain = cp437_detail::convert(S.text);
  ScrambledText<plain.bytes.size()> out;
  out.length = plain.length;
  out.key = Key;
  for (std::size_t i = 0; i < plain.length; ++i) out.bytes[i] = static_cast<char>(plain.bytes[i] ^ Key);
  return out;
}

auto title_line = scrambled<"■ TALVEK 3.50 ■ Bulletin Board Statistics For Spitfire BBS Systems", 0xA7>();
auto notice_line = scrambled<"\r\n■ A Zellor Software Production. Free To Use, Free To Share.\r\n", 0x3C>();
auto default_presenter_name = scrambled<"Your Spitfire BBS", 0x5B>();

}  // namespace

const BuiltInTexts& built_in_texts() {
  static const BuiltInTexts texts{title_line.unscramble(), notice_line.unscramble(),
                                  default_presenter_name.unscramble()};
  return texts;
}

}  // namespace talvek
