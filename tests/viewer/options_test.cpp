// talvekvw's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/options.h"

namespace talvek {
namespace {

struct OptionsCase {
  const char* name;
  std::vector<std::string> words;
  ViewerOutput output;
  std::vector<std::string> directories;
  bool help;
  const char* error;  // empty when the words are taken
};

void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class ViewerOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ViewerOptionsTest, ParsesTheWordsBeforeTheArguments) {
  const OptionsCase& c = GetParam();
  const ViewerOptions options = parse_viewer_options(c.words);
  EXPECT_EQ(options.error, c.error);
  if (!options.error.empty()) return;
  EXPECT_EQ(options.output, c.output);
  EXPECT_EQ(options.directories, c.directories);
  EXPECT_EQ(options.help, c.help);
}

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
    {"TwoOutputs", {"--csv", "--json"}, ViewerOutput::screen, {}, false,
     "only one of --csv, --json and --summary may be given (--json)"},
};

INSTANTIATE_TEST_SUITE_P(Words, ViewerOptionsTest, ::testing::ValuesIn(kOptionsCases),
                         [](const ::testing::TestParamInfo<OptionsCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

TEST(ViewerOptionsArguments, AreTheWordsAfterTheOptionsEachWithAWarning) {
  EXPECT_EQ(parse_viewer_options(std::vector<std::string>{"--csv", "LOG", "--json"}).arguments,
            (std::vector<std::string>{"LOG", "--json"}));
  EXPECT_EQ(parse_viewer_options(std::vector<std::string>{"--", "--csv"}).arguments, std::vector<std::string>{"--csv"});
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

TEST(ViewerUsage, NamesEveryOption) {
  for (const char* option : {"-C DIR", "--directory=DIR", "--csv", "--json", "--summary", "-h", "--help", "--version"}) {
    EXPECT_NE(kViewerUsage.find(option), std::string_view::npos) << option;
  }
}

}  // namespace
}  // namespace talvek
