// The dry run: it leaves the tree as it found it, its exit code and reason
// are the real run's, and its report names each file with its host path and
// state, the drives and how they were found, and the rollover to come.

#include <gtest/gtest.h>

#include <functional>

#include "tests/generator/run_harness.h"

namespace talvek::test_support {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Read and search permission without write: files already in the directory can still be looked up
// and opened, but no entry can be added, renamed or removed.
constexpr auto read_only_directory = std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec;

// One starting state for the dry run and the real run to agree on. `arrange` is called after the
// working TALVEK.CFG is written, so a case may replace or delete that file, and an empty `arrange`
// means a plain first run.
struct PredictionCase {
  const char* name;
  std::function<void(GeneratorHarness&)> arrange;
  std::vector<std::string> words;  // before HOME; "LOCAL" goes after it
  bool with_home = true;
};

// Builds the words of both runs from one case, so that they differ only in the leading --dry-run.
// The words {"--drive", "C=/nonexistent/drive"} become --dry-run --drive C=/nonexistent/drive
// HOME, and {"LOCAL"} becomes --dry-run HOME LOCAL.
std::vector<std::string> command_words(GeneratorHarness& bbs, const PredictionCase& c, bool dry) {
  std::vector<std::string> words;
  if (dry) words.push_back("--dry-run");
  for (const std::string& word : c.words) {
    // LOCAL is held back here and added after the home directory below, since options go before
    // HOME and LOCAL goes after it.
    if (word != "LOCAL") words.push_back(word);
  }
  if (c.with_home) words.push_back(bbs.home().string());
  if (std::find(c.words.begin(), c.words.end(), "LOCAL") != c.words.end()) words.push_back("LOCAL");
  return words;
}

// The warnings a dry run's report lists, as the real run would give them.
std::vector<std::string> listed_warnings(const std::string& report) {
  std::vector<std::string> warnings;
  // The leading newline ties a match to the start of an indented line, so the words "talvek:
  // warning: " in the middle of a line are not counted.
  constexpr std::string_view kIndent = "\n  talvek: warning: ";
  for (std::size_t at = report.find(kIndent); at != std::string::npos; at = report.find(kIndent, at + 1)) {
    // Skips the newline and the two spaces, so the text starts at "talvek: warning: " and can be
    // compared as it stands with the real run's diagnostic lines.
    const std::size_t start = at + 3;
    // If the report ends without a newline, find() gives npos and the count is far too large,
    // which substr() cuts to the end of the report.
    warnings.push_back(report.substr(start, report.find('\n', start) - start));
  }
  return warnings;
}

// A tree after a first run of 9 calls on 01-16-96, with the host now at 2 calls on 01-17-96.
void after_a_day(GeneratorHarness& bbs) {
  // The stored 9 calls against the host's 2 are what make a day change: the rollover goes by the
  // calls having dropped, not by the date.
  sample::write_file(bbs.data() / "TALVEKTO.DAT", day_bytes("01-16-96", 9, 0, 0, 0, 0, 0));
  sample::write_file(bbs.data() / "TALVEKYS.DAT", Bytes(20, 0));
  // An empty log is enough here. It has to exist, because day files without a log beside them are
  // a case of their own below.
  sample::write_file(bbs.current() / "TALVEK.LOG", {});
  SystemRecord system;
  system.date = "01-17-96";
  system.calls_today = 2;
  bbs.write_system(system);
}

// A day kept in TALVEKYS.DAT for a log that could not take it.
void with_a_kept_day(GeneratorHarness& bbs) {
  // Has to come first: after_a_day() writes 20 zero bytes to TALVEKYS.DAT, which would wipe out
  // the kept day if it ran later.
  after_a_day(bbs);
  const Bytes yesterday = day_bytes("01-15-96", 7, 0, 0, 0, 0, 0);
  sample::write_file(bbs.data() / "TALVEKYS.DAT", with_kept_days(yesterday, {yesterday}));
}

// Each case runs dry, then for real over the same tree: the dry run changes
// nothing, and it foresees the real run's exit code, stop line and warnings.
TEST(DryRun, ForeseesTheRealRunAndChangesNothing) {
  // Only the starting states are listed, with no expected results: the real run supplies the exit
  // code, the reason and the warnings that the dry run is held to. A new case therefore needs no
  // outcome of its own.
  const PredictionCase cases[] = {
      {"a first run", [](GeneratorHarness&) {}, {}},
      {"a run after a day change",
       [](GeneratorHarness& bbs) {
         sample::write_file(bbs.data() / "TALVEKTO.DAT", day_bytes("01-16-96", 80, 1, 2, 3, 4, 5));
         sample::write_file(bbs.data() / "TALVEKYS.DAT", day_bytes("01-15-96", 70, 1, 2, 3, 4, 5));
         sample::write_file(bbs.current() / "TALVEK.LOG", {});
         sample::write_text_file(bbs.current() / "BBS.ASC", "old");
       },
       {}},
      {"no SFNODE.DAT", [](GeneratorHarness& bbs) { std::filesystem::remove(bbs.home() / "SFNODE.DAT"); }, {}},
      {"no SFSYSTEM.DAT", [](GeneratorHarness& bbs) { std::filesystem::remove(bbs.data() / "SFSYSTEM.DAT"); }, {}},
      {"no TALVEK.CFG", [](GeneratorHarness& bbs) { std::filesystem::remove(bbs.current() / "TALVEK.CFG"); }, {}},
      {"TALVEK.CFG of five lines", [](GeneratorHarness& bbs) { bbs.write_config("A\nB\nC\nD\n0\n"); }, {}},
      {"a display file in a missing directory",
       [](GeneratorHarness& bbs) { bbs.write_config("BBS.ASC\r\nNONE\\BBS.ANS\r\nBBS.RIP\r\nN\r\n0\r\n0\r\n"); },
       {}},
      {"a display path that is a directory",
       [](GeneratorHarness& bbs) { std::filesystem::create_directory(bbs.current() / "BBS.ANS"); },
       {}},
      {"a display file on a device",
       [](GeneratorHarness& bbs) { bbs.write_config("/dev/null\nBBS.ANS\nR\nN\n0\n0\n"); },
       {}},
      {"RIP on, its file in a missing directory",
       [](GeneratorHarness& bbs) {
         // rip_support is the only difference from the next case, which has the same TALVEK.CFG.
         // The pair shows whether the dry run heeds the RIP path just when the real run does.
         SystemRecord system;
         system.rip_support = 1;
         bbs.write_system(system);
         bbs.write_config("BBS.ASC\nBBS.ANS\nNONE/BBS.RIP\nN\n0\n0\n");
       },
       {}},
      {"RIP off, its file in a missing directory",
       [](GeneratorHarness& bbs) { bbs.write_config("BBS.ASC\nBBS.ANS\nNONE/BBS.RIP\nN\n0\n0\n"); },
       {}},
      {"9999 bytes free", [](GeneratorHarness& bbs) { bbs.machine().free_bytes = 9999; }, {}},
      {"LOCAL without TALVEK.CFG",
       [](GeneratorHarness& bbs) { std::filesystem::remove(bbs.current() / "TALVEK.CFG"); },
       {"LOCAL"}},
      {"LOCAL with 9999 bytes free", [](GeneratorHarness& bbs) { bbs.machine().free_bytes = 9999; }, {"LOCAL"}},
      {"no argument", [](GeneratorHarness&) {}, {}, false},
      // As an unprivileged user these take the permissions away; root passes them all.
      {"an SFNODE.DAT that may not be read",
       [](GeneratorHarness& bbs) {
         std::filesystem::permissions(bbs.home() / "SFNODE.DAT", std::filesystem::perms::none);
       },
       {}},
      {"a data directory that takes no new file",
       [](GeneratorHarness& bbs) { std::filesystem::permissions(bbs.data(), read_only_directory); },
       {}},
      {"a display file that may not be written",
       [](GeneratorHarness& bbs) {
         // The file is written before its permissions are cut down, as an unprivileged user could
         // not write it afterwards.
         sample::write_text_file(bbs.current() / "BBS.ANS", "old");
         std::filesystem::permissions(bbs.current() / "BBS.ANS", std::filesystem::perms::owner_read);
       },
       {}},
      {"a display file in a directory that takes no new file",
       [](GeneratorHarness& bbs) {
         std::filesystem::create_directory(bbs.current() / "SHUT");
         std::filesystem::permissions(bbs.current() / "SHUT", read_only_directory);
         bbs.write_config("BBS.ASC\nSHUT/BBS.ANS\nR\nN\n0\n0\n");
       },
       {}},
      {"a display file on a drive that is not found",
       [](GeneratorHarness& bbs) { bbs.write_config("BBS.ASC\nQ:\\NONE\\BBS.ANS\nR\nN\n0\n0\n"); },
       {}},
      {"a home directory on a drive that is not found", [](GeneratorHarness&) {}, {"Q:\\NOWHERE"}, false},
      {"a drive mapped to no directory", [](GeneratorHarness&) {}, {"--drive", "C=/nonexistent/drive"}},
      {"a drive mapped to the tree",
       [](GeneratorHarness& bbs) { bbs.environment["TALVEK_DRIVE_C"] = bbs.current(); },
       {}},
      {"a new day, the log a directory",
       [](GeneratorHarness& bbs) {
         // The order matters: after_a_day() writes TALVEK.LOG as a file, so the directory can take
         // that path only after it has run.
         after_a_day(bbs);
         make_directory_at(bbs.current() / "TALVEK.LOG");
       },
       {}},
      {"a new day, TALVEKYS.DAT a directory",
       [](GeneratorHarness& bbs) {
         after_a_day(bbs);
         make_directory_at(bbs.data() / "TALVEKYS.DAT");
       },
       {}},
      {"a new day, neither the log nor TALVEKYS.DAT usable",
       [](GeneratorHarness& bbs) {
         // With both places blocked, the finished day can go neither to the log nor to
         // TALVEKYS.DAT; the two cases before this one block one place each.
         after_a_day(bbs);
         make_directory_at(bbs.current() / "TALVEK.LOG");
         make_directory_at(bbs.data() / "TALVEKYS.DAT");
       },
       {}},
      {"a kept day and a log that takes it", with_a_kept_day, {}},
      {"a kept day and a log that does not",
       [](GeneratorHarness& bbs) {
         with_a_kept_day(bbs);
         make_directory_at(bbs.current() / "TALVEK.LOG");
       },
       {}},
      {"a kept day, LOCAL, without TALVEK.CFG",
       [](GeneratorHarness& bbs) {
         with_a_kept_day(bbs);
         make_directory_at(bbs.current() / "TALVEK.LOG");
         std::filesystem::remove(bbs.current() / "TALVEK.CFG");
       },
       {"LOCAL"}},
      {"a new day and no log beside the day files",
       [](GeneratorHarness& bbs) {
         // after_a_day() leaves an empty log, so it is removed again to get day files with no
         // TALVEK.LOG beside them.
         after_a_day(bbs);
         std::filesystem::remove(bbs.current() / "TALVEK.LOG");
       },
       {}},
      {"a missed day change",
       [](GeneratorHarness& bbs) {
         // The second write_system() replaces the host's 2 calls with 12. As 12 is not below the
         // stored 9 there is no rollover, although the date has moved from 01-16-96 to 01-17-96.
         after_a_day(bbs);
         SystemRecord system;
         system.date = "01-17-96";
         system.calls_today = 12;
         bbs.write_system(system);
       },
       {}},
      {"a TALVEKTO.DAT that may be read, not written",
       [](GeneratorHarness& bbs) {
         after_a_day(bbs);
         std::filesystem::permissions(bbs.data() / "TALVEKTO.DAT", std::filesystem::perms::owner_read);
       },
       {}},
  };
  for (const PredictionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case keeps changed permissions, drive mappings and free space from
    // reaching the next one.
    GeneratorHarness bbs;
    bbs.write_config(kWorkingConfig);
    c.arrange(bbs);
    // Taken after `arrange`, so that the comparison shows only what the dry run did. The dry run
    // has to go first, because the real run may change the tree both of them must start from.
    const auto before = tree_state(bbs.current());
    const int foreseen = bbs.run(command_words(bbs, c, true));
    EXPECT_EQ(tree_state(bbs.current()), before);
    EXPECT_EQ(bbs.transcript().plain(), "");
    EXPECT_EQ(bbs.screens_opened(), 0);
    // Copied now because the harness is used again for the real run, after which
    // diagnostic_lines() is read as the real run's own.
    const std::vector<std::string> foreseen_lines = bbs.diagnostic_lines();
    const std::string report = bbs.output();

    const int real = bbs.run(command_words(bbs, c, false));
    // Gives the directories their write permission back, since entries cannot be removed from a
    // directory without it. This stands before the checks because the ASSERT below can leave the
    // test early.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(bbs.current())) {
      if (entry.is_directory()) std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all);
    }
    EXPECT_EQ(foreseen, real) << report;
    std::vector<std::string> real_warnings = bbs.diagnostic_lines();
    // Leaves only the warnings. What is dropped from the real run's lines is the stop line, which
    // is checked separately below.
    std::erase_if(real_warnings, [](const std::string& line) { return !line.starts_with("talvek: warning: "); });
    EXPECT_EQ(listed_warnings(report), real_warnings) << report;
    if (real == 0) {
      EXPECT_EQ(foreseen_lines, std::vector<std::string>{});
      // A run that goes through has two closing sentences, one for a run without warnings and one
      // that points back to those listed. The newline at each end makes the match a whole line.
      const std::string end = real_warnings.empty() ? "\na real run now would go through (exit code 0)\n"
                                                    : "\na real run now would end with exit code 0, after the "
                                                      "warnings above\n";
      EXPECT_NE(report.find(end), std::string::npos) << report;
    } else {
      // A stopped run gives its warnings and exactly one more line, the reason. The check also
      // guards the back() below, which must not be called on an empty vector.
      ASSERT_EQ(bbs.diagnostic_lines().size(), real_warnings.size() + 1);
      // Without its "talvek: " prefix the reason fits both wordings of the dry run: after "a real
      // run would stop: " in the diagnostic line and after "(exit code 1): " in the report.
      const std::string reason = bbs.diagnostic_lines().back().substr(std::string_view("talvek: ").size());
      EXPECT_EQ(foreseen_lines, std::vector<std::string>{"talvek: a real run would stop: " + reason});
      EXPECT_NE(report.find("\na real run now would stop (exit code 1): " + reason + "\n"), std::string::npos)
          << report;
    }
  }
}

