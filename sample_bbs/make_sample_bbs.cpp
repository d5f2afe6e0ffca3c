// make_sample_bbs [--date MM-DD-YY] [--calls N] [--messages N] [--uploads N]
//                 [--downloads N] [--doors N] [--new-users N] [--rip 0|1] [--chat 0|1] DIR
// (options and DIR in any order; --help tells the defaults)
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

#include "sample_bbs/sample_bbs.h"

namespace {

using talvek::SystemRecord;

struct Options {
  bool help = false;
  std::filesystem::path directory;
  SystemRecord system;
  std::uint8_t chat_available = 1;
};

bool parse_number(std::string_view text, unsigned limit, unsigned& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= limit;
}

constexpr char kUsage[] =
    "usage: make_sample_bbs [OPTION]... DIR\n"
    "Lays out a small Spitfire BBS under DIR as drive C: would hold it: DIR/SF\n"
    "with SFNODE.DAT, DATA/SFSYSTEM.DAT, DISPLAY/ and TALVEK.CFG. Run\n"
    "`talvek C:\\SF` in DIR/SF. Run again over the same tree with fewer calls\n"
    "(and a later date) for a day change: the day records and the log are left alone.\n"
    "\n"
    "  --date MM-DD-YY   the host's date (01-17-96)\n"
    "  --calls N         calls today (42)\n"
    "  --messages N      messages today (17)\n"
    "  --uploads N       uploads today (5)\n"
    "  --downloads N     downloads today (23)\n"
    "  --doors N         door uses today (11)\n"
    "  --new-users N     new users today, 0-255 (3)\n"
    "  --rip 0|1         the BBS supports RIP graphics (1)\n"
    "  --chat 0|1        the sysop's chat is available (1)\n"
    "  -h, --help        show this text and exit\n";

// Stores `value` in the field an option names; false for a value out of its range.
using Field = std::variant<std::uint16_t*, std::uint8_t*>;
bool store_number(const Field& field, std::string_view value) {
  return std::visit(
      [value](auto* target) {
        using Number = std::remove_pointer_t<decltype(target)>;
        unsigned number = 0;
        if (!parse_number(value, std::numeric_limits<Number>::max(), number)) return false;
        *target = static_cast<Number>(number);
        return true;
      },
      field);
}

// Fills `options` from the command line; returns what is wrong with it, or
// an empty text when it is sound.
std::string parse_options(int argc, char** argv, Options& options) {
  SystemRecord& system = options.system;
  system = talvek::sample::system_record();
  const std::map<std::string_view, Field> numbers = {
      {"--calls", &system.calls_today},     {"--messages", &system.messages_today},
      {"--uploads", &system.uploads_today}, {"--downloads", &system.downloads_today},
      {"--doors", &system.doors_today},     {"--new-users", &system.new_users_today},
      {"--rip", &system.rip_support},       {"--chat", &options.chat_available},
  };
  bool have_directory = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-h" || argument == "--help") {
      options.help = true;
      return "";
    }
    if (!argument.starts_with("-")) {
      if (have_directory) return "more than one directory given";
      options.directory = argument;
      have_directory = true;
      continue;
    }
    const auto found = numbers.find(argument);
    if (argument != "--date" && found == numbers.end()) return "unknown option '" + argument + "'";
    if (i + 1 == argc) return "option '" + argument + "' needs a value";
    const std::string_view value = argv[++i];
    if (argument == "--date") {
      if (value.size() > talvek::kDayDateCapacity) return "a date has at most 8 characters";
      system.date = value;
    } else if (!store_number(found->second, value)) {
      return "option '" + argument + "' takes a whole number in the field's range";
    }
  }
  if (system.rip_support > 1 || options.chat_available > 1) return "--rip and --chat take 0 or 1";
  return have_directory ? "" : "no directory given";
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
  const std::string refusal = parse_options(argc, argv, options);
  if (!refusal.empty()) {
    std::fprintf(stderr, "make_sample_bbs: %s\nTry 'make_sample_bbs --help'.\n", refusal.c_str());
    return 1;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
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
