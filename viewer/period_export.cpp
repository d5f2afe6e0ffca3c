#include "viewer/period_export.h"

#include <array>
#include <optional>
#include <string>

#include "viewer/calendar.h"
#include "viewer/chosen_records.h"
#include "viewer/statistics.h"

namespace talvek {
namespace {

using DateField = std::array<std::uint8_t, kDayDateSize>;

// One row's figures: a period, or all the chosen records.
struct FigureRow {
  std::int64_t key = 0;
  DateField first_date{};  // of the row's first and last record in the log's order
  DateField last_date{};
  StatisticsAccumulator figures;
};

// Gathers the chosen records into rows and hands each finished row to
// finish_row(row), which returns false once the output has failed. The
// records of a row that follow each other in a block are added to its
// figures in one call, as the screens add a whole block.
template <class FinishRow>
class RowGatherer {
 public:
  RowGatherer(std::optional<PeriodLength> by, FinishRow finish_row) : by_(by), finish_row_(finish_row) {}

  bool take(std::span<const std::uint8_t, kDayRecordSize> record, const std::optional<CalendarDate>& date) {
    std::int64_t key = 0;
    if (by_) {
      if (!date) return true;  // a period holds the records dated in it
      key = period_key(*date, *by_);
    }
    if (open_ && key != row_.key && !close_row()) return false;
    if (!open_) {
      row_ = FigureRow{};
      row_.key = key;
      std::copy_n(record.begin(), kDayDateSize, row_.first_date.begin());
      open_ = true;
    }
    std::copy_n(record.begin(), kDayDateSize, row_.last_date.begin());
    if (record.data() != run_end_) {
      add_run();
      run_begin_ = record.data();
    }
    run_end_ = record.data() + kDayRecordSize;
    return true;
  }
  // The block's bytes are about to be replaced.
  void end_block() { add_run(); }
  // Finishes the last row, when there is one.
  void finish() {
    if (open_) close_row();
  }

 private:
  void add_run() {
    if (run_begin_ != run_end_) row_.figures.add_records(std::span<const std::uint8_t>(run_begin_, run_end_));
    run_begin_ = run_end_ = nullptr;
  }
  bool close_row() {
    add_run();
    open_ = false;
    return finish_row_(row_);
  }

  std::optional<PeriodLength> by_;
  FinishRow finish_row_;
  FigureRow row_;
  bool open_ = false;
  const std::uint8_t* run_begin_ = nullptr;
  const std::uint8_t* run_end_ = nullptr;
};

// Hands each row to finish_row(row); the number of records without a valid date that the scan met.
template <class FinishRow>
std::int64_t gather_rows(LogFile& log, const ExportSelection& selection, FinishRow finish_row) {
  RowGatherer<FinishRow> rows(selection.by, finish_row);
  const std::int64_t undated = scan_chosen(
      log, selection,
      [&rows](std::span<const std::uint8_t, kDayRecordSize> record, std::int64_t,
              const std::optional<CalendarDate>& date) { return rows.take(record, date); },
      [&rows] { rows.end_block(); });
  rows.finish();
  return undated;
}

// The counters in the records' and the daily outputs' order, each with its
// place in the screens' order (LogStatistics): calls, messages, uploads,
// downloads, doors, new callers.
struct CounterColumn {
  std::string_view name;
  std::size_t figure;
};
constexpr std::array<CounterColumn, kStatisticsCounters> kRecordOrder = {
    {{"calls", 0}, {"messages", 3}, {"uploads", 1}, {"downloads", 2}, {"doors", 4}, {"new_callers", 5}}};

// Every record of a period has a valid date, and so have its maxima's dates.
CalendarDate date_of(const DateField& field) { return record_date(field).value_or(CalendarDate{}); }

// One period's fields in a CSV line or a JSON object, in the same order and
// under the same names.
class RowWriter {
 public:
  RowWriter(char* out, bool json) : out_(out), json_(json) {}
  void text(std::string_view name, std::string_view value) {
    key(name);
    if (json_) *out_++ = '"';
    out_ = put(out_, value);
    if (json_) *out_++ = '"';
  }
  void date(std::string_view name, CalendarDate value) {
    std::array<char, 16> iso{};
    text(name, std::string_view(iso.data(), put_iso_date(iso.data(), value)));
  }
  void number(std::string_view name, std::int64_t value) {
    key(name);
    out_ = put_number(out_, value);
  }
  char* end() { return put(out_, json_ ? "}\n" : "\r\n"); }

