#pragma once
// DOS paths as the file service reads them, and the drive letters' roots on the host.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvek {

// Where a drive letter's root came from: an explicit map (the command line's
// --drive, or TALVEK_DRIVE_X), or the nearest ancestor of the home or the
// current directory under which the path's directories exist.
enum class DriveSource { command_line, environment, home_directory, current_directory };

struct DriveRoot {
  char letter;  // upper case
  std::filesystem::path root;
  DriveSource source;
};

// Splits a DOS or host path on "\" and "/", dropping empty components.
std::vector<std::string> split_path(std::string_view path);

// The components of a DOS path: split as above, each name's trailing spaces
// and dots dropped ("." and ".." stay themselves).
std::vector<std::string> dos_path_components(std::string_view path);
// As dos_path_components, but a host path (one that starts with "/") keeps its names as they are.
std::vector<std::string> path_components(std::string_view path);

// The components below a drive's root: "." is the directory itself and ".."
// its parent, never above the root.
std::vector<std::string> within_drive(std::vector<std::string> components);

}  // namespace talvek
