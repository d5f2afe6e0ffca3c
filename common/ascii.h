#pragma once
// ASCII letter case, as DOS folds names: only A-Z and a-z change; every other
// byte (CP437's accented letters among them) stays as it is.

#include <algorithm>
#include <string>
#include <string_view>

namespace talvek {

constexpr char ascii_upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }
constexpr char ascii_lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }
constexpr int ascii_upper_key(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

inline std::string ascii_upper_case(std::string text) {
  for (char& ch : text) ch = ascii_upper(ch);
  return text;
}

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

}  // namespace talvek
