// The file service on real temporary directories: what counts as a file,
// directory handles at any depth, the link rule for writing, and the text
// writer's ways of putting a file in place.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/common.h"
#include "platform/platform.h"
#include "sample_bbs/sample_bbs.h"
#include "tests/support/deep_tree.h"
#include "tests/support/root_only.h"
#include "tests/support/temp_directory.h"

namespace talvek {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = sample::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(directory)) found.push_back(entry.path().filename());
  std::sort(found.begin(), found.end());
  return found;
}

// ---------------------------------------------------------------------------
// What counts as a file

struct NotAFile {
  const char* kind;
  std::function<void(const fs::path&)> make;
};

const NotAFile kNotFiles[] = {
    {"a directory", [](const fs::path& path) { fs::create_directory(path); }},
    {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }},
    {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
    {"a socket",
     [](const fs::path& path) {
       const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       path.string().copy(address.sun_path, sizeof address.sun_path - 1);
       ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
       ::close(listener);
     }},
};

// Anything but a regular file where a file is read or updated cannot be
// opened, found without blocking (a FIFO would otherwise stall the open or
// the first read for good).
TEST(DosFiles, OnlyARegularFileOpensForReadingOrUpdating) {
  for (const NotAFile& not_a_file : kNotFiles) {
    SCOPED_TRACE(not_a_file.kind);
    test_support::TempDirectory temp;
    not_a_file.make(temp / "TALVEK.CFG");
    DosFiles files(temp.path());
    EXPECT_FALSE(files.open_read_only("TALVEK.CFG").is_open());
    EXPECT_FALSE(files.open_text_reader("talvek.cfg").is_open());
    EXPECT_FALSE(files.open_for_update("TALVEK.CFG").is_open());
    EXPECT_EQ(files.last_failure().host_path, (temp / "TALVEK.CFG").string());
    EXPECT_FALSE(files.create("TALVEK.CFG").is_open());
  }
}

// The host's files are opened for reading only, whoever runs the program.
TEST(DosFiles, FilesNeverWrittenAreOpenedReadOnly) {
  test_support::TempDirectory temp;
  sample::write_text_file(temp / "SFNODE.DAT", "x");
  DosFiles files(temp.path());
  const BinaryFile file = files.open_read_only("sfnode.dat");
  ASSERT_TRUE(file.is_open());
  EXPECT_EQ(::fcntl(file.descriptor(), F_GETFL) & O_ACCMODE, O_RDONLY);
}

// ---------------------------------------------------------------------------
// A tree deeper than the host takes in one path

TEST(DosFiles, OpensCreatesAndLocksAtAnyDepth) {
  test_support::TempDirectory temp;
  const test_support::DeepTree deep(temp / "deep");
  deep.write("TALVEK.CFG", "line\r\n");

  DosFiles files(deep.path());
  TextReader reader = files.open_text_reader("talvek.cfg");
  ASSERT_TRUE(reader.is_open());
  EXPECT_EQ(reader.read_line(255), "line\n");
  EXPECT_EQ(files.host_path("talvek.cfg"), fs::path(deep.path()) / "TALVEK.CFG");
  EXPECT_TRUE(files.create("TALVEK.LOG").is_open());
  EXPECT_TRUE(files.open_for_update("TALVEK.LOG").is_open());
  const std::string_view locked[] = {"TALVEK.LOG"};
  const DirectoryLocks locks = files.lock_directories_of(locked, std::chrono::seconds(1));
  EXPECT_EQ(::flock(deep.handle(), LOCK_EX | LOCK_NB), -1);  // the lock is held on that very directory
  EXPECT_GT(free_disk_space(deep.path()), 0);

  TextWriter writer = files.open_text_writer("BBS.ASC");
  ASSERT_TRUE(writer.is_open());
  writer.write("deep\n");
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(deep.read("BBS.ASC"), "deep\r\n");
}

// ---------------------------------------------------------------------------
// Symbolic links and writing

// <temp>/BBS is a BBS directory; <temp>/ELSEWHERE a file outside it.
class LinkTree : public ::testing::Test {
 protected:
  LinkTree() {
    fs::create_directories(temp / "BBS");
    sample::write_text_file(temp / "ELSEWHERE", "not the BBS's");
  }
  // Makes `link` in the BBS directory belong to `owner`: someone who may write there, not the sysop.
  static void give_link_to(const fs::path& link, uid_t owner) { ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0); }
  // BBS/TALVEK.BBS a link to ELSEWHERE and BBS/DATA one to <temp>, in a
  // world-writable sticky BBS directory: where another user could plant them.
  void plant_links() const {
    fs::create_symlink(temp / "ELSEWHERE", temp / "BBS" / "TALVEK.BBS");
    fs::create_directory_symlink(temp.path(), temp / "BBS" / "DATA");
    fs::permissions(temp / "BBS", fs::perms::all | fs::perms::sticky_bit);
  }

  test_support::TempDirectory temp;
};

