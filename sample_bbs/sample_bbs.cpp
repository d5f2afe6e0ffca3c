/*
 * Builds the BBS's host records as byte vectors and writes them out as whole files. Both encoders
 * start from a zeroed buffer of the record's full size, so bytes they do not set stay 0, and place
 * fields at fixed offsets through put_uint16() and put_text(). write_bbs() combines the encoders
 * with write_file() to lay out a home directory.
 */
#include "sample_bbs/sample_bbs.h"

#include <fstream>
#include <iterator>

namespace talvek::sample {
namespace {

void put_uint16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes a length byte, then the characters. The length is stored as given, even when the loop
// stops at the end of the buffer, so callers cut the text to its field first.
void put_text(std::vector<std::uint8_t>& bytes, std::size_t offset, std::string_view text) {
  bytes[offset] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size() && offset + 1 + i < bytes.size(); ++i) {
    bytes[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
  }
}

}  // namespace

SystemRecord system_record() {
  SystemRecord system;
  system.date = "01-17-96";
  system.sysop_name = "Sysop";
  system.calls_today = 42;
  system.messages_today = 17;
  system.uploads_today = 5;
  system.downloads_today = 23;
  system.doors_today = 11;
  system.new_users_today = 3;
  system.total_calls = 12345;
  system.rip_support = 1;
  return system;
}

std::vector<std::uint8_t> encode_node_record(std::uint8_t chat_available, std::string_view data_dir) {
  std::vector<std::uint8_t> bytes(kNodeRecordSize, 0);
  bytes[7] = chat_available;
  // 127 is the longest length that stays positive when the length byte is read as signed.
  put_text(bytes, 18, data_dir.substr(0, 127));
  return bytes;
}

std::vector<std::uint8_t> encode_system_record(const SystemRecord& system) {
  std::vector<std::uint8_t> bytes(kSystemRecordSize, 0);
  put_uint16(bytes, 1, system.calls_today);
  put_uint16(bytes, 3, system.messages_today);
  put_uint16(bytes, 5, system.uploads_today);
  put_uint16(bytes, 7, system.downloads_today);
  put_uint16(bytes, 29, system.doors_today);
  // Going through unsigned keeps the bit pattern for the two halves: 12345 (3039h) is stored as 39
  // 30 00 00, and -1 as four FFh bytes.
  const auto total = static_cast<std::uint32_t>(system.total_calls);
  put_uint16(bytes, 31, static_cast<std::uint16_t>(total & 0xFFFF));
  put_uint16(bytes, 33, static_cast<std::uint16_t>(total >> 16));
  // The cuts keep each text out of the next field: 35 + 1 + 56 = 92, where the sysop's name
  // starts, and 92 + 1 + 67 = 160, the new-user count.
  put_text(bytes, 35, std::string_view(system.date).substr(0, 56));
  put_text(bytes, 92, std::string_view(system.sysop_name).substr(0, 67));
  bytes[160] = system.new_users_today;
  bytes[169] = system.rip_support;
  return bytes;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  // Binary mode keeps the caller's line ends as they are; text that already has CR LF would
  // otherwise gain a second CR on Windows.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bbs(const std::filesystem::path& home, const SystemRecord& system, std::uint8_t chat_available) {
  // Makes `home` too when it is missing, and throws on failure; the writes below need both
  // directories.
  std::filesystem::create_directories(home / "DATA");
  // The data directory as the BBS stores it, in DOS form on drive C: (the host's
  // own path could be longer than the 27 characters the record holds).
  write_file(home / "SFNODE.DAT", encode_node_record(chat_available, "C:\\" + home.filename().string() + "\\DATA\\"));
  write_file(home / "DATA" / "SFSYSTEM.DAT", encode_system_record(system));
}

}  // namespace talvek::sample
