// The host's SFNODE.DAT (home directory) and SFSYSTEM.DAT (data directory),
// read once at the start of the run and kept open to its end. The generator
// never writes them, so it opens them read-only: a BBS owned by another user,
// or on a read-only share, still works.

#include <array>

#include "generator/run.h"

namespace talvek {
namespace {

template <std::size_t Size>
std::size_t read_head(BinaryFile& file, std::array<std::uint8_t, Size>& bytes) {
  file.seek(0);
  return file.read(bytes);
}

}  // namespace

void open_host_files(Run& run) {
  HostData& host = run.host;
  host.node_path = ascii_upper_case(run.home_dir + "SFNODE.DAT");
  host.node_file = run.files->open_read_only(host.node_path);
  if (!host.node_file.is_open()) {
    run.show_error_heading();
    run.console.set_text_colour(10);
    run.console.print("\n\r■ Can't Find Or Open %s\n\r"_cp437, host.node_path);
    run.console.set_text_colour(4);
    run.console.write_string("■ Halting!\n\r\a"_cp437);
    run.finish_stop();
  }
  std::array<std::uint8_t, kNodeRecordSize> node_bytes{};
  const std::size_t node_read = read_head(host.node_file, node_bytes);
  host.node = decode_node_record(std::span<const std::uint8_t>(node_bytes.data(), node_read));
  host.data_dir = host.node.data_dir;

  host.system_path = ascii_upper_case(host.data_dir + "SFSYSTEM.DAT");
  host.system_file = run.files->open_read_only(host.system_path);
  if (!host.system_file.is_open()) {
    run.show_error_heading();
    run.console.set_text_colour(10);
    run.console.print("\n\r■ Can't Find Or Open %s\n\r\a"_cp437, host.system_path);
    run.console.set_text_colour(4);
    run.console.write_string("■ Halting!\n\r"_cp437);
    host.node_file.close();
    run.finish_stop();
  }
  std::array<std::uint8_t, kSystemRecordSize> system_bytes{};
  const std::size_t system_read = read_head(host.system_file, system_bytes);
  host.system = decode_system_record(std::span<const std::uint8_t>(system_bytes.data(), system_read));
}

}  // namespace talvek
