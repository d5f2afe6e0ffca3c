// The log as CSV, JSON Lines and a summary, without a screen.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <regex>
#include <sstream>

#include "tests/viewer/viewer_run.h"
#include "viewer/viewer.h"

namespace talvek::test_support {
namespace {

// A record's 20 bytes, laid out here by hand: the date field's 9 bytes as
// given (NUL-filled), five little-endian 16-bit counters, the new-caller byte.
std::vector<std::uint8_t> raw_record(std::string_view date_field, std::array<std::uint16_t, 5> counters,
                                     std::uint8_t new_callers) {
  std::vector<std::uint8_t> bytes(date_field.begin(), date_field.end());
  // Pads a short date with NULs and leaves a nine-character one without any, so the counters start
  // at offset 9 either way.
  bytes.resize(9, 0);
  for (const std::uint16_t counter : counters) {
    // Low byte first: 40000 is 0x9C40 and goes in as 40 9C. With 9 + 5 * 2 + 1 the record comes to
    // 20 bytes.
    bytes.push_back(static_cast<std::uint8_t>(counter & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(counter >> 8));
  }
  bytes.push_back(new_callers);
  return bytes;
}

// Dates of every kind the outputs must tell apart, counters at their edges,
// and a trailing part record.
std::vector<std::uint8_t> fixture_log() {
  // Text after the NUL in "7\0garbage" must be dropped, so that record is given with an explicit
  // length. The record starting with an escape fills its nine bytes with control characters, high
  // bytes and a backslash among others, which tests glyph conversion and JSON escaping together.
  // The last record has an empty date.
  const std::vector<std::vector<std::uint8_t>> records = {
      raw_record("12-25-95", {5, 1, 2, 3, 4}, 200),              // new callers -56
      raw_record("12-31-79", {65535, 40000, 32768, 1, 0}, 127),  // 2079; counters shown unsigned
      raw_record("01-01-80", {0, 0, 0, 0, 65535}, 128),          // 1980; new callers -128
      raw_record("a,b", {1, 0, 0, 0, 0}, 1),
      raw_record("say \"hi\"", {2, 0, 0, 0, 0}, 255),
      raw_record("1-1-96", {3, 0, 0, 0, 0}, 0),
      raw_record("12/25/95", {4, 0, 0, 0, 0}, 0),
      raw_record("02-30-96", {5, 0, 0, 0, 0}, 0),    // no such day
      raw_record("13-01-96", {6, 0, 0, 0, 0}, 0),    // no such month
      raw_record("02-29-96", {7, 0, 0, 0, 0}, 0),    // a leap day
      raw_record("02-29-00", {8, 0, 0, 0, 0}, 0),    // 2000 was a leap year
      raw_record("02-29-99", {9, 0, 0, 0, 0}, 0),    // 1999 was not
      raw_record("12-25-951", {10, 0, 0, 0, 0}, 0),  // nine characters, no NUL
      // Bytes just past a digit or a dash: ':' and '/' around the digits, '.' and ',' for a dash, one above 0x7F.
      raw_record("1:-01-96", {10, 0, 0, 0, 0}, 0),
      raw_record("01-01-9/", {10, 0, 0, 0, 0}, 0),
      raw_record("01.01-96", {10, 0, 0, 0, 0}, 0),
      raw_record("01-01,96", {10, 0, 0, 0, 0}, 0),
      raw_record("0\x81-01-96", {10, 0, 0, 0, 0}, 0),
      raw_record(std::string_view("7\0garbage", 9), {11, 0, 0, 0, 0}, 0),
      raw_record("\x1b[2J\n\x81\x7f\\\xff", {12, 0, 0, 0, 0}, 0),
      raw_record("", {13, 0, 0, 0, 0}, 0),
  };
  std::vector<std::uint8_t> log;
  for (const auto& record : records) log.insert(log.end(), record.begin(), record.end());
  // Seven bytes are less than a record: the log is 21 * 20 + 7 = 427 bytes and must still give 21
  // rows.
  for (const char ch : std::string_view("99-99-9")) log.push_back(static_cast<std::uint8_t>(ch));
  return log;
}

// The fixture's record as this test reads it.
struct Decoded {
  std::int64_t number;
  std::string date;      // UTF-8
  std::string iso_date;  // empty when the date is not a real MM-DD-YY day
  // In the order of the record's bytes: calls, messages, uploads, downloads, doors.
  std::array<unsigned, 5> counters;
  int new_callers;
};

std::string utf8_of_date(std::string_view date) {
  // The CP437 glyphs of the bytes the fixture uses outside printable ASCII.
  static const std::map<std::uint8_t, std::string> kGlyphs = {
      {0x1B, "←"}, {0x0A, "◙"}, {0x81, "ü"}, {0x7F, "⌂"}, {0xFF, "\u00A0"}};
  std::string text;
  for (const char ch : date) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      text += ch;
    } else if (kGlyphs.contains(byte)) {
      text += kGlyphs.at(byte);
    } else {
      // A fixture byte without a glyph in the table marks the test as failed instead of silently
      // vanishing from the expected text.
      ADD_FAILURE() << "the fixture uses byte " << int{byte};
    }
  }
  return text;
}

std::string iso_of_date(std::string_view date) {
  const std::string text(date);
  // The whole text must have this shape, so "1-1-96" and "12-25-951" end here, and the fixed
  // positions and stoi calls below can rely on digits.
  if (!std::regex_match(text, std::regex(R"(\d\d-\d\d-\d\d)"))) return "";
  const int month = std::stoi(text.substr(0, 2));
  const int day = std::stoi(text.substr(3, 2));
  const int short_year = std::stoi(text.substr(6, 2));
  // Two-digit years from 80 belong to the 1900s and those below to the 2000s: 80 gives 1980, 79
  // gives 2079.
  const int year = short_year + (short_year < 80 ? 2000 : 1900);
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                        std::chrono::day(static_cast<unsigned>(day))};
  // The calendar rejects well-shaped dates that do not exist, such as month 13, 02-30-96 and
  // 02-29-99, while 02-29-00 passes as a day in 2000.
  if (!ymd.ok()) return "";
  std::ostringstream iso;
  iso << year << '-' << text.substr(0, 2) << '-' << text.substr(3, 2);
  return iso.str();
}

