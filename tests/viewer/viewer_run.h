#pragma once
// Runs the viewer on a log in a temporary directory with scripted keys, and
// keeps the screen as it stood at every key wait and every pause.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "tests/support/console_doubles.h"
#include "tests/support/temp_directory.h"
#include "viewer/options.h"

namespace talvek::test_support {

inline constexpr int kBackspace = 8;
inline constexpr int kEnter = 13;
inline constexpr int kEscape = 27;
inline constexpr int kUp = 72;  // an extended key's scan code, after a 0
inline constexpr int kF1 = 59;

DayRecord day(std::string_view date, std::uint16_t calls = 0, std::uint16_t messages = 0, std::uint16_t uploads = 0,
              std::uint16_t downloads = 0, std::uint16_t doors = 0, std::uint8_t new_callers = 0);
std::vector<std::uint8_t> log_bytes(const std::vector<DayRecord>& records);
// Each character of `typed` as one key code.
std::deque<int> keys(std::string_view typed);
std::deque<int> operator+(std::deque<int> first, const std::deque<int>& second);
// The text's lines without their ends; every line must end in `line_end`.
std::vector<std::string> lines_of(const std::string& text, std::string_view line_end);
// Line by line, and the number of lines.
void expect_lines(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

struct ViewerRun {
  TempDirectory directory;
  void write_log(const std::vector<std::uint8_t>& bytes);
  void write_log(const std::vector<DayRecord>& records) { write_log(log_bytes(records)); }
  void append_to_log(const std::vector<DayRecord>& records);
  void rewrite_record(std::int64_t index, const DayRecord& record);

  // Runs the viewer until it ends; the exit code.
  int run(std::deque<int> script);
  // Runs the viewer for one of its text outputs; the exit code. The text is in
  // `exported`, each block handed to standard output in `output_blocks`;
  // `output_error` makes each of those writes fail with that error.
  int run_export(ViewerOutput output);
  // The same for the text output and the choice of records that `options` give, as on the command line.
  int run_export(const std::vector<std::string>& options);

  // The screen as shown when the viewer waited for key `wait` (0-based), or at pause `pause`.
  const ScreenGrid& at_key(std::size_t wait) const { return key_waits.at(wait); }
  const ScreenGrid& at_last_key() const { return key_waits.back(); }
  // Row text from `first_column` to `last_column` (1-based), trailing blanks dropped.
  static std::string text(const ScreenGrid& grid, int row, int first_column, int last_column = kScreenColumns);

  std::function<void(std::size_t wait)> before_key;  // runs before key `wait` is handed over
  std::vector<ScreenGrid> key_waits;
  std::vector<int> bells_at_key;  // bells rung before each key wait
  std::vector<ScreenGrid> pauses;
  std::vector<std::chrono::milliseconds> pause_lengths;
  int bells = 0;
  bool screen_opened = false;
  bool screen_ended = false;
  bool banner_before_screen_ended = false;
  ScreenGrid last_shown;
  TranscriptSink banner;
  std::string standard_output;
  RecordedDiagnostics diagnostics{"talvekvw"};
  std::string exported;
  std::vector<std::size_t> output_blocks;
  int output_error = 0;

 private:
  int run_with(std::deque<int> script, ViewerOutput output, const ExportSelection& selection = {});
};

}  // namespace talvek::test_support