TEST(DryRun, ReportNamesEachFileWithItsHostPathAndState) {
  GeneratorHarness bbs;
  bbs.write_config("C:\\SF\\BBS.ASC\r\nC:\\SF\\BBS.ANS\r\nD:\\NONE\\BBS.RIP\r\nN\r\n0\r\n0\r\n");
  SystemRecord system;
  system.rip_support = 1;
  system.date = "01-17-96";
  system.calls_today = 3;
  bbs.write_system(system);
  // The last count, 200, is stored in one byte that the report reads as signed: 200 - 256 gives
  // the -56 new callers expected below.
  sample::write_file(bbs.data() / "TALVEKTO.DAT", day_bytes("01-16-96", 80, 7, 0, 0, 0, 200));
  sample::write_text_file(bbs.home() / "BBS.ASC", "old");
  // The exit code is 1 because RIP is on and its file cannot be created. The home is given as a
  // DOS path, so drive C: is inferred from the current directory and not from the home.
  EXPECT_EQ(bbs.run({"-n", "C:\\SF"}), 1);
  const std::string c = bbs.current().string();
  const std::string expected_lines[] = {
      "current directory: " + c + " (TALVEK.CFG and TALVEK.LOG are here)",
      "SFNODE.DAT    C:\\SF\\SFNODE.DAT -> " + c + "/SF/SFNODE.DAT: found",
      "SFSYSTEM.DAT  C:\\SF\\DATA\\SFSYSTEM.DAT -> " + c + "/SF/DATA/SFSYSTEM.DAT: found",
      "TALVEKTO.DAT  C:\\SF\\DATA\\TALVEKTO.DAT -> " + c + "/SF/DATA/TALVEKTO.DAT: found",
      "TALVEKYS.DAT  C:\\SF\\DATA\\TALVEKYS.DAT -> " + c + "/SF/DATA/TALVEKYS.DAT: would be created",
      "TALVEK.LOG    TALVEK.LOG -> " + c + "/TALVEK.LOG: would be created",
      "              TALVEKTO.DAT exists but TALVEK.LOG is not here: is this the directory of the log?",
      "TALVEK.CFG    TALVEK.CFG -> " + c + "/TALVEK.CFG: found",
      "ASCII file    C:\\SF\\BBS.ASC -> " + c + "/SF/BBS.ASC: found, would be replaced",
      "ANSI file     C:\\SF\\BBS.ANS -> " + c + "/SF/BBS.ANS: would be created",
      "RIP file      D:\\NONE\\BBS.RIP -> /NONE/BBS.RIP: missing, and its directory (missing or not writable) takes no "
      "new file",
      "drive C: " + c + " (inferred: the nearest directory above the current directory that holds the path)",
      "drive D: not found above the home or the current directory: its paths cannot be opened (map it with --drive "
      "D=DIR)",
      "host's figures (SFSYSTEM.DAT): date [01-17-96], calls 3, messages 0, uploads 0, downloads 0, doors 0, new "
      "callers 0",
      "stored today (TALVEKTO.DAT):   date [01-16-96], calls 80, messages 7, uploads 0, downloads 0, doors 0, new "
      "callers -56",
      "day rollover: yes, the host's calls today (3) are below the calls stored for today (80): the day [01-16-96] "
      "would become yesterday's and be added to TALVEK.LOG",
      "free space on the current drive: 1,000,000 bytes",
  };
  const std::string report = bbs.output();
  // Each line must appear whole, but the order of the lines is not checked. The newline put in
  // front means that the report's very first line could not match.
  for (const std::string& line : expected_lines)
    EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos) << line << "\n" << report;
  // Allows only newlines and printable ASCII, so CP437 bytes, escape codes and carriage returns
  // all fail. A byte above 127 fails whether char is signed or not, and int{ch} prints its number.
  for (const char ch : report) EXPECT_TRUE(ch == '\n' || (ch >= ' ' && ch < 127)) << int{ch};
}

