/*
 * Creates a uniquely named directory under the system's temporary path and removes the whole tree
 * on destruction, ignoring errors there.
 */
#include "tests/support/temp_directory.h"

#include <stdlib.h>

#include <string>

namespace talvek::test_support {

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talvek-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::filesystem::filesystem_error("mkdtemp", std::error_code());
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ec;
  // A test may have taken away the owner's rights, without which the entries could not be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace talvek::test_support
