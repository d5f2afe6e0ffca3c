// TALVEK.CFG: six lines in a fixed order, read in DOS text mode. Lines 1-4
// are texts of at most 49 characters (the rest of a longer line is skipped),
// lines 5 and 6 numbers converted as C's atoi does, with 32-bit wrap-around.

#include <algorithm>
#include <cstdint>

#include "generator/run.h"

namespace talvek {
namespace {

constexpr std::size_t kTextLineSize = 50;     // 49 characters and the terminator
constexpr std::size_t kNumberLineSize = 255;  // 254 characters and the terminator

// One setting line without its line end, or nothing when the file has ended
// before the line begins. The rest of an over-long line is skipped.
std::optional<std::string> read_setting(TextReader& stream, std::size_t size) {
  std::optional<std::string> line = stream.read_line(size);
  if (!line) return std::nullopt;
  if (!line->empty() && line->back() == '\n') {
    line->pop_back();
    return line;
  }
  while (const std::optional<std::string> rest = stream.read_line(size)) {
    if (rest->back() == '\n') break;
  }
  return line;
}

std::int32_t decimal_value(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10U + static_cast<std::uint32_t>(text[i] - '0');
  }
  return static_cast<std::int32_t>(negative ? 0U - value : value);
}

// A text setting is a C string: a NUL read from the file ends it, so the
// path that is shown is the path that is opened.
std::optional<std::string> read_text_setting(TextReader& stream) {
  std::optional<std::string> line = read_setting(stream, kTextLineSize);
  if (line) line->resize(std::min(line->size(), line->find('\0')));
  return line;
}

std::optional<std::int32_t> read_number_setting(TextReader& stream) {
  const std::optional<std::string> line = read_setting(stream, kNumberLineSize);
  if (!line) return std::nullopt;
  return decimal_value(*line);
}

std::string config_host_path(Run& run) { return run.files->host_path(kConfigName).string(); }

}  // namespace

int read_settings(TextReader& stream, ConfigSettings& config, std::uint8_t chat_available) {
  std::string* const texts[] = {&config.ascii_path, &config.ansi_path, &config.rip_path, &config.presenter_name};
  int line_number = 0;
  for (std::string* text : texts) {
    ++line_number;
    std::optional<std::string> line = read_text_setting(stream);
    if (!line) return line_number;
    *text = std::move(*line);
  }
  if (config.presenter_name.empty()) config.presenter_name = built_in_texts().default_presenter_name;
  const std::optional<std::int32_t> line5 = read_number_setting(stream);
  if (!line5) return 5;
  config.non_breakable = (static_cast<std::uint32_t>(*line5) & 0xFFU) != 0;
  const std::optional<std::int32_t> line6 = read_number_setting(stream);
  if (!line6) return 6;
  config.page_status = (static_cast<std::uint32_t>(*line6) & 0xFFFFU) != 0;
  config.chat_on = config.page_status && chat_available != 0;
  return 0;
}

void read_config(Run& run) {
  run.config_stream = run.files->open_text_reader(kConfigName);
  if (!run.config_stream.is_open()) {
    const StopLine lines[] = {{10, "■ Can't Open TALVEK.CFG File....Aborting\n\r\a"_cp437},
                              {4, "■ Halting!\n\r"_cp437}};
    constexpr HeldFile kClosing[] = {HeldFile::today_file, HeldFile::system_file, HeldFile::node_file,
                                     HeldFile::yesterday_file};
    const FileFailure& failure = run.files->last_failure();
    run.stop(Stop{lines, kClosing, describe_failure("cannot open TALVEK.CFG", failure.host_path, failure.error)});
  }
  if (const int missing = read_settings(run.config_stream, run.config, run.host.node.chat_available); missing != 0) {
    show_config_error(run, missing);
  }
}

void show_config_error(Run& run, int line_number) {
  const StopLine lines[] = {
      {10, "\n\r\n\r■ Config Error In Line Number (%d) Of The TALVEK.CFG File.\n\r\a"_cp437, line_number},
      {12, "■ Please Correct Problem. Read TALVEK.DOC For Help With Config File.\n\r"_cp437},
      {2, "■ Halting!\n\r"_cp437}};
  constexpr HeldFile kClosing[] = {HeldFile::system_file, HeldFile::node_file, HeldFile::today_file,
                                   HeldFile::yesterday_file, HeldFile::config_stream};
  run.stop(Stop{lines, kClosing,
                describe_failure("TALVEK.CFG ends before line " + std::to_string(line_number) + " of 6",
                                 config_host_path(run), 0)});
}

}  // namespace talvek
