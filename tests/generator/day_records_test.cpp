// TALVEKTO.DAT, TALVEKYS.DAT and TALVEK.LOG across a sequence of runs: the
// rollover on a drop of the host's calls counter, the log appended after its
// last whole record, LOCAL runs, and several generators started at once.

#include <gtest/gtest.h>

#include <sstream>

#include "common/cp437.h"
#include "tests/generator/run_harness.h"
#include "tests/generator/talvek_process.h"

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


// ---------------------------------------------------------------------------
// Runs that die: the real program, killed by the fault injector at each of
// its file-changing calls in turn.

// The day files' records as a run reads them (a file cut short by a run
// killed as it made it reads as a zeroed record) and the log's bytes.
struct DayFiles {
  Bytes today;
  Bytes yesterday;
  Bytes log;
};

Bytes record_in(const std::filesystem::path& path) {
  Bytes bytes = sample::read_file(path);
  if (bytes.size() < kDayRecordSize) bytes.resize(kDayRecordSize, 0);
  return bytes;
}

DayFiles day_files_in(const std::filesystem::path& current) {
  return {record_in(current / "SF" / "DATA" / "TALVEKTO.DAT"), record_in(current / "SF" / "DATA" / "TALVEKYS.DAT"),
          sample::read_file(current / "TALVEK.LOG")};
}

void expect_same_day_files(const DayFiles& actual, const DayFiles& expected) {
  EXPECT_EQ(actual.today, expected.today) << "TALVEKTO.DAT";
  EXPECT_EQ(actual.yesterday, expected.yesterday) << "TALVEKYS.DAT";
  EXPECT_EQ(actual.log, expected.log) << "TALVEK.LOG";
}

void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

TalvekProcess talvek_in(const std::filesystem::path& current, std::vector<std::string> faults = {}) {
  TalvekProcess process;
  process.arguments = {(current / "SF").string()};
  process.directory = current;
  process.faults = std::move(faults);
  return process;
}

