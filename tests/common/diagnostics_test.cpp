/*
 * Checks the text that diagnostics put on a terminal: how printable() escapes bytes, and how
 * describe_failure() and the recorded diagnostics build a message line.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/common.h"

namespace talvek {
namespace {

struct PrintableCase {
  const char* name;
  std::string text;
  std::string shown;
};

class Printable : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(Printable, ShowsTextThatCannotActOnTheTerminal) { EXPECT_EQ(printable(GetParam().text), GetParam().shown); }

// Valid UTF-8 passes unchanged, while control bytes and malformed sequences become \x and two hex
// digits per byte. C2 9B is well-formed UTF-8 but encodes U+009B, a control that can start a
// terminal sequence, so it is escaped as well. C0 AF is an overlong "/", and E2 94 lacks its third
// byte. The case names become test names, so they hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, Printable,
    ::testing::Values(PrintableCase{"DosPath", "C:\\SF\\SFNODE.DAT", "C:\\SF\\SFNODE.DAT"},
                      PrintableCase{"Utf8Name", "/srv/bbs/d\xC3\xA9j\xC3\xA0", "/srv/bbs/d\xC3\xA9j\xC3\xA0"},
                      PrintableCase{"Escape", "a\x1b[31mb", "a\\x1b[31mb"},
                      PrintableCase{"LineEndsAndDelete", "a\r\nb\x7f", "a\\x0d\\x0ab\\x7f"},
                      PrintableCase{"C1ControlInUtf8",
                                    "a\xC2\x9B"
                                    "b",
                                    "a\\xc2\\x9bb"},
                      PrintableCase{"LoneCp437Byte", "\xFE Halting", "\\xfe Halting"},
                      PrintableCase{"Overlong", "\xC0\xAF", "\\xc0\\xaf"},
                      PrintableCase{"CutSequence", "\xE2\x94", "\\xe2\\x94"}),
    [](const ::testing::TestParamInfo<PrintableCase>& param_info) { return std::string(param_info.param.name); });

TEST(Diagnostics, OneLinePerMessageWithTheProgramName) {
  RecordedDiagnostics diagnostics("talvekvw");
  diagnostics.error(describe_failure("cannot open TALVEK.LOG", "/srv/bbs/TALVEK.LOG", ENOENT));
  // With an empty path and error 0, both the parentheses and the reason after the colon drop out.
  diagnostics.warning(describe_failure("no room", "", 0));
  // kNotARegularFile takes the place of an errno value and has its own wording.
  diagnostics.error(describe_failure("cannot open TALVEK.CFG", "/srv/bbs/TALVEK.CFG", kNotARegularFile));
  EXPECT_EQ(diagnostics.lines, (std::vector<std::string>{
                                   "talvekvw: cannot open TALVEK.LOG (/srv/bbs/TALVEK.LOG): No such file or directory",
                                   "talvekvw: warning: no room",
                                   "talvekvw: cannot open TALVEK.CFG (/srv/bbs/TALVEK.CFG): not a regular file"}));
}

}  // namespace
}  // namespace talvek
