// The DOS file services on a temporary tree: DOS and host paths mapped onto
// it, and the text streams of TALVEK.CFG and the display files.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "platform/platform.h"
#include "sample_bbs/sample_bbs.h"
#include "tests/support/temp_directory.h"

namespace talvek::test_support {
namespace {

namespace fs = std::filesystem;

// <temp>/BBS/SF is the home directory, <temp>/RUN the current directory.
class PathTree : public ::testing::Test {
 protected:
  PathTree() {
    fs::create_directories(temp / "BBS" / "SF" / "DATA");
    fs::create_directories(temp / "RUN" / "RUNONLY");
    for (const char* name :
         {"BBS/SF/sfnode.dat", "BBS/SF/DATA/SfSystem.Dat", "BBS/SF/BOTH.TXT", "BBS/SF/Both.txt", "RUN/TALVEK.CFG"}) {
      sample::write_text_file(temp / name, "x");
    }
  }
  DosFiles files_for_home(const std::string& home) { return DosFiles(temp / "RUN", home); }
  std::string home() const { return (temp / "BBS" / "SF").string(); }

  TempDirectory temp;
};

struct MappingCase {
  std::string path;
  fs::path expected;  // under <temp> when relative
};

TEST_F(PathTree, MapsDosAndHostPathsOntoTheTree) {
  const std::string upper_home = ascii_upper_case(home());
  const MappingCase cases[] = {
      // The drive's root is the ancestor of the home directory that holds the path's directories.
      {"C:\\SF\\SFNODE.DAT", "BBS/SF/sfnode.dat"},
      {"C:\\SF\\DATA\\SFSYSTEM.DAT", "BBS/SF/DATA/SfSystem.Dat"},
      {"c:/sf/data/sfsystem.dat", "BBS/SF/DATA/SfSystem.Dat"},
      {"C:\\SF\\DATA\\\\SFSYSTEM.DAT", "BBS/SF/DATA/SfSystem.Dat"},
      // An exact match is preferred; otherwise the sorted-first name wins.
      {"C:\\SF\\Both.txt", "BBS/SF/Both.txt"},
      {"C:\\SF\\BOTH.TXT", "BBS/SF/BOTH.TXT"},
      {"C:\\SF\\both.txt", "BBS/SF/BOTH.TXT"},
      // Names that do not exist are kept as written, below the first missing one too.
      {"C:\\SF\\DATA\\TALVEKTO.DAT", "BBS/SF/DATA/TALVEKTO.DAT"},
      {"New\\Deeper.Dat", "RUN/New/Deeper.Dat"},
      // Relative paths start at the current directory.
      {"talvek.cfg", "RUN/TALVEK.CFG"},
      {"TALVEK.LOG", "RUN/TALVEK.LOG"},
      {"RUNONLY\\X.TXT", "RUN/RUNONLY/X.TXT"},
      {"..\\BBS\\SF\\SFNODE.DAT", "BBS/SF/sfnode.dat"},
      // Host paths, upper-cased as the generator shows them, still match.
      {upper_home + "/SFNODE.DAT", "BBS/SF/sfnode.dat"},
      {upper_home + "\\DATA\\SFSYSTEM.DAT", "BBS/SF/DATA/SfSystem.Dat"},
      // A drive whose directories exist nowhere maps to "/".
      {"D:\\NO_SUCH_DIRECTORY_HERE\\X.DAT", "/NO_SUCH_DIRECTORY_HERE/X.DAT"},
      {"C:\\SF\\New\\Deeper.Dat", "/SF/New/Deeper.Dat"},
  };
  for (const MappingCase& c : cases) {
    DosFiles files = files_for_home(home());
    const fs::path expected = c.expected.is_absolute() ? c.expected : temp / c.expected;
    EXPECT_EQ(files.host_path(c.path), expected) << c.path;
  }
}

TEST_F(PathTree, FindsTheDriveFromTheCurrentDirectoryAndKeepsItForTheRun) {
  // The home directory has no RUNONLY: C: falls back to the current directory's ancestors.
  DosFiles fresh = files_for_home(home());
  EXPECT_EQ(fresh.host_path("C:\\RUNONLY\\X.TXT"), temp / "RUN" / "RUNONLY" / "X.TXT");

  // Once C: has been found above the home directory, it stays there.
  DosFiles kept = files_for_home(home());
  EXPECT_EQ(kept.host_path("C:\\SF\\SFNODE.DAT"), temp / "BBS" / "SF" / "sfnode.dat");
  EXPECT_EQ(kept.host_path("C:\\RUNONLY\\X.TXT"), temp / "BBS" / "RUNONLY" / "X.TXT");

  // A home argument in DOS form is no host directory: only the current directory counts.
  DosFiles dos_home = files_for_home("C:\\SF");
  EXPECT_EQ(dos_home.host_path("C:\\RUNONLY\\X.TXT"), temp / "RUN" / "RUNONLY" / "X.TXT");
}

TEST_F(PathTree, CreatedFilesKeepTheirNamesAndExistingOnesAreNotTruncated) {
  DosFiles files = files_for_home(home());
  EXPECT_TRUE(files.create("C:\\SF\\DATA\\TalvekTo.Dat").is_open());
  EXPECT_TRUE(fs::exists(temp / "BBS/SF/DATA/TalvekTo.Dat"));
  EXPECT_FALSE(files.create("C:\\SF\\SFNODE.DAT").is_open());
  EXPECT_EQ(sample::read_file(temp / "BBS/SF/sfnode.dat"), std::vector<std::uint8_t>{'x'});
  EXPECT_TRUE(files.open_for_update("c:\\sf\\data\\talvekto.dat").is_open());
}

struct ReadCase {
  std::string bytes;
  std::size_t size;
  std::vector<std::string> lines;
};

TEST(TextReader, DropsCarriageReturnsAndEndsAtCtrlZ) {
  const ReadCase cases[] = {
      {"one\r\ntwo\n", 255, {"one\n", "two\n"}},
      {"one\ntwo", 255, {"one\n", "two"}},
      {"a\rb\r\r\n", 255, {"ab\n"}},
      {"\r\n\n", 255, {"\n", "\n"}},
      {"one\n\x1atwo\n", 255, {"one\n"}},
      {"on\x1a"
       "e\n",
       255,
       {"on"}},
      {"\x1a", 255, {}},
      {"", 255, {}},
      {"abcdefg\n", 5, {"abcd", "efg\n"}},
      {"abcd\n", 5, {"abcd", "\n"}},
      {std::string(5000, 'x') + "\ny\n", 4097, {std::string(4096, 'x'), std::string(904, 'x') + "\n", "y\n"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    TempDirectory temp;
    sample::write_text_file(temp / "IN.TXT", c.bytes);
    DosFiles files(temp.path());
    TextReader reader = files.open_text_reader("IN.TXT");
    ASSERT_TRUE(reader.is_open());
    std::vector<std::string> lines;
    while (std::optional<std::string> line = reader.read_line(c.size)) lines.push_back(*line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_FALSE(reader.read_line(c.size).has_value());
  }
}

TEST(TextReader, MissingFileIsNotOpen) {
  TempDirectory temp;
  DosFiles files(temp.path());
  EXPECT_FALSE(files.open_text_reader("TALVEK.CFG").is_open());
}

TEST(TextWriter, WritesCrLfAndReplacesTheFileOnlyWhenClosed) {
  TempDirectory temp;
  sample::write_text_file(temp / "OUT.TXT", "old");
  DosFiles files(temp.path());

  TextWriter dropped = files.open_text_writer("out.txt");
  ASSERT_TRUE(dropped.is_open());
  dropped.write("never\n");
  dropped.discard();
  EXPECT_EQ(sample::read_file(temp / "OUT.TXT"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

  TextWriter writer = files.open_text_writer("out.txt");
  writer.write("a\nb");
  writer.write("\n\n\r");
  EXPECT_TRUE(writer.close());
  const std::string expected = "a\r\nb\r\n\r\n\r";
  EXPECT_EQ(sample::read_file(temp / "OUT.TXT"), std::vector<std::uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);

  TextWriter created = files.open_text_writer("NEW.TXT");
  created.write("x\n");
  EXPECT_TRUE(created.close());
  EXPECT_EQ(sample::read_file(temp / "NEW.TXT"), (std::vector<std::uint8_t>{'x', '\r', '\n'}));
}

}  // namespace
}  // namespace talvek::test_support
