#include "viewer/history_export.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/common.h"
#include "viewer/statistics.h"

namespace talvek {
namespace {

constexpr std::size_t kOutputBlock = std::size_t{64} * 1024;
// More than the longest line: a 19-digit record number, a date of nine
// three-byte glyphs (twice over where escaped), the counters and the names.
constexpr std::size_t kLineRoom = 512;

// A block of text with room for one more line at every line's end; handed
// on whenever it is full. After a failed write it keeps the error and hands
// on nothing more.
class OutputBlock {
 public:
  explicit OutputBlock(const OutputWriter& write) : write_(write), text_(kOutputBlock + kLineRoom) {}
  char* cursor() { return text_.data() + used_; }
  // Takes the line written up to `end`; false once a write has failed.
  bool end_line(char* end) {
    used_ = static_cast<std::size_t>(end - text_.data());
    if (used_ >= kOutputBlock) flush();
    return error_ == 0;
  }
  int finish() {
    flush();
    return error_;
  }

 private:
  void flush() {
    if (error_ == 0 && used_ > 0) error_ = write_(std::string_view(text_.data(), used_));
    used_ = 0;
  }
  const OutputWriter& write_;
  std::vector<char> text_;
  std::size_t used_ = 0;
  int error_ = 0;
};

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int k = 0; k < 100; ++k) {
    pairs[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
    pairs[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
  }
  return pairs;
}();

char* put_pair(char* out, unsigned value) {
  return put(out, std::string_view(&kDigitPairs[std::size_t{2} * value], 2));
}

// A number from 0 to 65535 in decimal.
char* put_counter(char* out, unsigned value) {
  if (value >= 10000) *out++ = static_cast<char>('0' + value / 10000);
  if (value >= 1000) *out++ = static_cast<char>('0' + value / 1000 % 10);
  if (value >= 100) *out++ = static_cast<char>('0' + value / 100 % 10);
  if (value >= 10) return put_pair(out, value % 100);
  *out = static_cast<char>('0' + value);
  return out + 1;
}

char* put_signed(char* out, int value) {
  if (value < 0) *out++ = '-';
  return put_counter(out, static_cast<unsigned>(value < 0 ? -value : value));
}

// The record number as decimal text, from 1, counted up in place.
class RecordNumber {
 public:
  RecordNumber() { digits_[first_] = '1'; }
  // Writes the number: a whole digit field's worth of bytes is copied, and
  // the cursor moves on by the number's length.
  char* put(char* out) const {
    std::memcpy(out, digits_.data() + first_, kDigits);
    return out + (kDigits - first_);
  }
  void count_up() {
    std::size_t at = kDigits;
    while (at > first_ && digits_[at - 1] == '9') digits_[--at] = '0';
    if (at == first_) {
      digits_[--first_] = '1';
    } else {
      ++digits_[at - 1];
    }
  }

 private:
  static constexpr std::size_t kDigits = 20;
  std::array<char, 2 * kDigits> digits_{};  // the digits end at kDigits; what follows pads the copy
  std::size_t first_ = kDigits - 1;
};

// What a date's bytes need in the outputs, one bit each, or-ed over the date.
enum ByteKind : std::uint8_t {
  kGlyph = 1,  // outside printable ASCII: written as its CP437 glyph
  kComma = 2,
  kQuote = 4,
  kBackslash = 8,
};

constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    if (byte < 0x20 || byte > 0x7E) kinds[byte] = kGlyph;
  }
  kinds[','] = kComma;
  kinds['"'] = kQuote;
  kinds['\\'] = kBackslash;
  return kinds;
}();

std::uint8_t kinds_of(std::string_view date) {
  std::uint8_t kinds = 0;
  for (const char ch : date) kinds |= kByteKinds[static_cast<std::uint8_t>(ch)];
  return kinds;
}

