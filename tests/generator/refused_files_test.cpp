// Day files and a log that refuse the run: the warning says whose file it is
// and who the run is, so the sysop sees which user to run as or to chown to.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/generator/run_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/root_only.h"

namespace talvek::test_support {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// A tree of root's, where the run's current directory and the home belong
// to nobody; TALVEK.LOG and TALVEKTO.DAT are root's files, TALVEKYS.DAT is
// missing from root's data directory. The run is nobody's.
TEST(RefusedDayFiles, TheWarningNamesTheFilesOwnerAndTheRunningUserAsRoot) {
  TALVEK_REQUIRE_ROOT();
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t user = nobody->pw_uid;
  const gid_t group = nobody->pw_gid;
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  sample::write_file(bbs.current() / "TALVEK.LOG", {});
  sample::write_file(bbs.data() / "TALVEKTO.DAT", day_bytes("05-01-96", 1, 2, 3, 4, 5, 6));
  for (const std::filesystem::path& owned_by_nobody : {bbs.current(), bbs.home()}) {
    ASSERT_EQ(::chown(owned_by_nobody.c_str(), user, group), 0);
    ASSERT_EQ(::chmod(owned_by_nobody.c_str(), 0755), 0);
  }

  ChildProcess process;
  process.command = {"/usr/bin/setpriv",
                     "--reuid=" + std::to_string(user),
                     "--regid=" + std::to_string(group),
                     "--clear-groups",
                     TALVEK_BINARY,
                     bbs.home().string()};
  process.directory = bbs.current();
  const ProcessEnd end = run_child(process);
  EXPECT_EQ(end.exit_code, 0);
  const std::string denied = std::string(": ") + std::strerror(EACCES);
  const std::string run = ", this run is nobody)";
  EXPECT_EQ(lines_of(end.errors),
            (std::vector<std::string>{
                "talvek: warning: cannot open or create TALVEK.LOG (" + (bbs.current() / "TALVEK.LOG").string() + ")" +
                    denied + " (owned by root" + run,
                "talvek: warning: cannot open or create TALVEKTO.DAT (" + (bbs.data() / "TALVEKTO.DAT").string() + ")" +
                    denied + " (owned by root" + run,
                "talvek: warning: cannot open or create TALVEKYS.DAT (" + (bbs.data() / "TALVEKYS.DAT").string() + ")" +
                    denied + " (its directory is owned by root" + run,
            }));
}

}  // namespace
}  // namespace talvek::test_support
