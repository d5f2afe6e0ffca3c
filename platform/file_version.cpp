#include "platform/file_version.h"

#include <sys/stat.h>

#include <ctime>

namespace talvek {
namespace {

// Longer than the tick of any clock a file system stamps its times from
// (the kernel's coarse clock moves at least every 10 ms).
constexpr std::int64_t kTimeStampTick = 20'000'000;

std::int64_t nanoseconds_of(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileVersion file_version(const BinaryFile& file) {
  FileVersion version;
  struct stat st {};
  timespec now{};
  if (!file.is_open() || ::fstat(file.descriptor(), &st) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
    return version;
  }
  version.device = st.st_dev;
  version.inode = st.st_ino;
  version.length = st.st_size;
  version.modified_nanoseconds = nanoseconds_of(st.st_mtim);
  version.changed_nanoseconds = nanoseconds_of(st.st_ctim);
  version.settled = version.changed_nanoseconds + kTimeStampTick < nanoseconds_of(now);
  return version;
}

bool may_have_changed(const FileVersion& read, const FileVersion& now) {
  return !read.settled || read.device != now.device || read.inode != now.inode || read.length != now.length ||
         read.modified_nanoseconds != now.modified_nanoseconds || read.changed_nanoseconds != now.changed_nanoseconds;
}

}  // namespace talvek
