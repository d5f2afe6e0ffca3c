// The bytes of the three display files. Each is built whole as text with "\n"
// line ends (the stream writes CR LF), so a file goes out in one write when
// its stream is closed. Every value, the presenter name included, is an
// argument of a format, never part of one.

#include <array>

#include "display/display.h"

namespace talvek {
namespace {

// The program's full title, three words, each cut into four pieces: the ANSI
// banner colours the pieces alternately normal and bold, the RIP title puts
// each piece at its own x position in the small font (size 5).
constexpr std::array<std::array<std::string_view, 4>, 3> kTitlePieces = {{
    {"B", "ull", "e", "tin"},
    {"B", "o", "a", "rd"},
    {"S", "ta", "t", "istics"},
}};

// The maker's credit after "(TALVEK)  ", in two parts: the RIP file breaks
// the text between them with the continuation backslash.
constexpr std::string_view kCreditHead = "Is A Zellor Software Production ";
constexpr std::string_view kCreditTail = "For Spitfire BBS Systems.";
constexpr std::string_view kAdvertisement = "Run A Spitfire BBS? Ask Your Sysop About TALVEK.";

// "Bulletin  Board  Statistics."
std::string full_title() {
  std::string title;
  for (const auto& word : kTitlePieces) {
    if (!title.empty()) title += "  ";
    for (const std::string_view piece : word) title += piece;
  }
  return title + ".";
}

// The ANSI banner's title: every piece introduced by its colour, normal and
// bold by turns; the spaces after a word keep the colour of its last piece.
std::string ansi_title() {
  constexpr std::array<char, 3> word_colours = {'2', '4', '5'};  // green, blue, magenta
  std::string title;
  for (std::size_t word = 0; word < kTitlePieces.size(); ++word) {
    for (std::size_t piece = 0; piece < 4; ++piece) {
      title += piece % 2 == 0 ? "\x1b[0;3" : "\x1b[1;3";
      title += word_colours[word];
      title += 'm';
      title += kTitlePieces[word][piece];
    }
    title += word + 1 < kTitlePieces.size() ? "  " : ".";
  }
  return title;
}

char break_control(const DisplaySettings& settings) { return settings.non_breakable ? '\x03' : ' '; }
std::string_view chat_state(const DisplaySettings& settings) { return settings.chat_on ? "On" : "Off"; }

// The presenter name in a RIP text: RIPscrip's special characters "!", "|"
// and "\" are escaped with a backslash, so a name cannot end the scene or
// start a command.
std::string rip_text(std::string_view text) {
  std::string escaped;
  for (const char ch : text) {
    if (ch == '!' || ch == '|' || ch == '\\') escaped += '\\';
    escaped += ch;
  }
  return escaped;
}

}  // namespace

std::string ascii_file_text(const DisplayInputs& in) {
  const DisplaySettings& settings = in.settings;
  const DayRecord& y = in.yesterday;
  const DayRecord& t = in.today;
  std::string out = format_text("\x0c\x02%c\n", break_control(settings));
  out += format_text("     %s Presents:\n\n", settings.presenter_name);
  out += "     " + full_title() + "  (TALVEK)  Version  3.50      \n\n";
  out += "  ╔════════════════════════════════╗    ╔═════════════════════════════════╗\n"_cp437;
  out += "  ║    Yesterday's Statistic's     ║█   ║      Today's Statistic's        ║█\n"_cp437;
  out += "  ╠════════════════════════════════╣█   ╠═════════════════════════════════╣█\n"_cp437;
  out += format_text("  ║ Total Calls Yesterday .: %5hu ║█   ║ Total Calls Today ......: %5hu ║█\n"_cp437, y.calls,
                     t.calls);
  out += format_text("  ║ Total Messages Left ...: %5hu ║█   ║ Total Messages Today ...: %5hu ║█\n"_cp437, y.messages,
                     t.messages);
  out += format_text("  ║ Total Uploads .........: %5hu ║█   ║ Total Uploads Today ....: %5hu ║█\n"_cp437, y.uploads,
                     t.uploads);
  out += format_text("  ║ Total Downloads .......: %5hu ║█   ║ Total Downloads Today ..: %5hu ║█\n"_cp437, y.downloads,
                     t.downloads);
  out += format_text("  ║ Total Door Usage ......: %5hu ║█   ║ Total Door Usage Today .: %5d ║█\n"_cp437, y.doors,
                     t.doors_signed());
  out += format_text("  ║ Total New Callers .....: %5d ║█   ║ Total New Callers Today : %5d ║█\n"_cp437,
                     y.new_callers_signed(), t.new_callers_signed());
  out += "  ╚════════════════════════════════╝█   ╚═════════════════════════════════╝█\n"_cp437;
  out += "   ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀    ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀\n"_cp437;
  out += settings.page_status
             ? format_text("\n                Your Sysop Has The Spitfire Chat %s Currently\n\n", chat_state(settings))
             : std::string("\n\n");
  out += "     (TALVEK)  " + std::string(kCreditHead) + std::string(kCreditTail) + "\n\n";
  out += "                " + std::string(kAdvertisement) + "\n\n\x10";
  return out;
}

std::string ansi_file_text(const DisplayInputs& in) {
  // Each line as the caller's screen shows it.
  // clang-format off
  const DisplaySettings& settings = in.settings;
  const DayRecord& y = in.yesterday;
  const SystemRecord& s = in.system;
  std::string out = format_text("\x0c\x02%c\n", break_control(settings));
  out += format_text("    \x1b[1;37m%s \x1b[1;33mPresents:\n\n", settings.presenter_name);
  out += "    " + ansi_title() +
         "  \x1b[1;33m(\x1b[34mT\x1b[31mA\x1b[35mL\x1b[33mV\x1b[37mE\x1b[36mK\x1b[33m)  \x1b[1;37mVersion  \x1b[1;36m3.50 \n\n";
  out += "  \x1b[1;37m╔════════════════════════════════╗    ╔═════════════════════════════════╗\n"_cp437;
  out += "  \x1b[1;37m║\x1b[41;37m    Yesterday's Statistic's     \x1b[1;40;37m║\x1b[0;31m█   \x1b[1;37m║\x1b[44;37m      Today's Statistic's        \x1b[1;40;37m║\x1b[0;34m█\n"_cp437;
  out += "  \x1b[1;37m╠════════════════════════════════╣\x1b[0;31m█   \x1b[1;37m╠═════════════════════════════════╣\x1b[0;34m█\n"_cp437;
  out += format_text("  \x1b[1;37m║\x1b[34m Total Calls Yesterday .: %5hu \x1b[37m║\x1b[0;31m█   \x1b[1;37m║\x1b[34m Total Calls Today ......: %5hu \x1b[37m║\x1b[0;34m█\n"_cp437,
                     y.calls, s.calls_today);
  out += format_text("  \x1b[1;37m║\x1b[32m Total Messages Left ...: %5hu \x1b[37m║\x1b[0;31m█   \x1b[1;37m║\x1b[32m Total Messages Today ...: %5hu \x1b[37m║\x1b[0;34m█\n"_cp437,
                     y.messages, s.messages_today);
  out += format_text("  \x1b[1;37m║\x1b[36m Total Uploads .........: %5hu \x1b[37m║\x1b[0;31m█   \x1b[1;37m║\x1b[36m Total Uploads Today ....: %5hu \x1b[37m║\x1b[0;34m█\n"_cp437,
                     y.uploads, s.uploads_today);
  out += format_text("  \x1b[1;37m║\x1b[31m Total Downloads .......: %5hu \x1b[37m║\x1b[0;31m█   \x1b[1;37m║\x1b[31m Total Downloads Today ..: %5hu \x1b[37m║\x1b[0;34m█\n"_cp437,
                     y.downloads, s.downloads_today);
  out += format_text("  \x1b[1;37m║\x1b[33m Total Door Usage ......: %5hu \x1b[37m║\x1b[0;31m█   \x1b[1;37m║\x1b[33m Total Door Usage Today .: %5d \x1b[37m║\x1b[0;34m█\n"_cp437,
                     y.doors, s.doors_today_signed());
  out += format_text("  \x1b[1;37m║\x1b[35m Total New Callers .....: %5d \x1b[37m║\x1b[0;31m█   \x1b[1;37m║\x1b[35m Total New Callers Today : %5d \x1b[37m║\x1b[0;34m█\n"_cp437,
                     y.new_callers_signed(), in.today.new_callers_signed());
  out += "  \x1b[1;37m╚════════════════════════════════╝\x1b[0;31m█   \x1b[1;37m╚═════════════════════════════════╝\x1b[0;34m█\n"_cp437;
  out += "  \x1b[0;31m ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀   \x1b[0;34m ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀\n"_cp437;
  out += settings.page_status
             ? format_text("\n\x1b[1;34m                Your Sysop Has The Spitfire Chat %s Currently\n\n", chat_state(settings))
             : std::string("\n\n");
  out += "     \x1b[0;32m(TALVEK)  " + std::string(kCreditHead) + std::string(kCreditTail) + "\n\n";
  out += "                \x1b[1;36m" + std::string(kAdvertisement) + "\n\n\x10";
  // clang-format on
  return out;
}

std::string rip_file_text(const DisplayInputs& in) {
  const DisplaySettings& settings = in.settings;
  const DayRecord& y = in.yesterday;
  const SystemRecord& s = in.system;
  const auto& title = kTitlePieces;
  // The status-bar query takes a one-digit mode and a three-digit reserved
  // field: "0000" is mode 0, which turns the status bar off.
  std::string out =
      "!|1\x1b"
      "0000$SBAROFF$|1K|*|W00|=00000003|c0F|R2R2B875P|R8M2BE55Q|L2S2V872V\n";
  out += "!|L8M2VE52V|=00000003|c0C|Y02000500|@372EYesterday's Statistic's|c09\n";
  out += "!|@9J2EToday's Statistic's|=00000001|c02|Y02000500\n";
  out += settings.page_status
             ? format_text("!|c09|@3P64Your Sysop Has The Spitfire Chat %s Currently", chat_state(settings))
             : std::string("!");
  out += "|c02|@1G6M(TALVEK)  " + std::string(kCreditHead) + "\\\n";
  out += std::string(kCreditTail) + "|c0B|@3P76" + std::string(kAdvertisement) + "|=00000001\n";
  out += format_text("!|c02|Y02000500|@1I1H%s|c0A|@1Q1H%s|c02|@291H%s|c0A|@2F1H%s|c01|@3E1H%s\n", title[0][0],
                     title[0][1], title[0][2], title[0][3], title[1][0]);
  out += format_text("!|c09|@3M1H%s|c01|@3U1H%s|c09|@421H%s|c05|@4W1H%s|c0D|@551H%s|c05|@5K1H%s\n", title[1][1],
                     title[1][2], title[1][3], title[2][0], title[2][1], title[2][2]);
  out += format_text("!|c0D|@5Q1H%s|=00000001|c0E|Y02000500|@7Q1I(|c09|@7W1IT|c0C\n", title[2][3]);
  out += "!|@841IA|c0D|@8C1IL|c0E|@8J1IV|c0F|@8R1IE|c0B|@8Z1IK|c0E|@981I)|c0F\n";
  out += "!|@9S1IVersion|c0B|@BM1I3.50|=00000001|c09\n";
  out += "!|Y02000400|@3230Total Calls Yesterday .:|c0A\n";
  out += "!|@323FTotal Messages Left ...:|c0B|@313WTotal Uploads ............:\n";
  out += "!|c0C|@304CTotal Downloads .........:|c0D|@305ATotal New Callers .......:|c0E\n";
  out += "!|@314STotal Door Usage .......:|c09|@8V30Total Calls Today .......:\n";
  out += "!|c0A|@8U3ETotal Messages Today ..:|c0B|@8U3VTotal Uploads Today ....:\n";
  out += "!|c0C|@8T4BTotal Downloads Today .:|c0E|@8S4STotal Door Usage Today :\n";
  out += "!|c0D|@8R5ATotal New Callers Today :\n";
  out += "!|=00000001|=00000003|c04\n";
  out += "!|L8B2M8B5V|L8D2M8D5V|L345S8B5S|L345U8B5U|\n";
  out += "!|c01|LE92OE95W|LEB2OEB5X|L8Y5TEA5T|L8X5VEC5W|c09|Y02000500\n";
  out += format_text("!|@6X30%5hu|@CV30%5hu|c0A\n", y.calls, s.calls_today);
  out += format_text("!|@6X3F%5hu|@CV3F%5hu|c0B\n", y.messages, s.messages_today);
  out += format_text("!|@6X3W%5hu|@CV3W%5hu|c0C\n", y.uploads, s.uploads_today);
  out += format_text("!|@6X4C%5hu|@CV4C%5hu|c0E\n", y.downloads, s.downloads_today);
  out += format_text("!|@6X4S%5hu|@CV4S%5d|c0D\n", y.doors, s.doors_today_signed());
  out += format_text("!|@6X5A%5d|@CV5A%5d|c0F\n", y.new_callers_signed(), s.new_users_today_signed());
  out += format_text("!|Y02000500|@1I0U%s  Presents:\n", rip_text(settings.presenter_name));
  out += "!|S0107|B7D7Z968E|=00000003|c0F|R7A7X998G|c01|Y02000600|@7K7WENTER\n";
  out += "!|1M007D7Z968E1000000^M\n";
  out += "!|#|#|#\n";
  return out;
}

}  // namespace talvek
