// Runs on a BBS tree that belongs to an ordinary user (the BBS's user), as
// root starts them from a nightly job: the run acts with the owner's rights,
// so links the owner planted towards root's files change and reveal
// nothing, and what the run creates belongs to the owner. And a display file
// rewritten in place, where no new file can be made beside it, is never
// left empty by a kill.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/generator/run_harness.h"
#include "tests/support/root_only.h"

namespace talvek::test_support {
namespace {

namespace fs = std::filesystem;

struct Owner {
  const char* what;
  uid_t user;
  gid_t group;           // the tree's group
  gid_t expected_group;  // the group of the files a run creates
};

// nobody, whom the user database knows (the run takes its group), and a user it does not know.
std::vector<Owner> owners() {
  const passwd* nobody = ::getpwnam("nobody");
  std::vector<Owner> found = {{"a user without an entry in the user database", 4343, 4343, 4343}};
  if (nobody != nullptr) found.push_back({"nobody", nobody->pw_uid, nobody->pw_gid, nobody->pw_gid});
  return found;
}

void give_to(const fs::path& root, uid_t user, gid_t group) {
  ASSERT_EQ(::lchown(root.c_str(), user, group), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user, group), 0) << entry.path();
  }
}

// <temp> (open to all) holds BBS/, the owner's: the current directory with
// TALVEK.CFG, SF/ the home and SF/DATA/ the data directory; and ROOT/, root's
// alone, with files a link could lead to.
class OwnedTree {
 public:
  OwnedTree() {
    fs::permissions(temp_.path(), static_cast<fs::perms>(0755));
    fs::create_directories(data());
    fs::create_directories(root_only() / "DATA");
    fs::permissions(root_only(), fs::perms::owner_all);
    sample::write_file(bbs() / "SF" / "SFNODE.DAT", sample::encode_node_record(1, "C:\\SF\\DATA\\"));
    SystemRecord system;
    system.calls_today = 3;
    sample::write_file(data() / "SFSYSTEM.DAT", sample::encode_system_record(system));
    sample::write_text_file(bbs() / "TALVEK.CFG", kWorkingConfig);
    SystemRecord secret;
    secret.date = "SECRET!!";
    secret.sysop_name = "Root Secret";
    for (const fs::path& file : {root_only() / "SECRET.DAT", root_only() / "DATA" / "SFSYSTEM.DAT"}) {
      sample::write_file(file, sample::encode_system_record(secret));
    }
    for (const char* name : {"TO", "YS", "LOG", "ASC"}) sample::write_text_file(root_only() / name, "root's own\n");
  }

  fs::path bbs() const { return temp_ / "BBS"; }
  fs::path data() const { return temp_ / "BBS" / "SF" / "DATA"; }
  fs::path root_only() const { return temp_ / "ROOT"; }

  // A link in the tree (in place of any file there) to `target`.
  void plant(const fs::path& link, const fs::path& target) const {
    fs::remove_all(link);
    fs::create_symlink(target, link);
  }

 private:
  TempDirectory temp_;
};

struct Planting {
  const char* what;
  std::function<void(const OwnedTree&)> plant;
  int exit_code;
};

const Planting kPlantings[] = {
    {"no link", [](const OwnedTree&) {}, 0},
    {"links for writing to root's files",
     [](const OwnedTree& tree) {
       tree.plant(tree.data() / "TALVEKTO.DAT", tree.root_only() / "TO");
       tree.plant(tree.data() / "TALVEKYS.DAT", tree.root_only() / "YS");
       tree.plant(tree.bbs() / "TALVEK.LOG", tree.root_only() / "LOG");
       tree.plant(tree.bbs() / "BBS.ASC", tree.root_only() / "ASC");
     },
     1},  // the ASCII file cannot be written: a stop
    {"a link for reading to root's file",
     [](const OwnedTree& tree) { tree.plant(tree.data() / "SFSYSTEM.DAT", tree.root_only() / "SECRET.DAT"); }, 1},
    {"the data directory a link to root's",
     [](const OwnedTree& tree) { tree.plant(tree.data(), tree.root_only() / "DATA"); }, 1},
};

std::string contents(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = sample::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(TreeOwnerAsRoot, ARootRunTouchesOnlyWhatTheOwnerCouldAndLeavesTheOwnersFiles) {
  TALVEK_REQUIRE_ROOT();
  for (const Owner& owner : owners()) {
    for (const Planting& planting : kPlantings) {
      SCOPED_TRACE(std::string(owner.what) + ", " + planting.what);
      OwnedTree tree;
      planting.plant(tree);
      give_to(tree.bbs(), owner.user, owner.group);
      const auto root_before = tree_state(tree.root_only());

      const ProcessEnd end = run_talvek({"SF"}, tree.bbs());
      EXPECT_EQ(end.exit_code, planting.exit_code) << end.output << end.errors;
      EXPECT_EQ(tree_state(tree.root_only()), root_before) << "root's files are as they were";
      for (const auto& entry : fs::recursive_directory_iterator(tree.bbs())) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, owner.user) << entry.path();
        EXPECT_EQ(st.st_gid, S_ISLNK(st.st_mode) ? owner.group : owner.expected_group) << entry.path();
        if (entry.is_regular_file() && !entry.is_symlink()) {
          EXPECT_EQ(contents(entry.path()).find("SECRET!!"), std::string::npos) << entry.path();
          EXPECT_EQ(contents(entry.path()).find("Root Secret"), std::string::npos) << entry.path();
        }
      }
      if (planting.exit_code == 0) {
        EXPECT_TRUE(fs::exists(tree.bbs() / "BBS.ANS"));
      }
    }
  }
}

// With the display directory closed to new files, each display file is
// written over where it is: a run killed at any file-changing call leaves
// each one the old text or part of the new over it, never empty.
TEST(InPlaceDisplayFile, AKillAtAnyCallLeavesNoEmptyFile) {
  OwnedTree tree;
  const fs::path show = tree.bbs() / "SHOW";
  fs::create_directory(show);
  const std::string old_text(4000, 'o');
  const fs::path files[] = {show / "BBS.ASC", show / "BBS.ANS"};
  for (const fs::path& file : files) sample::write_text_file(file, old_text);
  sample::write_text_file(tree.bbs() / "TALVEK.CFG",
                          "SHOW\\BBS.ASC\r\nSHOW\\BBS.ANS\r\nBBS.RIP\r\nTest BBS\r\n0\r\n0\r\n");
  fs::permissions(show, static_cast<fs::perms>(0555));
  // Run by root, the run acts as the tree's owner, whom the directory's mode binds.
  if (::geteuid() == 0) give_to(tree.bbs(), 4343, 4343);

  bool finished = false;
  for (int call = 1; call < 400 && !finished; ++call) {
    for (const fs::path& file : files) sample::write_text_file(file, old_text);
    ChildProcess process;
    process.command = {TALVEK_BINARY, "SF"};
    process.directory = tree.bbs();
    process.environment = {"TALVEK_FAULT_KILL_AT=" + std::to_string(call)};
    process.preload = FAULT_INJECTOR_LIBRARY;
    const ProcessEnd end = run_child(process);
    finished = end.exit_code == 0;
    for (const fs::path& file : files) {
      const std::string text = contents(file);
      EXPECT_FALSE(text.empty()) << file << " after a kill at call " << call;
      if (finished) {
        EXPECT_NE(text.find("Test BBS"), std::string::npos) << file;
      }
    }
  }
  EXPECT_TRUE(finished);
  fs::permissions(show, fs::perms::owner_all, fs::perm_options::add);
}

}  // namespace
}  // namespace talvek::test_support