 private:
  void key(std::string_view name) {
    if (json_) {
      out_ = put(out_, first_ ? "{\"" : ",\"");
      out_ = put(out_, name);
      out_ = put(out_, "\":");
    } else if (!first_) {
      *out_++ = ',';
    }
    first_ = false;
  }
  char* out_;
  bool json_;
  bool first_ = true;
};

// The names of the fields, joined by commas: the CSV header.
std::string period_header() {
  std::string header = "period,first_date,last_date,days";
  for (const CounterColumn& counter : kRecordOrder) header += "," + std::string(counter.name);
  for (const CounterColumn& counter : kRecordOrder) header += ",avg_" + std::string(counter.name);
  for (const CounterColumn& counter : kRecordOrder) {
    header += ",max_" + std::string(counter.name) + ",max_" + std::string(counter.name) + "_date";
  }
  return header + "\r\n";
}

char* put_period_row(char* out, const FigureRow& row, PeriodLength by, bool json) {
  const LogStatistics& figures = row.figures.statistics();
  RowWriter fields(out, json);
  fields.text("period", period_name(date_of(row.first_date), by));
  fields.date("first_date", date_of(row.first_date));
  fields.date("last_date", date_of(row.last_date));
  fields.number("days", figures.record_count);
  for (const CounterColumn& counter : kRecordOrder) fields.number(counter.name, figures.totals[counter.figure]);
  std::array<char, 32> name{};
  const auto named = [&name](std::string_view prefix, std::string_view counter, std::string_view suffix = "") {
    char* end = put(put(put(name.data(), prefix), counter), suffix);
    return std::string_view(name.data(), end);
  };
  for (const CounterColumn& counter : kRecordOrder) {
    fields.number(named("avg_", counter.name), figures.average(counter.figure));
  }
  for (const CounterColumn& counter : kRecordOrder) {
    fields.number(named("max_", counter.name), figures.maxima[counter.figure]);
    fields.date(named("max_", counter.name, "_date"), date_of(figures.maxima_dates[counter.figure]));
  }
  return fields.end();
}

// `text` or `value` left- or right-aligned in `width` columns (more when it is longer).
char* put_left(char* out, std::string_view text, std::size_t width) {
  out = put(out, text);
  for (std::size_t k = text.size(); k < width; ++k) *out++ = ' ';
  return out;
}
char* put_right(char* out, std::string_view text, std::size_t width) {
  for (std::size_t k = text.size(); k < width; ++k) *out++ = ' ';
  return put(out, text);
}
char* put_right(char* out, std::int64_t value, std::size_t width) {
  std::array<char, 24> digits{};
  return put_right(out, std::string_view(digits.data(), put_number(digits.data(), value)), width);
}

// The summary's counter names, in the screens' order.
constexpr std::array<std::string_view, kStatisticsCounters> kScreenOrder = {"calls",    "uploads", "downloads",
                                                                            "messages", "doors",   "new_callers"};

// The plain table of periods: the period, its records, and each counter's
// total in the screens' order, in columns as wide as their names and more.
constexpr std::size_t kPeriodWidth = 9;
constexpr std::size_t kDaysWidth = 6;
constexpr std::size_t kTotalWidth = 10;

char* put_table_heading(char* out) {
  out = put_right(put_left(out, "period", kPeriodWidth), "days", kDaysWidth);
  for (const std::string_view name : kScreenOrder) out = put_right(out, name, std::max(kTotalWidth, name.size() + 1));
  return put(out, "\n");
}

char* put_table_row(char* out, const FigureRow& row, PeriodLength by) {
  out = put_left(out, period_name(date_of(row.first_date), by), kPeriodWidth);
  out = put_right(out, row.figures.statistics().record_count, kDaysWidth);
  for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
    out = put_right(out, row.figures.statistics().totals[k], std::max(kTotalWidth, kScreenOrder[k].size() + 1));
  }
  return put(out, "\n");
}

// "3 records without a valid date", with ", left out" where the figures leave them out.
std::string undated_line(std::int64_t undated, bool left_out) {
  return std::to_string(undated) + (undated == 1 ? " record" : " records") + " without a valid date" +
         (left_out ? ", left out" : "") + "\n";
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

std::string summary_of(const FigureRow& row) {
  const LogStatistics& figures = row.figures.statistics();
  SummaryText summary;
  summary.line("records", std::to_string(figures.record_count));
  summary.line("first", date_utf8(day_date_text(row.first_date)));
  summary.line("last", date_utf8(day_date_text(row.last_date)));
  summary.counter_line("counter", "average", "total", "maximum", "date");
  for (std::size_t k = 0; k < kStatisticsCounters; ++k) {
    summary.counter_line(kScreenOrder[k], std::to_string(figures.average(k)), std::to_string(figures.totals[k]),
                         std::to_string(figures.maxima[k]), date_utf8(figures.maximum_date(k)));
  }
  return summary.text();
}

// Without --from and --to, the summary's records follow each other from the
// first one chosen to the log's end: they are added a whole block at a
// time, as the screens add them.
std::int64_t add_following_records(LogFile& log, std::int64_t first_record, std::optional<FigureRow>& row) {
  std::int64_t undated = 0;
  log.scan_blocks(
      [&](std::span<const std::uint8_t> records, std::int64_t) {
        if (!row) {
          row.emplace();
          std::copy_n(records.begin(), kDayDateSize, row->first_date.begin());
        }
        row->figures.add_records(records);
        for (std::size_t at = 0; at < records.size(); at += kDayRecordSize) {
          if (!record_date(records.subspan(at, kDayRecordSize))) ++undated;
        }
        std::copy_n(records.end() - kDayRecordSize, kDayDateSize, row->last_date.begin());
        return true;
      },
      first_record);
  return undated;
}

ExportOutcome export_summary(LogFile& log, const OutputWriter& write, const ExportSelection& selection) {
  std::optional<FigureRow> chosen;
  const std::int64_t undated = selection.by_date()
                                   ? gather_rows(log, selection,
                                                 [&chosen](const FigureRow& row) {
                                                   chosen = row;
                                                   return true;
                                                 })
                                   : add_following_records(log, choice_start(log, selection).first_record, chosen);
  if (!chosen) return {.nothing_chosen = true};
  std::string text = summary_of(*chosen);
  if (undated > 0) text += undated_line(undated, selection.by_date());
  return {.write_error = write(text)};
}

// The rows of periods, each written as it is finished; the heading comes
// with the first, so that an empty choice writes nothing.
ExportOutcome export_periods(LogFile& log, ViewerOutput output, const OutputWriter& write,
                             const ExportSelection& selection) {
  const PeriodLength by = *selection.by;
  OutputBlock text(write);
  bool any = false;
  const auto write_row = [&](const FigureRow& row) {
    if (!any) {
      static const std::string kCsvHeader = period_header();
      if (output == ViewerOutput::csv) text.end_line(put(text.cursor(), kCsvHeader));
      if (output == ViewerOutput::summary) text.end_line(put_table_heading(text.cursor()));
      any = true;
    }
    char* const out = text.cursor();
    return text.end_line(output == ViewerOutput::summary
                             ? put_table_row(out, row, by)
                             : put_period_row(out, row, by, output == ViewerOutput::json_lines));
  };
  const std::int64_t undated = gather_rows(log, selection, write_row);
  if (!any) return {.nothing_chosen = true};
  if (output == ViewerOutput::summary && undated > 0) {
    text.end_line(put(text.cursor(), undated_line(undated, true)));
  }
  return {.write_error = text.finish()};
}

}  // namespace

ExportOutcome export_figures(LogFile& log, ViewerOutput output, const OutputWriter& write,
                             const ExportSelection& selection) {
  if (!selection.by) return export_summary(log, write, selection);
  return export_periods(log, output, write, selection);
}

}  // namespace talvek
