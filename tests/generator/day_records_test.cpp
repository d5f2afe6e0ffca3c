// TALVEKTO.DAT, TALVEKYS.DAT and TALVEK.LOG across a sequence of runs: the
// rollover on a drop of the host's calls counter, the log appended after its
// last whole record, LOCAL runs, the finished days kept in TALVEKYS.DAT while
// the log cannot take them, the warnings on standard error (and again on a
// terminal), the bounded directory locks; then the real program as a child
// process: killed at each of its file-changing calls and followed by the rest
// of a scenario, several started together, and a full disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "common/cp437.h"
#include "tests/generator/run_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_program.h"

namespace talvek::test_support {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The host's figures of one run; the other counters follow from the calls.
SystemRecord host_day(std::string date, std::uint16_t calls) {
  SystemRecord system;
  system.date = std::move(date);
  system.calls_today = calls;
  system.messages_today = static_cast<std::uint16_t>(calls + 1000);
  system.uploads_today = static_cast<std::uint16_t>(calls + 2000);
  system.downloads_today = static_cast<std::uint16_t>(calls + 3000);
  system.doors_today = static_cast<std::uint16_t>(calls + 4000);
  system.new_users_today = static_cast<std::uint8_t>(calls + 195);  // 200 on a 5-call day
  system.sysop_name = "Sysop";
  return system;
}

Bytes day_of(const SystemRecord& host) {
  return day_bytes(host.date, host.calls_today, host.messages_today, host.uploads_today, host.downloads_today,
                   host.doors_today, host.new_users_today);
}

Bytes concatenated(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& record : records) all.insert(all.end(), record.begin(), record.end());
  return all;
}

// The display files on /dev/null: only the day records and the log matter,
// and no file-size limit touches a device.
constexpr std::string_view kDisplayFilesOnNull = "/dev/null\r\n/dev/null\r\n/dev/null\r\nTest BBS\r\n0\r\n0\r\n";

std::string date_line(const std::string& now, const std::string& saved, bool new_day) {
  return "■ Date Being Read ["_cp437 + now + "] Date Saved [" + saved + "] New Day [" + (new_day ? "TRUE" : "FALSE") +
         "].";
}

struct RunStep {
  const char* name;
  SystemRecord host;
  std::string saved_date;
  bool new_day;
  int logged_before;  // the index into `host` of the step whose figures yesterday holds, or -1
  bool missed;        // the host's date moved on without a drop in calls: a warning
};

// The warning of a missed rollover: the stored day replaced by the host's.
std::string missed_rollover_warning(const GeneratorHarness& bbs, const SystemRecord& host, const SystemRecord& stored) {
  const std::string stored_date = stored.date.substr(0, 8);
  return "talvek: warning: missed rollover: the host's date is " + host.date.substr(0, 8) + " but its calls (" +
         std::to_string(host.calls_today_signed()) + ") did not drop below the " +
         std::to_string(stored.calls_today_signed()) + " stored for " + stored_date + " in TALVEKTO.DAT (" +
         (bbs.data() / "TALVEKTO.DAT").string() + "); the figures of " + stored_date +
         " are replaced and that day is not in TALVEK.LOG";
}

TEST(DayRecords, StateAcrossASequenceOfRuns) {
  const std::vector<RunStep> steps = {
      {"first run", host_day("01-01-96", 5), "", false, -1, false},
      {"same day", host_day("01-01-96", 9), "01-01-96", false, -1, false},
      {"equal calls, whatever the date", host_day("01-02-96", 9), "01-01-96", false, -1, true},
      {"one call less: a new day", host_day("01-03-96", 8), "01-02-96", true, 2, false},
      {"a day that ends with 0 calls", host_day("01-04-96", 0), "01-03-96", true, 3, false},
      {"the 0-call day is never rolled over", host_day("01-05-96", 3), "01-04-96", false, 3, true},
      {"the missed rollover", host_day("01-06-96", 7), "01-05-96", false, 3, true},
      {"32768 reads as negative", host_day("01-07-96", 32768), "01-06-96", true, 6, false},
      {"a long host date is cut to 8", host_day("01-08-1996", 1), "01-07-96", false, 6, true},
  };
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  std::vector<Bytes> log;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const RunStep& step = steps[i];
    SCOPED_TRACE(step.name);
    bbs.write_system(step.host);
    ASSERT_EQ(bbs.run_normal(), 0) << bbs.transcript().plain();
    if (step.new_day) log.push_back(day_of(steps[static_cast<std::size_t>(step.logged_before)].host));
    const Bytes yesterday =
        step.logged_before < 0 ? Bytes(20, 0) : day_of(steps[static_cast<std::size_t>(step.logged_before)].host);
    const std::string shown_date = step.host.date.substr(0, 8);
    SystemRecord stored = step.host;
    stored.date = shown_date;
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_of(stored));
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), yesterday);
    EXPECT_TRUE(std::filesystem::exists(bbs.current() / "TALVEK.LOG"));
    EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), concatenated(log));
    const std::vector<ColouredLine> lines = bbs.lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), ColouredLine{15, date_line(shown_date, step.saved_date, step.new_day)}),
        lines.end())
        << bbs.transcript().plain();
    const std::vector<std::string> warnings =
        step.missed ? std::vector<std::string>{missed_rollover_warning(bbs, step.host, steps[i - 1].host)}
                    : std::vector<std::string>{};
    EXPECT_EQ(bbs.diagnostic_lines(), warnings);
  }
}

// A partial record at the log's end is overwritten from its start.
TEST(DayRecords, LogOf45BytesGrowsTo60) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  const Bytes kept =
      concatenated({day_bytes("12-30-95", 1, 2, 3, 4, 5, 6), day_bytes("12-31-95", 7, 8, 9, 10, 11, 12)});
  Bytes log = kept;
  log.insert(log.end(), {0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
  sample::write_file(bbs.current() / "TALVEK.LOG", log);
  const SystemRecord before = host_day("01-01-96", 50);
  sample::write_file(bbs.data() / "TALVEKTO.DAT", day_of(before));
  bbs.write_system(host_day("01-02-96", 1));
  ASSERT_EQ(bbs.run_normal(), 0);
  EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), concatenated({kept, day_of(before)}));
}

// Bytes past a day file's first 20 are kept; a short one leaves the rest of
// its record zero; a stored date without a NUL gives a saved date of 8 characters.
TEST(DayRecords, OddDayFiles) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  Bytes today = day_bytes("", 10, 0, 0, 0, 0, 0);
  std::copy_n("ABCDEFGHI", 9, today.begin());
  today.insert(today.end(), {1, 2, 3});
  sample::write_file(bbs.data() / "TALVEKTO.DAT", today);
  sample::write_file(bbs.data() / "TALVEKYS.DAT", Bytes{'X', 'Y'});
  bbs.write_system(host_day("01-02-96", 10));
  ASSERT_EQ(bbs.run_normal(), 0);
  Bytes expected_today = day_of(host_day("01-02-96", 10));
  expected_today.insert(expected_today.end(), {1, 2, 3});
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), expected_today);
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), (Bytes{'X', 'Y'}));
  const std::vector<ColouredLine> lines = bbs.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), ColouredLine{15, date_line("01-02-96", "ABCDEFGH", false)}),
            lines.end());

  // A drop now rolls the 9-character date over as its first 8 characters.
  sample::write_file(bbs.data() / "TALVEKTO.DAT", today);
  bbs.write_system(host_day("01-03-96", 2));
  ASSERT_EQ(bbs.run_normal(), 0);
  const Bytes rolled = day_bytes("ABCDEFGH", 10, 0, 0, 0, 0, 0);
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), rolled);
  EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), rolled);
}

