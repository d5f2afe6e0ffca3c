#include "platform/standard_streams.h"

#include <unistd.h>

#include <cerrno>

namespace talvek {

bool write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool write_standard_output(std::string_view bytes) { return write_all(STDOUT_FILENO, bytes); }

bool write_standard_error(std::string_view bytes) { return write_all(STDERR_FILENO, bytes); }

int write_standard_output_or_error(std::string_view bytes) {
  errno = 0;
  if (write_all(STDOUT_FILENO, bytes)) return 0;
  return errno != 0 ? errno : EIO;
}

}  // namespace talvek
