// The viewer's whole-log scans on a log of 1,000,000 records (20 MB): a
// statistics drawing and a failed date search, each against reading the same
// file once with cat (and, for scale, with plain 64 KiB reads in-process).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/console_doubles.h"
#include "common/common.h"
#include "viewer/log_file.h"
#include "viewer/statistics.h"

namespace {

using namespace talvek;

constexpr int kRecords = 1'000'000;

// A log of generated days in a directory of its own, removed at the end.
class GeneratedLog {
 public:
  GeneratedLog() {
    std::string pattern = (std::filesystem::temp_directory_path() / "viewer_bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    directory_ = pattern;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(kRecords) * kDayRecordSize);
    std::uint32_t seed = 12345;
    for (int k = 0; k < kRecords; ++k) {
      DayRecord record;
      std::array<char, 16> date{};
      std::snprintf(date.data(), date.size(), "%02d-%02d-%02d", k / 28 % 12 + 1, k % 28 + 1, k / 336 % 100);
      record.set_date(date.data());
      const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint16_t>(seed >> 16);
      };
      record.calls = next() % 400;
      record.messages = next() % 200;
      record.uploads = next() % 50;
      record.downloads = next() % 300;
      record.doors = next() % 100;
      record.new_callers = static_cast<std::uint8_t>(next() % 20);
      const DayRecordBytes encoded = encode_day_record(record);
      bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    std::ofstream(path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~GeneratedLog() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  std::filesystem::path path() const { return directory_ / "TALVEK.LOG"; }
  LogFile open() const { return LogFile(DosFiles(directory_).open_read_only("TALVEK.LOG")); }

 private:
  std::filesystem::path directory_;
};

const GeneratedLog& generated_log() {
  static const GeneratedLog log;
  return log;
}

void BM_CatLog(benchmark::State& state) {
  const std::string command = "cat '" + generated_log().path().string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  }
}

void BM_ReadLogInBlocks(benchmark::State& state) {
  BinaryFile file = DosFiles(generated_log().path().parent_path()).open_read_only("TALVEK.LOG");
  std::vector<std::uint8_t> block(LogFile::kBlockSize);
  for (auto _ : state) {
    file.seek(0);
    std::size_t total = 0;
    while (const std::size_t n = file.read(block)) total += n;
    benchmark::DoNotOptimize(total);
  }
}

void BM_StatisticsDrawing(benchmark::State& state) {
  const auto mode = static_cast<StatisticsMode>(state.range(0));
  LogFile log = generated_log().open();
  ScriptedScreenDevice device;
  ScreenConsole console(device);
  for (auto _ : state) {
    draw_statistics(console, log, mode);
    console.refresh();
  }
}

void BM_FailedSearch(benchmark::State& state) {
  LogFile log = generated_log().open();
  for (auto _ : state) {
    if (find_date(log, "99-99-99")) state.SkipWithError("found a date that no record has");
  }
}

BENCHMARK(BM_CatLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLogInBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsDrawing)
    ->ArgName("mode")
    ->Arg(static_cast<int>(StatisticsMode::averages))
    ->Arg(static_cast<int>(StatisticsMode::maxima))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FailedSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
