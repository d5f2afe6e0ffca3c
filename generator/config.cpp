// TALVEK.CFG: six lines in a fixed order, read in DOS text mode. Lines 1-4
// are texts of at most 49 characters (the rest of a longer line is skipped),
// lines 5 and 6 numbers converted as C's atoi does, with 32-bit wrap-around.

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
std::string read_text_setting(Run& run, int line_number) {
  std::optional<std::string> line = read_setting(run.config_stream, kTextLineSize);
  if (!line) show_config_error(run, line_number);
  return line->substr(0, line->find('\0'));
}

std::int32_t read_number_setting(Run& run, int line_number) {
  const std::optional<std::string> line = read_setting(run.config_stream, kNumberLineSize);
  if (!line) show_config_error(run, line_number);
  return decimal_value(*line);
}

}  // namespace

void read_config(Run& run) {
  run.config_stream = run.files->open_text_reader("TALVEK.CFG");
  if (!run.config_stream.is_open()) {
    run.show_error_heading();
    run.console.set_text_colour(10);
    run.console.write_string("■ Can't Open TALVEK.CFG File....Aborting\n\r\a"_cp437);
    run.console.set_text_colour(4);
    run.console.write_string("■ Halting!\n\r"_cp437);
    run.days.today_file.close();
    run.host.system_file.close();
    run.host.node_file.close();
    run.days.yesterday_file.close();
    run.finish_stop();
  }
  ConfigSettings& config = run.config;
  config.ascii_path = read_text_setting(run, 1);
  config.ansi_path = read_text_setting(run, 2);
  config.rip_path = read_text_setting(run, 3);
  config.presenter_name = read_text_setting(run, 4);
  if (config.presenter_name.empty()) config.presenter_name = built_in_texts().default_presenter_name;
  config.non_breakable = (static_cast<std::uint32_t>(read_number_setting(run, 5)) & 0xFFU) != 0;
  config.page_status = (static_cast<std::uint32_t>(read_number_setting(run, 6)) & 0xFFFFU) != 0;
  config.chat_on = config.page_status && run.host.node.chat_available != 0;
}

void show_config_error(Run& run, int line_number) {
  run.show_error_heading();
  run.console.set_text_colour(10);
  run.console.print("\n\r\n\r■ Config Error In Line Number (%d) Of The TALVEK.CFG File.\n\r\a"_cp437, line_number);
  run.console.set_text_colour(12);
  run.console.write_string("■ Please Correct Problem. Read TALVEK.DOC For Help With Config File.\n\r"_cp437);
  run.console.set_text_colour(2);
  run.console.write_string("■ Halting!\n\r"_cp437);
  run.close_data_files();
  run.config_stream.close();
  run.finish_stop();
}

}  // namespace talvek
