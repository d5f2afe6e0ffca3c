#pragma once
// Host files as the Spitfire BBS writes them, for the sample BBS tree, the
// tests and the benchmarks: the inverse of the generator's decoding.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/records.h"

namespace talvek::sample {

// The sample BBS's day as SFSYSTEM.DAT holds it: 01-17-96, sysop "Sysop",
// 42 calls, 17 messages, 5 uploads, 23 downloads, 11 door uses, 3 new users,
// 12345 calls in all, RIP supported.
SystemRecord system_record();

// SFNODE.DAT's first 504 bytes with chat_available and data_dir set.
std::vector<std::uint8_t> encode_node_record(std::uint8_t chat_available, std::string_view data_dir);
// SFSYSTEM.DAT's first 255 bytes with every field the generator reads.
std::vector<std::uint8_t> encode_system_record(const SystemRecord& system);

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void write_text_file(const std::filesystem::path& path, std::string_view text);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// A BBS home directory `home` as drive C: would hold it: SFNODE.DAT with the
// data directory C:\NAME\DATA\ (NAME being home's own name, so the drive's root
// is home's parent) and DATA/SFSYSTEM.DAT holding `system`.
void write_bbs(const std::filesystem::path& home, const SystemRecord& system, std::uint8_t chat_available = 1);

}  // namespace talvek::sample
