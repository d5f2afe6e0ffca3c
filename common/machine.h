#pragma once
// The machine's answers to the environment probes: what DOS, the BIOS and
// the multiplex interrupt would say. The probes layer turns these answers
// into the report's findings; tests give their own answers.

#include <cstdint>

namespace talvek {

class Machine {
 public:
  virtual ~Machine() = default;
  // The flags word as read back after writing `value` (the processor test).
  virtual std::uint16_t write_flags(std::uint16_t value) = 0;
  // Whether the alignment-check flag (bit 18 of the 32-bit flags) can be changed.
  virtual bool alignment_check_changes() = 0;
  // Interrupt 21h AX=2B01h CX=4445h DX=5351h: AL, and BX (the DESQview version) when AL is not FFh.
  struct DesqviewAnswer {
    std::uint8_t al;
    std::uint16_t bx;
  };
  virtual DesqviewAnswer desqview_query() = 0;
  virtual std::uint16_t multiplex_windows() = 0;  // interrupt 2Fh AX=1600h: AX as returned
  virtual std::uint8_t multiplex_share() = 0;     // interrupt 2Fh AX=1000h: AL as returned
  // Free bytes of a drive (0 the current drive, 1 A, ...); 0 for an invalid drive.
  virtual std::int32_t free_disk_space(std::uint8_t drive) = 0;
  virtual void give_up_time_slice() = 0;  // interrupt 15h AX=1000h
};

}  // namespace talvek
