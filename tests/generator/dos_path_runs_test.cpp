// Whole runs that name their files as a BBS's sysop would under DOS: the
// home argument in each of its forms on an upper- and a lower-case tree, and
// TALVEK.CFG paths with what DOS drops from a name.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/generator/run_harness.h"

namespace talvek::test_support {
namespace {

namespace fs = std::filesystem;

std::string swapped_case(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') {
      ch = static_cast<char>(ch - 'a' + 'A');
    } else if (ch >= 'A' && ch <= 'Z') {
      ch = static_cast<char>(ch - 'A' + 'a');
    }
  }
  return text;
}

// The harness's tree with every name of the BBS in lower case.
void lower_the_tree(const fs::path& current) {
  fs::rename(current / "SF" / "DATA" / "SFSYSTEM.DAT", current / "SF" / "DATA" / "sfsystem.dat");
  fs::rename(current / "SF" / "DATA", current / "SF" / "data");
  fs::rename(current / "SF" / "SFNODE.DAT", current / "SF" / "sfnode.dat");
  fs::rename(current / "SF", current / "sf");
}

// `name` is the home directory's name on the tree, `other` the same in the other case;
// `host` its host path, `host_other` that path with every letter's case swapped.
struct HomeNames {
  std::string name, other, host, host_other;
};

std::vector<std::string> home_forms(const HomeNames& home) {
  return {home.name,         home.name + "\\",       home.name + "/",
          ".\\" + home.name, "./" + home.name + "/", home.other,
          home.other + "\\", ".\\" + home.other,     "Sf",
          home.host,         home.host_other + "\\"};
}

TEST(HomeArgument, EveryFormRunsOnAnUpperAndALowerCaseTree) {
  for (const bool lower_case_tree : {false, true}) {
    for (std::size_t form = 0; form < 11; ++form) {
      GeneratorHarness bbs;
      bbs.write_config(kWorkingConfig);
      if (lower_case_tree) lower_the_tree(bbs.current());
      const std::string name = lower_case_tree ? "sf" : "SF";
      const std::string host = (bbs.current() / name).string();
      const std::string home = home_forms({name, swapped_case(name), host, swapped_case(host)})[form];
      SCOPED_TRACE((lower_case_tree ? "lower-case tree, home " : "upper-case tree, home ") + home);
      EXPECT_EQ(bbs.run({home}), 0) << (bbs.diagnostic_lines().empty() ? "" : bbs.diagnostic_lines().front());
      EXPECT_EQ(bbs.bytes_of(bbs.current() / name / (lower_case_tree ? "data" : "DATA") / "TALVEKTO.DAT").size(), 20U);
      EXPECT_TRUE(fs::exists(bbs.current() / "BBS.ASC"));
    }
  }
}

// DOS drops the trailing spaces and dots of a name: a path line that ends in
// one writes the file without it, not a second file beside the real one.
TEST(ConfigPaths, TrailingSpacesAndDotsOfANameAreDropped) {
  GeneratorHarness bbs;
  bbs.write_config("BBS.ASC  \r\nANSI.\\BBS.ANS.\r\nBBS.RIP\r\nTest BBS\r\n0\r\n0\r\n");
  fs::create_directory(bbs.current() / "ANSI");
  EXPECT_EQ(bbs.run_normal(), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(bbs.current())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ANSI", "BBS.ASC", "SF", "TALVEK.CFG", "TALVEK.LOG"}));
  EXPECT_TRUE(fs::exists(bbs.current() / "ANSI" / "BBS.ANS"));
}

}  // namespace
}  // namespace talvek::test_support
