// The dry run: every file a run would read or write, with the path it is
// built as, the host path it maps to and its state; the drives in use and
// how each was found; the host's figures and whether a run now would roll
// the day over. It opens files only for reading and asks only about the
// others, so it creates, changes and locks nothing. Its exit code is the
// one a run would end with now: 1 for the first stop it foresees.

#include <algorithm>
#include <cerrno>
#include <set>

#include "generator/run.h"

namespace talvek {
namespace {

constexpr std::string_view kLogName = "TALVEK.LOG";
constexpr std::string_view kConfigName = "TALVEK.CFG";
constexpr std::int32_t kLowSpace = 10000;

std::string reason(std::string_view state, int error) { return describe_failure(state, {}, error); }
// A FIFO or a device says no more than that; a directory says so.
std::string not_regular(const FileState& state) {
  return reason("not a regular file", state.error == kNotARegularFile ? 0 : state.error);
}

// A file that is only read: it must be a regular file that may be read.
std::string read_state(const FileState& state) {
  if (!state.exists) return reason("missing", state.error);
  if (!state.regular) return not_regular(state);
  return state.readable ? "found" : "found, not readable";
}

// A day file or the log: opened for reading and writing, or made new; without it the run goes on.
std::string record_file_state(const FileState& state) {
  if (state.exists) {
    if (!state.regular) return not_regular(state) + "; a run would go on without it";
    if (state.readable && state.writable) return "found";
    return "found, not writable; a run would go on without it";
  }
  if (state.writable) return "would be created";
  return reason("missing", state.error) + ", and its directory takes no new file; a run would go on without it";
}

// A display file: replaced, written in place (a device), or made new.
bool display_usable(const FileState& state) { return state.writable && state.error != EISDIR; }

std::string display_state(const FileState& state) {
  if (state.exists && display_usable(state))
    return state.regular ? "found, would be replaced" : "found, would be written";
  if (state.exists) return state.error == EISDIR ? "a directory" : "found, not writable";
  return state.writable ? "would be created" : "missing, and its directory (missing or not writable) takes no new file";
}

std::string figures(std::string_view date, std::int32_t calls, std::int32_t messages, std::int32_t uploads,
                    std::int32_t downloads, std::int32_t doors, std::int32_t new_callers) {
  return "date [" + printable(date) + "], calls " + std::to_string(calls) + ", messages " + std::to_string(messages) +
         ", uploads " + std::to_string(uploads) + ", downloads " + std::to_string(downloads) + ", doors " +
         std::to_string(doors) + ", new callers " + std::to_string(new_callers);
}

std::string drive_origin(const Run& run, const DriveRoot& root, const std::filesystem::path& home) {
  switch (root.source) {
    case DriveSource::command_line:
    case DriveSource::environment: return "mapped by " + run.drive_origins.at(root.letter);
    case DriveSource::home_directory:
      return "inferred: the nearest directory above the home directory " + printable(home.string()) +
             " that holds the path";
    case DriveSource::current_directory:
      return "inferred: the nearest directory above the current directory that holds the path";
  }
  return {};
}

class DryRun {
 public:
  explicit DryRun(Run& run) : run_(run) {}

  int go(const GeneratorCommand& command) {
    line("talvek dry run: nothing is created, changed or locked");
    line("current directory: " + printable(run_.platform.current_directory.string()) +
         " (TALVEK.CFG and TALVEK.LOG are here)");
    const std::vector<std::string>& arguments = command.arguments;
    if (arguments.size() != 1 && arguments.size() != 2) return finish(bad_command_line_reason(arguments.size()));
    take_arguments(run_, arguments);
    home_argument_ = arguments[0];
    const std::vector<std::string> drive_problems = map_drives(run_, command);
    if (!drive_problems.empty()) return finish(drive_problems.front());
    const std::vector<std::string> owner_problems = act_as_tree_owner(run_, command);
    if (!owner_problems.empty()) return finish(owner_problems.front());
    line(run_.local_mode ? "mode: LOCAL, the local status screen (TALVEK.CFG and the display files are not used)"
                         : "mode: a normal run, writing the display files");
    line("");
    look_at_host_files();
    look_at_day_files();
    if (!run_.local_mode) {
      look_at_config();
      look_at_display_files();
    }
    line("");
    show_drives();
    line("");
    show_figures();
    return finish({});
  }

