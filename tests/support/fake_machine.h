#pragma once
// A machine whose answers a test sets. By default: a processor newer than
// the 80486, no DESQview, Windows or SHARE, and 1,000,000 bytes free.

#include <cstdint>
#include <vector>

#include "common/machine.h"

namespace talvek::test_support {

// What the tests make the machine answer; the flags model a processor by the
// bits 12-15 it forces on or off.
class FakeMachine final : public Machine {
 public:
  std::uint16_t forced_high_bits = 0;  // read back set whatever was written (8086)
  std::uint16_t stuck_clear_bits = 0;  // read back clear whatever was written (80286)
  bool alignment_check = true;         // 80486 and newer
  DesqviewAnswer desqview{0xFF, 0};
  std::uint16_t windows_ax = 0x1600;
  std::uint8_t share_al = 0;
  std::int32_t free_bytes = 1'000'000;
  std::vector<int> drives_asked;
  int slices_given_up = 0;

  std::uint16_t write_flags(std::uint16_t value) override {
    return static_cast<std::uint16_t>((value | forced_high_bits) & ~stuck_clear_bits);
  }
  bool alignment_check_changes() override { return alignment_check; }
  DesqviewAnswer desqview_query() override { return desqview; }
  std::uint16_t multiplex_windows() override { return windows_ax; }
  std::uint8_t multiplex_share() override { return share_al; }
  std::int32_t free_disk_space(std::uint8_t drive) override {
    drives_asked.push_back(drive);
    return free_bytes;
  }
  void give_up_time_slice() override { ++slices_given_up; }
};

}  // namespace talvek::test_support
