// Whole-process timing of a normal run, `talvek C:\SF` on the sample BBS
// tree, against starting /bin/true, the floor of what any program costs to
// start and end. Each process is timed on its own; after the benchmarks the
// median of each is printed with their ratio. The sample tree is made under
// TMPDIR, so `TMPDIR=/dev/shm` times the run without the disk's syncs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path g_sample_home;                  // the sample tree's C:\SF
std::vector<double> g_floor_seconds;   // every run's time
std::vector<double> g_talvek_seconds;

// Starts `program` (with at most one argument) in `directory`, all output to
// /dev/null, and waits for it; the exit status, or -1.
int run_process(const char* program, const char* argument, const std::filesystem::path& directory) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(nothing, STDOUT_FILENO);
    ::dup2(nothing, STDERR_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execl(program, program, argument, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void time_process(benchmark::State& state, std::vector<double>& seconds, const char* program, const char* argument) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = run_process(program, argument, g_sample_home);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (status != 0) {
      state.SkipWithError("the process did not exit with 0");
      return;
    }
    state.SetIterationTime(elapsed.count());
    seconds.push_back(elapsed.count());
  }
}

void BM_floor_bin_true(benchmark::State& state) { time_process(state, g_floor_seconds, "/bin/true", nullptr); }
void BM_talvek_normal_run(benchmark::State& state) { time_process(state, g_talvek_seconds, TALVEK_BINARY, "C:\\SF"); }

BENCHMARK(BM_floor_bin_true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_talvek_normal_run)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The tree goes under TMPDIR (default /tmp): the display files are synced
  // to disk when they are closed, so the file system there counts.
  std::string pattern = (std::filesystem::temp_directory_path() / "talvek-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path sample = pattern;
  g_sample_home = sample / "SF";
  if (run_process(MAKE_SAMPLE_BBS_BINARY, sample.c_str(), "/") != 0) {
    std::fprintf(stderr, "generator_bench: cannot lay out the sample BBS in %s\n", sample.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const std::vector<double>& floor = g_floor_seconds;
  const std::vector<double>& talvek = g_talvek_seconds;
  if (!floor.empty() && !talvek.empty()) {
    const double floor_median = median(floor);
    const double talvek_median = median(talvek);
    std::printf("median /bin/true %.3f ms, median talvek normal run %.3f ms, ratio %.2f (%zu and %zu runs)\n",
                floor_median * 1e3, talvek_median * 1e3, talvek_median / floor_median, floor.size(), talvek.size());
  }
  std::error_code error;
  std::filesystem::remove_all(sample, error);
  return 0;
}
