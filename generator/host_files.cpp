// The host's SFNODE.DAT (home directory) and SFSYSTEM.DAT (data directory),
// read once at the start of the run and kept open to its end. The generator
// never writes them, so it opens them read-only: a BBS owned by another user,
// or on a read-only share, still works.

#include <array>

#include "generator/run.h"

namespace talvek {
namespace {

template <std::size_t Size>
std::span<const std::uint8_t> read_head(BinaryFile& file, std::array<std::uint8_t, Size>& bytes) {
  file.seek(0);
  return std::span<const std::uint8_t>(bytes.data(), file.read(bytes));
}

}  // namespace

std::string read_open_failure(const Run& run, std::string_view name, std::string_view path) {
  const std::string what = "cannot open " + std::string(name);
  if (const std::optional<char> drive = run.files->unfound_drive(path)) {
    return describe_failure(what, path, 0) + ": " + unfound_drive_reason(*drive);
  }
  const FileFailure& failure = run.files->last_failure();
  return describe_failure(what, failure.host_path, failure.error);
}

NodeRecord read_node_record(BinaryFile& file) {
  std::array<std::uint8_t, kNodeRecordSize> bytes{};
  return decode_node_record(read_head(file, bytes));
}

SystemRecord read_system_record(BinaryFile& file) {
  std::array<std::uint8_t, kSystemRecordSize> bytes{};
  return decode_system_record(read_head(file, bytes));
}

void open_host_files(Run& run) {
  HostFileState& host = run.host;
  run.paths.node = node_path_of(run.home_dir);
  host.node_file = run.files->open_read_only(run.paths.node);
  if (!host.node_file.is_open()) {
    const StopLine lines[] = {{10, "\n\r■ Can't Find Or Open %s\n\r"_cp437, run.paths.node},
                              {4, "■ Halting!\n\r\a"_cp437}};
    run.stop(Stop{lines, {}, read_open_failure(run, "SFNODE.DAT", run.paths.node)});
  }
  host.node = read_node_record(host.node_file);

  run.paths = run_paths(run.home_dir, host.node.data_dir);
  host.system_file = run.files->open_read_only(run.paths.system);
  if (!host.system_file.is_open()) {
    const StopLine lines[] = {{10, "\n\r■ Can't Find Or Open %s\n\r\a"_cp437, run.paths.system},
                              {4, "■ Halting!\n\r"_cp437}};
    constexpr HeldFile kClosing[] = {HeldFile::node_file};
    run.stop(Stop{lines, kClosing, read_open_failure(run, "SFSYSTEM.DAT", run.paths.system)});
  }
  host.system = read_system_record(host.system_file);
}

}  // namespace talvek