// `date` as UTF-8: printable ASCII as itself, every other byte as its CP437
// glyph, so no byte of the log becomes a control character (a CR or LF byte
// becomes ♪ or ◙). `escape` goes before every byte of kind `special`.
char* put_date_text(char* out, std::string_view date, std::uint8_t special = 0, char escape = '\0') {
  for (const char ch : date) {
    if (kByteKinds[static_cast<std::uint8_t>(ch)] & special) *out++ = escape;
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte >= 0x20 && byte <= 0x7E) {
      *out++ = ch;
    } else {
      std::string glyph;
      append_glyph_utf8(glyph, byte);
      out = put(out, glyph);
    }
  }
  return out;
}

// The date field of a record: all nine bytes are copied, and the cursor moves on by the date's length.
char* put_plain_date(char* out, std::span<const std::uint8_t, kDayRecordSize> bytes, std::size_t length) {
  std::memcpy(out, bytes.data(), kDayDateSize);
  return out + length;
}

// A CSV field is quoted when it holds a comma or a quote, a quote being written twice.
char* put_csv_date(char* out, std::span<const std::uint8_t, kDayRecordSize> bytes, std::string_view date) {
  const std::uint8_t kinds = kinds_of(date);
  if (kinds == 0) return put_plain_date(out, bytes, date.size());
  if ((kinds & (kComma | kQuote)) == 0) return put_date_text(out, date);
  *out++ = '"';
  out = put_date_text(out, date, kQuote, '"');
  *out++ = '"';
  return out;
}

// A JSON string: the glyphs hold no control character, so only the quote and
// the backslash need escaping.
char* put_json_date(char* out, std::span<const std::uint8_t, kDayRecordSize> bytes, std::string_view date) {
  *out++ = '"';
  out = kinds_of(date) == 0 ? put_plain_date(out, bytes, date.size())
                            : put_date_text(out, date, kQuote | kBackslash, '\\');
  *out++ = '"';
  return out;
}

constexpr bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
constexpr int two_digits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

