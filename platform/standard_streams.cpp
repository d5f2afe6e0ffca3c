/*
 * Every function here ends in one loop that repeats write until no bytes are left, so empty input
 * succeeds without a system call.
 */
#include "platform/standard_streams.h"

#include <unistd.h>

#include <cerrno>

namespace talvek {

int write_all_or_error(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    // A write may take only part: after 4 of 10 bytes, the next pass sends the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

bool write_all(int descriptor, std::string_view bytes) { return write_all_or_error(descriptor, bytes) == 0; }

bool write_standard_output(std::string_view bytes) { return write_all(STDOUT_FILENO, bytes); }

bool write_standard_error(std::string_view bytes) { return write_all(STDERR_FILENO, bytes); }

int write_standard_output_or_error(std::string_view bytes) { return write_all_or_error(STDOUT_FILENO, bytes); }

}  // namespace talvek