TEST(DryRun, DrivesSayHowTheyWereFound) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  // Stays set for all three runs, but maps only E:, so the two cases about C: are not touched by
  // it.
  bbs.environment["TALVEK_DRIVE_E"] = bbs.data();
  const struct {
    std::vector<std::string> words;
    std::string line;
  } cases[] = {
      {{"-n", bbs.home().string()},
       "drive C: " + bbs.current().string() + " (inferred: the nearest directory above the home directory " +
           bbs.home().string() + " that holds the path)"},
      {{"-n", "--drive", "c=" + bbs.current().string(), bbs.home().string()},
       "drive C: " + bbs.current().string() + " (mapped by --drive)"},
      {{"-n", bbs.home().string()}, "drive E: " + bbs.data().string() + " (mapped by TALVEK_DRIVE_E)"},
  };
  // One harness serves all the cases, which works because a dry run leaves the tree as it was. The
  // second case also shows that a drive letter may be given in lower case.
  for (const auto& c : cases) {
    EXPECT_EQ(bbs.run(c.words), 0);
    EXPECT_NE(bbs.output().find("\n" + c.line + "\n"), std::string::npos) << c.line << "\n" << bbs.output();
  }
}

// What the dry run says of the rollover is what the real run then does.
TEST(DryRun, ForeseesTheDayRollover) {
  const struct {
    const char* name;
    // Unsigned, so that 40000 can be written as it stands. The program reads the count as a signed
    // 16-bit number: 40000 - 65536 is -25536, which is below the stored 40 and so brings a
    // rollover.
    std::uint16_t host_calls;
    const char* host_date;
    std::string rollover;  // the report's line, from its start
    bool missed;           // the line on a missed day change follows
  } cases[] = {
      {"calls dropped", 3, "01-17-96", "day rollover: yes, the host's calls today (3) are below", false},
      {"calls grew, same date", 45, "01-16-96", "day rollover: no, the host's calls today (45) are not below", false},
      {"calls grew, new date", 45, "01-17-96", "day rollover: no, the host's calls today (45) are not below", true},
      {"calls of 40000 count as negative", 40000, "01-17-96", "day rollover: yes, the host's calls today (-25536)",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratorHarness bbs;
    bbs.write_config(kWorkingConfig);
    // The stored day has 40 calls. A host count of 3 is below it and rolls over; 45 is not,
    // whatever the date says, and a new date then only adds the note on a missed day change.
    sample::write_file(bbs.data() / "TALVEKTO.DAT", day_bytes("01-16-96", 40, 0, 0, 0, 0, 0));
    SystemRecord system;
    system.calls_today = c.host_calls;
    system.date = c.host_date;
    bbs.write_system(system);
    ASSERT_EQ(bbs.run({"-n", bbs.home().string()}), 0);
    const std::string report = bbs.output();
    // Only the start of the line is matched, as no newline is added after it.
    EXPECT_NE(report.find("\n" + c.rollover), std::string::npos) << report;
    EXPECT_EQ(report.find("(a missed day change)") != std::string::npos, c.missed) << report;
    const bool foreseen = c.rollover.starts_with("day rollover: yes");
    // The same tree serves the real run, so its "New Day" line answers to exactly the state the
    // dry run reported on.
    ASSERT_EQ(bbs.run({bbs.home().string()}), 0);
    EXPECT_EQ(bbs.transcript().plain().find("New Day [TRUE]") != std::string::npos, foreseen);
  }
}

// Through the real program: plain text on standard output, the tree untouched.
TEST(DryRun, ProgramWritesPlainTextAndTouchesNothing) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  const auto before = tree_state(bbs.current());
  // Starts the program as a process of its own in the harness's current directory, so the home can
  // be the relative name SF.
  const ProcessEnd result = run_talvek({"--dry-run", "SF"}, bbs.current());
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(result.output.starts_with("talvek dry run: nothing is created, changed or locked\n")) << result.output;
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(tree_state(bbs.current()), before);
}

}  // namespace
}  // namespace talvek::test_support
