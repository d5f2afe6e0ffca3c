// Drives the viewer over arbitrary log bytes and keys: the date entry field,
// the date search and statistics scans, the text outputs, and a whole run of
// the viewer on a scripted screen. Input: one byte n, then n key codes, then
// the log.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "tests/support/console_doubles.h"
#include "viewer/date_entry.h"
#include "viewer/history_export.h"
#include "viewer/log_file.h"
#include "viewer/statistics.h"
#include "viewer/viewer.h"

namespace {

using namespace talvek;

// One directory for the whole fuzzing process, removed at its end.
class FuzzDirectory {
 public:
  FuzzDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "viewer_fuzz.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    path_ = pattern;
  }
  ~FuzzDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The text is always "dd-dd-dd" or a beginning of it, and 8 characters end the entry.
void check_date_entry(std::span<const std::uint8_t> keys) {
  DateEntry entry;
  for (const std::uint8_t key : keys) {
    entry.take_key(key);
    const std::string_view text = entry.text();
    check(text.size() <= kDayDateCapacity);
    for (std::size_t i = 0; i < text.size(); ++i) {
      check(i == 2 || i == 5 ? text[i] == '-' : text[i] >= '0' && text[i] <= '9');
    }
    check(text.size() != 2 && text.size() != 5);
    if (text.size() == kDayDateCapacity) check(entry.ended());
  }
}

void check_scans(const std::filesystem::path& directory, std::span<const std::uint8_t> log_bytes) {
  DosFiles files(directory);
  LogFile log(files.open_read_only("TALVEK.LOG"));
  check(log.record_count() == static_cast<std::int64_t>(log_bytes.size() / kDayRecordSize));
  if (log.record_count() == 0) return;
  const std::span<const std::uint8_t, kDayRecordSize> first(log_bytes.data(), kDayRecordSize);
  check(find_date(log, day_date_text(first)) == std::optional<std::int64_t>(0));
  const LogStatistics statistics = compute_statistics(log);
  // The scan's vector loop against the figures taken one record at a time.
  StatisticsAccumulator one_at_a_time;
  for (std::size_t at = 0; at + kDayRecordSize <= log_bytes.size(); at += kDayRecordSize) {
    one_at_a_time.add(std::span<const std::uint8_t, kDayRecordSize>(log_bytes.data() + at, kDayRecordSize));
  }
  check(one_at_a_time.statistics().totals == statistics.totals);
  check(one_at_a_time.statistics().maxima == statistics.maxima);
  for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
    check(statistics.maximum_date(k).size() <= kDayDateSize);
    check(one_at_a_time.statistics().maximum_date(k) == statistics.maximum_date(k));
  }
}

// Each text output has a line per record (CSV one more, its header), and no
// control byte but its line ends, whatever the log holds.
void check_exports(const std::filesystem::path& directory, std::span<const std::uint8_t> log_bytes) {
  const std::size_t records = log_bytes.size() / kDayRecordSize;
  if (records == 0) return;
  for (const ViewerOutput output : {ViewerOutput::csv, ViewerOutput::json_lines, ViewerOutput::summary}) {
    DosFiles files(directory);
    LogFile log(files.open_read_only("TALVEK.LOG"));
    std::string text;
    check(export_history(log, output, [&text](std::string_view block) {
            text += block;
            return 0;
          }).write_error == 0);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<std::uint8_t>(text[i]);
      if (byte == '\n') ++lines;
      const bool csv_line_end =
          output == ViewerOutput::csv && byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      check(byte >= 0x20 || byte == '\n' || csv_line_end);
      check(byte != 0x7F);
    }
    if (output == ViewerOutput::csv) check(lines == records + 1);
    if (output == ViewerOutput::json_lines) check(lines == records);
    // The summary ends with a line of the records whose dates do not parse, when there are any.
    const bool undated = text.find(" without a valid date\n") != std::string::npos;
    if (output == ViewerOutput::summary) check(lines == 4 + kStatisticsCounters + (undated ? 1 : 0));
  }
}

int run_scripted_viewer(const std::filesystem::path& directory, std::span<const std::uint8_t> keys) {
  TranscriptSink banner;
  ReportConsole banner_console(banner);
  std::string refusals;
  RecordedDiagnostics diagnostics("talvekvw");
  ViewerPlatform platform{directory,
                          [keys]() -> std::unique_ptr<ScreenDevice> {
                            return std::make_unique<ScriptedScreenDevice>(std::deque<int>(keys.begin(), keys.end()));
                          },
                          banner_console,
                          [&refusals](std::string_view text) { refusals += text; },
                          [](std::string_view) { return 0; },
                          diagnostics};
  return run_viewer(platform);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzDirectory directory;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const std::size_t key_count = std::min<std::size_t>(input[0], size - 1);
  const std::span<const std::uint8_t> keys = input.subspan(1, key_count);
  const std::span<const std::uint8_t> log_bytes = input.subspan(1 + key_count);

  check_date_entry(keys);
  {
    std::ofstream log(directory.path() / "TALVEK.LOG", std::ios::binary | std::ios::trunc);
    log.write(reinterpret_cast<const char*>(log_bytes.data()), static_cast<std::streamsize>(log_bytes.size()));
  }
  check_scans(directory.path(), log_bytes);
  check_exports(directory.path(), log_bytes);
  const int code = run_scripted_viewer(directory.path(), keys);
  check(code == (log_bytes.size() < kDayRecordSize ? 1 : 0));
  return 0;
}