TEST(DayRecords, LocalRunsRollOverAndAppendAsNormalRunsDo) {
  GeneratorHarness bbs;
  const SystemRecord first = host_day("03-01-96", 12);
  bbs.write_system(first);
  ASSERT_EQ(bbs.run_local(), 0);
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_of(first));
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), Bytes(20, 0));
  EXPECT_TRUE(std::filesystem::exists(bbs.current() / "TALVEK.LOG"));
  EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), Bytes{});

  const SystemRecord second = host_day("03-02-96", 2);
  bbs.write_system(second);
  ASSERT_EQ(bbs.run({bbs.home().string(), "local"}), 0);
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_of(second));
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), day_of(first));
  EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), day_of(first));
  EXPECT_FALSE(std::filesystem::exists(bbs.current() / "TALVEK.CFG"));
  EXPECT_EQ(bbs.transcript().plain(), "");
}

// ---------------------------------------------------------------------------
// What the run says on standard error about the day files and the log.

std::string is_a_directory() { return std::strerror(EISDIR); }

struct UnopenableCase {
  const char* name;
  std::string file;  // made a directory, relative to the run's current directory
};

// A day file or the log in whose place stands something that will not open
// as a file: one warning each, naming the host path and the reason; the run
// goes on with the others.
TEST(DayRecordsWarnings, AFileThatCannotBeOpenedOrCreatedIsNamed) {
  const UnopenableCase cases[] = {
      {"TALVEKTO.DAT", "SF/DATA/TALVEKTO.DAT"},
      {"TALVEKYS.DAT", "SF/DATA/TALVEKYS.DAT"},
      {"TALVEK.LOG", "TALVEK.LOG"},
  };
  for (const UnopenableCase& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratorHarness bbs;
    bbs.write_config(kWorkingConfig);
    std::filesystem::create_directory(bbs.current() / c.file);
    bbs.write_system(host_day("06-01-96", 5));
    EXPECT_EQ(bbs.run_normal(), 0);
    EXPECT_EQ(bbs.diagnostic_lines(),
              std::vector<std::string>{"talvek: warning: cannot open or create " + std::string(c.name) + " (" +
                                       (bbs.current() / c.file).string() + "): " + is_a_directory()});
    for (const char* file : {"SF/DATA/TALVEKTO.DAT", "SF/DATA/TALVEKYS.DAT", "TALVEK.LOG"}) {
      if (file != c.file) {
        EXPECT_TRUE(std::filesystem::is_regular_file(bbs.current() / file)) << file;
      }
    }
  }
}

// The first 20 bytes of a day file: the record every reader takes.
Bytes record_of(const std::filesystem::path& path) {
  Bytes bytes = sample::read_file(path);
  bytes.resize(std::min<std::size_t>(bytes.size(), 20));
  return bytes;
}

std::string kept_warning(const GeneratorHarness& bbs, const std::vector<std::string>& dates) {
  const std::string days = dates.size() == 1 ? "the finished day " + dates.front() + " is"
                                             : "the " + std::to_string(dates.size()) + " finished days " +
                                                   dates.front() + " to " + dates.back() + " are";
  return "talvek: warning: " + days + " kept in TALVEKYS.DAT (" + (bbs.data() / "TALVEKYS.DAT").string() +
         "); the next run that can write TALVEK.LOG (" + (bbs.current() / "TALVEK.LOG").string() + ")" +
         (dates.size() == 1 ? " adds it" : " adds them");
}

// A way the log cannot be written, and the way back.
struct LogOutage {
  const char* name;
  void (*make)(const std::filesystem::path& log);
  void (*repair)(const std::filesystem::path& log);
};

// The days of an outage of the log, two runs a day (the second busier),
// then a run that can write the log again: every run shows the true
// yesterday and says which days are kept; the last one adds them all.
void expect_no_day_lost(const LogOutage& outage, int outage_days) {
  SCOPED_TRACE(outage.name);
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  const std::filesystem::path log_path = bbs.current() / "TALVEK.LOG";
  SystemRecord finished = host_day("06-01-96", 9);
  bbs.write_system(finished);
  ASSERT_EQ(bbs.run_normal(), 0);
  outage.make(log_path);
  std::vector<Bytes> days;
  std::vector<std::string> dates;
  for (int day = 2; day < 2 + outage_days; ++day) {
    const std::string date = "06-0" + std::to_string(day) + "-96";
    days.push_back(day_of(finished));
    dates.push_back(finished.date);
    for (const std::uint16_t calls : {3, 12}) {  // the day's first run, then a busier one
      SCOPED_TRACE(date + ", " + std::to_string(calls) + " calls");
      bbs.write_system(host_day(date, calls));
      EXPECT_EQ(bbs.run_normal(), 0);
      EXPECT_EQ(record_of(bbs.data() / "TALVEKYS.DAT"), day_of(finished)) << "the true yesterday";
      EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_of(host_day(date, calls)));
      const std::vector<std::string>& warnings = bbs.diagnostic_lines();
      ASSERT_EQ(warnings.size(), 2U);
      EXPECT_TRUE(
          warnings[0].starts_with("talvek: warning: cannot open or create TALVEK.LOG (" + log_path.string() + "): "))
          << warnings[0];
      EXPECT_EQ(warnings[1], kept_warning(bbs, dates));
      const std::vector<ColouredLine> lines = bbs.lines();
      const ColouredLine date_shown{15, date_line(date, calls == 3 ? finished.date : date, calls == 3)};
      EXPECT_NE(std::find(lines.begin(), lines.end(), date_shown), lines.end()) << bbs.transcript().plain();
    }
    finished = host_day(date, 12);
  }
  outage.repair(log_path);
  const SystemRecord repaired = host_day("06-20-96", 1);
  bbs.write_system(repaired);
  EXPECT_EQ(bbs.run_normal(), 0);
  days.push_back(day_of(finished));
  EXPECT_EQ(bbs.diagnostic_lines(), std::vector<std::string>{});
  EXPECT_EQ(bbs.bytes_of(log_path), concatenated(days));
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), day_of(finished));
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_of(repaired));
}