// Takes the record layout apart without the viewer's own code, so an error in the viewer's reader
// cannot hide in the expected rows.
std::vector<Decoded> decode(const std::vector<std::uint8_t>& log) {
  std::vector<Decoded> records;
  for (std::size_t at = 0; at + 20 <= log.size(); at += 20) {
    const auto* bytes = log.data() + at;
    std::size_t length = 0;
    while (length < 9 && bytes[length] != 0) ++length;
    const std::string_view date(reinterpret_cast<const char*>(bytes), length);
    Decoded record{static_cast<std::int64_t>(at / 20 + 1), utf8_of_date(date), iso_of_date(date), {}, 0};
    // Counter k lies at bytes 9 + 2k and 10 + 2k, so the last takes 17 and 18 and byte 19 is left
    // for the new callers.
    for (std::size_t k = 0; k < 5; ++k) record.counters[k] = bytes[9 + 2 * k] + 256u * bytes[10 + 2 * k];
    // Two's complement by hand: 127 stays 127, 128 becomes -128 and 200 becomes -56.
    record.new_callers = bytes[19] < 128 ? bytes[19] : bytes[19] - 256;
    records.push_back(record);
  }
  return records;
}

std::string csv_field(const std::string& text) {
  // Line breaks need no test here: byte 0x0A has already become a glyph in the UTF-8 date.
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  // A quote is doubled within the outer quotes: say "hi" becomes "say ""hi""".
  for (const char ch : text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

std::string json_string(const std::string& text) {
  std::string escaped = "\"";
  for (const char ch : text) {
    // Quote and backslash are enough, because the fixture's control bytes are glyphs by now.
    if (ch == '"' || ch == '\\') escaped += '\\';
    escaped += ch;
  }
  return escaped + "\"";
}

std::vector<std::string> expected_csv(const std::vector<Decoded>& records) {
  std::vector<std::string> lines = {"record,date,iso_date,calls,messages,uploads,downloads,doors,new_callers"};
  for (const Decoded& r : records) {
    std::ostringstream line;
    // A date that is no real day leaves iso_date empty between two commas; the JSON form writes
    // null for it.
    line << r.number << ',' << csv_field(r.date) << ',' << r.iso_date;
    for (const unsigned counter : r.counters) line << ',' << counter;
    line << ',' << r.new_callers;
    lines.push_back(line.str());
  }
  return lines;
}

std::vector<std::string> expected_json(const std::vector<Decoded>& records) {
  std::vector<std::string> lines;
  const char* names[] = {"calls", "messages", "uploads", "downloads", "doors"};
  for (const Decoded& r : records) {
    std::ostringstream line;
    line << "{\"record\":" << r.number << ",\"date\":" << json_string(r.date)
         << ",\"iso_date\":" << (r.iso_date.empty() ? "null" : json_string(r.iso_date));
    for (std::size_t k = 0; k < 5; ++k) line << ",\"" << names[k] << "\":" << r.counters[k];
    line << ",\"new_callers\":" << r.new_callers << "}";
    lines.push_back(line.str());
  }
  return lines;
}

TEST(TextOutputs, CsvAndJsonLinesEqualTheLogDecodedByHand) {
  struct Case {
    const char* name;
    ViewerOutput output;
    std::string_view line_end;
    std::vector<std::string> (*expected)(const std::vector<Decoded>&);
  };
  const Case cases[] = {{"csv", ViewerOutput::csv, "\r\n", expected_csv},
                        {"json", ViewerOutput::json_lines, "\n", expected_json}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRun run;
    run.write_log(fixture_log());
    ASSERT_EQ(run.run_export(c.output), 0);
    expect_lines(lines_of(run.exported, c.line_end), c.expected(decode(fixture_log())));
    EXPECT_FALSE(run.screen_opened);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_TRUE(run.diagnostics.lines.empty());
  }
}

TEST(TextOutputs, TheSummaryHasItsDocumentedLayout) {
  ViewerRun run;
  // The doors value 65535 counts as -1 here, giving 3 - 1 + 3 = 5, and the new-caller value 200
  // counts as -56, giving 2 - 56 + 5 = -49.
  run.write_log({day("12-25-95", 5, 7, 1, 40, 3, 2), day("12-26-95", 4242, 1, 9, 2, 65535, 200),
                 day("12-27-95", 30, 7, 9, 0, 3, 5)});
  ASSERT_EQ(run.run_export(ViewerOutput::summary), 0);
  // Averages lose their fraction towards zero: 4277 / 3 gives 1425 and -49 / 3 gives -16. When two
  // days share a maximum the earlier is named: uploads reach 9 on 12-26-95 and 12-27-95, and the
  // first of them is shown.
  EXPECT_EQ(run.exported,
            "records     3\n"
            "first       12-25-95\n"
            "last        12-27-95\n"
            "counter      average          total  maximum  date\n"
            "calls           1425           4277     4242  12-26-95\n"
            "uploads            6             19        9  12-26-95\n"
            "downloads         14             42       40  12-25-95\n"
            "messages           5             15        7  12-25-95\n"
            "doors              1              5        3  12-25-95\n"
            "new_callers      -16            -49        5  12-27-95\n");
  EXPECT_FALSE(run.screen_opened);
}

// The figures on the three screens, calls to new callers, from the value column to the frame.
std::vector<std::string> screen_figures(const ScreenGrid& grid, int value_column) {
  std::vector<std::string> values;
  for (int row = 9; row <= 14; ++row) values.push_back(ViewerRun::text(grid, row, value_column, 68));
  return values;
}

// The summary's counter lines, split into words: name, average, total, maximum, date.
std::vector<std::vector<std::string>> summary_rows(const std::string& summary) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(summary);
  std::string line;
  for (int k = 0; std::getline(lines, line); ++k) {
    if (k < 4) continue;  // records, first, last, and the heading
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string word; words >> word;) row.push_back(word);
    rows.push_back(row);
  }
  return rows;
}

