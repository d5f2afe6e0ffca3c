#include "platform/directory_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/host_tree.h"

namespace talvek {

namespace {

// Takes an exclusive flock on `descriptor`, trying again every few
// milliseconds until `deadline`; false when another process still holds it
// then. On a file system that cannot lock at all the run goes on as if it
// held the lock: true.
bool lock_before(int descriptor, std::chrono::steady_clock::time_point deadline) {
  constexpr std::chrono::milliseconds kRetry{10};
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetry, deadline - now));
  }
  return true;
}

// A handle of its own on `directory`, for a lock that is let go of apart from the run's handle.
BinaryFile open_directory(const HostDirectory& directory) {
  if (!directory.exists()) return BinaryFile();
  return BinaryFile(::openat(directory.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

DirectoryLocks::~DirectoryLocks() {
  for (auto& directory : held_) ::flock(directory.descriptor(), LOCK_UN);
}

void DirectoryLocks::give_up(std::size_t path_index) {
  for (auto& directory : held_) ::flock(directory.descriptor(), LOCK_UN);
  held_.clear();
  busy_ = path_index;
}

DirectoryLocks DirectoryLocks::lock(std::span<const HostDirectory* const> directories, std::chrono::milliseconds wait,
                                    FileFailure& failure) {
  struct Held {
    dev_t device;
    ino_t inode;
    BinaryFile directory;
    std::filesystem::path host_path;
    std::size_t path_index;
  };
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<Held> distinct;
  for (std::size_t i = 0; i < directories.size(); ++i) {
    std::filesystem::path host_path = directories[i]->host_path;
    BinaryFile handle = open_directory(*directories[i]);
    struct stat st {};
    if (!handle.is_open() || ::fstat(handle.descriptor(), &st) != 0) continue;
    const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const Held& held) {
      return held.device == st.st_dev && held.inode == st.st_ino;
    });
    if (!seen) distinct.push_back({st.st_dev, st.st_ino, std::move(handle), std::move(host_path), i});
  }
  std::sort(distinct.begin(), distinct.end(),
            [](const Held& a, const Held& b) { return std::tie(a.device, a.inode) < std::tie(b.device, b.inode); });
  DirectoryLocks locks;
  for (Held& held : distinct) {
    if (!lock_before(held.directory.descriptor(), deadline)) {
      failure = FileFailure{held.host_path.string(), EWOULDBLOCK};
      locks.give_up(held.path_index);
      break;
    }
    locks.add(std::move(held.directory));
  }
  return locks;
}

}  // namespace talvek