constexpr int days_in_month(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The year of a date text of the form MM-DD-YY with a real month and day,
// 80-99 being 1980-1999 and 00-79 2000-2079; 0 for any other text.
int iso_year(std::string_view date) {
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return 0;
  for (const std::size_t at : {0, 1, 3, 4, 6, 7}) {
    if (!is_digit(date[at])) return 0;
  }
  const int month = two_digits(date, 0);
  const int day = two_digits(date, 3);
  const int short_year = two_digits(date, 6);
  const int year = short_year >= 80 ? 1900 + short_year : 2000 + short_year;
  const bool real_day = month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
  return real_day ? year : 0;
}

// YYYY-MM-DD of a date whose iso_year is `year`.
char* put_iso_date(char* out, std::string_view date, int year) {
  out = put_counter(out, static_cast<unsigned>(year));
  *out++ = '-';
  out = put(out, date.substr(0, 2));
  *out++ = '-';
  return put(out, date.substr(3, 2));
}

// The five counters in the record's order, with their names.
constexpr std::size_t kCounterOffsets[] = {kDayCallsOffset, kDayMessagesOffset, kDayUploadsOffset, kDayDownloadsOffset,
                                           kDayDoorsOffset};
constexpr std::string_view kJsonCounterKeys[] = {
    ",\"calls\":", ",\"messages\":", ",\"uploads\":", ",\"downloads\":", ",\"doors\":"};
int new_callers_of(std::span<const std::uint8_t, kDayRecordSize> bytes) {
  return static_cast<std::int8_t>(bytes[kDayNewCallersOffset]);
}

char* put_csv_record(char* out, const RecordNumber& number, std::span<const std::uint8_t, kDayRecordSize> bytes) {
  const std::string_view date = day_date_text(bytes);
  out = number.put(out);
  *out++ = ',';
  out = put_csv_date(out, bytes, date);
  *out++ = ',';
  if (const int year = iso_year(date)) out = put_iso_date(out, date, year);
  for (const std::size_t offset : kCounterOffsets) {
    *out++ = ',';
    out = put_counter(out, day_counter_at(bytes, offset));
  }
  *out++ = ',';
  out = put_signed(out, new_callers_of(bytes));
  return put(out, "\r\n");
}

char* put_json_record(char* out, const RecordNumber& number, std::span<const std::uint8_t, kDayRecordSize> bytes) {
  const std::string_view date = day_date_text(bytes);
  out = put(out, "{\"record\":");
  out = number.put(out);
  out = put(out, ",\"date\":");
  out = put_json_date(out, bytes, date);
  if (const int year = iso_year(date)) {
    out = put(out, ",\"iso_date\":\"");
    out = put_iso_date(out, date, year);
    *out++ = '"';
  } else {
    out = put(out, ",\"iso_date\":null");
  }
  for (std::size_t k = 0; k < std::size(kCounterOffsets); ++k) {
    out = put(out, kJsonCounterKeys[k]);
    out = put_counter(out, day_counter_at(bytes, kCounterOffsets[k]));
  }
  out = put(out, ",\"new_callers\":");
  out = put_signed(out, new_callers_of(bytes));
  return put(out, "}\n");
}

template <class PutRecord>
int export_records(LogFile& log, std::string_view header, const OutputWriter& write, PutRecord put_record) {
  OutputBlock output(write);
  output.end_line(put(output.cursor(), header));
  RecordNumber number;
  log.scan([&](std::span<const std::uint8_t, kDayRecordSize> bytes, std::int64_t) {
    char* end = put_record(output.cursor(), number, bytes);
    number.count_up();
    return output.end_line(end);
  });
  return output.finish();
}

// The summary's lines: a name in 12 columns, then the fields, without trailing blanks.
class SummaryText {
 public:
  void line(std::string_view name, std::string_view rest) {
    std::string line(name);
    line.resize(std::max<std::size_t>(line.size(), 12), ' ');
    line.append(rest);
    line.erase(line.find_last_not_of(' ') + 1);
    text_ += line + "\n";
  }
  // The counter columns: average, total and maximum right-aligned, then the date.
  void counter_line(std::string_view name, std::string_view average, std::string_view total, std::string_view maximum,
                    std::string_view date) {
    line(name, right_aligned(average, 8) + " " + right_aligned(total, 14) + " " + right_aligned(maximum, 8) + "  " +
                   std::string(date));
  }
  const std::string& text() const { return text_; }

 private:
  static std::string right_aligned(std::string_view text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + std::string(text);
  }
  std::string text_;
};

std::string date_utf8(std::string_view date) {
  std::string text(date.size() * 3, '\0');
  text.resize(static_cast<std::size_t>(put_date_text(text.data(), date) - text.data()));
  return text;
}

// The summary's counter names in the screens' order.
constexpr std::string_view kSummaryNames[kStatisticsCounters] = {"calls",    "uploads", "downloads",
                                                                 "messages", "doors",   "new_callers"};

int export_summary(LogFile& log, const OutputWriter& write) {
  const LogStatistics statistics = compute_statistics(log);
  DayRecord first;
  DayRecord last;
  log.read_record(0, first);
  log.read_record(log.record_count() - 1, last);

  SummaryText summary;
  summary.line("records", std::to_string(log.record_count()));
  summary.line("first", date_utf8(first.date_text()));
  summary.line("last", date_utf8(last.date_text()));
  summary.counter_line("counter", "average", "total", "maximum", "date");
  for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
    summary.counter_line(kSummaryNames[k], std::to_string(statistics.average(k)), std::to_string(statistics.totals[k]),
                         std::to_string(statistics.maxima[k]), date_utf8(statistics.maximum_date(k)));
  }
  return write(summary.text());
}

}  // namespace

int export_history(LogFile& log, ViewerOutput output, const OutputWriter& write) {
  switch (output) {
    case ViewerOutput::csv:
      return export_records(log, "record,date,iso_date,calls,messages,uploads,downloads,doors,new_callers\r\n", write,
                            put_csv_record);
    case ViewerOutput::json_lines: return export_records(log, "", write, put_json_record);
    case ViewerOutput::summary: return export_summary(log, write);
    case ViewerOutput::screen: break;
  }
  return 0;
}

}  // namespace talvek
