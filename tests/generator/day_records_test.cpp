// TALVEKTO.DAT, TALVEKYS.DAT and TALVEK.LOG across a sequence of runs: the
// rollover on a drop of the host's calls counter, the log appended after its
// last whole record, LOCAL runs, and several generators started at once.

#include <gtest/gtest.h>

#include "common/cp437.h"
#include "tests/generator/run_harness.h"

namespace talvek::testing {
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

std::string date_line(const std::string& now, const std::string& saved, bool new_day) {
  return "■ Date Being Read ["_cp437 + now + "] Date Saved [" + saved + "] New Day [" +
         (new_day ? "TRUE" : "FALSE") + "].";
}

struct RunStep {
  const char* name;
  SystemRecord host;
  std::string saved_date;
  bool new_day;
  int logged_before;  // the index into `host` of the step whose figures yesterday holds, or -1
};

TEST(DayRecords, StateAcrossASequenceOfRuns) {
  const std::vector<RunStep> steps = {
      {"first run", host_day("01-01-96", 5), "", false, -1},
      {"same day", host_day("01-01-96", 9), "01-01-96", false, -1},
      {"equal calls, whatever the date", host_day("01-02-96", 9), "01-01-96", false, -1},
      {"one call less: a new day", host_day("01-03-96", 8), "01-02-96", true, 2},
      {"a day that ends with 0 calls", host_day("01-04-96", 0), "01-03-96", true, 3},
      {"the 0-call day is never rolled over", host_day("01-05-96", 3), "01-04-96", false, 3},
      {"the missed rollover", host_day("01-06-96", 7), "01-05-96", false, 3},
      {"32768 reads as negative", host_day("01-07-96", 32768), "01-06-96", true, 6},
      {"a long host date is cut to 8", host_day("01-08-1996", 1), "01-07-96", false, 6},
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
    EXPECT_NE(std::find(lines.begin(), lines.end(), ColouredLine{15, date_line(shown_date, step.saved_date, step.new_day)}),
              lines.end())
        << bbs.transcript().plain();
  }
}

// A partial record at the log's end is overwritten from its start.
TEST(DayRecords, LogOf45BytesGrowsTo60) {
  GeneratorHarness bbs;
  bbs.write_config(kWorkingConfig);
  const Bytes kept = concatenated({day_bytes("12-30-95", 1, 2, 3, 4, 5, 6), day_bytes("12-31-95", 7, 8, 9, 10, 11, 12)});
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

// Several BBS nodes start the generator at the same moment on a new day:
// exactly one of them logs the finished day.
TEST(DayRecords, GeneratorsStartedTogetherLogTheFinishedDayOnce) {
  constexpr int kRuns = 16;  // 8 together seldom overlap on this machine
  constexpr int kDays = 20;
  GeneratorHarness bbs;
  // Display files on /dev/null: only the day records and the log matter here,
  // and hundreds of synced display files would only slow a loaded machine down.
  bbs.write_config("/dev/null\r\n/dev/null\r\n/dev/null\r\nTest BBS\r\n0\r\n0\r\n");
  std::vector<Bytes> log;
  SystemRecord stored = host_day("04-01-96", 900);
  sample::write_file(bbs.data() / "TALVEKTO.DAT", day_of(stored));
  const int output = ::open("/dev/null", O_WRONLY);
  for (int day = 0; day < kDays; ++day) {
    SCOPED_TRACE(day);
    const SystemRecord host = host_day("04-" + std::to_string(day + 10) + "-96", static_cast<std::uint16_t>(kDays - day));
    bbs.write_system(host);
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) runs.push_back(start_talvek({bbs.home().string()}, bbs.current(), output, gate[0]));
    const std::string go(kRuns, 'g');
    EXPECT_EQ(::write(gate[1], go.data(), go.size()), kRuns);
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t pid : runs) EXPECT_EQ(exit_code_of(pid), 0);
    log.push_back(day_of(stored));
    ASSERT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG").size(), log.size() * kDayRecordSize);
    EXPECT_EQ(bbs.bytes_of(bbs.current() / "TALVEK.LOG"), concatenated(log));
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKYS.DAT"), day_of(stored));
    EXPECT_EQ(bbs.bytes_of(bbs.data() / "TALVEKTO.DAT"), day_of(host));
    stored = host;
  }
  ::close(output);
}

}  // namespace
}  // namespace talvek::testing