// While the log cannot be written, every new day still becomes yesterday's
// record, the finished days are kept in TALVEKYS.DAT, and a busier run later
// the same day drops none of them; the first run that can write the log
// adds them all, in order, and TALVEKYS.DAT is 20 bytes again.
TEST(DayRecordsWarnings, ALogThatCannotBeWrittenForDaysLosesNoDay) {
  const LogOutage outage{"a directory in the log's place", make_directory_at, [](const std::filesystem::path& log) {
                           std::filesystem::remove(log);
                           sample::write_file(log, {});
                         }};
  for (const int outage_days : {1, 2, 5}) {
    SCOPED_TRACE(std::to_string(outage_days) + " days without the log");
    expect_no_day_lost(outage, outage_days);
  }
}

// The same with a log that may be read but not written (its length, and so
// each kept day's place in it, is known): only a user whom the permissions bind.
TEST(DayRecordsWarnings, ALogThatMayOnlyBeReadForDaysLosesNoDay) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write a read-only file: CI runs it as nobody";
  const LogOutage outage{
      "a read-only log",
      [](const std::filesystem::path& log) { std::filesystem::permissions(log, std::filesystem::perms::owner_read); },
      [](const std::filesystem::path& log) {
        std::filesystem::permissions(log, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      }};
  for (const int outage_days : {1, 2, 5}) {
    SCOPED_TRACE(std::to_string(outage_days) + " days without the log");
    expect_no_day_lost(outage, outage_days);
  }
}

// A host whose date does not move (its clock set back at each boot) and a
// quiet board: finished days with the very same bytes are one record each,
// whether the log takes them at once or only after days without it.
TEST(DayRecords, IdenticalFinishedDaysAreARecordEach) {
  for (const bool log_unwritable : {false, true}) {
    SCOPED_TRACE(log_unwritable ? "the log unwritable until the end" : "the log writable");
    GeneratorHarness bbs;
    bbs.write_config(kWorkingConfig);
    const std::filesystem::path log_path = bbs.current() / "TALVEK.LOG";
    const SystemRecord busy = host_day("01-01-96", 5);
    bbs.write_system(busy);
    ASSERT_EQ(bbs.run_normal(), 0);
    if (log_unwritable) {
      make_directory_at(log_path);
    }
    for (int day = 0; day < 3; ++day) {
      for (const SystemRecord& host : {host_day("01-01-96", 1), busy}) {
        bbs.write_system(host);
        ASSERT_EQ(bbs.run_normal(), 0);
      }
    }
    if (log_unwritable) {
      std::filesystem::remove(log_path);
      sample::write_file(log_path, {});
      ASSERT_EQ(bbs.run_normal(), 0);
    }
    EXPECT_EQ(bbs.bytes_of(log_path), concatenated({day_of(busy), day_of(busy), day_of(busy)}));
  }
}

// Bytes after TALVEKYS.DAT's first 20 that are no area of kept days, even
// one that begins like one, hold no day: nothing of them reaches the log.
TEST(DayRecords, OtherBytesAfterYesterdaysRecordNeverReachTheLog) {
  Bytes look_alike = {'T', 'V', 'K', 'P', 'E', 'N', 'D', 1, 'D', 0, 0, 0, 7, 0, 0, 0};
  const Bytes kept_record = day_bytes("05-05-95", 1, 2, 3, 4, 5, 6);
  look_alike.insert(look_alike.end(), kept_record.begin(), kept_record.end());
  look_alike.insert(look_alike.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"text", Bytes(300, 'x')},
      {"a look-alike with a wrong checksum", look_alike},
  };
  for (const auto& [name, junk] : cases) {
    SCOPED_TRACE(name);
    GeneratorHarness bbs;
    bbs.write_config(kWorkingConfig);
    const SystemRecord finished = host_day("06-01-96", 9);
    sample::write_file(bbs.data() / "TALVEKTO.DAT", day_of(finished));
    Bytes yesterday = day_bytes("05-31-96", 4, 0, 0, 0, 0, 0);
    yesterday.insert(yesterday.end(), junk.begin(), junk.end());
    sample::write_file(bbs.data() / "TALVEKYS.DAT", yesterday);
    sample::write_file(bbs.current() / "TALVEK.LOG", {});
    bbs.write_system(host_day("06-02-96", 9));
    ASSERT_EQ(bbs.run_normal(), 0);
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), yesterday) << "a run on the same day leaves them";
    bbs.write_system(host_day("06-02-96", 2));
    ASSERT_EQ(bbs.run_normal(), 0);
    EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), day_of(host_day("06-02-96", 9)));
    EXPECT_EQ(record_of(bbs.data() / "TALVEKYS.DAT"), day_of(host_day("06-02-96", 9)));
    EXPECT_EQ(bbs.diagnostic_lines(), std::vector<std::string>{});
  }
}

// A run in another working directory finds the day files but no log: it
// makes a new one there, says where, and when a finished day went into it,
// gives the command that moves it into the real log; that command works.
TEST(DayRecordsWarnings, ANewLogBesideExistingDayFilesNamesTheWorkingDirectory) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  const SystemRecord finished = host_day("06-01-96", 9);
  bbs.write_system(finished);
  ASSERT_EQ(bbs.run_normal(), 0);
  EXPECT_EQ(bbs.diagnostic_lines(), std::vector<std::string>{});  // the first run makes all three
  const std::filesystem::path stray = bbs.current() / "TALVEK.LOG";
  const std::string warning = "talvek: warning: created a new TALVEK.LOG (" + stray.string() +
                              ") although TALVEKTO.DAT (" + (bbs.data() / "TALVEKTO.DAT").string() +
                              ") already exists: is " + bbs.current().string() + " the right working directory?";
  std::filesystem::remove(stray);
  ASSERT_EQ(bbs.run_normal(), 0);
  EXPECT_EQ(bbs.diagnostic_lines(), std::vector<std::string>{warning});

  std::filesystem::remove(stray);
  bbs.write_system(host_day("06-02-96", 2));
  ASSERT_EQ(bbs.run_normal(), 0);
  const std::string command = "cat '" + stray.string() + "' >> TALVEK.LOG && rm '" + stray.string() + "'";
  EXPECT_EQ(bbs.diagnostic_lines(),
            std::vector<std::string>{warning +
                                     " the finished day 06-01-96 went into this new log; if the real "
                                     "TALVEK.LOG is elsewhere, run in its directory: " +
                                     command});
  const TempDirectory real;
  const Bytes earlier = day_bytes("05-31-96", 1, 2, 3, 4, 5, 6);
  sample::write_file(real / "TALVEK.LOG", earlier);
  ChildProcess shell;
  shell.command = {"/bin/sh", "-c", command};
  shell.directory = real.path();
  EXPECT_EQ(run_child(shell).exit_code, 0);
  EXPECT_EQ(bbs.bytes_of(real / "TALVEK.LOG"), concatenated({earlier, day_of(finished)}));
  EXPECT_FALSE(std::filesystem::exists(stray));
}

