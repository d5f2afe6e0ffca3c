// The command line: option words first, then HOME and LOCAL. "--" ends the
// options; any later word that begins with "-" is refused, so a mistyped or
// misplaced option never becomes a real run (no DOS path begins with "-").
// One table holds every option: the parser and --help both read it.

#include <algorithm>

#include "generator/generator.h"

namespace talvek {
namespace {

enum class OptionKind { directory, dry_run, drive, help, version };

struct OptionEntry {
  OptionKind kind;
  char short_name;  // 0 when there is none
  // Stored without the leading dashes, since take_long strips them before it looks the name up.
  std::string_view long_name;
  // This also steers the parser: an empty text makes the option a plain switch, anything else
  // makes it require a value.
  std::string_view value_name;  // empty when the option takes no value
  std::string_view help;        // lines after the first are indented under it
};

// The order here is the order in --help. A new option needs its kind, a row here and a case in
// Parser::apply; the lookups and the help text then pick it up from the row.
constexpr OptionEntry kOptions[] = {
    {OptionKind::directory, 'C', "directory", "DIR",
     "change to DIR first: TALVEK.CFG and TALVEK.LOG are there,\n"
     "and a relative HOME or --drive DIR is taken from there"},
    {OptionKind::dry_run, 'n', "dry-run", "",
     "show every file a run would read or write (its DOS name,\n"
     "host path and state), the drives, the host's figures,\n"
     "whether the day would roll over and the warnings a run\n"
     "would give; create, change and lock nothing; exit 1 when\n"
     "a real run would stop"},
    {OptionKind::drive, 0, "drive", "X=DIR",
     "drive X: is the host directory DIR (repeatable); wins over\n"
     "TALVEK_DRIVE_X, both over the drive found above HOME"},
    {OptionKind::help, 'h', "help", "", "show this help and exit"},
    {OptionKind::version, 0, "version", "", "show the version and exit"},
};

constexpr std::string_view kUsage = "talvek [OPTION]... HOME [LOCAL]";

// The whole name must match, so a shortened form such as --dir is unknown. The result points into
// the constant table, or is null.
const OptionEntry* find_long(std::string_view name) {
  const auto* found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [&](const OptionEntry& option) { return option.long_name == name; });
  return found == std::end(kOptions) ? nullptr : found;
}

const OptionEntry* find_short(char name) {
  const auto* found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [&](const OptionEntry& option) { return option.short_name == name; });
  return found == std::end(kOptions) ? nullptr : found;
}

// Reads the words one at a time into the command; the first fault refuses the whole line.
class Parser {
 public:
  // The words are viewed, not copied, so they must outlive the parser. Nothing resets its
  // position, so one parser serves one parse() call.
  explicit Parser(std::span<const std::string> words) : words_(words) {}

  GeneratorCommand parse() {
    // The loop also ends once an option changes the action, so the earliest one decides: "--help
    // --bogus" shows the help, while "--bogus --help" is refused.
    while (next_ < words_.size() && command_.action == GeneratorCommand::Action::run) {
      const std::string& word = words_[next_++];
      // This comes before the test for long options, which would otherwise take "--" for an option
      // with an empty name.
      if (word == "--") {
        options_ended_ = true;
        break;
      }
      if (word.empty() || word[0] != '-') {
        // The word is handed back so that take_arguments sees it as the first argument. An empty
        // word counts as an argument too.
        --next_;
        break;
      }
      // A lone "-" falls through to take_short, which refuses it.
      if (word.size() > 1 && word[1] == '-') {
        take_long(word.substr(2));
      } else {
        take_short(word);
      }
    }
    if (command_.action == GeneratorCommand::Action::run) take_arguments();
    return command_;
  }

 private:
  void refuse(std::string reason) {
    if (command_.action != GeneratorCommand::Action::run) return;
    command_.action = GeneratorCommand::Action::refuse;
    command_.refusal = std::move(reason);
  }

  void take_long(std::string_view body) {
    const std::size_t equals = body.find('=');
    // Without an equals sign find gives npos, and substr then yields the whole body as the name.
    const OptionEntry* option = find_long(body.substr(0, equals));
    const std::string shown = "--" + printable(body.substr(0, equals));
    if (option == nullptr) return refuse("unknown option " + shown);
    if (option->value_name.empty()) {
      if (equals != std::string_view::npos) return refuse("option " + shown + " takes no value");
      return apply(*option, {});
    }
    // Only the first equals sign splits the word, so "--drive=C=/srv/c" gives the value
    // "C=/srv/c". The value may be empty here: "--directory=" passes on an empty text.
    if (equals != std::string_view::npos) return apply(*option, std::string(body.substr(equals + 1)));
    take_value(*option, shown);
  }

  void take_short(const std::string& word) {
    const OptionEntry* option = word.size() > 1 ? find_short(word[1]) : nullptr;
    if (option == nullptr) return refuse("unknown option " + printable(word));
    if (option->value_name.empty()) {
      // Switches cannot be bundled: "-nh" is refused as a whole rather than read as -n and -h.
      if (word.size() > 2) return refuse("unknown option " + printable(word));
      return apply(*option, {});
    }
    // The rest of the word is the value unchanged: "-C/srv" gives "/srv", but "-C=/srv" gives
    // "=/srv".
    if (word.size() > 2) return apply(*option, word.substr(2));
    take_value(*option, word.substr(0, 2));
  }

