#pragma once
// The machine the probes ask on this host.

#include <filesystem>
#include <utility>

#include "common/machine.h"
#include "platform/files.h"

namespace talvek {

// The host: no DOS, DESQview, Windows or SHARE; a processor newer than the
// 80486; the free space of the current directory's file system; nothing to give up.
class HostMachine final : public Machine {
 public:
  explicit HostMachine(std::filesystem::path current_directory) : current_directory_(std::move(current_directory)) {}
  std::uint16_t write_flags(std::uint16_t value) override { return value; }
  bool alignment_check_changes() override { return true; }
  DesqviewAnswer desqview_query() override { return {0xFF, 0}; }
  std::uint16_t multiplex_windows() override { return 0x1600; }  // AL 00h: not running
  std::uint8_t multiplex_share() override { return 0x00; }
  std::int32_t free_disk_space(std::uint8_t drive) override {
    return drive == 0 ? talvek::free_disk_space(current_directory_) : 0;
  }
  void give_up_time_slice() override {}

 private:
  std::filesystem::path current_directory_;
};

}  // namespace talvek
