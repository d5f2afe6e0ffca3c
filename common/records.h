#pragma once
// The fixed-size records both programs share: the day record of TALVEKTO.DAT,
// TALVEKYS.DAT and TALVEK.LOG, and the fields of the host's SFNODE.DAT and
// SFSYSTEM.DAT. Every record is decoded and encoded byte by byte,
// little-endian, whatever the host's byte order.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace talvek {

inline constexpr std::size_t kDayRecordSize = 20;
inline constexpr std::size_t kDayDateSize = 9;  // 8 characters and a NUL
inline constexpr std::size_t kDayDateCapacity = 8;
// Where a day record's fields lie after its date: five 16-bit counters, then the new-caller byte.
inline constexpr std::size_t kDayCallsOffset = 9;
inline constexpr std::size_t kDayMessagesOffset = 11;
inline constexpr std::size_t kDayUploadsOffset = 13;
inline constexpr std::size_t kDayDownloadsOffset = 15;
inline constexpr std::size_t kDayDoorsOffset = 17;
inline constexpr std::size_t kDayNewCallersOffset = 19;

// Little-endian field access over a byte buffer; bytes past its end read as 0.
inline std::uint8_t byte_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return offset < bytes.size() ? bytes[offset] : 0;
}
inline std::uint16_t uint16_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(byte_at(bytes, offset) | (byte_at(bytes, offset + 1) << 8));
}
inline std::uint32_t uint32_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(uint16_at(bytes, offset)) |
         (static_cast<std::uint32_t>(uint16_at(bytes, offset + 2)) << 16);
}

// A 16-bit counter of a whole day record, read in place: the scans of a long
// log read whole records and take twice as long through the checks of uint16_at.
inline std::uint16_t day_counter_at(std::span<const std::uint8_t, kDayRecordSize> record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

// The date text of a day record's bytes (a record, or its date field): the
// characters up to the first NUL, never past the 9-byte field.
inline std::string_view day_date_text(std::span<const std::uint8_t> record) {
  const std::span<const std::uint8_t> field = record.first(std::min(record.size(), kDayDateSize));
  std::size_t length = 0;
  while (length < field.size() && field[length] != 0) ++length;
  return std::string_view(reinterpret_cast<const char*>(field.data()), length);
}

// One day's figures, 20 bytes: date[9], then calls, messages, uploads,
// downloads and doors as 16-bit counters, then new_callers as one byte.
struct DayRecord {
  std::array<std::uint8_t, kDayDateSize> date{};
  std::uint16_t calls = 0;
  std::uint16_t messages = 0;
  std::uint16_t uploads = 0;
  std::uint16_t downloads = 0;
  std::uint16_t doors = 0;
  std::uint8_t new_callers = 0;

  // The date's characters up to its first NUL, never past the 9-byte field.
  std::string_view date_text() const { return day_date_text(date); }
  // Stores at most 8 characters of `text` (up to a NUL in it), zero-filling the rest.
  void set_date(std::string_view text);
  // Where a screen or file shows them signed: 65535 door uses as -1, a
  // new-caller byte of 200 as -56. Every reader takes the new-caller byte
  // signed; the rollover test reads the calls signed.
  std::int16_t calls_signed() const { return static_cast<std::int16_t>(calls); }
  std::int16_t doors_signed() const { return static_cast<std::int16_t>(doors); }
  std::int8_t new_callers_signed() const { return static_cast<std::int8_t>(new_callers); }

  bool operator==(const DayRecord&) const = default;
};

using DayRecordBytes = std::array<std::uint8_t, kDayRecordSize>;

DayRecordBytes encode_day_record(const DayRecord& record);
// `bytes` may be shorter than 20: the fields past its end keep their values in `record`.
void decode_day_record(std::span<const std::uint8_t> bytes, DayRecord& record);
DayRecord decode_day_record(std::span<const std::uint8_t> bytes);

inline constexpr std::size_t kNodeRecordSize = 504;
inline constexpr std::size_t kSystemRecordSize = 255;
inline constexpr std::size_t kDataDirCapacity = 27;
inline constexpr std::size_t kSysopNameCapacity = 29;

// The fields of SFNODE.DAT that are used.
struct NodeRecord {
  std::uint8_t chat_available = 0;  // offset 7
  std::string data_dir;             // length-prefixed text at offset 18, at most 27 characters
};

// The fields of SFSYSTEM.DAT that are used.
struct SystemRecord {
  std::uint16_t calls_today = 0;      // offset 1
  std::uint16_t messages_today = 0;   // offset 3
  std::uint16_t uploads_today = 0;    // offset 5
  std::uint16_t downloads_today = 0;  // offset 7
  std::uint16_t doors_today = 0;      // offset 29
  std::int32_t total_calls = 0;       // offset 31
  std::string date;                   // length-prefixed text at offset 35, at most 8 characters
  std::string sysop_name;             // length-prefixed text at offset 92, at most 29 characters
  std::uint8_t new_users_today = 0;   // offset 160
  std::uint8_t rip_support = 0;       // offset 169

  // Read signed, as the day record's counters are.
  std::int16_t calls_today_signed() const { return static_cast<std::int16_t>(calls_today); }
  std::int16_t doors_today_signed() const { return static_cast<std::int16_t>(doors_today); }
  std::int8_t new_users_today_signed() const { return static_cast<std::int8_t>(new_users_today); }
};

// A length-prefixed text of a host record: the length byte at `offset` read as
// signed 8-bit (128-255 give an empty text), the characters after it, ended
// early by a NUL, cut to `capacity`. Bytes past the end of `record` read as 0.
std::string take_length_prefixed_text(std::span<const std::uint8_t> record, std::size_t offset, std::size_t capacity);

// `bytes` is what could be read of the file's head; a short file leaves the rest zero.
NodeRecord decode_node_record(std::span<const std::uint8_t> bytes);
SystemRecord decode_system_record(std::span<const std::uint8_t> bytes);

}  // namespace talvek
