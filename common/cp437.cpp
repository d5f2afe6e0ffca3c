/*
 * Encodes a CP437 byte's glyph as UTF-8, in one to three bytes according to its code point.
 */
#include "common/cp437.h"

namespace talvek {

void append_glyph_utf8(std::string& out, std::uint8_t byte) {
  const char32_t cp = kCp437Glyphs[byte];
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // For example, ■ (U+25A0) becomes E2 96 A0.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace talvek
