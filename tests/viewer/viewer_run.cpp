/*
 * Runs the log viewer inside the test process on scripted keys and keeps what it shows, prints and
 * exports for the test to inspect. A test first writes a log into the run's directory, then calls
 * a run method, which hands run_viewer a platform made of callbacks that write back into the
 * ViewerRun. Screens are copied at each key wait and pause, and the final state when the viewer
 * destroys its device. The remaining functions build records, log bytes and key scripts, and
 * compare lines of text.
 */
#include "tests/viewer/viewer_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "viewer/viewer.h"

namespace talvek::test_support {
namespace {

// The device the viewer owns: every call goes to the run, which outlives it.
class WatchedDevice final : public ScreenDevice {
 public:
  WatchedDevice(ViewerRun& run, std::deque<int> script) : run_(run), script_(std::move(script)) {}
  // The scripted device dies with this object, so its last screen and bell count are copied out
  // here. The same moment marks the screen as ended, which BannerWatch relies on to judge the
  // order of the banner.
  ~WatchedDevice() override {
    run_.screen_ended = true;
    run_.last_shown = script_.last_shown;
    run_.bells = script_.bells;
  }
  void show(const ScreenGrid& grid) override { script_.show(grid); }
  void bell() override { script_.bell(); }
  bool key_waiting() override { return script_.key_waiting(); }
  // The screen and bell count are stored before the hook runs, so a change made in the hook at
  // wait 1 can first show at wait 2. The hook's number is the index of the screen just stored. A
  // wait that finds the script used up is recorded too.
  int wait_key() override {
    const std::size_t wait = run_.key_waits.size();
    run_.key_waits.push_back(script_.last_shown);
    run_.bells_at_key.push_back(script_.bells);
    if (run_.before_key) run_.before_key(wait);
    return script_.wait_key();
  }
  void pause(std::chrono::milliseconds duration) override {
    // The screen and its duration are stored at the same index in the two lists.
    run_.pauses.push_back(script_.last_shown);
    run_.pause_lengths.push_back(duration);
    script_.pause(duration);
  }

