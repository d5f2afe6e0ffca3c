// talvekvw's command line.
#include "viewer/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvek {
namespace {

// Feeds lists of command-line words to parse_viewer_options and compares the options it returns
// with literal expectations. One table runs as a parameterized suite and a second as a loop inside
// a single test; both compare the error text first and look at the other fields only when it is
// empty. Words left over as arguments are checked apart, together with the warning that
// ignored_argument_warning makes for such a word. The usage text is searched for the spelling of
// the options. No log is needed by these tests.
struct OptionsCase {
  // Also becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  std::vector<std::string> words;
  ViewerOutput output;
  // The order counts: {"-C", "/srv", "-C", "bbs"} must give both entries, the earlier first, not
  // just the later one.
  std::vector<std::string> directories;
  bool help;
  const char* error;  // empty when the words are taken
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionsCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class ViewerOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ViewerOptionsTest, ParsesTheWordsBeforeTheArguments) {
  const OptionsCase& c = GetParam();
  const ViewerOptions options = parse_viewer_options(c.words);
  EXPECT_EQ(options.error, c.error);
  // A refused command line ends the check here, so the output in an error row is only a filler:
  // TwoOutputs says screen although its words name --csv and --json.
  if (!options.error.empty()) return;
  EXPECT_EQ(options.output, c.output);
  EXPECT_EQ(options.directories, c.directories);
  EXPECT_EQ(options.help, c.help);
}

// -C takes the next word whatever it looks like, so {"-C", "--csv"} gives a directory named --csv
// and the output stays screen. Option parsing stops at --, at a lone dash and at the first plain
// word, which is why --bogus after "-" is no error. Repeating one output is accepted, while two
// different ones are refused with the later one named.
const OptionsCase kOptionsCases[] = {
    {"Nothing", {}, ViewerOutput::screen, {}, false, ""},
    {"Csv", {"--csv"}, ViewerOutput::csv, {}, false, ""},
    {"Json", {"--json"}, ViewerOutput::json_lines, {}, false, ""},
    {"SummaryTwice", {"--summary", "--summary"}, ViewerOutput::summary, {}, false, ""},
    {"ShortDirectoryThenItsWord", {"-C", "/srv/bbs", "--csv"}, ViewerOutput::csv, {"/srv/bbs"}, false, ""},
    {"ShortDirectoryJoined", {"-C/srv/bbs"}, ViewerOutput::screen, {"/srv/bbs"}, false, ""},
    {"LongDirectoryJoined", {"--directory=/srv/bbs"}, ViewerOutput::screen, {"/srv/bbs"}, false, ""},
    {"LongDirectoryThenItsWord", {"--directory", "sf"}, ViewerOutput::screen, {"sf"}, false, ""},
    {"DirectoriesInOrder", {"-C", "/srv", "-C", "bbs"}, ViewerOutput::screen, {"/srv", "bbs"}, false, ""},
    {"DirectoryThatLooksLikeAnOption", {"-C", "--csv"}, ViewerOutput::screen, {"--csv"}, false, ""},
    {"HelpAmongOthers", {"--csv", "-h"}, ViewerOutput::csv, {}, true, ""},
    {"DoubleDashEndsTheOptions", {"--", "--csv"}, ViewerOutput::screen, {}, false, ""},
    {"AnArgumentEndsThem", {"LOG", "--csv"}, ViewerOutput::screen, {}, false, ""},
    {"ALoneDashIsAnArgument", {"-", "--bogus"}, ViewerOutput::screen, {}, false, ""},
    {"UnknownLong", {"--bogus"}, ViewerOutput::screen, {}, false, "unknown option --bogus"},
    {"UnknownShort", {"-V"}, ViewerOutput::screen, {}, false, "unknown option -V"},
    {"UnknownAfterAKnownOne", {"--csv", "-x"}, ViewerOutput::screen, {}, false, "unknown option -x"},
    {"APrefixIsNotTheOption", {"--cs"}, ViewerOutput::screen, {}, false, "unknown option --cs"},
    {"DirectoryMissing", {"-C"}, ViewerOutput::screen, {}, false, "option -C needs a directory"},
    {"TwoOutputs",
     {"--csv", "--json"},
     ViewerOutput::screen,
     {},
     false,
     "only one of --csv, --json and --summary may be given (--json)"},
};

INSTANTIATE_TEST_SUITE_P(Words, ViewerOptionsTest, ::testing::ValuesIn(kOptionsCases),
                         [](const ::testing::TestParamInfo<OptionsCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

TEST(ViewerOptionsArguments, AreTheWordsAfterTheOptionsEachWithAWarning) {
  // After LOG the word --json is an argument, so it does not clash with --csv as a second output.
  EXPECT_EQ(parse_viewer_options(std::vector<std::string>{"--csv", "LOG", "--json"}).arguments,
            (std::vector<std::string>{"LOG", "--json"}));
  EXPECT_EQ(parse_viewer_options(std::vector<std::string>{"--", "--csv"}).arguments, std::vector<std::string>{"--csv"});
  // The hint appears for a word that would be a complete option with two dashes in front: summary
  // and csv get it, directory does not. The last row expects the escape byte spelled out as the
  // four characters \x1b, so the control byte itself must not reach the message.
  const struct {
    const char* argument;
    const char* warning;
  } cases[] = {
      {"summary", "argument summary is ignored: talvekvw takes no arguments (did you mean --summary?)"},
      {"csv", "argument csv is ignored: talvekvw takes no arguments (did you mean --csv?)"},
      {"LOG", "argument LOG is ignored: talvekvw takes no arguments"},
      {"directory", "argument directory is ignored: talvekvw takes no arguments"},  // it needs its DIR
      {"--csv", "argument --csv is ignored: talvekvw takes no arguments"},
      {"\x1b[2J", "argument \\x1b[2J is ignored: talvekvw takes no arguments"},
  };
  for (const auto& [argument, warning] : cases) EXPECT_EQ(ignored_argument_warning(argument), warning) << argument;
}

TEST(ViewerOptions, ChooseDaysAndPeriodsForATextOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::optional<CalendarDate> from;
    std::optional<CalendarDate> to;
    // 0 stands for no --last given; a typed 0 is refused, so the two cannot be confused.
    std::int64_t last;
    std::optional<PeriodLength> by;
    const char* error;  // empty when the words are taken
  };
  // The first row turns 12-31-79 into 2079 but takes 1980-01-01 as written, so its first day lies
  // after its last and the parser still accepts it. With --by=month followed by --by year, the
  // later one wins.
  const Case cases[] = {
      {"dates in both forms, the year pivoting at 80",
       {"--csv", "--from", "12-31-79", "--to=1980-01-01"},
       CalendarDate{2079, 12, 31},
       CalendarDate{1980, 1, 1},
       0,
       std::nullopt,
       ""},
      {"1999 and 2000",
       {"--json", "--from=12-31-99", "--to", "01-01-00"},
       CalendarDate{1999, 12, 31},
       CalendarDate{2000, 1, 1},
       0,
       std::nullopt,
       ""},
      {"a leap day", {"--csv", "--from", "2000-02-29"}, CalendarDate{2000, 2, 29}, std::nullopt, 0, std::nullopt, ""},
      {"the last days, by week",
       {"--summary", "--last", "30", "--by", "week"},
       std::nullopt,
       std::nullopt,
       30,
       PeriodLength::week,
       ""},
      {"by month and by year",
       {"--csv", "--by=month", "--by", "year"},
       std::nullopt,
       std::nullopt,
       0,
       PeriodLength::year,
       ""},
      {"no such day",
       {"--csv", "--from", "02-29-99"},
       {},
       {},
       0,
       {},
       "--from takes a date as MM-DD-YY or YYYY-MM-DD, not 02-29-99"},
      {"no such month",
       {"--csv", "--to", "1999-13-01"},
       {},
       {},
       0,
       {},
       "--to takes a date as MM-DD-YY or YYYY-MM-DD, not 1999-13-01"},
      {"a date of another shape",
       {"--csv", "--to", "1-1-96"},
       {},
       {},
       0,
       {},
       "--to takes a date as MM-DD-YY or YYYY-MM-DD, not 1-1-96"},
      {"no date", {"--csv", "--from"}, {}, {}, 0, {}, "option --from needs a date"},
      {"no days", {"--csv", "--last", "0"}, {}, {}, 0, {}, "--last takes a number of days from 1, not 0"},
      {"not a number", {"--csv", "--last", "7d"}, {}, {}, 0, {}, "--last takes a number of days from 1, not 7d"},
      {"a day is no period", {"--csv", "--by", "day"}, {}, {}, 0, {}, "--by takes week, month or year, not day"},
      {"no text output",
       {"--by", "month"},
       {},
       {},
       0,
       {},
       "--from, --to, --last and --by need --csv, --json or --summary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewerOptions options = parse_viewer_options(c.words);
    EXPECT_EQ(options.error, c.error);
    // Goes on to the next row rather than returning, since all rows share this one test.
    if (!options.error.empty()) continue;
    EXPECT_EQ(options.selection.from, c.from);
    EXPECT_EQ(options.selection.to, c.to);
    EXPECT_EQ(options.selection.last, c.last);
    EXPECT_EQ(options.selection.by, c.by);
  }
}

TEST(ViewerUsage, NamesEveryOption) {
  // The last two entries are not options but words the explanation of dates and weeks must
  // contain.
  for (const char* option : {"-C DIR", "--directory=DIR", "--csv", "--json", "--summary", "-h", "--help", "--version",
                             "--from DATE", "--to DATE", "--last N", "--by week|month|year", "ISO 8601", "Monday"}) {
    EXPECT_NE(kViewerUsage.find(option), std::string_view::npos) << option;
  }
}

}  // namespace
}  // namespace talvek
