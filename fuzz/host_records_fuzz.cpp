// The host's SFNODE.DAT and SFSYSTEM.DAT heads and the 20-byte day records
// decoded from arbitrary bytes: every text within its field's capacity,
// every day record encoded back to the bytes it came from.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/records.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check_host_records(std::span<const std::uint8_t> bytes) {
  const talvek::NodeRecord node =
      talvek::decode_node_record(bytes.first(std::min(bytes.size(), talvek::kNodeRecordSize)));
  require(node.data_dir.size() <= talvek::kDataDirCapacity);
  require(node.data_dir.find('\0') == std::string::npos);

  const talvek::SystemRecord system =
      talvek::decode_system_record(bytes.first(std::min(bytes.size(), talvek::kSystemRecordSize)));
  require(system.date.size() <= talvek::kDayDateCapacity);
  require(system.sysop_name.size() <= talvek::kSysopNameCapacity);
}

// The first two bytes choose an offset and a capacity anywhere in or past the rest.
void check_length_prefixed_text(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return;
  const std::size_t offset = bytes[0];
  const std::size_t capacity = bytes[1];
  const std::span<const std::uint8_t> record = bytes.subspan(2);
  const std::string text = talvek::take_length_prefixed_text(record, offset, capacity);
  require(text.size() <= capacity);
  require(text.size() <= 127);
  require(text.find('\0') == std::string::npos);
  if (offset + text.size() < record.size()) {
    require(std::equal(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(offset) + 1,
                       [](char ch, std::uint8_t byte) { return static_cast<std::uint8_t>(ch) == byte; }));
  }
}

void check_day_record(std::span<const std::uint8_t> bytes) {
  const talvek::DayRecord record = talvek::decode_day_record(bytes);
  require(record.date_text().size() <= talvek::kDayDateSize);
  const talvek::DayRecordBytes encoded = talvek::encode_day_record(record);
  const std::size_t known = std::min(bytes.size(), talvek::kDayRecordSize);
  require(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(known), encoded.begin()));
  require(std::all_of(encoded.begin() + static_cast<std::ptrdiff_t>(known), encoded.end(),
                      [](std::uint8_t b) { return b == 0; }));

  // A short read leaves the fields it did not reach as they were.
  talvek::DayRecord kept;
  kept.set_date("KEPTDATE");
  kept.calls = kept.messages = kept.uploads = kept.downloads = kept.doors = 0xBEEF;
  kept.new_callers = 0xEE;
  const talvek::DayRecordBytes before = talvek::encode_day_record(kept);
  talvek::decode_day_record(bytes, kept);
  const talvek::DayRecordBytes after = talvek::encode_day_record(kept);
  for (std::size_t i = 0; i < talvek::kDayRecordSize; ++i) require(after[i] == (i < known ? bytes[i] : before[i]));

  talvek::DayRecord dated;
  dated.set_date(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  require(dated.date_text().size() <= talvek::kDayDateCapacity);
  require(dated.date[talvek::kDayDateCapacity] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check_host_records(bytes);
  check_length_prefixed_text(bytes);
  check_day_record(bytes);
  return 0;
}
