// The viewer's work on long logs, against reading the same log with cat.
//
// In-process, on 1,000,000 records (20 MB): one statistics pass (every
// figure of the three screens), a failed date search, the CSV output by day
// and by month, and plain 64 KiB reads for scale.
//
// Whole processes, on 10,000,000 records (200 MB): `talvekvw --csv`,
// `--json` and `--summary` with standard output on /dev/null (and --csv to a
// file beside the log, against cat to the same file), by month, by week and
// the last 30 days of a year (which reads the log twice), and the
// screens with keys from a file (S for the averages, S C C for all three, a
// failed date search), each run alternately with `cat TALVEK.LOG >
// /dev/null`. The counters give the median of the per-pair ratios to cat, in
// wall-clock time (`ratio`) and in CPU time (`cpu_ratio`: the date search
// waits 2 s on its message by design, so its figure is the CPU time).
// TALVEKVW_UNDER_TEST=PATH runs another build's talvekvw in their place.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/common.h"
#include "tests/support/console_doubles.h"
#include "viewer/history_export.h"
#include "viewer/log_file.h"
#include "viewer/statistics.h"

extern char** environ;

namespace {

using namespace talvek;

// A log of generated days in a directory of its own, removed at the end.
class GeneratedLog {
 public:
  explicit GeneratedLog(int records) {
    std::string pattern = (std::filesystem::temp_directory_path() / "viewer_bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    directory_ = pattern;
    std::ofstream out(path(), std::ios::binary);
    std::vector<std::uint8_t> block;
    std::uint32_t seed = 12345;
    const auto next = [&seed]() {
      seed = seed * 1103515245u + 12345u;
      return static_cast<std::uint16_t>(seed >> 16);
    };
    for (int k = 0; k < records; ++k) {
      DayRecord record;
      std::array<char, 16> date{};
      std::snprintf(date.data(), date.size(), "%02d-%02d-%02d", k / 28 % 12 + 1, k % 28 + 1, k / 336 % 100);
      record.set_date(date.data());
      record.calls = next() % 400;
      record.messages = next() % 200;
      record.uploads = next() % 50;
      record.downloads = next() % 300;
      record.doors = next() % 100;
      record.new_callers = static_cast<std::uint8_t>(next() % 20);
      const DayRecordBytes encoded = encode_day_record(record);
      block.insert(block.end(), encoded.begin(), encoded.end());
      if (block.size() >= (1 << 20) || k + 1 == records) {
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        block.clear();
      }
    }
  }
  ~GeneratedLog() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  const std::filesystem::path& directory() const { return directory_; }
  std::filesystem::path path() const { return directory_ / "TALVEK.LOG"; }
  LogFile open() const { return LogFile(DosFiles(directory_).open_read_only("TALVEK.LOG")); }

 private:
  std::filesystem::path directory_;
};

const GeneratedLog& million_record_log() {
  static const GeneratedLog log(1'000'000);
  return log;
}

const GeneratedLog& ten_million_record_log() {
  static const GeneratedLog log(10'000'000);
  return log;
}

void BM_ReadLogInBlocks(benchmark::State& state) {
  BinaryFile file = DosFiles(million_record_log().directory()).open_read_only("TALVEK.LOG");
  std::vector<std::uint8_t> block(LogFile::kBlockSize);
  for (auto _ : state) {
    file.seek(0);
    std::size_t total = 0;
    while (const std::size_t n = file.read(block)) total += n;
    benchmark::DoNotOptimize(total);
  }
}

void BM_StatisticsPass(benchmark::State& state) {
  LogFile log = million_record_log().open();
  ScriptedScreenDevice device;
  ScreenConsole console(device);
  for (auto _ : state) {
    const LogStatistics statistics = compute_statistics(log);
    draw_statistics(console, statistics, StatisticsMode::maxima);
    console.refresh();
  }
}

void BM_FailedSearch(benchmark::State& state) {
  LogFile log = million_record_log().open();
  for (auto _ : state) {
    if (find_date(log, "99-99-99")) state.SkipWithError("found a date that no record has");
  }
}

void BM_CsvOutput(benchmark::State& state, const ExportSelection& selection) {
  LogFile log = million_record_log().open();
  std::size_t bytes = 0;
  for (auto _ : state) {
    export_history(
        log, ViewerOutput::csv,
        [&bytes](std::string_view block) {
          bytes += block.size();
          return 0;
        },
        selection);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

ExportSelection monthly() {
  ExportSelection selection;
  selection.by = PeriodLength::month;
  return selection;
}

struct ProcessTimes {
  double wall_seconds;
  double cpu_seconds;
};

double seconds_of(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// Runs `arguments` in `directory` with standard input from `input`,
// standard output to `output` (emptied first) and standard error on
// /dev/null; its wall-clock and CPU time.
ProcessTimes run_process(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                         const std::string& input, const std::string& output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return {wall.count(), seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime)};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct WholeProcessCase {
  std::vector<std::string> options;
  std::string keys;      // standard input
  bool to_file = false;  // standard output of both to a file beside the log, not /dev/null
};

const std::map<std::string, WholeProcessCase>& whole_process_cases() {
  static const std::map<std::string, WholeProcessCase> cases = {
      {"csv", {{"--csv"}, ""}},
      {"csv to a file", {{"--csv"}, "", true}},
      {"json", {{"--json"}, ""}},
      {"summary", {{"--summary"}, ""}},
      {"csv by month", {{"--csv", "--by", "month"}, ""}},
      {"summary by week", {{"--summary", "--by", "week"}, ""}},
      {"csv of a year's last 30 days", {{"--csv", "--from", "2050-01-01", "--to", "2050-12-31", "--last", "30"}, ""}},
      {"screens S", {{}, "S"}},
      {"screens SCC", {{}, "SCC"}},
      {"failed search", {{}, "D999999"}},
  };
  return cases;
}

// One pair per iteration: cat, then talvekvw; the medians of the ratios.
void BM_WholeProcessAgainstCat(benchmark::State& state, const std::string& name) {
  const GeneratedLog& log = ten_million_record_log();
  const WholeProcessCase& c = whole_process_cases().at(name);
  const std::string keys = (log.directory() / "keys").string();
  std::ofstream(keys, std::ios::binary) << c.keys;
  const char* other_build = std::getenv("TALVEKVW_UNDER_TEST");  // another build's talvekvw, to compare
  std::vector<std::string> viewer = {other_build != nullptr && *other_build != 0 ? other_build : TALVEKVW_BINARY};
  viewer.insert(viewer.end(), c.options.begin(), c.options.end());
  const std::vector<std::string> cat = {"/bin/cat", "TALVEK.LOG"};
  run_process(cat, log.directory(), "/dev/null");  // the log in the page cache
  std::vector<double> wall_ratios;
  std::vector<double> cpu_ratios;
  std::vector<double> viewer_seconds;
  const std::string output = c.to_file ? (log.directory() / "output").string() : "/dev/null";
  for (auto _ : state) {
    const ProcessTimes floor = run_process(cat, log.directory(), "/dev/null", output);
    const ProcessTimes measured = run_process(viewer, log.directory(), keys, output);
    state.SetIterationTime(measured.wall_seconds);
    wall_ratios.push_back(measured.wall_seconds / floor.wall_seconds);
    cpu_ratios.push_back(measured.cpu_seconds / floor.cpu_seconds);
    viewer_seconds.push_back(measured.cpu_seconds);
  }
  state.counters["ratio"] = median(wall_ratios);
  state.counters["cpu_ratio"] = median(cpu_ratios);
  state.counters["cpu_ms"] = median(viewer_seconds) * 1000;
}

BENCHMARK(BM_ReadLogInBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FailedSearch)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CsvOutput, days, ExportSelection{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CsvOutput, months, monthly())->Unit(benchmark::kMillisecond);

const bool kWholeProcessRegistered = [] {
  for (const auto& [name, c] : whole_process_cases()) {
    benchmark::RegisterBenchmark(("BM_WholeProcessAgainstCat/" + name).c_str(), BM_WholeProcessAgainstCat, name)
        ->UseManualTime()
        ->Iterations(name == "failed search" || name == "csv to a file" ? 5 : 21)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
