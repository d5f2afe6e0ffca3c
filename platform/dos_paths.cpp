/*
 * Turns path text into lists of names and settles "." and ".." within such a list. The work is
 * purely textual: no function here looks at the disk, so a name that comes out need not exist.
 */
#include "platform/dos_paths.h"

#include <utility>

namespace talvek {

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> components;
  std::string current;
  for (const char ch : path) {
    if (ch == '\\' || ch == '/') {
      if (!current.empty()) components.push_back(std::move(current));
      // A moved-from string holds an unspecified value, so it is cleared before the next name is
      // gathered.
      current.clear();
    } else {
      current.push_back(ch);
    }
  }
  if (!current.empty()) components.push_back(std::move(current));
  return components;
}

namespace {

std::string dos_name(std::string name) {
  if (name == "." || name == "..") return name;
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // A name of dots or spaces alone, such as "...", comes out empty, and dos_path_components drops
  // it.
  return name;
}

}  // namespace

std::vector<std::string> path_components(std::string_view path) {
  return path.starts_with('/') ? split_path(path) : dos_path_components(path);
}

std::vector<std::string> dos_path_components(std::string_view path) {
  std::vector<std::string> components = split_path(path);
  std::vector<std::string> names;
  names.reserve(components.size());
  for (std::string& component : components) {
    if (std::string name = dos_name(std::move(component)); !name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> within_drive(std::vector<std::string> components) {
  std::vector<std::string> kept;
  for (std::string& component : components) {
    if (component == "..") {
      // At the root ".." has nothing to remove: a, "..", "..", b gives just b.
      if (!kept.empty()) kept.pop_back();
    } else if (component != ".") {
      kept.push_back(std::move(component));
    }
  }
  return kept;
}

}  // namespace talvek