TEST_F(LinkTree, TheSysopsOwnLinksAreFollowedForWriting) {
  fs::create_symlink(temp / "ELSEWHERE", temp / "BBS" / "TALVEK.BBS");
  fs::create_directories(temp / "SHARED");
  fs::create_directory_symlink(temp / "SHARED", temp / "BBS" / "DATA");
  DosFiles files(temp / "BBS");

  TextWriter writer = files.open_text_writer("TALVEK.BBS");
  ASSERT_TRUE(writer.is_open());
  writer.write("display\n");
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(contents(temp / "ELSEWHERE"), "display\r\n");
  EXPECT_TRUE(fs::is_symlink(temp / "BBS" / "TALVEK.BBS"));  // the link stays, its target is replaced

  EXPECT_TRUE(files.create("DATA\\TALVEKTO.DAT").is_open());
  EXPECT_TRUE(files.open_for_update("data\\talvekto.dat").is_open());
  EXPECT_TRUE(fs::exists(temp / "SHARED" / "TALVEKTO.DAT"));
}

// A link that belongs neither to the running user nor to the directory's
// owner was planted by someone else: no read or write goes through it,
// whether it names the file or a directory on the way. Only root can give a
// link away.
TEST_F(LinkTree, APlantedLinkIsNoWayToReadOrWriteAsRoot) {
  TALVEK_REQUIRE_ROOT();
  plant_links();
  ASSERT_EQ(::chown((temp / "BBS").c_str(), 4343, 4343), 0);
  give_link_to(temp / "BBS" / "TALVEK.BBS", 4242);
  give_link_to(temp / "BBS" / "DATA", 4242);
  DosFiles files(temp / "BBS");
  EXPECT_FALSE(files.open_text_writer("TALVEK.BBS").is_open());
  EXPECT_FALSE(files.open_for_update("TALVEK.BBS").is_open());
  EXPECT_EQ(files.last_failure().error, EACCES);
  EXPECT_FALSE(files.create("DATA\\TALVEKTO.DAT").is_open());
  EXPECT_FALSE(files.open_for_update("DATA\\ELSEWHERE").is_open());
  EXPECT_FALSE(files.inspect("TALVEK.BBS").writable);
  EXPECT_EQ(contents(temp / "ELSEWHERE"), "not the BBS's");
  EXPECT_FALSE(fs::exists(temp / "TALVEKTO.DAT"));
  EXPECT_FALSE(files.open_read_only("TALVEK.BBS").is_open());
  EXPECT_FALSE(files.open_read_only("DATA\\ELSEWHERE").is_open());
  EXPECT_FALSE(files.inspect("TALVEK.BBS").readable);
}

// The same links in the same world-writable directory, made by the running
// user: they are the user's own, and every write goes through them.
TEST_F(LinkTree, TheRunningUsersLinksInASharedDirectoryAreFollowedForWriting) {
  plant_links();
  DosFiles files(temp / "BBS");
  EXPECT_TRUE(files.open_text_writer("TALVEK.BBS").is_open());
  EXPECT_TRUE(files.open_for_update("TALVEK.BBS").is_open());
  EXPECT_TRUE(files.create("DATA\\TALVEKTO.DAT").is_open());
  EXPECT_TRUE(files.open_for_update("DATA\\ELSEWHERE").is_open());
  EXPECT_TRUE(files.inspect("TALVEK.BBS").writable);
  EXPECT_TRUE(fs::exists(temp / "TALVEKTO.DAT"));
  EXPECT_TRUE(files.open_read_only("TALVEK.BBS").is_open());
  EXPECT_TRUE(files.open_read_only("DATA\\ELSEWHERE").is_open());
}

// ---------------------------------------------------------------------------
// Putting a display file in place

TEST(TextWriter, RewritesAWritableFileInPlaceWhereNoTemporaryFileCanBeMade) {
  test_support::TempDirectory temp;
  const fs::path shared = temp / "display";
  fs::create_directory(shared);
  sample::write_text_file(shared / "TALVEK.BBS", "old contents that are longer");
  fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  struct WritableAgain {  // so that the temporary directory can be removed
    fs::path directory;
    ~WritableAgain() { fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add); }
  } writable_again{shared};
  DosFiles files(shared);
  TextWriter writer = files.open_text_writer("TALVEK.BBS");
  ASSERT_TRUE(writer.is_open());
  writer.write("new\n");
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(contents(shared / "TALVEK.BBS"), "new\r\n");
  EXPECT_EQ(names_in(shared), std::vector<std::string>{"TALVEK.BBS"});
}

struct Stamp {
  ino_t inode;
  timespec modified;
};
Stamp stamp_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {st.st_ino, st.st_mtim};
}

