#pragma once
// A chain of directories whose path is far longer than the host's PATH_MAX,
// made and removed through directory handles, as no single path reaches its
// bottom.

#include <filesystem>
#include <string>
#include <string_view>

namespace talvek::test_support {

class DeepTree {
 public:
  // Makes `top` and the chain below it.
  explicit DeepTree(const std::filesystem::path& top);
  ~DeepTree();
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  // The bottom directory: its handle and its (too long) path.
  int handle() const { return handle_; }
  const std::string& path() const { return path_; }
  // Makes the directories of `name` below the bottom and writes `bytes` to it.
  void write(std::string_view name, std::string_view bytes) const;
  // The bytes of `name` below the bottom ("" when it cannot be read); whether it exists.
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::filesystem::path top_;
  int handle_ = -1;
  std::string path_;
};

}  // namespace talvek::test_support
