#pragma once
// TALVEK.LOG as the viewer reads it. The viewer never writes the log, so it is
// opened read-only: a log owned by the BBS's user, or on a read-only share,
// can still be viewed. The record count is taken once, when the log is
// opened; browsing reads one record afresh each time, and the date search and
// the statistics scan the whole log in 128 KiB blocks, so a scan costs a few
// system calls per block rather than one per record, and memory stays one
// block whatever the log's size.
//
// A scan covers the whole records within the start-up count: a trailing part
// record is passed over, and records appended while the viewer runs are left
// out, so that the record a search finds can always be browsed and the
// averages divide the totals of exactly the records they count. A log that
// has shrunk since start-up ends the scan at its present end.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "platform/file_version.h"
#include "platform/files.h"

namespace talvek {

class LogFile {
 public:
  // 6552 whole records per block, about the 128 KiB that cat reads at a
  // time: half the system calls of 64 KiB blocks; larger ones measured no faster.
  static constexpr std::size_t kBlockSize = 131040;

  LogFile() = default;
  // Takes the open log; its record count is its length divided by 20.
  explicit LogFile(BinaryFile file);

  std::int64_t record_count() const { return record_count_; }
  // Reads record `index` into `record`; a short or failed read leaves the
  // fields it did not reach as they were.
  void read_record(std::int64_t index, DayRecord& record);
  // Calls visit(records, first_index) for each block of whole records from
  // record `from` (the first by default), in order: `records` holds a whole
  // number of 20-byte records, the first of them record `first_index`.
  // Stops early when visit returns false.
  template <class Visit>
  void scan_blocks(Visit visit, std::int64_t from = 0);
  // Calls visit(bytes, index) for each whole record from record `from`, in
  // order, with the record's 20 bytes; stops early when visit returns false.
  template <class Visit>
  void scan(Visit visit, std::int64_t from = 0);
  // The log's version now, to tell whether figures from an earlier scan still hold.
  FileVersion version() const { return file_version(file_); }
  void close() { file_.close(); }

 private:
  BinaryFile file_;
  std::int64_t record_count_ = 0;
  std::vector<std::uint8_t> block_;
};

template <class Visit>
void LogFile::scan_blocks(Visit visit, std::int64_t from) {
  if (!file_.seek(from * static_cast<std::int64_t>(kDayRecordSize))) return;
  if (block_.empty()) block_.resize(kBlockSize);
  std::int64_t index = from;
  while (index < record_count_) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(block_.size()), (record_count_ - index) * static_cast<std::int64_t>(kDayRecordSize)));
    const std::size_t read = file_.read(std::span<std::uint8_t>(block_.data(), wanted));
    const std::size_t whole = read / kDayRecordSize;
    if (whole > 0 && !visit(std::span<const std::uint8_t>(block_.data(), whole * kDayRecordSize), index)) return;
    index += static_cast<std::int64_t>(whole);
    if (read < wanted) return;  // the end of the file, or a read error
  }
}

template <class Visit>
void LogFile::scan(Visit visit, std::int64_t from) {
  scan_blocks(
      [&visit](std::span<const std::uint8_t> records, std::int64_t first_index) {
        for (std::size_t at = 0; at < records.size(); at += kDayRecordSize) {
          const std::span<const std::uint8_t, kDayRecordSize> bytes(records.data() + at, kDayRecordSize);
          if (!visit(bytes, first_index + static_cast<std::int64_t>(at / kDayRecordSize))) return false;
        }
        return true;
      },
      from);
}

// The index of the first record whose date text equals `text`, ignoring the
// case of letters; none when no record matches.
std::optional<std::int64_t> find_date(LogFile& log, std::string_view text);

}  // namespace talvek