 private:
  ViewerRun& run_;
  ScriptedScreenDevice script_;
};

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::ios::openmode mode) {
  // Binary mode keeps a counter byte of 10 from being written as a two-byte line end on Windows.
  std::ofstream out(path, std::ios::binary | mode);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Messages come before uploads in the arguments: day("01-02-96", 10, 20, 30, 40, 50, 6) has 20
// messages and 30 uploads. Counters are given as raw unsigned values, so 65535 stands for -1 where
// the viewer reads them as signed.
DayRecord day(std::string_view date, std::uint16_t calls, std::uint16_t messages, std::uint16_t uploads,
              std::uint16_t downloads, std::uint16_t doors, std::uint8_t new_callers) {
  DayRecord record;
  record.set_date(date);
  record.calls = calls;
  record.messages = messages;
  record.uploads = uploads;
  record.downloads = downloads;
  record.doors = doors;
  record.new_callers = new_callers;
  return record;
}

// Records follow each other with nothing between them, which lets rewrite_record find one by its
// index. No records give an empty log.
std::vector<std::uint8_t> log_bytes(const std::vector<DayRecord>& records) {
  std::vector<std::uint8_t> bytes;
  for (const DayRecord& record : records) {
    const DayRecordBytes encoded = encode_day_record(record);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  return bytes;
}

std::deque<int> keys(std::string_view typed) {
  std::deque<int> script;
  // Where char is signed, a byte above 127 would otherwise become a negative key code: 0xE9 must
  // give 233, not -23.
  for (const char ch : typed) script.push_back(static_cast<unsigned char>(ch));
  return script;
}

// Joins typed text to special keys that no character can express. Argument lookup searches only
// std for a deque of int, so callers need this namespace in scope.
std::deque<int> operator+(std::deque<int> first, const std::deque<int>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

void ViewerRun::write_log(const std::vector<std::uint8_t>& bytes) {
  write_bytes(directory / "TALVEK.LOG", bytes, std::ios::trunc);
}

void ViewerRun::append_to_log(const std::vector<DayRecord>& records) {
  write_bytes(directory / "TALVEK.LOG", log_bytes(records), std::ios::app);
}

void ViewerRun::rewrite_record(std::int64_t index, const DayRecord& record) {
  // Opening for reading as well as writing keeps the other records; out alone would empty the
  // file.
  std::fstream file(directory / "TALVEK.LOG", std::ios::binary | std::ios::in | std::ios::out);
  // The index counts from 0, so record 2 starts two record lengths into the file.
  file.seekp(index * static_cast<std::int64_t>(kDayRecordSize));
  const DayRecordBytes encoded = encode_day_record(record);
  file.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
}

namespace {

// Passes the banner on to the run's transcript, noting whether the screen had ended first.
class BannerWatch final : public ReportSink {
 public:
  explicit BannerWatch(ViewerRun& run) : run_(run) {}
  void text(std::uint8_t attribute, std::string_view cp437_text) override {
    note();
    run_.banner.text(attribute, cp437_text);
  }
  void line_end() override {
    note();
    run_.banner.line_end();
  }
  void bell() override { run_.banner.bell(); }
  void clear() override { run_.banner.clear(); }

 private:
  void note() {
    // Once set, the flag stays set, so a single early piece of text or line end is enough to show
    // in the result. Bells and clears do not count.
    if (!run_.screen_ended) run_.banner_before_screen_ended = true;
  }
  ViewerRun& run_;
};

}  // namespace

int ViewerRun::run(std::deque<int> script) { return run_with(std::move(script), ViewerOutput::screen); }

int ViewerRun::run_export(ViewerOutput output) { return run_with({}, output); }

int ViewerRun::run_export(const std::vector<std::string>& options) {
  const ViewerOptions parsed = parse_viewer_options(options);
  if (!parsed.error.empty() || parsed.output == ViewerOutput::screen) {
    // A fatal assertion needs a void function, so the failure is added by hand and -1 returned
    // without running the viewer. Options that select the screen are refused too, as there are no
    // keys to drive it.
    ADD_FAILURE() << "the options are refused: " << parsed.error;
    return -1;
  }
  return run_with({}, parsed.output, parsed.selection);
}

int ViewerRun::run_with(std::deque<int> script, ViewerOutput output, const ExportSelection& selection) {
  BannerWatch watch(*this);
  ReportConsole banner_console(watch);
  // The script is moved into the device, so it serves one opening of the screen.
  const auto open_screen = [this, &script]() -> std::unique_ptr<ScreenDevice> {
    screen_opened = true;
    return std::make_unique<WatchedDevice>(*this, std::move(script));
  };
  const auto refusals = [this](std::string_view text) { standard_output += text; };
  const auto write_output = [this](std::string_view text) {
    // The block size is noted even when the write is about to fail, while exported receives text
    // only if output_error is 0.
    output_blocks.push_back(text.size());
    if (output_error == 0) exported += text;
    return output_error;
  };
  ViewerPlatform platform{directory.path(), open_screen, banner_console, refusals, write_output, diagnostics};
  return run_viewer(platform, output, selection);
}

std::string ViewerRun::text(const ScreenGrid& grid, int row, int first_column, int last_column) {
  std::string row_text = grid.row_text(row, first_column, last_column);
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased. Leading blanks stay, which lets tests check the starting column.
  row_text.erase(row_text.find_last_not_of(' ') + 1);
  return row_text;
}

// The text's lines without their ends; every line must end in `line_end`.
std::vector<std::string> lines_of(const std::string& text, std::string_view line_end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(line_end, at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the last line has no line end: " << text.substr(at);
      break;
    }
    lines.push_back(text.substr(at, end - at));
    // With "\r\n", "a\r\nb\r\n" is cut at 1 and 4 and the scan stops at 6, so the closing line end
    // adds no empty line. line_end must not be empty, or an empty match would never move the scan
    // on.
    at = end + line_end.size();
  }
  return lines;
}

void expect_lines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  // Different sizes end the comparison here, before either list is indexed past its end. The
  // calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_EQ(actual[k], expected[k]) << "line " << k + 1;
}

}  // namespace talvek::test_support
