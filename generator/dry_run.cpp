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

// A day file or the log that a run opens for reading and writing, or makes new.
bool record_file_usable(const FileState& state) {
  return state.exists ? state.regular && state.readable && state.writable : state.writable;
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
    if (!file.is_open()) foresee_stop(read_open_failure(run_, name, path));
    return file;
  }

  void look_at_host_files() {
    BinaryFile node_file = open_for_reading("SFNODE.DAT", node_path_of(run_.home_dir));
    if (!node_file.is_open()) {
      line("SFSYSTEM.DAT, TALVEKTO.DAT, TALVEKYS.DAT: not known, SFNODE.DAT names their directory");
      return;
    }
    run_.host.node = read_node_record(node_file);
    run_.paths = run_paths(run_.home_dir, run_.host.node.data_dir);
    node_known_ = true;
    BinaryFile system_file = open_for_reading("SFSYSTEM.DAT", run_.paths.system);
    if (!system_file.is_open()) return;
    run_.host.system = read_system_record(system_file);
    run_.rip_flag = run_.host.system.rip_support != 0;
    system_known_ = true;
  }

  // The day files and the log as a run would find them: the facts of the
  // day step, gathered by reading only, and the warnings of their opening.
  void look_at_day_files() {
    if (node_known_) {
      const FileState today = show_file("TALVEKTO.DAT", run_.paths.today, record_file_state);
      facts_.today_usable = record_file_usable(today);
      facts_.today_existed = today.exists && facts_.today_usable;
      if (today.exists && today.regular && today.readable) {
        BinaryFile today_file = run_.files->open_read_only(run_.paths.today);
        read_day_record(today_file, stored_today_);
        today_found_ = today_file.is_open();
      }
      if (facts_.today_usable) facts_.today = stored_today_;
      const FileState yesterday = show_file("TALVEKYS.DAT", run_.paths.yesterday, record_file_state);
      facts_.yesterday_usable = record_file_usable(yesterday);
      if (facts_.yesterday_usable && yesterday.exists) {
        BinaryFile yesterday_file = run_.files->open_read_only(run_.paths.yesterday);
        read_day_record(yesterday_file, facts_.yesterday);
        facts_.pending = read_pending_area(yesterday_file);
      }
      if (!facts_.today_usable) open_warnings_.push_back(open_warning("TALVEKTO.DAT", today));
      if (!facts_.yesterday_usable) open_warnings_.push_back(open_warning("TALVEKYS.DAT", yesterday));
    }
    const FileState log = show_file("TALVEK.LOG", run_.paths.log, record_file_state);
    facts_.log_usable = record_file_usable(log);
    facts_.log_created = !log.exists && facts_.log_usable;
    BinaryFile log_file = run_.files->open_read_only(run_.paths.log);
    take_log_records(log_file, facts_);
    // The run opens the log first.
    if (!facts_.log_usable) open_warnings_.insert(open_warnings_.begin(), open_warning("TALVEK.LOG", log));
    if (!log.exists && today_found_) {
      line("              TALVEKTO.DAT exists but TALVEK.LOG is not here: is this the directory of the log?");
    }
  }

  // The run's warning for a day file or the log that it can neither open nor create.
  std::string open_warning(std::string_view name, const FileState& state) {
    int error = state.error;
    if (state.exists && state.regular) error = EACCES;
    if (!state.exists) error = display_failure(state);
    return open_or_create_warning(name, state.host_path.string(), error);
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
        foresee_stop(display_open_failure(*run_.files, *path, {state.host_path.string(), display_failure(state)}));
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
    const DayRecord& today = stored_today_;
    line("host's figures (SFSYSTEM.DAT): " + figures(host.date, host.calls_today, host.messages_today,
                                                     host.uploads_today, host.downloads_today, host.doors_today,
                                                     host.new_users_today_signed()));
    std::string stored = "none, a run would start from zero";
    if (today_found_) {
      stored = figures(today.date_text(), today.calls, today.messages, today.uploads, today.downloads, today.doors,
                       today.new_callers_signed());
      if (!facts_.today_usable) stored += "; not writable, so a run would start from zero";
    }
    line("stored today (TALVEKTO.DAT):   " + stored);
    facts_.host = host;
    const DayPlan plan = plan_day_step(facts_);
    show_rollover(plan);
    warnings_ = open_warnings_;
    for (std::string& warning : day_step_warnings(plan, facts_, day_step_paths(run_))) {
      warnings_.push_back(std::move(warning));
    }
    if (!run_.local_mode) {
      const std::int32_t free_bytes = run_.probes.free_disk_space();
      line("free space on the current drive: " + grouped_number(free_bytes, true) + " bytes");
      if (free_bytes < Probes::kLowDiskSpace) {
        foresee_stop("only " + std::to_string(free_bytes) + " bytes free on the file system of " +
                     printable(run_.platform.current_directory.string()) + " (at least 10000 are needed)");
      }
    }
  }

  // What a run would do with the day it finishes.
  std::string finished_fate(const DayPlan& plan) const {
    switch (plan.fate) {
      case FinishedFate::kept:
        return facts_.log_usable ? "become yesterday's and be added to TALVEK.LOG"
                                 : "become yesterday's and be kept in TALVEKYS.DAT until a run can write TALVEK.LOG";
      case FinishedFate::unkept: return "be added to TALVEK.LOG";
      case FinishedFate::none:
      case FinishedFate::lost:
      case FinishedFate::list_full: break;
    }
    return "be lost (see the warnings below)";
  }

  void show_rollover(const DayPlan& plan) {
    const SystemRecord& host = facts_.host;
    const DayRecord& today = facts_.today;
    // Shown only where the plan has no rollover to complete: its new day is then the drop in calls.
    const std::string compared = "the host's calls today (" + std::to_string(host.calls_today_signed()) + ") are " +
                                 (plan.new_day ? "" : "not ") + "below the calls stored for today (" +
                                 std::to_string(today.calls_signed()) + ")";
    if (plan.completes_rollover) {
      line("day rollover: yes, a run that was cut short kept the day [" + printable(today.date_text()) +
           "] and a run now completes its rollover");
    } else if (plan.new_day) {
      line("day rollover: yes, " + compared + ": the day [" + printable(today.date_text()) + "] would " +
           finished_fate(plan));
    } else {
      line("day rollover: no, " + compared);
    }
    if (plan.missed_rollover) {
      line("              the dates differ: a run would replace the figures of [" + printable(today.date_text()) +
           "] without logging them (a missed day change)");
    }
    const std::size_t kept = facts_.pending.days.size();
    if (kept > 0) {
      line("finished days kept in TALVEKYS.DAT for the log: " + std::to_string(kept) + ", [" +
           printable(facts_.pending.days.front().day.date_text()) + "] to [" +
           printable(facts_.pending.days.back().day.date_text()) + "]");
    }
    if (!plan.appends.empty()) {
      line("days a run would add to TALVEK.LOG: " + std::to_string(plan.appends.size()) + ", [" +
           printable(plan.appends.front().date_text()) + "] to [" + printable(plan.appends.back().date_text()) + "]");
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
    if (!warnings_.empty()) {
      line("a real run now would warn:");
      for (const std::string& warning : warnings_) line("  talvek: warning: " + warning);
    }
    if (stop_) {
      line("a real run now would stop (exit code 1): " + *stop_);
      run_.platform.diagnostics.error("a real run would stop: " + *stop_);
    } else if (!warnings_.empty()) {
      line("a real run now would end with exit code 0, after the warnings above");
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
  DayRecord stored_today_;                  // TALVEKTO.DAT's record as it can be read
  DayFacts facts_;                          // what the day step would find
  std::vector<std::string> open_warnings_;  // the day files and the log that would not open
  std::vector<std::string> warnings_;       // every warning the run would give, in its order
};

}  // namespace

int dry_run(Run& run, const GeneratorCommand& command) { return DryRun(run).go(command); }

}  // namespace talvek
