/*
 * Answers questions about directories and the environment, handing failures back as values for the
 * caller to report. Changes of directory are worked out on paths alone: each resolved result
 * becomes the base for the next lookup, and the process's own working directory stays as it was.
 */
#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace talvek {

namespace fs = std::filesystem;

fs::path process_directory() {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  return ec ? fs::path(".") : current;
}

DirectoryLookup look_up_directory(const fs::path& base, std::string_view directory) {
  const fs::path named = fs::path(directory).is_absolute() ? fs::path(directory) : base / directory;
  std::error_code ec;
  const fs::path found = fs::canonical(named, ec);
  // A missing component makes canonical fail, so the joined but unresolved path goes back for the
  // message.
  if (ec) return {named, ec.value()};
  struct stat st {};
  if (::stat(found.c_str(), &st) != 0) return {found, errno};
  if (!S_ISDIR(st.st_mode)) return {found, ENOTDIR};
  // access judges by the real user and group IDs, not the effective ones.
  if (::access(found.c_str(), X_OK) != 0) return {found, errno};
  return {found, 0};
}

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> directory_after_changes(const std::filesystem::path& process_directory,
                                                             std::span<const std::string> directories,
                                                             Diagnostics& diagnostics) {
  std::filesystem::path current = process_directory;
  for (const std::string& directory : directories) {
    // From /srv, "a" and then "../b" end in /srv/b when a is a plain directory.
    const DirectoryLookup found = look_up_directory(current, directory);
    if (found.error != 0) {
      diagnostics.error(
          describe_failure("cannot change to the directory given by -C", found.path.string(), found.error));
      return std::nullopt;
    }
    current = found.path;
  }
  return current;
}

}  // namespace talvek
