#pragma once
// DOS text streams read in text mode ("r"): CRs are dropped and a Ctrl-Z ends the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/binary_file.h"

namespace talvek {

class TextReader {
 public:
  TextReader() = default;
  explicit TextReader(BinaryFile file) : file_(std::move(file)) {}
  bool is_open() const { return file_.is_open(); }
  // C's fgets on a buffer of `size` bytes: at most size-1 characters, up to and
  // including the line's "\n"; nothing at the end of the file.
  std::optional<std::string> read_line(std::size_t size);
  void close() { file_.close(); }

 private:
  int next_char();  // -1 at the end
  BinaryFile file_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(4096);
  std::size_t buffered_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};

}  // namespace talvek