TEST(TextOutputs, TheSummaryShowsTheStatisticsScreensFigures) {
  // Ties and negative values are where the two ways of showing the statistics could part:
  // downloads reach 7 on the first two days, doors 5 on the last two, and new-caller bytes 200 and
  // 255 stand for -56 and -1.
  const std::vector<DayRecord> log = {day("03-01-96", 65535, 65534, 0, 7, 0, 200),
                                      day("03-02-96", 3, 65535, 0, 7, 0, 255), day("03-03-96", 1, 2, 3, 4, 5, 6),
                                      day("03-04-96", 3, 0, 3, 1, 5, 6)};
  ViewerRun screens;
  screens.write_log(log);
  // S shows the averages, and each C moves on, to the totals and then the maxima; at_key(1) to
  // at_key(3) are those screens. The input ends there without a Q.
  ASSERT_EQ(screens.run(keys("SCC")), 0);
  ViewerRun summary;
  summary.write_log(log);
  ASSERT_EQ(summary.run_export(ViewerOutput::summary), 0);

  const auto averages = screen_figures(screens.at_key(1), 61);
  const auto totals = screen_figures(screens.at_key(2), 60);
  const auto maxima = screen_figures(screens.at_key(3), 56);
  const auto rows = summary_rows(summary.exported);
  // The loop below indexes six rows of five words, so a wrong count must stop the test here.
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(rows[k].at(0));
    ASSERT_EQ(rows[k].size(), 5u);
    EXPECT_EQ(rows[k][1], averages[k]);
    EXPECT_EQ(rows[k][2], totals[k]);
    std::istringstream maximum(maxima[k]);  // "%-3ld %s": the value, then the date
    std::string value, date;
    maximum >> value >> date;
    EXPECT_EQ(rows[k][3], value);
    EXPECT_EQ(rows[k][4], date);
  }
}