// Neither the log nor TALVEKYS.DAT can be written: the day is lost, and the warning says so.
TEST(DayRecordsWarnings, ADayThatNeitherTheLogNorYesterdaysFileTakesIsLostPlainly) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  bbs.write_system(host_day("06-01-96", 9));
  ASSERT_EQ(bbs.run_normal(), 0);
  for (const char* file : {"TALVEK.LOG", "SF/DATA/TALVEKYS.DAT"}) {
    make_directory_at(bbs.current() / file);
  }
  bbs.write_system(host_day("06-02-96", 2));
  ASSERT_EQ(bbs.run_normal(), 0);
  ASSERT_EQ(bbs.diagnostic_lines().size(), 3U);
  EXPECT_EQ(bbs.diagnostic_lines()[2], "talvek: warning: the finished day 06-01-96 is lost: neither TALVEK.LOG (" +
                                           (bbs.current() / "TALVEK.LOG").string() + ") nor TALVEKYS.DAT (" +
                                           (bbs.data() / "TALVEKYS.DAT").string() + ") can be written");
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_of(host_day("06-02-96", 2)));
}

// Ten years of kept days is as many as TALVEKYS.DAT takes: a day past them
// is lost, with a warning, while the days kept before stay for the log.
TEST(DayRecordsWarnings, KeptDaysAreBoundedToTenYears) {
  GeneratorHarness bbs;
  bbs.write_config(kDisplayFilesOnNull);
  const Bytes kept_day = day_bytes("12-31-86", 1, 0, 0, 0, 0, 0);
  sample::write_file(bbs.data() / "TALVEKYS.DAT",
                     with_kept_days(kept_day, std::vector<Bytes>(kMaxPendingDays, kept_day)));
  sample::write_file(bbs.data() / "TALVEKTO.DAT", day_of(host_day("01-01-97", 9)));
  std::filesystem::create_directory(bbs.current() / "TALVEK.LOG");
  bbs.write_system(host_day("01-02-97", 2));
  ASSERT_EQ(bbs.run_normal(), 0);
  ASSERT_EQ(bbs.diagnostic_lines().size(), 3U);
  EXPECT_EQ(bbs.diagnostic_lines()[2], "talvek: warning: the finished day 01-01-97 is lost: TALVEKYS.DAT (" +
                                           (bbs.data() / "TALVEKYS.DAT").string() +
                                           ") already keeps 3660 days, as many as it takes, for TALVEK.LOG (" +
                                           (bbs.current() / "TALVEK.LOG").string() + "), which cannot be written");
  EXPECT_EQ(record_of(bbs.data() / "TALVEKYS.DAT"), day_of(host_day("01-01-97", 9)));

  std::filesystem::remove(bbs.current() / "TALVEK.LOG");
  sample::write_file(bbs.current() / "TALVEK.LOG", {});
  ASSERT_EQ(bbs.run_normal(), 0);
  EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG").size(), kMaxPendingDays * 20);
  EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT").size(), 20U);
}

// On a terminal the report's clearing of the screen, or a stop's screen,
// would wipe the day step's warnings: they are given again at the end.
TEST(DayRecordsWarnings, OnATerminalTheWarningsComeAgainAtTheEnd) {
  enum class Ending { normal, local, stop };
  for (const Ending ending : {Ending::normal, Ending::local, Ending::stop}) {
    const bool local = ending == Ending::local;
    SCOPED_TRACE(ending == Ending::stop ? "a stop" : local ? "LOCAL" : "a normal run");
    GeneratorHarness bbs;
    bbs.write_config(ending == Ending::stop ? "BBS.ASC\n" : kWorkingConfig);  // a stop at TALVEK.CFG's line 2
    bbs.write_system(host_day("06-01-96", 9));
    ASSERT_EQ(bbs.run_normal(), ending == Ending::stop ? 1 : 0);
    make_directory_at(bbs.current() / "TALVEK.LOG");
    bbs.write_system(host_day("06-02-96", 2));
    bbs.set_report_on_terminal(true);
    ASSERT_EQ(local ? bbs.run_local() : bbs.run_normal(), ending == Ending::stop ? 1 : 0);
    const std::vector<std::string>& lines = bbs.diagnostic_lines();
    ASSERT_EQ(lines.size(), ending == Ending::stop ? 5U : 4U);
    EXPECT_EQ(lines[0], lines[2]);
    EXPECT_EQ(lines[1], lines[3]);
    EXPECT_EQ(lines[1], kept_warning(bbs, {"06-01-96"}));
  }
}

// The real program on a terminal: the report clears the screen after the
// day step, and the warnings are still on the screen when the run has ended.
TEST(DayRecordsWarnings, OnATerminalTheWarningsOutliveTheReportsClear) {
  GeneratorHarness bbs;
  bbs.write_config(kDisplayFilesOnNull);
  bbs.write_system(host_day("06-01-96", 9));
  ASSERT_EQ(bbs.run_normal(), 0);
  make_directory_at(bbs.current() / "TALVEK.LOG");
  bbs.write_system(host_day("06-02-96", 2));
  PtyProgram run({{TALVEK_BINARY, bbs.home().string()}, bbs.current()});
  ASSERT_TRUE(run.started());
  const std::optional<int> status = run.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(run.screen.shows("talvek: warning: the finished day 06-01-96 is kept in TALVEKYS.DAT")) << run.output();
  EXPECT_TRUE(run.screen.shows("New Day [TRUE]")) << run.output();
}

// ---------------------------------------------------------------------------
// The directory locks: waited for, but not for ever.

// An exclusive flock on a directory, as another run or program would hold it.
class HeldDirectoryLock {
 public:
  explicit HeldDirectoryLock(const std::filesystem::path& directory)
      : descriptor_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(descriptor_, LOCK_EX), 0);
  }
  ~HeldDirectoryLock() { ::close(descriptor_); }
  HeldDirectoryLock(const HeldDirectoryLock&) = delete;
  HeldDirectoryLock& operator=(const HeldDirectoryLock&) = delete;
  void release() { ::flock(descriptor_, LOCK_UN); }

 private:
  int descriptor_;
};

// Every file of the tree with its bytes.
std::map<std::string, Bytes> tree_contents(const std::filesystem::path& root) {
  std::map<std::string, Bytes> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    contents[name] = entry.is_regular_file() ? sample::read_file(entry.path()) : Bytes{};
  }
  return contents;
}

struct BusyLockCase {
  const char* name;
  bool data_directory;  // else the current directory, the log's
  std::string shown;    // the path on the screen whose directory it is
};

