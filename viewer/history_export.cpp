#include "viewer/history_export.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/common.h"
#include "viewer/calendar.h"
#include "viewer/chosen_records.h"
#include "viewer/period_export.h"

namespace talvek {
namespace {

// A record number as decimal text, counted up in place.
class RecordNumber {
 public:
  explicit RecordNumber(std::int64_t number = 1) {
    do {
      digits_[--first_] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
  }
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
  std::size_t first_ = kDigits;
};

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
  if (const std::optional<CalendarDate> day = record_date(bytes)) out = put_iso_date(out, *day);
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
  if (const std::optional<CalendarDate> day = record_date(bytes)) {
    out = put(out, ",\"iso_date\":\"");
    out = put_iso_date(out, *day);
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

// Every record, as fast as the log can be read.
template <class PutRecord>
int export_every_record(LogFile& log, std::string_view header, const OutputWriter& write, PutRecord put_record) {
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

// The chosen records, each with its number in the log; the header comes
// with the first of them, so that an empty choice writes nothing.
template <class PutRecord>
ExportOutcome export_chosen_records(LogFile& log, std::string_view header, const OutputWriter& write,
                                    PutRecord put_record, const ExportSelection& selection) {
  OutputBlock output(write);
  bool any = false;
  RecordNumber number;
  std::int64_t next_index = 0;
  const auto take = [&](std::span<const std::uint8_t, kDayRecordSize> bytes, std::int64_t index,
                        const std::optional<CalendarDate>&) {
    if (!any) output.end_line(put(output.cursor(), header));
    any = true;
    if (index != next_index) number = RecordNumber(index + 1);
    char* end = put_record(output.cursor(), number, bytes);
    number.count_up();
    next_index = index + 1;
    return output.end_line(end);
  };
  scan_chosen(log, selection, take, [] {});
  if (!any) return {.nothing_chosen = true};
  return {.write_error = output.finish()};
}

template <class PutRecord>
ExportOutcome export_records(LogFile& log, std::string_view header, const OutputWriter& write, PutRecord put_record,
                             const ExportSelection& selection) {
  if (!selection.chooses()) return {.write_error = export_every_record(log, header, write, put_record)};
  return export_chosen_records(log, header, write, put_record, selection);
}

}  // namespace

ExportOutcome export_history(LogFile& log, ViewerOutput output, const OutputWriter& write,
                             const ExportSelection& selection) {
  if (output == ViewerOutput::summary || selection.by) return export_figures(log, output, write, selection);
  switch (output) {
    case ViewerOutput::csv:
      return export_records(log, "record,date,iso_date,calls,messages,uploads,downloads,doors,new_callers\r\n", write,
                            put_csv_record, selection);
    case ViewerOutput::json_lines: return export_records(log, "", write, put_json_record, selection);
    case ViewerOutput::summary:
    case ViewerOutput::screen: break;
  }
  return {};
}

}  // namespace talvek