// Each file-changing call of one run, "CALL PATH", in order.
std::vector<std::string> traced_calls(TalvekProcess process, const std::filesystem::path& trace_path) {
  const int trace = ::open(trace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  process.faults.push_back("TALVEK_FAULT_TRACE_FD=" + std::to_string(trace));
  process.keep_open = trace;
  const ProcessEnd end = run_process(process);
  ::close(trace);
  EXPECT_EQ(end.exit_code, 0) << end.errors;
  std::vector<std::string> calls;
  std::istringstream lines(std::string(reinterpret_cast<const char*>(sample::read_file(trace_path).data()),
                                       sample::read_file(trace_path).size()));
  for (std::string line; std::getline(lines, line);) calls.push_back(line.substr(line.find(' ') + 1));
  return calls;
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

bool is_day_file_call(const std::string& traced) {
  for (const std::string_view name : {"/TALVEKTO.DAT", "/TALVEKYS.DAT", "/TALVEK.LOG"}) {
    if (traced.size() >= name.size() && traced.compare(traced.size() - name.size(), name.size(), name) == 0) return true;
  }
  return false;
}

// A first run, a later one the same day, a new day, and so on, run once
// unbroken: the tree before each run, and the day files and the calls of each.
// Each day's calls stay below the day before's total, so a run after any of
// these still sees the drop that the one before it saw.
class CrashScenario {
 public:
  CrashScenario() {
    reference_.write_config(kWorkingConfig);
    const std::vector<SystemRecord> runs = {host_day("05-01-96", 5), host_day("05-01-96", 9), host_day("05-02-96", 3),
                                            host_day("05-02-96", 4), host_day("05-03-96", 2)};
    for (const SystemRecord& run : runs) {
      reference_.write_system(run);
      before_.push_back(std::make_unique<TempDirectory>());
      copy_tree(reference_.current(), before_.back()->path());
      calls_.push_back(traced_calls(talvek_in(reference_.current()), traces_ / "trace"));
      after_.push_back(day_files_in(reference_.current()));
    }
    EXPECT_EQ(after_.back().log, concatenated({day_of(runs[1]), day_of(runs[3])}));
  }

  std::size_t runs() const { return before_.size(); }
  static bool is_new_day(std::size_t run) { return run == 2 || run == 4; }
  const DayFiles& after(std::size_t run) const { return after_[run]; }
  const std::vector<std::string>& calls(std::size_t run) const { return calls_[run]; }

  // Every call of the run, and every write once more torn.
  std::vector<KillPoint> kill_points(std::size_t run) const {
    std::vector<KillPoint> points;
    for (std::size_t call = 1; call <= calls_[run].size(); ++call) {
      const std::string& traced = calls_[run][call - 1];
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

 private:
  GeneratorHarness reference_;
  TempDirectory traces_;
  std::vector<std::unique_ptr<TempDirectory>> before_;
  std::vector<DayFiles> after_;
  std::vector<std::vector<std::string>> calls_;
};

// Runs talvek in `tree`, dying at the kill point.
void expect_killed(const std::filesystem::path& tree, const KillPoint& point) {
  ASSERT_EQ(run_process(talvek_in(tree, point.faults())).signal, SIGKILL);
}

void expect_clean_run(const std::filesystem::path& tree) {
  const ProcessEnd end = run_process(talvek_in(tree));
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(end.errors, "");
}

// Whatever call a run dies at, the next run leaves the day files and the log
// exactly as an unbroken run would have, and warns of nothing: every finished
// day is logged once, in order.
TEST(DayRecords, ARunKilledAtAnyFileChangeIsCompletedByTheNextRun) {
  const CrashScenario scenario;
  for (std::size_t run = 0; run < scenario.runs(); ++run) {
    for (const KillPoint& point : scenario.kill_points(run)) {
      SCOPED_TRACE("run " + std::to_string(run) + " " + point.name());
      const auto tree = scenario.tree_before(run);
      expect_killed(tree->path(), point);
      expect_clean_run(tree->path());
      expect_same_day_files(day_files_in(tree->path()), scenario.after(run));
    }
  }
}

// A new day's run killed at a change of the day files or the log, then the
// run that completes it killed at any of its own calls: the run after that
// still completes the day.
TEST(DayRecords, ARolloverKilledTwiceIsCompletedByTheThirdRun) {
  const CrashScenario scenario;
  const TempDirectory traces;
  for (std::size_t run = 0; run < scenario.runs(); ++run) {
    if (!CrashScenario::is_new_day(run)) continue;
    for (const KillPoint& first : scenario.kill_points(run)) {
      if (!is_day_file_call(first.traced)) continue;
      const auto killed = scenario.tree_before(run);
      expect_killed(killed->path(), first);
      const TempDirectory traced;
      copy_tree(killed->path(), traced.path());
      const std::vector<std::string> calls = traced_calls(talvek_in(traced.path()), traces / "trace");
      for (std::size_t call = 1; call <= calls.size(); ++call) {
        if (!is_day_file_call(calls[call - 1])) continue;
        const KillPoint second{call, false, calls[call - 1]};
        SCOPED_TRACE("run " + std::to_string(run) + " " + first.name() + ", then " + second.name());
        const TempDirectory tree;
        copy_tree(killed->path(), tree.path());
        expect_killed(tree.path(), second);
        expect_clean_run(tree.path());
        expect_same_day_files(day_files_in(tree.path()), scenario.after(run));
      }
    }
  }
}

// On a new day the finished day is in the log and on disk before yesterday's
// record takes it, and that is on disk before today's record moves on; a run
// on the same day writes today's record alone.
TEST(DayRecords, ANewDayReachesTheDiskLogFirst) {
  const CrashScenario scenario;
  const std::vector<std::string> new_day = {"write TALVEK.LOG", "fsync TALVEK.LOG", "write TALVEKYS.DAT",
                                            "fsync TALVEKYS.DAT", "write TALVEKTO.DAT"};
  const std::vector<std::string> same_day = {"write TALVEKTO.DAT"};
  for (const std::size_t run : {1U, 2U, 3U, 4U}) {
    SCOPED_TRACE(run);
    std::vector<std::string> day_file_calls;
    for (const std::string& traced : scenario.calls(run)) {
      if (!is_day_file_call(traced)) continue;
      day_file_calls.push_back(traced.substr(0, traced.find(' ') + 1) + traced.substr(traced.rfind('/') + 1));
    }
    EXPECT_EQ(day_file_calls, CrashScenario::is_new_day(run) ? new_day : same_day);
  }
}

}  // namespace
}  // namespace talvek::testing
