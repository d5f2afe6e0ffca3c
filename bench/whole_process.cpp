// Both programs timed as whole processes against the floor of their work:
// starting a process (/bin/true) for the generator, reading the log once
// (`cat TALVEK.LOG > /dev/null`) for the viewer. A work and its floor run in
// turn, floor then work, and each pair gives one ratio; the table shows the
// median of those ratios with their quartiles, so a drift of the machine's
// speed during the run cancels out.
//
// The generator runs `talvek C:\SF` on sample trees on tmpfs (its syncs cost
// nothing there) and on the disk where the build lives. The figures-changed
// case puts one of two SFSYSTEM.DAT files in place before each run, so every
// run sees either a day change or new calls. The viewer runs on a log of
// 10 million records with its keys read from a file and its screen going
// nowhere: what is timed is the scanning, not a terminal.
//
// whole_process [--disk DIR] [--tmpfs DIR] [--pairs N] [--viewer-pairs N]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kViewerRecords = 10'000'000;
constexpr long kSmallLogRecords = 1;
constexpr int kGeneratorWarmUpPairs = 5;
constexpr auto kLongestRun = std::chrono::seconds(60);  // then the run is taken as hung and killed

// ---------------------------------------------------------------------------
// One process, started and reaped

struct Command {
  fs::path program;
  std::vector<std::string> arguments;
  fs::path directory = "/";
  fs::path input = "/dev/null";  // standard output and error go to /dev/null

  std::string text() const {
    std::string line = "cd " + directory.string() + " && " + program.string();
    for (const std::string& argument : arguments) line += " '" + argument + "'";
    return line + " < " + input.string();
  }
};

struct Outcome {
  double wall_seconds = 0;
  double cpu_seconds = 0;  // user and system time of the process
  bool succeeded = false;  // started, and ended with exit status 0
};

