#pragma once
// Advisory locks held on directories until destroyed; they change no file.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/binary_file.h"
#include "platform/file_failure.h"

namespace talvek {

struct HostDirectory;

class DirectoryLocks {
 public:
  DirectoryLocks() = default;
  DirectoryLocks(DirectoryLocks&&) = default;
  DirectoryLocks& operator=(DirectoryLocks&&) = default;
  ~DirectoryLocks();

  // Exclusive locks (flock) on `directories` (path i's directory at index i;
  // each directory once, always in the same order, so runs cannot deadlock),
  // waiting at most `wait` in all. A directory still locked by another
  // process when the wait is over: no lock is held, busy() names the first
  // path in it, and `failure` the directory (EWOULDBLOCK).
  static DirectoryLocks lock(std::span<const HostDirectory* const> directories, std::chrono::milliseconds wait,
                             FileFailure& failure);

  // That path's index when a directory stayed locked; empty when every directory is locked.
  std::optional<std::size_t> busy() const { return busy_; }

 private:
  void add(BinaryFile directory) { held_.push_back(std::move(directory)); }
  // Lets go of every lock held; `path_index` is the first of the locked paths
  // whose directory another process kept locked for the whole wait.
  void give_up(std::size_t path_index);

  std::vector<BinaryFile> held_;
  std::optional<std::size_t> busy_;
};

}  // namespace talvek
