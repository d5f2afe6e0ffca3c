/*
 * Resolves host paths through directory handles and opens files relative to them. base() and
 * step() hand out shared HostDirectory nodes that two maps keep for the run; a new step goes
 * through open_child(), which tries the name as written, then without regard to case, and follows
 * a link with follow_link(). Distrust met on the way is only recorded in the node;
 * open_following_trusted_links() turns it into a refusal at the final open. Failures travel as
 * errno values, kept in a node's error field when its directory cannot be opened.
 */
#include "platform/host_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/ascii.h"

namespace talvek {

namespace {

std::string joined(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Gives the spellings of one path a single key for bases_: "/a/b/../c/" becomes "/a/c", and an
// empty path ".". A ".." is resolved in the text alone, without regard to links on the disk.
std::string normalized(const std::string& host_path) {
  std::string path = std::filesystem::path(host_path).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.empty() ? std::string(".") : path;
}

// Works on the text only: "/a/b" gives "/a", "/a" gives "/", "a" gives ".". "/" is its own parent.
// A path that is "." or ends in ".." has no name to cut off, so another ".." is appended; base()
// then normalizes "./.." to "..".
std::string lexical_parent(const std::string& path) {
  if (path == "/") return path;
  if (path == "." || path.ends_with("/..") || path == "..") return path + "/..";
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Empty pieces are skipped, so "/a//b/" gives "a" and "b"; whether the path was absolute is lost,
// and the caller has to check that itself.
std::vector<std::string> host_components(std::string_view path) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

// A directory opened to read its names where allowed, else only to look names up in it.
int open_directory_at(int parent, const char* name, int no_follow, bool& listable) {
  int descriptor = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow);
  listable = descriptor >= 0;
  // An O_PATH handle needs no read permission on the directory itself, so names below a
  // search-only directory can still be opened through it.
  if (descriptor < 0 && errno == EACCES) {
    descriptor = ::openat(parent, name, O_PATH | O_DIRECTORY | O_CLOEXEC | no_follow);
  }
  return descriptor;
}

// Runs `use` on a handle that reads `directory`: its own, or for a directory
// opened only for look-ups one opened for the purpose; not at all when the
// directory is missing or cannot be read.
template <typename Use>
void with_readable_handle(const HostDirectory& directory, Use use) {
  if (directory.listable) {
    use(directory.descriptor());
  } else if (directory.exists()) {
    const BinaryFile readable(::openat(directory.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.is_open()) use(readable.descriptor());
  }
}

std::vector<std::string> read_names(int directory) {
  std::vector<std::string> names;
  alignas(dirent64) std::array<char, 32768> buffer;
  while (true) {
    const ssize_t n = ::getdents64(directory, buffer.data(), buffer.size());
    // The end of the directory and a read error both stop here, so after an error the list holds
    // just the names read so far.
    if (n <= 0) break;
    for (std::size_t position = 0; position < static_cast<std::size_t>(n);) {
      unsigned short record_length = 0;
      std::memcpy(&record_length, buffer.data() + position + offsetof(dirent64, d_reclen), sizeof record_length);
      if (record_length == 0 || position + record_length > static_cast<std::size_t>(n)) break;
      const char* name = buffer.data() + position + offsetof(dirent64, d_name);
      const std::string_view entry(name, strnlen(name, record_length - offsetof(dirent64, d_name)));
      if (entry != "." && entry != "..") names.emplace_back(entry);
      position += record_length;
    }
  }
  // match(), name_added() and name_removed() search by halves and rely on this order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string HostEntry::host_path() const {
  return name.empty() ? directory->host_path : joined(directory->host_path, name);
}

std::shared_ptr<HostDirectory> HostTree::base(const std::string& host_path) {
  const std::string key = normalized(host_path);
  // A failed open is remembered too: a base directory missing at first use stays missing for the
  // run, even if it is created later.
  if (const auto known = bases_.find(key); known != bases_.end()) return known->second;
  auto directory = std::make_shared<HostDirectory>();
  directory->host_path = key;
  int descriptor = open_directory_at(AT_FDCWD, key.c_str(), 0, directory->listable);
  if (descriptor < 0 && errno == ENAMETOOLONG) {
    // Deeper than the host takes in one path: walked a name at a time.
    std::shared_ptr<HostDirectory> walked = base(key.front() == '/' ? "/" : ".");
    int links = 0;
    for (std::string& component : host_components(key)) {
      walked = std::make_shared<HostDirectory>(open_child(walked, std::move(component), true, links));
    }
    // Only the outcome of the walk is taken over. The node keeps the full path as its host_path
    // and has no parent, like any other base.
    directory->listable = walked->listable;
    directory->error = walked->error;
    directory->handle = std::move(walked->handle);
  } else if (descriptor >= 0) {
    directory->handle = BinaryFile(descriptor);
  } else {
    directory->error = errno;
  }
  bases_.emplace(key, directory);
  return directory;
}

// ".." returns to the node the walk came from, so after a step through a link it leads to the
// directory holding the link, not to the parent of the link's target. A base has no such node and
// falls back to its path text.
std::shared_ptr<HostDirectory> HostTree::step(const std::shared_ptr<HostDirectory>& from, std::string_view component) {
  if (component == ".") return from;
  if (component == "..") return from->parent ? from->parent : base(lexical_parent(from->host_path));
  // The address is a sound key because each cached child holds its parent, so that node cannot be
  // freed and its address reused while the entry exists.
  std::pair<const HostDirectory*, std::string> key{from.get(), std::string(component)};
  if (const auto known = children_.find(key); known != children_.end()) return known->second;
  int links = 0;
  auto child = std::make_shared<HostDirectory>(open_child(from, key.second, false, links));
  children_.emplace(std::move(key), child);
  return child;
}

// Returns a node in every case; a failure is in its error field. With a missing parent no system
// call is made and the parent's error is passed down, so the end of a long walk still tells the
// first cause.
HostDirectory HostTree::open_child(const std::shared_ptr<HostDirectory>& parent, std::string name, bool exact,
                                   int& links) {
  HostDirectory child;
  child.parent = parent;
  child.trusted = parent->trusted;
  HostEntry entry{parent, std::move(name), exact};
  if (!parent->exists()) {
    child.host_path = entry.host_path();
    child.error = parent->error != 0 ? parent->error : ENOENT;
    return child;
  }
  const int descriptor = with_match(entry, [&](const char* candidate) {
    return open_directory_at(parent->descriptor(), candidate, O_NOFOLLOW, child.listable);
  });
  child.host_path = entry.host_path();
  if (descriptor >= 0) {
    child.handle = BinaryFile(descriptor);
    return child;
  }
  child.error = errno;
  // With O_DIRECTORY and O_NOFOLLOW a symbolic link fails as ENOTDIR, just as a plain file does;
  // link_owner() tells the two apart.
  const std::optional<uid_t> link = child.error == ENOTDIR ? link_owner(*parent, entry.name) : std::nullopt;
  if (!link) return child;
  // Judged before follow_link() replaces the entry. A link the rule rejects is still walked, but
  // the node and those stepped to below it are marked untrusted.
  const bool allowed = may_follow(*parent, *link);
  if (!follow_link(entry, links)) {
    child.error = errno;
    return child;
  }
  HostDirectory target = open_child(entry.directory, std::move(entry.name), true, links);
  child.handle = std::move(target.handle);
  child.listable = target.listable;
  child.error = target.error;
  // The parent's own mark has to be included: an absolute link restarts at "/", whose node is
  // trusted, and would otherwise wash out earlier distrust.
  child.trusted = child.trusted && allowed && target.trusted;
  return child;
}

// For a link to "../x/y", ".." and "x" are opened from the link's directory and the entry becomes
// "y" there, not yet opened. Links among the middle names add to the same count, so the 41st link
// of a look-up fails with ELOOP. A missing middle directory is not reported here but by the next
// open.
bool HostTree::follow_link(HostEntry& entry, int& links) {
  if (++links > kMaxLinks) {
    errno = ELOOP;
    return false;
  }
  std::array<char, 4096> text;
  const ssize_t n = ::readlinkat(entry.directory->descriptor(), entry.name.c_str(), text.data(), text.size());
  if (n < 0) return false;
  // A full buffer may hold a cut-off text, so it is refused rather than followed to a wrong place.
  if (static_cast<std::size_t>(n) == text.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  const std::string_view target(text.data(), static_cast<std::size_t>(n));
  std::vector<std::string> components = host_components(target);
  std::shared_ptr<HostDirectory> directory = target.starts_with('/') ? base("/") : entry.directory;
  std::string last = components.empty() ? std::string(".") : std::move(components.back());
  if (!components.empty()) components.pop_back();
  for (std::string& component : components) {
    directory = std::make_shared<HostDirectory>(open_child(directory, std::move(component), true, links));
  }
  entry = HostEntry{std::move(directory), std::move(last), true};
  return true;
}

const std::vector<std::string>& HostTree::names(HostDirectory& directory) {
  if (!directory.names) {
    // Set before reading, so a directory that cannot be read gets an empty list and is not tried
    // again.
    directory.names.emplace();
    with_readable_handle(directory, [&](int readable) { directory.names = read_names(readable); });
  }
  return *directory.names;
}

std::optional<std::string> HostTree::match(HostDirectory& directory, std::string_view name) {
  const std::vector<std::string>& existing = names(directory);
  // An exact name wins over the sorted-first one: with "README" and "Readme" present, "Readme"
  // matches itself and "readme" matches "README".
  if (std::binary_search(existing.begin(), existing.end(), name)) return std::string(name);
  const auto found = std::find_if(existing.begin(), existing.end(),
                                  [&](const std::string& entry) { return equal_ignoring_case(entry, name); });
  if (found == existing.end()) return std::nullopt;
  return *found;
}

void HostTree::take_existing_name(HostEntry& entry) {
  if (!entry.directory->exists()) return;
  struct stat st {};
  // The link itself is examined, so a dangling link counts as an existing name.
  if (::fstatat(entry.directory->descriptor(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return;
  if (errno != ENOENT || entry.exact) return;
  if (std::optional<std::string> found = match(*entry.directory, entry.name)) entry.name = std::move(*found);
}

// Without a list there is nothing to update: the first call of names() reads the directory as it
// is then.
void HostTree::name_added(HostDirectory& directory, const std::string& name) {
  if (!directory.names) return;
  std::vector<std::string>& existing = *directory.names;
  const auto at = std::lower_bound(existing.begin(), existing.end(), name);
  if (at == existing.end() || *at != name) existing.insert(at, name);
}

void HostTree::name_removed(HostDirectory& directory, const std::string& name) {
  if (!directory.names) return;
  std::vector<std::string>& existing = *directory.names;
  const auto at = std::lower_bound(existing.begin(), existing.end(), name);
  if (at != existing.end() && *at == name) existing.erase(at);
}

bool HostTree::may_follow(HostDirectory& directory, uid_t link_owner) {
  // The user is asked for once, so any change of identity has to come before the first link is
  // judged.
  if (!user_) user_ = ::geteuid();
  // Root's rights would make any link a way into any file: root follows only its own.
  if (*user_ == 0) return link_owner == 0;
  return link_owner == *user_ || link_owner == owner(directory);
}

std::optional<uid_t> HostTree::link_owner(const HostDirectory& directory, const std::string& name) {
  struct stat link {};
  if (::fstatat(directory.descriptor(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) {
    return std::nullopt;
  }
  return link.st_uid;
}

uid_t HostTree::owner(HostDirectory& directory) {
  if (!directory.owner) {
    struct stat st {};
    // A failed fstat gives the id -1, which is no real user's, so it lets no link through.
    directory.owner = ::fstat(directory.descriptor(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
  }
  return *directory.owner;
}

BinaryFile HostTree::open_following_trusted_links(HostEntry& entry, int access, HostEntry& target) {
  target = entry;
  for (int links = 0;;) {
    HostDirectory& directory = *target.directory;
    if (!directory.exists()) {
      errno = directory.error;
      return BinaryFile();
    }
    if (!directory.trusted) {
      errno = EACCES;
      return BinaryFile();
    }
    // O_NOFOLLOW makes a link fail with ELOOP, so each link comes back to the checks below instead
    // of being followed by the host. O_NONBLOCK keeps the open from waiting on a FIFO.
    BinaryFile file(with_match(target, [&](const char* name) {
      return ::openat(directory.descriptor(), name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    const int error = errno;
    // Only the first round works on the caller's own name; later rounds hold names from link
    // texts. errno is saved around the copy because the checks below depend on it.
    if (links == 0) entry.name = target.name;
    errno = error;
    if (file.is_open() || errno != ELOOP) return file;
    const std::optional<uid_t> link = link_owner(directory, target.name);
    if (!link) {
      errno = ELOOP;
      return BinaryFile();
    }
    if (!may_follow(directory, *link)) {
      errno = EACCES;  // a link someone else planted: no read or write goes through it
      return BinaryFile();
    }
    if (!follow_link(target, links)) return BinaryFile();
  }
}

// fsync does not work on an O_PATH handle, hence the readable one. A failure is not reported.
void sync_directory(HostDirectory& directory) {
  with_readable_handle(directory, [](int readable) { ::fsync(readable); });
}

bool link_unnamed(int file, int directory, const std::string& name) {
  std::array<char, 32> self{};
  std::snprintf(self.data(), self.size(), "/proc/self/fd/%d", file);
  if (::linkat(AT_FDCWD, self.data(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // ENOENT is taken as a sign that /proc is absent, and the descriptor is then linked directly;
  // other errors, such as EEXIST, go back unchanged.
  return errno == ENOENT && ::linkat(file, "", directory, name.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace talvek