// A directory still locked at the end of the wait: the run stops with an
// error screen and a line on standard error, exit code 1, and has changed
// nothing although a new day is due.
TEST(DayRecordsLocks, ADirectoryLockedForTheWholeWaitStopsTheRun) {
  const BusyLockCase cases[] = {
      {"the data directory", true, "C:\\SF\\DATA\\TALVEKTO.DAT"},
      {"the log's directory", false, "TALVEK.LOG"},
  };
  for (const BusyLockCase& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratorHarness bbs;
    bbs.write_config(kWorkingConfig);
    bbs.write_system(host_day("07-01-96", 9));
    ASSERT_EQ(bbs.run_normal(), 0);
    bbs.write_system(host_day("07-02-96", 2));
    const std::map<std::string, Bytes> before = tree_contents(bbs.current());
    const std::filesystem::path locked = c.data_directory ? bbs.data() : bbs.current();
    const HeldDirectoryLock held(locked);
    bbs.set_lock_wait(std::chrono::milliseconds(200));
    EXPECT_EQ(bbs.run_normal(), 1);
    EXPECT_EQ(bbs.transcript().plain(),
              error_heading() + "\n■ Can't Lock The Directory Of "_cp437 + c.shown +
                  "\n■ Another TALVEK Or Program Holds It. Try Again Later.\n■ Halting!\n\a"_cp437);
    const std::vector<ColouredLine> lines = bbs.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].colour, 10);
    EXPECT_EQ(lines[3].colour, 10);
    EXPECT_EQ(lines[4], (ColouredLine{4, "■ Halting!"_cp437}));
    EXPECT_EQ(bbs.transcript().bells, 1);
    EXPECT_EQ(bbs.final_colour(), 7);
    EXPECT_EQ(bbs.diagnostic_lines(),
              std::vector<std::string>{"talvek: cannot lock the directory of " + c.shown + " (" + locked.string() +
                                       "): another process has held it for 200 milliseconds"});
    EXPECT_EQ(tree_contents(bbs.current()), before);
  }
}

// A lock let go of within the wait: the run waits for it and goes on.
TEST(DayRecordsLocks, ALockLetGoOfWithinTheWaitIsWaitedFor) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  const SystemRecord finished = host_day("07-01-96", 9);
  bbs.write_system(finished);
  ASSERT_EQ(bbs.run_normal(), 0);
  bbs.write_system(host_day("07-02-96", 2));
  HeldDirectoryLock held(bbs.data());
  std::thread release([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    held.release();
  });
  bbs.set_lock_wait(std::chrono::seconds(20));
  const int code = bbs.run_normal();
  release.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(bbs.diagnostic_lines(), std::vector<std::string>{});
  EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), day_of(finished));
}

// ---------------------------------------------------------------------------
// Runs that die: the real program, killed by the fault injector at each of
// its file-changing calls in turn.

// The day files' records as a run reads them (a file cut short by a run
// killed as it made it reads as a zeroed record), the finished days they
// keep, and the log's bytes (set aside while a directory stands in its place).
struct DayFiles {
  Bytes today;
  Bytes yesterday;
  std::vector<DayRecord> kept;  // the days kept in TALVEKYS.DAT that are not yet in the log
  Bytes log;
  std::set<std::string> names;  // every file and directory of the tree, relative to it
  bool operator==(const DayFiles&) const = default;
};

std::set<std::string> names_in_tree(const std::filesystem::path& tree) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
    names.insert(std::filesystem::relative(entry.path(), tree).string());
  }
  return names;
}

Bytes record_in(const std::filesystem::path& path) {
  Bytes bytes = record_of(path);
  bytes.resize(kDayRecordSize, 0);
  return bytes;
}

// The days kept in TALVEKYS.DAT that are not yet in the log at their index.
std::vector<DayRecord> kept_days_in(const std::filesystem::path& path, const Bytes& log) {
  const Bytes bytes = sample::read_file(path);
  if (bytes.size() <= kDayRecordSize) return {};
  std::vector<DayRecord> kept;
  for (const PendingDay& day : decode_pending_area(std::span<const std::uint8_t>(bytes).subspan(kDayRecordSize)).days) {
    const std::size_t at = std::size_t{day.log_index} * kDayRecordSize;
    const DayRecordBytes record = encode_day_record(day.day);
    const bool logged = at + kDayRecordSize <= log.size() && std::equal(record.begin(), record.end(), log.begin() + at);
    if (!logged) kept.push_back(day.day);
  }
  return kept;
}

constexpr std::string_view kLogSetAside = "TALVEK.LOG.AWAY";

DayFiles day_files_in(const std::filesystem::path& current) {
  const std::filesystem::path data = current / "SF" / "DATA";
  const bool log_in_place = std::filesystem::is_regular_file(current / "TALVEK.LOG");
  const Bytes log = sample::read_file(current / (log_in_place ? "TALVEK.LOG" : kLogSetAside));
  return {record_in(data / "TALVEKTO.DAT"), record_in(data / "TALVEKYS.DAT"), kept_days_in(data / "TALVEKYS.DAT", log),
          log, names_in_tree(current)};
}

void expect_same_day_files(const DayFiles& actual, const DayFiles& expected) {
  EXPECT_EQ(actual.today, expected.today) << "TALVEKTO.DAT";
  EXPECT_EQ(actual.yesterday, expected.yesterday) << "TALVEKYS.DAT";
  EXPECT_EQ(actual.kept, expected.kept) << "the days kept in TALVEKYS.DAT";
  EXPECT_EQ(actual.log, expected.log) << "TALVEK.LOG";
  EXPECT_EQ(actual.names, expected.names) << "no file is left that an unbroken run would not leave";
}

// A day file the killed run was making is absent or whole, never shorter.
void expect_created_day_files_whole(const DayFiles& before, const std::filesystem::path& tree) {
  for (const char* name : {"SF/DATA/TALVEKTO.DAT", "SF/DATA/TALVEKYS.DAT"}) {
    if (before.names.contains(name) || !std::filesystem::exists(tree / name)) continue;
    EXPECT_EQ(std::filesystem::file_size(tree / name), kDayRecordSize) << name;
  }
}

void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to) {
  using std::filesystem::copy_options;
  std::filesystem::copy(from, to, copy_options::recursive | copy_options::overwrite_existing);
}

// Settings for the fault injector (tests/support/fault_injector.c), which they load.
void add_faults(ChildProcess& process, const std::vector<std::string>& faults) {
  if (faults.empty()) return;
  process.environment.insert(process.environment.end(), faults.begin(), faults.end());
  process.preload = FAULT_INJECTOR_LIBRARY;
}

ChildProcess talvek_in(const std::filesystem::path& current, const std::vector<std::string>& faults = {}) {
  ChildProcess process;
  process.command = {TALVEK_BINARY, (current / "SF").string()};
  process.directory = current;
  add_faults(process, faults);
  return process;
}

// One run traced: each file-changing call, "CALL PATH", in order, and what it wrote to standard error.
struct TracedRun {
  std::vector<std::string> calls;
  std::string errors;
};