  void take_value(const OptionEntry& option, const std::string& shown) {
    if (next_ == words_.size()) return refuse("option " + shown + " needs " + std::string(option.value_name));
    // The next word is used whatever it looks like, so "-C -n" names a directory "-n" and does not
    // ask for a dry run. Moving past it keeps parse() from reading it as an option.
    apply(option, words_[next_++]);
  }

  void apply(const OptionEntry& option, std::string value) {
    switch (option.kind) {
      case OptionKind::directory: command_.directories.push_back(std::move(value)); break;
      case OptionKind::dry_run: command_.dry_run = true; break;
      case OptionKind::drive: take_drive(value); break;
      case OptionKind::help: command_.action = GeneratorCommand::Action::help; break;
      case OptionKind::version: command_.action = GeneratorCommand::Action::version; break;
    }
  }

  void take_drive(const std::string& value) {
    // The length test comes first so that both characters exist before they are read. It also
    // demands at least one character of directory: "C=" is refused, "C=/" passes.
    if (value.size() < 3 || !is_drive_letter(value[0]) || value[1] != '=') {
      return refuse("option --drive needs X=DIR, a drive letter and a directory, not " + printable(value));
    }
    command_.drives.push_back({ascii_upper(value[0]), value.substr(2)});
  }

  void take_arguments() {
    for (; next_ < words_.size(); ++next_) {
      const std::string& word = words_[next_];
      // After "--" a word may begin with a dash, which is how a host directory named that way can
      // be given as HOME.
      if (!options_ended_ && !word.empty() && word[0] == '-') {
        return refuse("option " + printable(word) + " after HOME: options come before HOME");
      }
      // The number of arguments is not checked here; the command can leave the parser with none or
      // with too many.
      command_.arguments.push_back(word);
    }
  }

  std::span<const std::string> words_;
  // Index of the first word not yet taken. The option loop, take_value and take_arguments all
  // advance it, so each word is consumed once.
  std::size_t next_ = 0;
  bool options_ended_ = false;
  GeneratorCommand command_;
};

// "  -C, --directory=DIR  " and the like, padded to the help column.
std::string option_heading(const OptionEntry& option) {
  std::string heading(2, ' ');
  if (option.short_name != 0) {
    heading += '-';
    heading += option.short_name;
    heading += ", ";
  } else {
    // Four blanks match the width of "-C, ", which keeps the long names in one column.
    heading += "    ";
  }
  heading += "--";
  heading += option.long_name;
  if (!option.value_name.empty()) {
    // The parser accepts both forms for every option with a value; the blank avoids showing two
    // equals signs, as in "--drive=X=DIR".
    heading += option.kind == OptionKind::drive ? ' ' : '=';
    heading += option.value_name;
  }
  return heading;
}

}  // namespace

// The command holds its own copies, so the words need to live only for this call. A refusal is
// reported through the action and its text, not by an exception.
GeneratorCommand parse_command_line(std::span<const std::string> words) { return Parser(words).parse(); }

std::string_view usage_line() { return "usage: talvek [OPTION]... HOME [LOCAL] ('talvek --help' lists the options)"; }

std::string help_text() {
  // Fits the longest heading, "  -C, --directory=DIR", which has 21 characters, plus the two
  // blanks that the resize below guarantees. A longer heading would push its own first help line
  // to the right.
  constexpr std::size_t kHelpColumn = 23;
  std::string text = "Usage: " + std::string(kUsage) +
                     "\n"
                     "\n"
                     "Reads the Spitfire BBS files SFNODE.DAT (in HOME) and SFSYSTEM.DAT, keeps\n"
                     "TALVEKTO.DAT, TALVEKYS.DAT and the history log TALVEK.LOG, and writes the\n"
                     "ASCII, ANSI and RIP display files named in TALVEK.CFG (current directory).\n"
                     "With LOCAL it shows the local status screen instead, until a key is pressed.\n"
                     "HOME may be a DOS path (C:\\SF) or a host path (/srv/bbs/sf).\n"
                     "\n"
                     "Options come before HOME; -- ends them.\n";
  for (const OptionEntry& option : kOptions) {
    std::string heading = option_heading(option);
    heading.resize(std::max(heading.size() + 2, kHelpColumn), ' ');
    std::string_view help = option.help;
    // Each pass writes one line of help and drops it along with its newline; from the second line
    // on, blanks replace the heading. The last line has no newline and is written after the loop,
    // so a one-line help skips the loop entirely.
    for (std::size_t end; (end = help.find('\n')) != std::string_view::npos; help.remove_prefix(end + 1)) {
      text += heading;
      text += help.substr(0, end);
      text += '\n';
      heading = std::string(kHelpColumn, ' ');
    }
    text += heading;
    text += help;
    text += '\n';
  }
  text +=
      "\n"
      "Environment:\n"
      "  TALVEK_DRIVE_X=DIR   drive X: is the host directory DIR (X a letter, either case)\n"
      "  NO_COLOR             not empty: the report on a terminal has no colours (its\n"
      "                       bell and screen clears stay); LOCAL keeps its colours\n"
      "  TERM                 unset, empty or dumb (no cursor control): the report has\n"
      "                       no colours or clears, and LOCAL is refused\n"
      "\n"
      "A stop shows its DOS screen on standard output and leaves one line on\n"
      "standard error: \"talvek: what failed (host path): reason\". Lines that begin\n"
      "\"talvek: warning:\" tell of trouble the run went on after, such as a display\n"
      "file that reported Error!.\n"
      "Exit status: 0 after a run, 1 after a stop. See talvek(1) and TALVEK.DOC.\n";
  return text;
}

}  // namespace talvek