 private:
  void line(std::string_view text) {
    report_ += text;
    report_ += '\n';
  }
  void foresee_stop(std::string reason) {
    if (!stop_) stop_ = std::move(reason);
  }

  // One file's line: its name, the path as the run builds it, the host path, the state.
  FileState show_file(std::string_view name, std::string_view path, std::string (*state_text)(const FileState&)) {
    if (has_drive_letter(path)) letters_.insert(ascii_upper(path[0]));
    FileState state = run_.files->inspect(path);
    std::string text(name);
    text.resize(std::max<std::size_t>(text.size() + 1, 14), ' ');
    line(text + printable(path) + " -> " + printable(state.host_path.string()) + ": " + state_text(state));
    return state;
  }

  // Opens a file that is only read, as a run opens it; a failure is the run's stop.
  BinaryFile open_for_reading(std::string_view name, std::string_view path) {
    show_file(name, path, read_state);
    BinaryFile file = run_.files->open_read_only(path);
    if (!file.is_open()) {
      const FileFailure& failure = run_.files->last_failure();
      foresee_stop(describe_failure("cannot open " + std::string(name), failure.host_path, failure.error));
    }
    return file;
  }

  void look_at_host_files() {
    const std::string node_path = ascii_upper_case(run_.home_dir + "SFNODE.DAT");
    BinaryFile node_file = open_for_reading("SFNODE.DAT", node_path);
    if (!node_file.is_open()) {
      line("SFSYSTEM.DAT, TALVEKTO.DAT, TALVEKYS.DAT: not known, SFNODE.DAT names their directory");
      return;
    }
    run_.host.node = read_node_record(node_file);
    run_.host.data_dir = run_.host.node.data_dir;
    node_known_ = true;
    BinaryFile system_file = open_for_reading("SFSYSTEM.DAT", ascii_upper_case(run_.host.data_dir + "SFSYSTEM.DAT"));
    if (!system_file.is_open()) return;
    run_.host.system = read_system_record(system_file);
    run_.rip_flag = run_.host.system.rip_support != 0;
    system_known_ = true;
  }

  // A run takes today's record only from a file it can open for reading and writing.
  void look_at_day_files() {
    if (node_known_) {
      const std::string today_path = run_.host.data_dir + "TALVEKTO.DAT";
      const FileState today = show_file("TALVEKTO.DAT", today_path, record_file_state);
      if (today.regular && today.readable && today.writable) {
        BinaryFile today_file = run_.files->open_read_only(today_path);
        read_day_record(today_file, run_.days.today);
        today_found_ = today_file.is_open();
      }
      show_file("TALVEKYS.DAT", run_.host.data_dir + "TALVEKYS.DAT", record_file_state);
    }
    const FileState log = show_file("TALVEK.LOG", kLogName, record_file_state);
    if (!log.exists && today_found_) {
      line("              TALVEKTO.DAT exists but TALVEK.LOG is not here: is this the directory of the log?");
    }
  }

  void look_at_config() {
    TextReader stream(open_for_reading("TALVEK.CFG", kConfigName));
    if (!stream.is_open()) return;
    if (const int missing = read_settings(stream, run_.config, run_.host.node.chat_available); missing != 0) {
      line("              line " + std::to_string(missing) + " is missing: TALVEK.CFG needs 6 lines");
      foresee_stop(describe_failure("TALVEK.CFG ends before line " + std::to_string(missing) + " of 6",
                                    run_.files->host_path(kConfigName).string(), 0));
      return;
    }
    config_known_ = true;
  }

  void look_at_display_files() {
    if (!config_known_) {
      line("display files: not known, TALVEK.CFG names them");
      return;
    }
    const std::pair<std::string_view, const std::string*> displays[] = {{"ASCII file", &run_.config.ascii_path},
                                                                        {"ANSI file", &run_.config.ansi_path},
                                                                        {"RIP file", &run_.config.rip_path}};
    for (const auto& [name, path] : displays) {
      if (path == &run_.config.rip_path && system_known_ && !run_.rip_flag) {
        line("RIP file      " + printable(*path) + ": not written, the BBS has RIP off");
        continue;
      }
      const FileState state = show_file(name, *path, display_state);
      if (!display_usable(state)) {
        foresee_stop(describe_failure("cannot open display file " + printable(*path) + " for writing",
                                      state.host_path.string(), display_failure(state)));
      }
    }
  }