TracedRun traced_run(ChildProcess process, const std::filesystem::path& trace_path) {
  const int trace = ::open(trace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  add_faults(process, {"TALVEK_FAULT_TRACE_FD=" + std::to_string(trace)});
  process.keep_open = trace;
  const ProcessEnd end = run_child(process);
  ::close(trace);
  EXPECT_EQ(end.exit_code, 0) << end.errors;
  const Bytes bytes = sample::read_file(trace_path);
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  TracedRun traced{{}, end.errors};
  for (std::string line; std::getline(lines, line);) traced.calls.push_back(line.substr(line.find(' ') + 1));
  return traced;
}

// A kill point: the file-changing call (counted from 1) that a run dies at,
// before the call or, for a write, half way through it.
struct KillPoint {
  std::size_t call;
  bool torn;
  std::string traced;  // "CALL PATH"

  std::vector<std::string> faults() const {
    std::vector<std::string> settings = {"TALVEK_FAULT_KILL_AT=" + std::to_string(call)};
    if (torn) settings.push_back("TALVEK_FAULT_TORN=1");
    return settings;
  }
  std::string name() const {
    return "killed at call " + std::to_string(call) + " (" + traced + (torn ? ", half written)" : ")");
  }
};

// The name of the file a traced call changed.
std::string file_name_in(const std::string& traced) { return traced.substr(traced.find_last_of("/ ") + 1); }

bool is_day_file_call(const std::string& traced) {
  const std::string name = file_name_in(traced);
  return name == "TALVEKTO.DAT" || name == "TALVEKYS.DAT" || name == "TALVEK.LOG";
}

// What happens to the tree before a run: the log set aside with a directory
// in its place (so that no run can write it), or put back.
enum class LogChange { none, broken, repaired };

struct ScenarioRun {
  SystemRecord host;
  LogChange log = LogChange::none;
};

void change_log(const std::filesystem::path& tree, LogChange change) {
  if (change == LogChange::broken) {
    std::filesystem::rename(tree / "TALVEK.LOG", tree / kLogSetAside);
    std::filesystem::create_directory(tree / "TALVEK.LOG");
  } else if (change == LogChange::repaired) {
    std::filesystem::remove(tree / "TALVEK.LOG");
    std::filesystem::rename(tree / kLogSetAside, tree / "TALVEK.LOG");
  }
}

std::string replaced_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A first run, a later one the same day, new days with a busier run after
// them, two finished days with the very same bytes (the host's clock does
// not move), days while the log cannot be written and the run that can
// again; run once unbroken: the tree before each run, and the day files,
// the calls and the warnings of each.
class CrashScenario {
 public:
  CrashScenario()
      : runs_{{host_day("05-01-96", 5)}, {host_day("05-01-96", 9)}, {host_day("05-01-96", 3)},
              {host_day("05-01-96", 9)}, {host_day("05-02-96", 2)}, {host_day("05-03-96", 1), LogChange::broken},
              {host_day("05-03-96", 4)}, {host_day("05-04-96", 3)}, {host_day("05-04-96", 7), LogChange::repaired},
              {host_day("05-05-96", 2)}} {
    reference_.write_config(kWorkingConfig);
    for (const ScenarioRun& run : runs_) {
      change_log(reference_.current(), run.log);
      reference_.write_system(run.host);
      before_.push_back(std::make_unique<TempDirectory>());
      copy_tree(reference_.current(), before_.back()->path());
      traced_.push_back(traced_run(talvek_in(reference_.current()), traces_ / "trace"));
      EXPECT_FALSE(traced_.back().calls.empty());
      after_.push_back(day_files_in(reference_.current()));
    }
    const Bytes day_of_9_calls = day_of(host_day("05-01-96", 9));
    EXPECT_EQ(after_.back().log, concatenated({day_of_9_calls, day_of_9_calls, day_of(host_day("05-02-96", 2)),
                                               day_of(host_day("05-03-96", 4)), day_of(host_day("05-04-96", 7))}));
    EXPECT_EQ(after_[7].kept.size(), 2U);
  }

  std::size_t runs() const { return runs_.size(); }
  bool is_new_day(std::size_t run) const {
    return run > 0 && runs_[run].host.calls_today < runs_[run - 1].host.calls_today;
  }
  bool log_writable(std::size_t run) const { return run < 5 || run >= 8; }
  const std::vector<std::string>& calls(std::size_t run) const { return traced_[run].calls; }

  // Every call of the run, and every write once more torn.
  std::vector<KillPoint> kill_points(std::size_t run) const {
    std::vector<KillPoint> points;
    for (std::size_t call = 1; call <= calls(run).size(); ++call) {
      const std::string& traced = calls(run)[call - 1];
      points.push_back({call, false, traced});
      if (traced.rfind("write ", 0) == 0 || traced.rfind("pwrite", 0) == 0) points.push_back({call, true, traced});
    }
    return points;
  }

  // A copy of the tree as it was before the run, where the run is then started.
  std::unique_ptr<TempDirectory> tree_before(std::size_t run) const {
    auto tree = std::make_unique<TempDirectory>();
    copy_tree(before_[run]->path(), tree->path());
    return tree;
  }
  DayFiles before(std::size_t run) const { return day_files_in(before_[run]->path()); }

  // Runs `run` unbroken in `tree`: it ends as the scenario's run did, with its warnings.
  void expect_run_as_unbroken(const std::filesystem::path& tree, std::size_t run) const {
    const ProcessEnd end = run_child(talvek_in(tree));
    EXPECT_EQ(end.exit_code, 0);
    const std::string errors = replaced_all(traced_[run].errors, reference_.current().string(), tree.string());
    if (log_writable(run)) {
      EXPECT_EQ(end.errors, errors);
    } else {
      // A log that cannot be read either cannot show which kept days a killed run put into it already.
      EXPECT_EQ(end.errors.substr(0, end.errors.find('\n')), errors.substr(0, errors.find('\n')));
      EXPECT_NE(end.errors.find(" kept in TALVEKYS.DAT ("), std::string::npos) << end.errors;
    }
    expect_same_day_files(day_files_in(tree), after_[run]);
  }

  // The run that follows one killed at `point`: the next run of the
  // scenario, or the killed run again (its change of the log made already)
  // where what it did not do is lost for good: when it changed nothing,
  // when it is the last, when it died half way through its write of
  // TALVEKTO.DAT (the record then holds figures of two runs), and when it
  // died before TALVEKTO.DAT took its figures and the next run finds a new
  // day (the host's day it saw is then never stored).
  std::size_t first_after_kill(std::size_t run, const KillPoint& point, const DayFiles& before,
                               const std::filesystem::path& tree) const {
    const DayFiles killed = day_files_in(tree);
    const bool torn_today = point.torn && file_name_in(point.traced) == "TALVEKTO.DAT";
    const bool today_stored = killed.today == after_[run].today;
    const bool last = run + 1 == runs();
    if (killed == before || last || torn_today || (!today_stored && is_new_day(run + 1))) return run;
    change_log(tree, runs_[run + 1].log);
    return run + 1;
  }

  // The runs from `first` on, each after its change of the log (made already
  // for `first` when the tree is a copy of the one before it).
  void expect_rest_as_unbroken(const std::filesystem::path& tree, std::size_t first, bool first_prepared) const {
    for (std::size_t run = first; run < runs(); ++run) {
      SCOPED_TRACE("then run " + std::to_string(run));
      if (run != first || !first_prepared) change_log(tree, runs_[run].log);
      reference_.write_system(runs_[run].host);
      copy_tree(reference_.data() / "SFSYSTEM.DAT", tree / "SF" / "DATA" / "SFSYSTEM.DAT");
      expect_run_as_unbroken(tree, run);
    }
  }

 private:
  std::vector<ScenarioRun> runs_;
  GeneratorHarness reference_;
  TempDirectory traces_;
  std::vector<std::unique_ptr<TempDirectory>> before_;
  std::vector<DayFiles> after_;
  std::vector<TracedRun> traced_;
};

// Runs talvek in `tree`, dying at the kill point.
void expect_killed(const std::filesystem::path& tree, const KillPoint& point) {
  ASSERT_EQ(run_child(talvek_in(tree, point.faults())).signal, SIGKILL);
}

// Whatever call a run dies at, the runs after it (a busier one the same day
// among them) leave the day files and the log exactly as the unbroken runs
// did, with their warnings and no more: every finished day is logged once,
// in order, none kept is lost, a day file being made is whole or absent,
// and no temporary file is left. The killed run is run again first where
// nothing else can make up for it (CrashScenario::first_after_kill).
TEST(DayRecords, ARunKilledAtAnyFileChangeIsCompletedByTheRunsAfterIt) {
  const CrashScenario scenario;
  for (std::size_t run = 0; run < scenario.runs(); ++run) {
    for (const KillPoint& point : scenario.kill_points(run)) {
      SCOPED_TRACE("run " + std::to_string(run) + " " + point.name());
      const auto tree = scenario.tree_before(run);
      const DayFiles before = scenario.before(run);
      expect_killed(tree->path(), point);
      expect_created_day_files_whole(before, tree->path());
      scenario.expect_rest_as_unbroken(tree->path(), scenario.first_after_kill(run, point, before, tree->path()), true);
    }
  }
}

// A new day's run killed at a change of the day files or the log, then the
// run that completes it killed at any of its own changes of them: the runs
// after that still complete the day.
TEST(DayRecords, ARolloverKilledTwiceIsCompletedByTheRunsAfter) {
  const CrashScenario scenario;
  const TempDirectory traces;
  for (std::size_t run = 0; run < scenario.runs(); ++run) {
    if (!scenario.is_new_day(run)) continue;
    for (const KillPoint& first : scenario.kill_points(run)) {
      if (!is_day_file_call(first.traced)) continue;
      const auto killed = scenario.tree_before(run);
      expect_killed(killed->path(), first);
      const TempDirectory traced;
      copy_tree(killed->path(), traced.path());
      const std::vector<std::string> calls = traced_run(talvek_in(traced.path()), traces / "trace").calls;
      for (std::size_t call = 1; call <= calls.size(); ++call) {
        if (!is_day_file_call(calls[call - 1])) continue;
        const KillPoint second{call, false, calls[call - 1]};
        SCOPED_TRACE("run " + std::to_string(run) + " " + first.name() + ", then " + second.name());
        const TempDirectory tree;
        copy_tree(killed->path(), tree.path());
        expect_killed(tree.path(), second);
        scenario.expect_run_as_unbroken(tree.path(), run);
        scenario.expect_rest_as_unbroken(tree.path(), run + 1, false);
      }
    }
  }
}

// Days kept for a log that was then replaced (a backup put back, say) go
// after its records, once each, whatever call the run that adds them dies at.
TEST(DayRecords, KeptDaysGoAfterALogThatChangedMeanwhile) {
  GeneratorHarness bbs;
  bbs.write_config(kDisplayFilesOnNull);
  const std::vector<Bytes> kept = {day_bytes("02-01-96", 4, 0, 0, 0, 0, 0), day_bytes("02-02-96", 4, 0, 0, 0, 0, 0)};
  sample::write_file(bbs.data() / "TALVEKYS.DAT", with_kept_days(kept.back(), kept, true));
  const SystemRecord host = host_day("02-03-96", 6);
  sample::write_file(bbs.data() / "TALVEKTO.DAT", day_of(host));
  bbs.write_system(host);
  const Bytes restored = concatenated({day_bytes("01-29-96", 1, 2, 3, 4, 5, 6), day_bytes("01-30-96", 1, 2, 3, 4, 5, 6),
                                       day_bytes("01-31-96", 1, 2, 3, 4, 5, 6)});
  sample::write_file(bbs.current() / "TALVEK.LOG", restored);
  const Bytes expected = concatenated({restored, kept[0], kept[1]});

  const TempDirectory traces;
  const TempDirectory reference;
  copy_tree(bbs.current(), reference.path());
  const std::vector<std::string> calls = traced_run(talvek_in(reference.path()), traces / "trace").calls;
  EXPECT_EQ(sample::read_file(reference / "TALVEK.LOG"), expected);
  for (std::size_t call = 1; call <= calls.size(); ++call) {
    const KillPoint point{call, false, calls[call - 1]};
    SCOPED_TRACE(point.name());
    const TempDirectory tree;
    copy_tree(bbs.current(), tree.path());
    expect_killed(tree.path(), point);
    EXPECT_EQ(run_child(talvek_in(tree.path())).exit_code, 0);
    EXPECT_EQ(sample::read_file(tree / "TALVEK.LOG"), expected);
    EXPECT_EQ(sample::read_file(tree / "SF" / "DATA" / "TALVEKYS.DAT"), kept.back());
  }
}

// On a new day the finished day is kept in TALVEKYS.DAT and on disk, then
// it is yesterday's record, on disk too, before the log is touched; the log
// is on disk before today's record moves on, and that before the kept day is
// dropped (the drop itself need not reach the disk: a kept day found in the
// log at its index is dropped by the next run). A run on the same day writes
// today's record alone.
TEST(DayRecords, ANewDayIsKeptBeforeTheLogIsTouched) {
  const CrashScenario scenario;
  const std::vector<std::string> new_day = {
      "write TALVEKYS.DAT",     "fdatasync TALVEKYS.DAT", "write TALVEKYS.DAT",
      "fdatasync TALVEKYS.DAT", "write TALVEK.LOG",       "fdatasync TALVEK.LOG",
      "write TALVEKTO.DAT",     "fdatasync TALVEKTO.DAT", "ftruncate TALVEKYS.DAT"};
  const std::vector<std::string> same_day = {"write TALVEKTO.DAT"};
  for (std::size_t run = 1; run < scenario.runs(); ++run) {
    if (!scenario.log_writable(run) || !scenario.log_writable(run - 1)) continue;
    SCOPED_TRACE(run);
    std::vector<std::string> day_file_calls;
    for (const std::string& traced : scenario.calls(run)) {
      if (!is_day_file_call(traced)) continue;
      day_file_calls.push_back(traced.substr(0, traced.find(' ') + 1) + file_name_in(traced));
    }
    EXPECT_EQ(day_file_calls, scenario.is_new_day(run) ? new_day : same_day);
  }
}

// The runs that changed the day files or the log, in a trace of several: one
// entry, its pid, for each change, in the order they came.
std::vector<std::string> day_file_changers(const std::filesystem::path& trace_path) {
  const Bytes bytes = sample::read_file(trace_path);
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::vector<std::string> order;
  for (std::string line; std::getline(lines, line);) {
    if (is_day_file_call(line)) order.push_back(line.substr(0, line.find(' ')));
  }
  return order;
}

// Where one run's changes came between another's first and last: how often,
// and the first time ("3 times, first P within Q"); "" when never.
std::string overlaps_in(const std::vector<std::string>& order) {
  std::map<std::string, std::size_t> last;
  for (std::size_t i = 0; i < order.size(); ++i) last[order[i]] = i;
  std::string first;
  int count = 0;
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    if (order[i + 1] == order[i] || last[order[i]] <= i) continue;
    if (count++ == 0) first = order[i + 1] + " within " + order[i];
  }
  return count == 0 ? "" : std::to_string(count) + " times, first " + first;
}

