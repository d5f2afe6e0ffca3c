// make_sample_bbs DIR [--date MM-DD-YY] [--calls N] [--messages N] [--uploads N]
//                     [--downloads N] [--doors N] [--new-users N] [--rip 0|1] [--chat 0|1]
//
// Lays out a small Spitfire BBS under DIR as drive C: would hold it:
//   DIR/SF/SFNODE.DAT          data directory C:\SF\DATA\, chat available unless --chat 0
//   DIR/SF/DATA/SFSYSTEM.DAT   the day's figures and date, RIP support unless --rip 0
//   DIR/SF/DISPLAY/            where the display files go
//   DIR/SF/TALVEK.CFG          display paths C:\SF\DISPLAY\TALVEK.BBS, .CLR and .RIP
// Run `talvek C:\SF` in DIR/SF. Running this again with lower calls (and a
// later date) over the same tree is a day change for the next run: the day
// records and the log are left alone.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "tools/sample_bbs.h"

namespace {

using talvek::SystemRecord;

struct Options {
  std::filesystem::path directory;
  SystemRecord system;
  std::uint8_t chat_available = 1;
};

bool parse_number(std::string_view text, unsigned limit, unsigned& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= limit;
}

bool parse_options(int argc, char** argv, Options& options) {
  if (argc < 2 || argc % 2 != 0) return false;
  options.directory = argv[1];
  SystemRecord& system = options.system;
  system.date = "01-17-96";
  system.sysop_name = "Sysop";
  system.calls_today = 42;
  system.messages_today = 17;
  system.uploads_today = 5;
  system.downloads_today = 23;
  system.doors_today = 11;
  system.new_users_today = 3;
  system.total_calls = 12345;
  system.rip_support = 1;
  std::uint8_t rip = 1;
  using Field = std::variant<std::uint16_t*, std::uint8_t*>;
  const std::map<std::string_view, Field> numbers = {
      {"--calls", &system.calls_today},     {"--messages", &system.messages_today},
      {"--uploads", &system.uploads_today}, {"--downloads", &system.downloads_today},
      {"--doors", &system.doors_today},     {"--new-users", &system.new_users_today},
      {"--rip", &rip},                      {"--chat", &options.chat_available},
  };
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const std::string_view value = argv[i + 1];
    if (name == "--date") {
      if (value.size() > talvek::kDayDateCapacity) return false;
      system.date = value;
      continue;
    }
    const auto found = numbers.find(name);
    if (found == numbers.end()) return false;
    const bool stored = std::visit(
        [value](auto* field) {
          using Number = std::remove_pointer_t<decltype(field)>;
          unsigned number = 0;
          if (!parse_number(value, std::numeric_limits<Number>::max(), number)) return false;
          *field = static_cast<Number>(number);
          return true;
        },
        found->second);
    if (!stored) return false;
  }
  system.rip_support = rip;
  return true;
}

constexpr std::string_view kConfig =
    "C:\\SF\\DISPLAY\\TALVEK.BBS\r\n"
    "C:\\SF\\DISPLAY\\TALVEK.CLR\r\n"
    "C:\\SF\\DISPLAY\\TALVEK.RIP\r\n"
    "The Lighthouse BBS\r\n"
    "0\r\n"
    "1\r\n";

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(
        "usage: make_sample_bbs DIR [--date MM-DD-YY] [--calls N] [--messages N] [--uploads N]\n"
        "                           [--downloads N] [--doors N] [--new-users N] [--rip 0|1] [--chat 0|1]\n",
        stderr);
    return 2;
  }
  namespace sample = talvek::sample;
  const std::filesystem::path home = options.directory / "SF";
  std::error_code error;
  std::filesystem::create_directories(home / "DATA", error);
  std::filesystem::create_directories(home / "DISPLAY", error);
  if (error) {
    std::fprintf(stderr, "make_sample_bbs: cannot make %s: %s\n", home.c_str(), error.message().c_str());
    return 1;
  }
  sample::write_file(home / "SFNODE.DAT", sample::encode_node_record(options.chat_available, "C:\\SF\\DATA\\"));
  sample::write_file(home / "DATA" / "SFSYSTEM.DAT", sample::encode_system_record(options.system));
  sample::write_text_file(home / "TALVEK.CFG", kConfig);
  return 0;
}
