#pragma once
// DOS drive letters: "X:" at the start of a path names drive X (a letter A-Z
// in either case).

#include <string_view>

namespace talvek {

constexpr bool is_drive_letter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

constexpr bool has_drive_letter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && is_drive_letter(path[0]);
}

}  // namespace talvek