// Several BBS nodes start the generator at the same moment on a new day:
// their day-record steps take turns, and exactly one of them logs the
// finished day. Every run pauses after each change of a file, so that runs
// without the lock would overlap for certain; the trace of their changes
// shows whether one run's changes of the day files and the log ever fell
// between another's first and last.
TEST(DayRecords, GeneratorsStartedTogetherLogTheFinishedDayOnce) {
  constexpr int kRuns = 16;
  constexpr int kDays = 3;
  GeneratorHarness bbs;
  bbs.write_config(kDisplayFilesOnNull);
  const TempDirectory traces;
  std::vector<Bytes> log;
  SystemRecord stored = host_day("04-01-96", 900);
  sample::write_file(bbs.data() / "TALVEKTO.DAT", day_of(stored));
  for (int day = 0; day < kDays; ++day) {
    SCOPED_TRACE(day);
    const SystemRecord host =
        host_day("04-" + std::to_string(day + 10) + "-96", static_cast<std::uint16_t>(kDays - day));
    bbs.write_system(host);
    const std::filesystem::path trace_path = traces / ("day" + std::to_string(day));
    const int trace = ::open(trace_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    ChildProcess process =
        talvek_in(bbs.current(), {"TALVEK_FAULT_TRACE_FD=" + std::to_string(trace), "TALVEK_FAULT_DELAY_US=2000"});
    process.gate = gate[0];
    process.keep_open = trace;
    std::deque<StartedChild> runs;
    for (int i = 0; i < kRuns; ++i) runs.emplace_back(process);
    const std::string go(kRuns, 'g');
    EXPECT_EQ(::write(gate[1], go.data(), go.size()), kRuns);
    ::close(gate[0]);
    ::close(gate[1]);
    for (StartedChild& run : runs) EXPECT_EQ(run.finish().exit_code, 0);
    ::close(trace);

    const std::vector<std::string> changers = day_file_changers(trace_path);
    EXPECT_EQ(std::set<std::string>(changers.begin(), changers.end()).size(), std::size_t{kRuns});
    EXPECT_EQ(overlaps_in(changers), "");
    log.push_back(day_of(stored));
    EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), concatenated(log));
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), day_of(stored));
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_of(host));
    stored = host;
  }
}