double seconds_of(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// Starts `command`, its standard input `input_descriptor` when given (else
// the command's input file); the process id, or -1.
pid_t start(const Command& command, int input_descriptor = -1) {
  std::vector<std::string> words{command.program.string()};
  words.insert(words.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_descriptor >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input_descriptor, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, command.input.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for `pid` to end. ru_maxrss is left out: a child's figure there is at
// least what its parent had mapped when the child was made, so it cannot show
// a program smaller than this benchmark (viewer_peak_megabytes measures it).
Outcome finish(pid_t pid, Clock::time_point started) {
  Outcome outcome;
  int status = 0;
  rusage usage{};
  ::alarm(static_cast<unsigned>(kLongestRun.count()));  // interrupts the wait of a run that hangs
  const pid_t reaped = pid > 0 ? ::wait4(pid, &status, 0, &usage) : -1;
  ::alarm(0);
  if (pid > 0 && reaped != pid) {
    std::fprintf(stderr, "whole_process: a run took longer than %lld s; killed\n",
                 static_cast<long long>(kLongestRun.count()));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return outcome;
  }
  if (reaped == pid) {
    outcome.wall_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    outcome.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    outcome.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return outcome;
}

extern "C" void interrupt_wait(int) {}

// SIGALRM ends a wait with EINTR instead of the benchmark.
void install_alarm_handler() {
  struct sigaction action {};
  action.sa_handler = interrupt_wait;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
}

// The timed span is the parent's view: from posix_spawn to the child reaped.
Outcome run(const Command& command) {
  const Clock::time_point started = Clock::now();
  return finish(start(command), started);
}

// ---------------------------------------------------------------------------
// Figures

double quantile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double position = fraction * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(position);
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

std::string file_system_name(const fs::path& directory) {
  struct statfs info {};
  if (::statfs(directory.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x01021994: return "tmpfs";
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    default:
      return "type 0x" + [&info] {
        std::array<char, 20> hex{};
        const auto end =
            std::to_chars(hex.data(), hex.data() + hex.size(), static_cast<unsigned long>(info.f_type), 16);
        return std::string(hex.data(), end.ptr);
      }();
  }
}

// ---------------------------------------------------------------------------
// The viewer's peak memory

// The third field of /proc/PID/stat, the process's state (R running, S asleep).
char process_state(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(file, line);
  const std::size_t after_name = line.rfind(')');  // the name may hold spaces and parentheses
  return after_name != std::string::npos && after_name + 2 < line.size() ? line[after_name + 2] : '?';
}

// VmHWM of /proc/PID/status: the most memory the process has held resident.
double resident_high_water_megabytes(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  double kilobytes = 0;
  while (file >> name) {
    if (name == "VmHWM:" && file >> kilobytes) return kilobytes / 1024.0;
    file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

// True once the child has read all of its input pipe and sleeps (waits for
// a key) on two looks 10 ms apart; false after a minute.
bool wait_until_idle(pid_t pid, int pipe_read_end) {
  const Clock::time_point give_up = Clock::now() + std::chrono::minutes(1);
  int idle_looks = 0;
  while (idle_looks < 2 && Clock::now() < give_up) {
    int unread = 0;
    const bool idle = ::ioctl(pipe_read_end, FIONREAD, &unread) == 0 && unread == 0 && process_state(pid) == 'S';
    idle_looks = idle ? idle_looks + 1 : 0;
    ::usleep(10'000);
  }
  return idle_looks == 2;
}

// The viewer's own peak memory after it has taken `keys` (every screen they
// ask for drawn), read while it waits for the next key; then its input ends
// and it closes. Not the child's ru_maxrss: that is at least the memory of
// the process that made the child, here this benchmark.
std::optional<double> viewer_peak_megabytes(const Command& viewer, std::string_view keys) {
  std::array<int, 2> pipe_ends{};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return std::nullopt;
  const Clock::time_point started = Clock::now();
  const pid_t pid = start(viewer, pipe_ends[0]);
  const bool keys_sent = ::write(pipe_ends[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  const bool idle = pid > 0 && keys_sent && wait_until_idle(pid, pipe_ends[0]);
  const double peak = idle ? resident_high_water_megabytes(pid) : 0;
  ::close(pipe_ends[1]);
  ::close(pipe_ends[0]);
  const Outcome outcome = finish(pid, started);
  if (!idle || !outcome.succeeded || peak <= 0) return std::nullopt;
  return peak;
}

// The first three fields of /proc/loadavg: how busy the machine was.
std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// ---------------------------------------------------------------------------
// One work against its floor

enum class Measure { wall_time, cpu_time };

struct Case {
  std::string work;
  std::string target;
  Command floor;
  Command program;
  int pairs = 0;
  int warm_up_pairs = 1;  // run first and not counted
  Measure measure = Measure::wall_time;
  // Called before each run of the program; its answer names the kind of the
  // run (empty: one kind), and each kind gets a line of its own under the case.
  std::function<std::string()> before_program = [] { return std::string(); };
};

struct Samples {
  std::vector<double> floor_seconds;
  std::vector<double> program_seconds;
  std::vector<double> ratios;

  void add(double floor, double program) {
    floor_seconds.push_back(floor);
    program_seconds.push_back(program);
    ratios.push_back(program / floor);
  }
};

struct CaseResult {
  Samples all;
  std::map<std::string, Samples> by_kind;
};

double measured(const Outcome& outcome, Measure measure) {
  return measure == Measure::wall_time ? outcome.wall_seconds : outcome.cpu_seconds;
}

bool ended_well(const Outcome& outcome, const Command& command) {
  if (!outcome.succeeded) {
    std::fprintf(stderr, "whole_process: this did not end with exit status 0: %s\n", command.text().c_str());
  }
  return outcome.succeeded;
}

std::optional<CaseResult> measure_case(const Case& work) {
  CaseResult result;
  for (int pair = 0; pair < work.warm_up_pairs + work.pairs; ++pair) {
    const Outcome floor = run(work.floor);
    const std::string kind = work.before_program();
    const Outcome program = run(work.program);
    if (!ended_well(floor, work.floor) || !ended_well(program, work.program)) return std::nullopt;
    if (pair < work.warm_up_pairs) continue;
    const double floor_seconds = measured(floor, work.measure);
    const double program_seconds = measured(program, work.measure);
    result.all.add(floor_seconds, program_seconds);
    if (!kind.empty()) result.by_kind[kind].add(floor_seconds, program_seconds);
  }
  return result;
}

void print_heading() {
  std::printf("%-58s %10s %10s %6s %13s  %s\n", "work (pairs)", "floor", "work", "ratio", "quartiles", "target");
}

void print_row(const std::string& work, const Samples& samples, const std::string& target) {
  const std::string label = work + " (" + std::to_string(samples.ratios.size()) + ")";
  std::printf("%-58s %7.2f ms %7.2f ms %6.2f %6.2f-%-6.2f  %s\n", label.c_str(), median(samples.floor_seconds) * 1e3,
              median(samples.program_seconds) * 1e3, median(samples.ratios), quantile(samples.ratios, 0.25),
              quantile(samples.ratios, 0.75), target.c_str());
  std::fflush(stdout);
}

bool run_cases(const std::vector<Case>& cases) {
  for (const Case& work : cases) {
    const std::optional<CaseResult> result = measure_case(work);
    if (!result) return false;
    print_row(work.work, result->all, work.target);
    for (const auto& [kind, samples] : result->by_kind) print_row("  of which " + kind, samples, "");
  }
  return true;
}

// ---------------------------------------------------------------------------
// The generator's trees

// A fresh directory for one case's files, removed with the benchmark's.
fs::path new_directory(const fs::path& parent, std::string_view name) {
  std::string pattern = (parent / (std::string(name) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw fs::filesystem_error("mkdtemp", parent, std::error_code(errno, std::generic_category()));
  return pattern;
}

// The sample BBS tree under `root`; `talvek C:\SF` runs in root/SF.
fs::path lay_out_sample_bbs(const fs::path& root) {
  const Outcome made = run(Command{MAKE_SAMPLE_BBS_BINARY, {root.string()}});
  if (!made.succeeded) throw fs::filesystem_error("make_sample_bbs", root, std::error_code());
  return root / "SF";
}

talvek::SystemRecord system_record(std::string_view date, std::uint16_t calls) {
  talvek::SystemRecord system = talvek::sample::system_record();
  system.date = date;
  system.calls_today = calls;
  return system;
}

// Two SFSYSTEM.DAT records put in place in turn, overwriting the file's bytes
// where they are as the BBS does. Going from the first to the second the
// calls drop (a day change); going back they rise (new calls).
class AlternatingHostFigures {
 public:
  explicit AlternatingHostFigures(fs::path system_file)
      : system_file_(std::move(system_file)),
        records_{talvek::sample::encode_system_record(system_record("01-17-96", 42)),
                 talvek::sample::encode_system_record(system_record("01-18-96", 7))} {}

  std::string put_next() {
    next_ = 1 - next_;
    std::fstream file(system_file_, std::ios::in | std::ios::out | std::ios::binary);
    file.write(reinterpret_cast<const char*>(records_[next_].data()),
               static_cast<std::streamsize>(records_[next_].size()));
    return next_ == 1 ? "day change" : "new calls";
  }

 private:
  fs::path system_file_;
  std::array<std::vector<std::uint8_t>, 2> records_;
  int next_ = 1;  // the sample tree starts with the first record's figures
};

Command true_command() { return Command{"/bin/true", {}}; }

Command generator_command(const fs::path& home) { return Command{TALVEK_BINARY, {"C:\\SF"}, home}; }

// ---------------------------------------------------------------------------
// The viewer's logs

void write_log(const fs::path& path, long records) {
  std::ofstream log(path, std::ios::binary | std::ios::trunc);
  std::vector<char> block;
  block.reserve(1 << 20);
  std::uint32_t seed = 12345;
  const auto next = [&seed](unsigned limit) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint16_t>((seed >> 16) % limit);
  };
  for (long k = 0; k < records; ++k) {
    talvek::DayRecord record;
    std::array<char, 16> date{};
    std::snprintf(date.data(), date.size(), "%02ld-%02ld-%02ld", k / 28 % 12 + 1, k % 28 + 1, k / 336 % 100);
    record.set_date(date.data());
    record.calls = next(400);
    record.messages = next(200);
    record.uploads = next(50);
    record.downloads = next(300);
    record.doors = next(100);
    record.new_callers = static_cast<std::uint8_t>(next(20));
    const talvek::DayRecordBytes bytes = talvek::encode_day_record(record);
    block.insert(block.end(), bytes.begin(), bytes.end());
    if (block.size() + bytes.size() > block.capacity()) {
      log.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  log.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// A log in a directory of its own, with the key files the viewer reads.
struct ViewerLog {
  fs::path directory;

  fs::path keys(std::string_view name, std::string_view keys_text) const {
    const fs::path path = directory / name;
    std::ofstream(path, std::ios::binary).write(keys_text.data(), static_cast<std::streamsize>(keys_text.size()));
    return path;
  }
  Command cat() const { return Command{"/bin/cat", {"TALVEK.LOG"}, directory}; }
  // talvekvw with its keys from `keys`; at their end it closes as after E.
  Command viewer(const fs::path& keys) const { return Command{TALVEKVW_BINARY, {}, directory, keys}; }
};

ViewerLog make_viewer_log(const fs::path& parent, std::string_view name, long records) {
  ViewerLog log{new_directory(parent, name)};
  write_log(log.directory / "TALVEK.LOG", records);
  return log;
}

// ---------------------------------------------------------------------------

struct Options {
  fs::path disk = TALVEK_BUILD_DIRECTORY;
  fs::path tmpfs = "/dev/shm";
  int pairs = 201;
  int viewer_pairs = 11;
};

bool parse_count(std::string_view text, int& count) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count > 0;
}

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const std::string_view value = argv[i + 1];
    if (name == "--disk") {
      options.disk = value;
    } else if (name == "--tmpfs") {
      options.tmpfs = value;
    } else if (name == "--pairs") {
      if (!parse_count(value, options.pairs)) return false;
    } else if (name == "--viewer-pairs") {
      if (!parse_count(value, options.viewer_pairs)) return false;
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

std::vector<Case> generator_cases(const Options& options, const fs::path& tmpfs_root, const fs::path& disk_root) {
  const fs::path tmpfs_home = lay_out_sample_bbs(new_directory(tmpfs_root, "normal"));
  const fs::path disk_home = lay_out_sample_bbs(new_directory(disk_root, "normal"));
  const fs::path changing_home = lay_out_sample_bbs(new_directory(disk_root, "changing"));
  auto figures = std::make_shared<AlternatingHostFigures>(changing_home / "DATA" / "SFSYSTEM.DAT");
  return {
      {.work = "generator, normal run, tmpfs",
       .target = "<= 1.5",
       .floor = true_command(),
       .program = generator_command(tmpfs_home),
       .pairs = options.pairs,
       .warm_up_pairs = kGeneratorWarmUpPairs},
      {.work = "generator, normal run, disk (display bytes unchanged)",
       .target = "<= 1.6",
       .floor = true_command(),
       .program = generator_command(disk_home),
       .pairs = options.pairs,
       .warm_up_pairs = kGeneratorWarmUpPairs},
      {.work = "generator, disk, figures changed every run",
       .target = "<= 3.0",
       .floor = true_command(),
       .program = generator_command(changing_home),
       .pairs = options.pairs,
       .warm_up_pairs = kGeneratorWarmUpPairs,
       .before_program = [figures] { return figures->put_next(); }},
  };
}

std::vector<Case> viewer_cases(const Options& options, const ViewerLog& log) {
  const int search_pairs = std::max(3, options.viewer_pairs * 2 / 3);  // each search waits 2 s on its message
  return {
      {.work = "viewer, 10 M records, keys S C C Q E",
       .target = "<= 1.3",
       .floor = log.cat(),
       .program = log.viewer(log.keys("statistics.keys", "SCCQE")),
       .pairs = options.viewer_pairs},
      {.work = "viewer, 10 M records, averages only (S)",
       .target = "<= 1.2",
       .floor = log.cat(),
       .program = log.viewer(log.keys("averages.keys", "S")),
       .pairs = options.viewer_pairs},
      {.work = "viewer, 10 M records, failed date search, CPU time",
       .target = "<= 1.5",
       .floor = log.cat(),
       .program = log.viewer(log.keys("search.keys", "D999999")),
       .pairs = search_pairs,
       .measure = Measure::cpu_time},
  };
}

// The viewer's peak memory on the big log and on a log of one record, after
// all three statistics screens: it holds a block of the log, never the log,
// so the ratio of the two stays near 1.
bool print_memory_rows(const ViewerLog& big, const ViewerLog& small) {
  const std::optional<double> big_peak = viewer_peak_megabytes(big.viewer("/dev/null"), "SCC");
  const std::optional<double> small_peak = viewer_peak_megabytes(small.viewer("/dev/null"), "SCC");
  if (!big_peak || !small_peak) {
    std::fputs("whole_process: cannot read the viewer's peak memory\n", stderr);
    return false;
  }
  std::printf("%-58s %7.2f MB %7.2f MB %6.2f %13s  %s\n", "viewer peak memory, 10 M records against 1, keys S C C",
              *small_peak, *big_peak, *big_peak / *small_peak, "", "<= 1.5");
  return true;
}

int run_benchmark(const Options& options) {
  const fs::path tmpfs_root = new_directory(options.tmpfs, "talvek-bench");
  const fs::path disk_root = new_directory(options.disk, "talvek-bench");
  std::printf("tmpfs: %s (%s)   disk: %s (%s)\n", tmpfs_root.c_str(), file_system_name(tmpfs_root).c_str(),
              disk_root.c_str(), file_system_name(disk_root).c_str());
  std::printf("load average %s; each pair runs the floor, then the work; ratio = work / floor, median of the pairs\n\n",
              load_average().c_str());
  bool succeeded = false;
  try {
    const std::vector<Case> generator = generator_cases(options, tmpfs_root, disk_root);
    ::sync();  // the trees' own write-back is no run's cost
    print_heading();
    if (run_cases(generator)) {
      const ViewerLog big = make_viewer_log(tmpfs_root, "log-10M", kViewerRecords);
      const ViewerLog small = make_viewer_log(tmpfs_root, "log-1", kSmallLogRecords);
      succeeded = run_cases(viewer_cases(options, big)) && print_memory_rows(big, small);
    }
  } catch (const fs::filesystem_error& error) {
    std::fprintf(stderr, "whole_process: %s\n", error.what());
  }
  std::error_code ignored;
  fs::remove_all(tmpfs_root, ignored);
  fs::remove_all(disk_root, ignored);
  std::printf("load average at the end %s\n", load_average().c_str());
  return succeeded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs("usage: whole_process [--disk DIR] [--tmpfs DIR] [--pairs N] [--viewer-pairs N]\n", stderr);
    return 2;
  }
  install_alarm_handler();
  return run_benchmark(options);
}