TEST(TextOutputs, RefuseALogWithoutAWholeRecordOnStandardErrorOnly) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::uint8_t>> log;  // none: no TALVEK.LOG
    bool directory = false;                        // a directory named TALVEK.LOG
    // What follows the path in the message, from its closing bracket on.
    const char* reason;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false, "): No such file or directory"},
      {"a directory", std::nullopt, true, "): Is a directory"},
      {"empty", std::vector<std::uint8_t>{}, false, "): 0 bytes, less than one 20-byte record"},
      {"19 bytes", std::vector<std::uint8_t>(19, '1'), false, "): 19 bytes, less than one 20-byte record"},
  };
  for (const ViewerOutput output : {ViewerOutput::csv, ViewerOutput::json_lines, ViewerOutput::summary}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ViewerRun run;
      if (c.log) run.write_log(*c.log);
      if (c.directory) std::filesystem::create_directory(run.directory / "TALVEK.LOG");
      EXPECT_EQ(run.run_export(output), 1);
      EXPECT_EQ(run.exported, "");
      EXPECT_EQ(run.standard_output, "");  // standard output is the data's: no screen text on it
      EXPECT_FALSE(run.screen_opened);
      // A file that is there but too short gives the first opening; a missing file and a directory
      // give the second.
      const std::string opening =
          c.log && !c.directory ? "talvekvw: no records in TALVEK.LOG (" : "talvekvw: cannot open TALVEK.LOG (";
      const std::string path = (run.directory / "TALVEK.LOG").string();
      // Comparing the whole vector also proves that there is exactly one line of diagnostics.
      EXPECT_EQ(run.diagnostics.lines, std::vector<std::string>{opening + path + c.reason});
    }
  }
}

TEST(TextOutputs, StreamInBlocksAndStopAtAFailedWrite) {
  // The widest values make long rows: the last is 62 bytes with its line end, so the CSV comes to
  // about 1.2 million bytes, enough for more than ten blocks of 64 KiB.
  const std::vector<DayRecord> long_log(20000, day("12-25-95", 65535, 65535, 65535, 65535, 65535, 128));
  ViewerRun run;
  run.write_log(long_log);
  ASSERT_EQ(run.run_export(ViewerOutput::csv), 0);
  EXPECT_EQ(lines_of(run.exported, "\r\n").size(), 20001u);
  EXPECT_GT(run.output_blocks.size(), 10u);
  // A row may carry a block past 65536 bytes before it is written; the extra 100 leave room for
  // one such row.
  for (const std::size_t block : run.output_blocks) EXPECT_LE(block, 65536u + 100u);

  ViewerRun full;
  full.write_log(long_log);
  // Makes the write fail as on a full disk, which must end the export with exit code 1 and one
  // diagnostic.
  full.output_error = ENOSPC;
  EXPECT_EQ(full.run_export(ViewerOutput::json_lines), 1);
  EXPECT_EQ(full.output_blocks.size(), 1u);  // nothing more after the first failure
  EXPECT_EQ(full.diagnostics.lines,
            std::vector<std::string>{"talvekvw: cannot write standard output: No space left on device"});
}

}  // namespace
}  // namespace talvek::test_support