// ---------------------------------------------------------------------------
// A full disk, as a file-size limit on the run (with SIGXFSZ ignored, a write
// past the limit fails with EFBIG, as one on a full disk fails with ENOSPC).

ProcessEnd run_limited(const GeneratorHarness& bbs, rlim_t limit) {
  ChildProcess process = talvek_in(bbs.current());
  process.file_size_limit = limit;
  return run_child(process);
}

struct FullLogCase {
  const char* name;
  std::size_t log_size;  // bytes in the log before the run: 5 records, and a part one
  rlim_t limit;          // above the 60 bytes of TALVEKYS.DAT with one kept day
};

// An append that does not fit is cut back off the log and the finished day
// is kept in TALVEKYS.DAT, which is yesterday's record all the same; a
// busier run later the same day, with room, adds it.
TEST(DayRecordsFullDisk, AnAppendThatDoesNotFitIsKeptForARunWithRoom) {
  const FullLogCase cases[] = {
      {"16 of the 20 bytes written", 100, 116},
      {"no byte written", 100, 100},
      {"after a part record", 105, 110},
  };
  for (const FullLogCase& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratorHarness bbs;
    bbs.write_config(kDisplayFilesOnNull);
    const SystemRecord finished = host_day("08-01-96", 9);
    bbs.write_system(finished);
    ASSERT_EQ(bbs.run_normal(), 0);
    std::vector<Bytes> earlier;
    for (std::uint16_t i = 0; i < 5; ++i)
      earlier.push_back(day_bytes("07-2" + std::to_string(i) + "-96", i, 2, 3, 4, 5, 6));
    const Bytes kept = concatenated(earlier);
    Bytes log = kept;
    log.resize(c.log_size, 0xEE);
    sample::write_file(bbs.current() / "TALVEK.LOG", log);

    const SystemRecord next = host_day("08-02-96", 3);
    bbs.write_system(next);
    const ProcessEnd full = run_limited(bbs, c.limit);
    EXPECT_EQ(full.exit_code, 0);
    EXPECT_EQ(full.errors, "talvek: warning: cannot append to TALVEK.LOG (" + (bbs.current() / "TALVEK.LOG").string() +
                               "): " + std::strerror(EFBIG) + "\n" + kept_warning(bbs, {"08-01-96"}) + "\n");
    EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), kept);
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_of(next));
    EXPECT_EQ(record_of(bbs.data() / "TALVEKYS.DAT"), day_of(finished));

    const SystemRecord later = host_day("08-02-96", 40);
    bbs.write_system(later);
    ASSERT_EQ(bbs.run_normal(), 0);
    EXPECT_EQ(bbs.diagnostic_lines(), std::vector<std::string>{});
    EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), concatenated({kept, day_of(finished)}));
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), day_of(finished));
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_of(later));
  }
}

// Day files that cannot be made whole are not made: each is named, and the run goes on.
TEST(DayRecordsFullDisk, ADayFileThatCannotBeMadeWholeIsNotMade) {
  GeneratorHarness bbs;
  bbs.write_config(kDisplayFilesOnNull);
  bbs.write_system(host_day("08-01-96", 9));
  const ProcessEnd full = run_limited(bbs, 10);
  EXPECT_EQ(full.exit_code, 0);
  const auto cannot_make = [&](const char* name) {
    return "talvek: warning: cannot open or create " + std::string(name) + " (" + (bbs.data() / name).string() +
           "): " + std::strerror(EFBIG) + "\n";
  };
  EXPECT_EQ(full.errors, cannot_make("TALVEKTO.DAT") + cannot_make("TALVEKYS.DAT"));
  EXPECT_FALSE(std::filesystem::exists(bbs.data() / "TALVEKTO.DAT"));
  EXPECT_FALSE(std::filesystem::exists(bbs.data() / "TALVEKYS.DAT"));
  EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), Bytes{});
}

}  // namespace
}  // namespace talvek::test_support
