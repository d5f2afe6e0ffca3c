#include "viewer/log_file.h"

#include <algorithm>
#include <array>

#include "common/ascii.h"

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

namespace {

// Whether the record's date text equals `text`, ignoring case, without first
// measuring the date: its first text.size() bytes match and hold no NUL, and
// the field ends there.
bool date_equals(std::span<const std::uint8_t, kDayRecordSize> bytes, std::string_view text) {
  if (text.size() > kDayDateSize) return false;
  if (text.size() < kDayDateSize && bytes[text.size()] != 0) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<char>(bytes[i]);
    if (ch == '\0' || ascii_lower(ch) != ascii_lower(text[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> find_date(LogFile& log, std::string_view text) {
  std::optional<std::int64_t> found;
  log.scan([&](std::span<const std::uint8_t, kDayRecordSize> bytes, std::int64_t index) {
    if (!date_equals(bytes, text)) return true;
    found = index;
    return false;
  });
  return found;
}

}  // namespace talvek
