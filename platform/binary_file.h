#pragma once
// An open file handle of the host, closed when it goes out of scope.

#include <cstddef>
#include <cstdint>
#include <span>

namespace talvek {

class BinaryFile {
 public:
  BinaryFile() = default;
  explicit BinaryFile(int descriptor) : descriptor_(descriptor) {}
  ~BinaryFile() { close(); }
  BinaryFile(BinaryFile&& other) noexcept : descriptor_(other.release()) {}
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  bool is_open() const { return descriptor_ >= 0; }
  // Reads up to buffer.size() bytes at the position; the count read, 0 at the end or on an error.
  std::size_t read(std::span<std::uint8_t> buffer);
  bool write(std::span<const std::uint8_t> bytes);  // at the position; false unless all were written
  bool seek(std::int64_t position);
  std::int64_t length() const;         // -1 when not open
  bool sync();                         // the file's data and length on disk; false when that failed
  bool truncate(std::int64_t length);  // cuts the file (or extends it with zeros) to `length` bytes
  // The system's error number of the last read, write, seek, sync or truncate; 0 when it succeeded.
  int error() const { return error_; }
  void close();
  int descriptor() const { return descriptor_; }

 private:
  int release() {
    const int d = descriptor_;
    descriptor_ = -1;
    return d;
  }
  bool failed(int error);  // records `error`; false
  int descriptor_ = -1;
  int error_ = 0;
};

}  // namespace talvek
