#include "platform/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/standard_streams.h"

namespace talvek {

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = other.release();
  }
  return *this;
}

bool BinaryFile::failed(int error) {
  error_ = error;
  return false;
}

std::size_t BinaryFile::read(std::span<std::uint8_t> buffer) {
  error_ = is_open() ? 0 : EBADF;
  std::size_t total = 0;
  while (is_open() && total < buffer.size()) {
    const ssize_t n = ::read(descriptor_, buffer.data() + total, buffer.size() - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

bool BinaryFile::write(std::span<const std::uint8_t> bytes) {
  if (!is_open()) return failed(EBADF);
  error_ = write_all_or_error(descriptor_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return error_ == 0;
}

bool BinaryFile::seek(std::int64_t position) {
  if (!is_open()) return failed(EBADF);
  if (position < 0) return failed(EINVAL);
  if (::lseek(descriptor_, static_cast<off_t>(position), SEEK_SET) < 0) return failed(errno);
  error_ = 0;
  return true;
}

bool BinaryFile::sync() {
  if (!is_open()) return failed(EBADF);
  // The data and the length, what reading the file back needs; its times
  // may follow later, which spares an in-place update a journal commit.
  if (::fdatasync(descriptor_) != 0) return failed(errno);
  error_ = 0;
  return true;
}

bool BinaryFile::truncate(std::int64_t length) {
  if (!is_open()) return failed(EBADF);
  if (length < 0) return failed(EINVAL);
  while (::ftruncate(descriptor_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return failed(errno);
  }
  error_ = 0;
  return true;
}

std::int64_t BinaryFile::length() const {
  struct stat st {};
  if (!is_open() || ::fstat(descriptor_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

void BinaryFile::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

}  // namespace talvek
