#include "viewer/log_file.h"

#include <algorithm>
#include <array>

namespace talvek {

LogFile::LogFile(BinaryFile file) : file_(std::move(file)) {
  const std::int64_t length = file_.length();
  record_count_ = length > 0 ? length / static_cast<std::int64_t>(kDayRecordSize) : 0;
}

void LogFile::read_record(std::int64_t index, DayRecord& record) {
  if (!file_.seek(index * static_cast<std::int64_t>(kDayRecordSize))) return;
  DayRecordBytes bytes{};
  const std::size_t read = file_.read(bytes);
  decode_day_record(std::span<const std::uint8_t>(bytes.data(), read), record);
}

std::string_view record_date_text(std::span<const std::uint8_t, kDayRecordSize> bytes) {
  const auto date = bytes.first<kDayDateSize>();
  const auto end = std::find(date.begin(), date.end(), std::uint8_t{0});
  return std::string_view(reinterpret_cast<const char*>(date.data()), static_cast<std::size_t>(end - date.begin()));
}

namespace {

constexpr char lower_case(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_case(x) == lower_case(y); });
}

}  // namespace

std::optional<std::int64_t> find_date(LogFile& log, std::string_view text) {
  std::optional<std::int64_t> found;
  log.scan([&](std::span<const std::uint8_t, kDayRecordSize> bytes, std::int64_t index) {
    if (!equal_ignoring_case(record_date_text(bytes), text)) return true;
    found = index;
    return false;
  });
  return found;
}

}  // namespace talvek
