#include "platform/dos_paths.h"

#include <utility>

namespace talvek {

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> components;
  std::string current;
  for (const char ch : path) {
    if (ch == '\\' || ch == '/') {
      if (!current.empty()) components.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(ch);
    }
  }
  if (!current.empty()) components.push_back(std::move(current));
  return components;
}

}  // namespace talvek