// Bytes that would not change are not written again: the file keeps its inode and its time.
TEST(TextWriter, LeavesAFileWhoseBytesWouldNotChange) {
  test_support::TempDirectory temp;
  sample::write_text_file(temp / "TALVEK.BBS", "same\r\ntext\r\n");
  const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (temp / "TALVEK.BBS").c_str(), long_ago, 0), 0);
  const Stamp before = stamp_of(temp / "TALVEK.BBS");
  DosFiles files(temp.path());

  TextWriter same = files.open_text_writer("TALVEK.BBS");
  same.write("same\ntext\n");
  EXPECT_TRUE(same.close());
  const Stamp after = stamp_of(temp / "TALVEK.BBS");
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);

  TextWriter changed = files.open_text_writer("TALVEK.BBS");
  changed.write("same\ntext!\n");
  EXPECT_TRUE(changed.close());
  EXPECT_EQ(contents(temp / "TALVEK.BBS"), "same\r\ntext!\r\n");
  EXPECT_NE(stamp_of(temp / "TALVEK.BBS").inode, before.inode);
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"TALVEK.BBS"});
}

// A replacement keeps the old file's mode; a new file is never read-only.
TEST(TextWriter, TheNewFileKeepsTheOldOnesMode) {
  test_support::TempDirectory temp;
  sample::write_text_file(temp / "TALVEK.BBS", "old");
  ::chmod((temp / "TALVEK.BBS").c_str(), 0640);
  DosFiles files(temp.path());
  TextWriter replaced = files.open_text_writer("TALVEK.BBS");
  replaced.write("new");
  ASSERT_TRUE(replaced.close());
  EXPECT_EQ(fs::status(temp / "TALVEK.BBS").permissions(), static_cast<fs::perms>(0640));

  const mode_t mask = ::umask(022);
  TextWriter created = files.open_text_writer("NEW.BBS");
  created.write("new");
  ASSERT_TRUE(created.close());
  ::umask(mask);
  EXPECT_EQ(fs::status(temp / "NEW.BBS").permissions(), static_cast<fs::perms>(0644));
}

// A run killed after its display files were opened, or while it writes
// them, leaves no temporary file: the new file has no name until it is complete.
TEST(TextWriter, AKilledRunLeavesNoTemporaryFile) {
  test_support::TempDirectory temp;
  sample::write_text_file(temp / "TALVEK.BBS", "old");
  for (const bool written_out : {false, true}) {
    const pid_t child = ::fork();
    if (child == 0) {
      DosFiles files(temp.path());
      TextWriter writer = files.open_text_writer("TALVEK.BBS");
      writer.write("new\n");
      if (written_out) writer.write_out();
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"TALVEK.BBS"}) << written_out;
    EXPECT_EQ(contents(temp / "TALVEK.BBS"), "old");
  }
}

// A temporary file left by a run that died in the instant between naming and
// renaming is removed by the next run that opens the file; one that a live
// run holds, and names that merely look alike, stay.
TEST(TextWriter, RemovesTemporaryFilesThatNoLiveRunHolds) {
  test_support::TempDirectory temp;
  for (const char* name : {"TALVEK.BBS", ".TALVEK.BBS.a1B2c3", ".TALVEK.BBS.Live00", ".TALVEK.BBS.old",
                           ".TALVEK.BBS.a1B2c3d", ".OTHER.BBS.a1B2c3", "TALVEK.BBS.a1B2c3"}) {
    sample::write_text_file(temp / name, "x");
  }
  fs::create_directory(temp / ".TALVEK.BBS.Dir000");
  const int live = ::open((temp / ".TALVEK.BBS.Live00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  DosFiles files(temp.path());
  TextWriter writer = files.open_text_writer("talvek.bbs");
  ::close(live);
  EXPECT_EQ(names_in(temp.path()),
            (std::vector<std::string>{".OTHER.BBS.a1B2c3", ".TALVEK.BBS.Dir000", ".TALVEK.BBS.Live00",
                                      ".TALVEK.BBS.a1B2c3d", ".TALVEK.BBS.old", "TALVEK.BBS", "TALVEK.BBS.a1B2c3"}));
}

// Several files written out together, then finished one by one: each result is its own file's.
TEST(TextWriter, WritesOutTogetherAndJudgesEachFileByItself) {
  test_support::TempDirectory temp;
  DosFiles files(temp.path());
  TextWriter first = files.open_text_writer("ONE.BBS");
  TextWriter full = files.open_text_writer("/dev/full");
  TextWriter last = files.open_text_writer("TWO.BBS");
  TextWriter* const writers[] = {&first, &full, &last};
  for (TextWriter* writer : writers) {
    ASSERT_TRUE(writer->is_open());
    writer->write("text\n");
  }
  for (TextWriter* writer : writers) writer->write_out();
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{});  // nothing named before it is complete
  EXPECT_TRUE(first.finish());
  EXPECT_FALSE(full.finish());
  EXPECT_EQ(full.failure().host_path, "/dev/full");
  EXPECT_EQ(full.failure().error, ENOSPC);
  EXPECT_TRUE(last.finish());
  TextWriter::sync_directories(writers);
  EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"ONE.BBS", "TWO.BBS"}));
  EXPECT_EQ(contents(temp / "TWO.BBS"), "text\r\n");
}

}  // namespace
}  // namespace talvek
