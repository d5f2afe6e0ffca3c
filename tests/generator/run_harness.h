#pragma once
// Generator runs against the in-memory consoles over a temporary BBS tree.
// The host directory <temp>/SF is the BBS home; its SFNODE.DAT names the
// data directory C:\SF\DATA\ (drive C: is found above the home directory);
// <temp> itself is the run's current directory, holding TALVEK.CFG and
// TALVEK.LOG.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generator/generator.h"
#include "generator/run.h"
#include "sample_bbs/sample_bbs.h"
#include "tests/support/child_process.h"
#include "tests/support/console_doubles.h"
#include "tests/support/fake_machine.h"
#include "tests/support/temp_directory.h"

namespace talvek::test_support {

// One line of text on the report in one colour (the foreground 0-15).
struct ColouredLine {
  ColouredLine(int colour_in, std::string_view text_in) : colour(colour_in), text(text_in) {}
  int colour;
  std::string text;
  bool operator==(const ColouredLine&) const = default;
};

// Expected transcripts are built from CP437 literals (string views) and strings.
inline std::string operator+(std::string left, std::string_view right) { return left.append(right); }
inline std::string operator+(std::string_view left, const std::string& right) { return std::string(left) + right; }

// The non-empty pieces of the transcript between line ends, each with its colour.
inline std::vector<ColouredLine> coloured_lines(const TranscriptSink& sink) {
  std::vector<ColouredLine> lines;
  for (const TranscriptSink::Segment& segment : sink.segments) {
    std::size_t start = 0;
    while (start <= segment.text.size()) {
      const std::size_t end = std::min(segment.text.find('\n', start), segment.text.size());
      if (end > start) lines.push_back({segment.attribute & 0x0F, segment.text.substr(start, end - start)});
      start = end + 1;
    }
  }
  return lines;
}

// The notice line without the line ends around it.
inline std::string notice_text() {
  std::string_view notice = built_in_texts().notice_line;
  notice.remove_prefix(2);
  notice.remove_suffix(2);
  return std::string(notice);
}

// The transcript of an error screen up to its message lines: the clear and the title block.
inline std::string error_heading() {
  return "\f" + std::string(built_in_texts().title_line) + "\n" + notice_text() + "\n";
}

// The title block's lines in the error colours.
inline std::vector<ColouredLine> error_heading_lines() {
  return {{12, std::string(built_in_texts().title_line)}, {11, notice_text()}};
}

// A DayRecord's 20 bytes, encoded here independently of the code under test.
inline std::vector<std::uint8_t> day_bytes(std::string_view date, std::uint16_t calls, std::uint16_t messages,
                                           std::uint16_t uploads, std::uint16_t downloads, std::uint16_t doors,
                                           std::uint8_t new_callers) {
  std::vector<std::uint8_t> bytes(20, 0);
  for (std::size_t i = 0; i < date.size() && i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(date[i]);
  const std::uint16_t counters[] = {calls, messages, uploads, downloads, doors};
  for (std::size_t i = 0; i < 5; ++i) {
    bytes[9 + 2 * i] = static_cast<std::uint8_t>(counters[i] & 0xFF);
    bytes[10 + 2 * i] = static_cast<std::uint8_t>(counters[i] >> 8);
  }
  bytes[19] = new_callers;
  return bytes;
}

// TALVEKYS.DAT's bytes: `record`, then the area that keeps `days` for the
// log, day i meant for the log's record i, the last confirmed when asked.
inline std::vector<std::uint8_t> with_kept_days(std::vector<std::uint8_t> record,
                                                const std::vector<std::vector<std::uint8_t>>& days,
                                                bool last_confirmed = false) {
  PendingArea area;
  for (std::uint32_t i = 0; i < days.size(); ++i) {
    const std::vector<std::uint8_t> item = encode_pending_day(area, {i, decode_day_record(days[i])});
    record.insert(record.end(), item.begin(), item.end());
    ++area.items;
  }
  if (last_confirmed) {
    const std::vector<std::uint8_t> confirmation = encode_pending_confirmation(area);
    record.insert(record.end(), confirmation.begin(), confirmation.end());
  }
  return record;
}

// A directory in the place of the file at `path`, so that the file cannot be opened as one.
inline void make_directory_at(const std::filesystem::path& path) {
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
}

// A configuration whose display files go to the current directory.
inline constexpr std::string_view kWorkingConfig = "BBS.ASC\r\nBBS.ANS\r\nBBS.RIP\r\nTest BBS\r\n0\r\n0\r\n";

// Runs the real talvek binary with `arguments` in `directory`, standard input
// empty, with `environment` ("NAME=VALUE") over the test's own, to its end.
inline ProcessEnd run_talvek(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                             const std::vector<std::string>& environment = {}) {
  ChildProcess process;
  process.command = {TALVEK_BINARY};
  process.command.insert(process.command.end(), arguments.begin(), arguments.end());
  process.directory = directory;
  process.environment = environment;
  return run_child(process);
}

// Everything a run could change about one entry of a tree. The access time
// is left out: reading a file may set it.
struct EntryState {
  mode_t mode;  // type and permissions
  off_t size;
  std::int64_t modified_ns;
  std::int64_t changed_ns;  // the inode's change time: also moves on chmod, chown and rename
  std::string bytes;        // a regular file's contents
  bool operator==(const EntryState&) const = default;
};

// The state of every entry under `root` (itself included), by path.
inline std::map<std::string, EntryState> tree_state(const std::filesystem::path& root) {
  std::map<std::string, EntryState> entries;
  const auto add = [&](const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    EntryState entry{st.st_mode,
                     st.st_size,
                     st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                     st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec,
                     {}};
    if (S_ISREG(st.st_mode)) {
      const std::vector<std::uint8_t> bytes = sample::read_file(path);
      entry.bytes.assign(bytes.begin(), bytes.end());
    }
    entries.emplace(path.string(), std::move(entry));
  };
  add(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) add(entry.path());
  return entries;
}

class GeneratorHarness {
 public:
  GeneratorHarness() {
    std::filesystem::create_directories(data());
    write_node(sample::encode_node_record(1, "C:\\SF\\DATA\\"));
    write_system(SystemRecord{});
  }

  std::filesystem::path current() const { return temp_.path(); }
  std::filesystem::path home() const { return temp_ / "SF"; }
  std::filesystem::path data() const { return temp_ / "SF" / "DATA"; }

  void write_node(const std::vector<std::uint8_t>& bytes) const { sample::write_file(home() / "SFNODE.DAT", bytes); }
  void write_system(const SystemRecord& system) const {
    sample::write_file(data() / "SFSYSTEM.DAT", sample::encode_system_record(system));
  }
  void write_config(std::string_view text) const { sample::write_text_file(current() / "TALVEK.CFG", text); }
  std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) const { return sample::read_file(path); }

  // One run with these words after the program name (options, then HOME and
  // LOCAL); a fresh transcript, diagnostics and dry-run report each time.
  int run(const std::vector<std::string>& words) {
    sink_ = std::make_unique<TranscriptSink>();
    console_ = std::make_unique<ReportConsole>(*sink_);
    diagnostics_ = std::make_unique<RecordedDiagnostics>();
    output_.clear();
    screens_opened_ = 0;
    const GeneratorCommand command = parse_command_line(words);
    EXPECT_EQ(command.action, GeneratorCommand::Action::run) << command.refusal;
    GeneratorPlatform platform{current(),
                               *console_,
                               machine_,
                               [this]() -> std::unique_ptr<ScreenDevice> {
                                 ++screens_opened_;
                                 return std::make_unique<ScriptedScreenDevice>(std::deque<int>{'x'});
                               },
                               *diagnostics_,
                               [this](std::string_view text) { output_ += text; },
                               [this](const std::string& name) -> std::optional<std::string> {
                                 const auto found = environment.find(name);
                                 if (found == environment.end()) return std::nullopt;
                                 return found->second;
                               }};
    platform.lock_wait = lock_wait_;
    platform.report_on_terminal = report_on_terminal_;
    return run_generator(command, platform);
  }
  int run_normal() { return run({home().string()}); }
  // How long the runs wait for the day files' and the log's directory locks.
  void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ = wait; }
  // Whether the runs take their report to be on a terminal.
  void set_report_on_terminal(bool on_terminal) { report_on_terminal_ = on_terminal; }
  int run_local() { return run({home().string(), "LOCAL"}); }

  const TranscriptSink& transcript() const { return *sink_; }
  std::vector<ColouredLine> lines() const { return coloured_lines(*sink_); }
  int final_colour() const { return console_->attribute() & 0x0F; }
  // The lines the last run wrote for standard error.
  const std::vector<std::string>& diagnostic_lines() const { return diagnostics_->lines; }
  int screens_opened() const { return screens_opened_; }
  // The plain text the last run wrote for standard output (a dry run's report).
  const std::string& output() const { return output_; }
  FakeMachine& machine() { return machine_; }

  std::map<std::string, std::string> environment;  // what the runs find in their environment

 private:
  TempDirectory temp_;
  FakeMachine machine_;
  std::unique_ptr<TranscriptSink> sink_;
  std::unique_ptr<ReportConsole> console_;
  std::unique_ptr<RecordedDiagnostics> diagnostics_;
  std::string output_;
  int screens_opened_ = 0;
  std::chrono::milliseconds lock_wait_ = std::chrono::seconds(30);
  bool report_on_terminal_ = false;
};

}  // namespace talvek::test_support
