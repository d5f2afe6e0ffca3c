/*
 * Turns a DOS or host path into a directory handle plus a final name, by choosing a starting
 * directory and stepping through the remaining components in the host tree. The start is a drive's
 * root, the already resolved home directory, or else "/" or the current directory. Drive roots and
 * the home directory are kept once found, so later lookups depend on what earlier ones settled.
 */
#include "platform/path_map.h"

#include <utility>

#include "common/ascii.h"
#include "common/drive_letter.h"

namespace talvek {

namespace fs = std::filesystem;

namespace {

// Nearest first, the order in which a drive's root is sought: "/a/b/" gives "/a/b", "/a", "/". A
// relative path ends at its first component.
std::vector<fs::path> self_and_ancestors(fs::path directory) {
  std::vector<fs::path> chain;
  directory = directory.lexically_normal();
  while (true) {
    if (directory.filename().empty() && directory.has_parent_path() && directory != directory.root_path()) {
      directory = directory.parent_path();  // "a/b/" to "a/b"
    }
    chain.push_back(directory);
    if (directory == directory.root_path() || !directory.has_parent_path()) break;
    directory = directory.parent_path();
  }
  return chain;
}

bool is_absolute(std::string_view path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

}  // namespace

DosPathMap::DosPathMap(fs::path current_directory, std::string home_argument)
    : current_directory_(std::move(current_directory)), home_argument_(std::move(home_argument)) {}

// The result is kept even when the directory does not exist, so callers that need a real one must
// check `exists()`.
std::shared_ptr<HostDirectory> DosPathMap::home_directory() {
  if (!has_host_home()) return nullptr;
  if (!home_directory_) {
    std::shared_ptr<HostDirectory> directory =
        tree_.base(is_absolute(home_argument_) ? "/" : current_directory_.string());
    for (const std::string& component : path_components(home_argument_)) directory = tree_.step(directory, component);
    home_directory_ = std::move(directory);
  }
  return home_directory_;
}

// For example, with no home argument and current directory "/srv/a/b", directories {"a"} try
// "/srv/a/b/a", then "/srv/a/a", then "/srv/a"; if only the last exists, the root is "/srv". That
// root then serves the letter even for paths whose directories are missing under it. A failed
// search is not kept, so the next path searches again.
std::optional<fs::path> DosPathMap::drive_root(char letter, const std::vector<std::string>& directories) {
  const char key = ascii_upper(letter);
  if (const auto known = drive_roots_.find(key); known != drive_roots_.end()) return known->second.root;
  std::vector<std::pair<fs::path, DriveSource>> candidates;
  if (const std::shared_ptr<HostDirectory> home = home_directory(); home && home->exists()) {
    for (fs::path& ancestor : self_and_ancestors(home->host_path)) {
      candidates.emplace_back(std::move(ancestor), DriveSource::home_directory);
    }
  }
  for (fs::path& ancestor : self_and_ancestors(current_directory_)) {
    candidates.emplace_back(std::move(ancestor), DriveSource::current_directory);
  }
  for (const auto& [candidate, source] : candidates) {
    std::shared_ptr<HostDirectory> directory = tree_.base(candidate.string());
    for (const std::string& component : directories) directory = tree_.step(directory, component);
    if (directory->exists()) {
      drive_roots_[key] = DriveRoot{key, candidate, source};
      return candidate;
    }
  }
  return std::nullopt;
}

// Replaces any root the letter already has; `drive_root` consults this map before it searches.
void DosPathMap::map_drive(char letter, fs::path root, DriveSource source) {
  const char key = ascii_upper(letter);
  drive_roots_[key] = DriveRoot{key, std::move(root), source};
}

std::vector<DriveRoot> DosPathMap::drive_roots() const {
  std::vector<DriveRoot> roots;
  for (const auto& entry : drive_roots_) roots.push_back(entry.second);
  return roots;
}

std::size_t DosPathMap::home_components_in(std::string_view path, const std::vector<std::string>& components) const {
  if (!has_host_home()) return 0;
  if (is_absolute(path) != is_absolute(home_argument_)) return 0;
  const std::vector<std::string> home = path_components(home_argument_);
  // At least one component must remain after the home directory, since `locate` needs it as the
  // name; a path naming just the home directory gives 0.
  if (home.empty() || home.size() >= components.size()) return 0;
  for (std::size_t i = 0; i < home.size(); ++i) {
    if (!equal_ignoring_case(home[i], components[i])) return 0;
  }
  return home.size();
}

HostEntry DosPathMap::locate(std::string_view path) {
  std::shared_ptr<HostDirectory> directory;
  std::vector<std::string> components;
  std::size_t first = 0;
  if (has_drive_letter(path)) {
    components = within_drive(dos_path_components(path.substr(2)));
    // The last component is left out of the search because it may name a file still to be created.
    const std::vector<std::string> directories(components.begin(),
                                               components.empty() ? components.end() : components.end() - 1);
    directory = tree_.base(drive_root(path[0], directories).value_or(fs::path("/")).string());
  } else if (components = path_components(path); (first = home_components_in(path, components)) > 0) {
    // The home directory as the command line names it stands for itself, however its name was cased since.
    directory = home_directory();
  } else {
    directory = tree_.base(is_absolute(path) ? std::string("/") : current_directory_.string());
  }
  std::string name;
  if (components.size() > first) {
    name = std::move(components.back());
    components.pop_back();
  }
  // Components before `first` are already covered by the home directory's handle: with home
  // "data/site", "DATA/site/x/f.txt" steps only through "x".
  for (std::size_t i = first; i < components.size(); ++i) directory = tree_.step(directory, components[i]);
  return HostEntry{std::move(directory), std::move(name)};
}

fs::path DosPathMap::host_path(std::string_view path) {
  HostEntry entry = locate(path);
  tree_.take_existing_name(entry);
  return entry.host_path();
}

}  // namespace talvek
