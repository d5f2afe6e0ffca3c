/*
 * Builds a chain of directories too deep for any single path and works at its bottom through calls
 * relative to open handles. The constructor descends one level at a time and keeps only the last
 * handle, from which write, read and exists resolve their names through parent_of. The destructor
 * goes back to the short top path and removes everything from there.
 */
#include "tests/support/deep_tree.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace talvek::test_support {

namespace {

// Each name is 200 letters plus the level number, within the usual 255-byte limit for one name.
// With its slash a level adds at least 201 bytes: 24 * 201 = 4824, above a PATH_MAX of 4096.
constexpr int kLevels = 24;
constexpr std::size_t kNameLength = 200;

// Collects all names before returning, so the caller can delete entries without disturbing a
// running iteration.
std::vector<std::string> directory_names(int directory) {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path("/proc/self/fd") / std::to_string(directory))) {
    names.push_back(entry.path().filename());
  }
  return names;
}

// Removes `name` relative to `parent` with everything below it, a level at a time.
void remove_below(int parent, const char* name) {
  // O_NOFOLLOW keeps the removal from leaving the tree through a symbolic link.
  const int directory = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0) return;
  ::fchmod(directory, 0700);
  for (const std::string& entry : directory_names(directory)) {
    // Without AT_REMOVEDIR this call fails on a directory, which is then emptied and removed by
    // recursion.
    if (::unlinkat(directory, entry.c_str(), 0) != 0) remove_below(directory, entry.c_str());
  }
  ::close(directory);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// The directory holding `name` below `directory` (made when `make` says so); `name` becomes its last component.
int parent_of(int directory, std::string_view& name, bool make) {
  // Works on a duplicate, since each step closes the handle it leaves and the caller's must stay
  // open. For "a/b/c" it opens a, then b, and leaves "c" in name. The caller closes the result.
  int current = ::dup(directory);
  for (std::size_t slash; (slash = name.find('/')) != std::string_view::npos; name.remove_prefix(slash + 1)) {
    const std::string component(name.substr(0, slash));
    if (make) ::mkdirat(current, component.c_str(), 0755);
    const int next = ::openat(current, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(current);
    current = next;
  }
  return current;
}

}  // namespace

DeepTree::DeepTree(const std::filesystem::path& top) : top_(top), path_(top.string()) {
  std::filesystem::create_directory(top);
  int directory = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < kLevels; ++level) {
    const std::string name = std::string(kNameLength, 'd') + std::to_string(level);
    ::mkdirat(directory, name.c_str(), 0755);
    const int next = ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(directory);
    directory = next;
    path_ += "/" + name;
  }
  handle_ = directory;
  static_assert(kLevels * (kNameLength + 1) > PATH_MAX);
}

DeepTree::~DeepTree() {
  ::close(handle_);
  remove_below(AT_FDCWD, top_.c_str());
}

void DeepTree::write(std::string_view name, std::string_view bytes) const {
  const int directory = parent_of(handle_, name, true);
  // A string_view need not end in a null character, hence the copy.
  const int file = ::openat(directory, std::string(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file >= 0 && ::write(file, bytes.data(), bytes.size()) < 0) {
    // a short file shows up in the test that reads it
  }
  if (file >= 0) ::close(file);
  ::close(directory);
}

std::string DeepTree::read(std::string_view name) const {
  const int directory = parent_of(handle_, name, false);
  const int file = ::openat(directory, std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
  ::close(directory);
  std::string bytes;
  char buffer[4096];
  // A failed open skips the loop and yields the empty string.
  for (ssize_t n; file >= 0 && (n = ::read(file, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (file >= 0) ::close(file);
  return bytes;
}

bool DeepTree::exists(std::string_view name) const {
  const int directory = parent_of(handle_, name, false);
  struct stat st {};
  const bool found = ::fstatat(directory, std::string(name).c_str(), &st, 0) == 0;
  ::close(directory);
  return found;
}

}  // namespace talvek::test_support