  // The system's reason a display file cannot be opened for writing: the
  // file, or for a missing file its directory, is missing or not writable.
  int display_failure(const FileState& state) {
    if (state.exists) return state.error == EISDIR ? EISDIR : EACCES;
    const FileState directory = run_.files->inspect(state.host_path.parent_path().string());
    return directory.exists ? EACCES : directory.error;
  }

  void show_drives() {
    for (const DriveRoot& root : run_.files->drive_roots()) {
      letters_.erase(root.letter);
      line(std::string("drive ") + root.letter + ": " + printable(root.root.string()) + " (" +
           drive_origin(run_, root, home_directory()) + ")");
    }
    for (const char letter : letters_) {
      line(std::string("drive ") + letter + ": not found above the home or the current directory: its paths cannot " +
           "be opened (map it with --drive " + letter + "=DIR)");
    }
  }

  void show_figures() {
    if (!system_known_) return;
    const SystemRecord& host = run_.host.system;
    const DayRecord& today = run_.days.today;
    line("host's figures (SFSYSTEM.DAT): " + figures(host.date, host.calls_today, host.messages_today,
                                                     host.uploads_today, host.downloads_today, host.doors_today,
                                                     host.new_users_today_signed()));
    line("stored today (TALVEKTO.DAT):   " +
         (today_found_ ? figures(today.date_text(), today.calls, today.messages, today.uploads, today.downloads,
                                 today.doors, today.new_callers_signed())
                       : std::string("none, a run would start from zero")));
    show_rollover(host, today);
    if (!run_.local_mode) {
      const std::int32_t free_bytes = run_.probes.free_disk_space();
      line("free space on the current drive: " + grouped_number(free_bytes, true) + " bytes");
      if (free_bytes < kLowSpace) {
        foresee_stop("only " + std::to_string(free_bytes) + " bytes free on the file system of " +
                     printable(run_.platform.current_directory.string()) + " (at least 10000 are needed)");
      }
    }
  }

  void show_rollover(const SystemRecord& host, const DayRecord& today) {
    const bool new_day = starts_new_day(host, today);
    const std::string compared = "the host's calls today (" + std::to_string(host.calls_today_signed()) + ") are " +
                                 (new_day ? "" : "not ") + "below the calls stored for today (" +
                                 std::to_string(today.calls_signed()) + ")";
    if (new_day) {
      line("day rollover: yes, " + compared + ": the day [" + printable(today.date_text()) +
           "] would become yesterday's and be added to TALVEK.LOG");
      return;
    }
    line("day rollover: no, " + compared);
    if (today_found_ && misses_a_new_day(host, today)) {
      line("              the dates differ: a run would replace the figures of [" + printable(today.date_text()) +
           "] without logging them (a missed day change)");
    }
  }

  // The home directory as the host path that drives are looked for above.
  std::filesystem::path home_directory() const {
    const std::filesystem::path home = (run_.platform.current_directory / home_argument_).lexically_normal();
    return home.has_filename() ? home : home.parent_path();
  }

  int finish(std::optional<std::string> early_stop) {
    if (early_stop) foresee_stop(std::move(*early_stop));
    line("");
    if (stop_) {
      line("a real run now would stop (exit code 1): " + *stop_);
      run_.platform.diagnostics.error("a real run would stop: " + *stop_);
    } else {
      line("a real run now would go through (exit code 0)");
    }
    if (run_.platform.print_plain) run_.platform.print_plain(report_);
    return stop_ ? 1 : 0;
  }

  Run& run_;
  std::string report_;
  std::optional<std::string> stop_;
  std::string home_argument_;
  std::set<char> letters_;  // the drive letters of the paths looked at
  bool node_known_ = false;
  bool system_known_ = false;
  bool today_found_ = false;
  bool config_known_ = false;
};

}  // namespace

int dry_run(Run& run, const GeneratorCommand& command) { return DryRun(run).go(command); }

}  // namespace talvek
