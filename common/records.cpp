/*
 * Turns the fixed-size records into structs and, for the day record, back into bytes. Encoding and
 * decoding a day share one set of offsets, and decoding lays the incoming bytes over the encoded
 * current values, so both directions must change together. The host's node and system records are
 * only decoded, through accessors that give 0 past the end, so no length check comes first.
 */
#include "common/records.h"

#include <algorithm>

namespace talvek {

namespace {

// Low byte first: 258 (0x0102) is stored as 2, then 1.
void put_uint16(DayRecordBytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

void DayRecord::set_date(std::string_view text) {
  // Clears the whole field first, so no tail of a longer earlier date survives a shorter one.
  date.fill(0);
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  // Stopping at 8 keeps the ninth byte zero, which ends the text.
  const std::size_t n = std::min(text.size(), kDayDateCapacity);
  std::copy_n(text.begin(), n, date.begin());
}

DayRecordBytes encode_day_record(const DayRecord& record) {
  DayRecordBytes bytes{};
  // Copies all nine bytes, even those after a NUL, so decoding and re-encoding a full record
  // changes nothing.
  std::copy(record.date.begin(), record.date.end(), bytes.begin());
  put_uint16(bytes, kDayCallsOffset, record.calls);
  put_uint16(bytes, kDayMessagesOffset, record.messages);
  put_uint16(bytes, kDayUploadsOffset, record.uploads);
  put_uint16(bytes, kDayDownloadsOffset, record.downloads);
  put_uint16(bytes, kDayDoorsOffset, record.doors);
  bytes[kDayNewCallersOffset] = record.new_callers;
  return bytes;
}

void decode_day_record(std::span<const std::uint8_t> bytes, DayRecord& record) {
  // A short read leaves the fields it did not reach as they were.
  DayRecordBytes merged = encode_day_record(record);
  // The cut can fall inside a counter: with 10 bytes read, calls of 258 and a new low byte of 5
  // give 261.
  std::copy_n(bytes.begin(), std::min(bytes.size(), kDayRecordSize), merged.begin());
  std::copy_n(merged.begin(), kDayDateSize, record.date.begin());
  record.calls = day_counter_at(merged, kDayCallsOffset);
  record.messages = day_counter_at(merged, kDayMessagesOffset);
  record.uploads = day_counter_at(merged, kDayUploadsOffset);
  record.downloads = day_counter_at(merged, kDayDownloadsOffset);
  record.doors = day_counter_at(merged, kDayDoorsOffset);
  record.new_callers = merged[kDayNewCallersOffset];
}

DayRecord decode_day_record(std::span<const std::uint8_t> bytes) {
  DayRecord record;
  decode_day_record(bytes, record);
  return record;
}

std::string take_length_prefixed_text(std::span<const std::uint8_t> record, std::size_t offset, std::size_t capacity) {
  // A length byte of 200 becomes -56, so the loop never starts.
  const auto length = static_cast<std::int8_t>(byte_at(record, offset));
  std::string text;
  for (int i = 0; i < length && text.size() < capacity; ++i) {
    const std::uint8_t ch = byte_at(record, offset + 1 + static_cast<std::size_t>(i));
    if (ch == 0) break;
    text.push_back(static_cast<char>(ch));
  }
  return text;
}

NodeRecord decode_node_record(std::span<const std::uint8_t> bytes) {
  NodeRecord node;
  node.chat_available = byte_at(bytes, 7);
  node.data_dir = take_length_prefixed_text(bytes, 18, kDataDirCapacity);
  return node;
}

SystemRecord decode_system_record(std::span<const std::uint8_t> bytes) {
  SystemRecord system;
  system.calls_today = uint16_at(bytes, 1);
  system.messages_today = uint16_at(bytes, 3);
  system.uploads_today = uint16_at(bytes, 5);
  system.downloads_today = uint16_at(bytes, 7);
  system.doors_today = uint16_at(bytes, 29);
  system.total_calls = static_cast<std::int32_t>(uint32_at(bytes, 31));
  system.date = take_length_prefixed_text(bytes, 35, kDayDateCapacity);
  system.sysop_name = take_length_prefixed_text(bytes, 92, kSysopNameCapacity);
  system.new_users_today = byte_at(bytes, 160);
  system.rip_support = byte_at(bytes, 169);
  return system;
}

}  // namespace talvek
