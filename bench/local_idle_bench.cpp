// What `talvek HOME LOCAL` costs while it waits for a key on a terminal: the
// processor time of the program over a 10-second wait (target: at most 1% of
// one core) and the bytes it sends to the terminal per marquee step.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sample_bbs/sample_bbs.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWait = std::chrono::seconds(10);

std::filesystem::path make_bbs() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talvek-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::filesystem::filesystem_error("mkdtemp", std::error_code());
  const std::filesystem::path home = std::filesystem::path(pattern) / "SF";
  talvek::sample::write_bbs(home, talvek::sample::system_record());
  return home;
}

// Reads what the program writes for `duration`; the byte count.
std::size_t drain(int master, Clock::duration duration) {
  std::size_t total = 0;
  const auto end = Clock::now() + duration;
  std::array<char, 4096> buffer{};
  while (Clock::now() < end) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0) continue;
    const ssize_t n = ::read(master, buffer.data(), buffer.size());
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

// User and system time of a running process so far, in seconds, from /proc/<pid>/stat.
double process_cpu_seconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(file, line);
  const std::size_t after_name = line.rfind(')');  // the name may hold spaces
  if (after_name == std::string::npos) return 0;
  std::istringstream fields(line.substr(after_name + 2));
  std::string field;
  double ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14 || number == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_LocalIdleWait(benchmark::State& state) {
  const std::filesystem::path home = make_bbs();
  for (auto _ : state) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
      if (::chdir(home.c_str()) == 0) {
        const std::string home_argument = home.string();
        ::execl(TALVEK_BINARY, TALVEK_BINARY, home_argument.c_str(), "LOCAL", static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    drain(master, std::chrono::seconds(1));  // start-up and the first frame are not the wait
    const double cpu_before_wait = process_cpu_seconds(child);
    const std::size_t wait_bytes = drain(master, kWait);
    const double cpu_during_wait = process_cpu_seconds(child) - cpu_before_wait;
    if (::write(master, "x", 1) != 1) state.SkipWithError("cannot send the key");

    // The processor time of the whole run, taken once the program has ended.
    drain(master, std::chrono::milliseconds(300));
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("talvek did not end with exit code 0");
    }
    ::close(master);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    const double cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    const double steps = std::chrono::duration<double>(kWait).count() / 0.1;
    state.counters["cpu_ms_whole_run"] = cpu_seconds * 1000.0;
    state.counters["cpu_ms_during_wait"] = cpu_during_wait * 1000.0;
    state.counters["cpu_percent_during_wait"] = 100.0 * cpu_during_wait / std::chrono::duration<double>(kWait).count();
    state.counters["terminal_bytes_per_step"] = static_cast<double>(wait_bytes) / steps;
  }
  std::error_code ec;
  std::filesystem::remove_all(home.parent_path(), ec);
}
BENCHMARK(BM_LocalIdleWait)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
