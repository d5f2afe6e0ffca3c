// DOS paths mapped onto a tree: what DOS drops from a name, "." and "..",
// and a drive's root that ".." never leaves; a host path keeps its meaning.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "sample_bbs/sample_bbs.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

namespace fs = std::filesystem;

struct PathCase {
  std::string path;
  fs::path expected;  // under <temp>
};

// <temp>/DRIVE is drive C:, <temp>/DRIVE/RUN the current directory.
TEST(DosPaths, DotsAndTrailingSpacesAsDosReadsThem) {
  test_support::TempDirectory temp;
  fs::create_directories(temp / "DRIVE" / "SF" / "DATA");
  fs::create_directories(temp / "DRIVE" / "RUN");
  sample::write_text_file(temp / "DRIVE" / "SF" / "DATA" / "sfsystem.dat", "x");
  const PathCase cases[] = {
      {"C:\\..\\OUTSIDE\\VICTIM.TXT", "DRIVE/OUTSIDE/VICTIM.TXT"},
      {"C:\\..\\..\\..\\..\\..\\..\\etc\\talvek-probe", "DRIVE/etc/talvek-probe"},
      {"C:\\SF\\DATA\\..\\..\\..\\SF\\DATA\\SFSYSTEM.DAT", "DRIVE/SF/DATA/sfsystem.dat"},
      {"c:/./sf/./data/sfsystem.dat", "DRIVE/SF/DATA/sfsystem.dat"},
      {"C:\\SF \\DATA.\\SFSYSTEM.DAT  ", "DRIVE/SF/DATA/sfsystem.dat"},
      {"C:\\SF\\TALVEK.BBS. ", "DRIVE/SF/TALVEK.BBS"},
      {"C:\\..", "DRIVE"},
      // Without a drive, ".." is the host's, from the current directory.
      {"..\\SF\\DATA\\SFSYSTEM.DAT", "DRIVE/SF/DATA/sfsystem.dat"},
      {".\\TALVEK.BBS ", "DRIVE/RUN/TALVEK.BBS"},
  };
  DosFiles files(temp / "DRIVE" / "RUN");
  files.map_drive('C', temp / "DRIVE", DriveSource::command_line);
  for (const PathCase& c : cases) EXPECT_EQ(files.host_path(c.path), temp / c.expected) << c.path;
  // A host path keeps its names as they are.
  const std::string host = (temp / "DRIVE" / "RUN" / "NAME. ").string();
  EXPECT_EQ(files.host_path(host), fs::path(host));
}

}  // namespace
}  // namespace talvek
