/*
 * Interprets the raw register values and flags Machine returns and prints them as coloured report
 * lines. report_environment() drives the rest: disk space first, with the low-space stop, then
 * processor, SHARE and multitasker. The version it keeps in multitasker_version_ is what
 * release_time_slice() tests later, so until a report has found a multitasker that call does
 * nothing.
 */
#include "probes/probes.h"

namespace talvek {

std::string grouped_number(std::int32_t value, bool grouping) {
  // The magnitude as unsigned 32 bits, so the most negative value prints in full.
  const std::uint32_t magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out = value < 0 ? "-" : "";
  // The size counts digits only, the sign being already in `out`: -1234 stays "-1234", while 12345
  // becomes "12,345".
  const bool with_commas = grouping && digits.size() != 4;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: for 1234567 that is at i = 1
    // and i = 4, giving "1,234,567". The i > 0 test keeps 123456 from starting with one.
    if (with_commas && i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void print_grouped(TextConsole& console, std::int32_t value, bool grouping) {
  console.write_string(grouped_number(value, grouping));
}

// The order of the tests matters, as each rules out one class for the next. An 8086 reads flag
// bits 12-15 as set even after zeros are written; a 286 in real mode keeps them clear even after
// ones are written. Only past both does the alignment-check flag, which a 386 cannot change, tell
// 386 from 486.
int Probes::cpu_class() {
  constexpr std::uint16_t kHighNibble = 0xF000;
  if ((machine_.write_flags(0x0000) & kHighNibble) == kHighNibble) return 86;
  if ((machine_.write_flags(kHighNibble) & kHighNibble) == 0) return 286;
  return machine_.alignment_check_changes() ? 486 : 386;
}

void Probes::report_cpu_class(TextConsole& console) {
  switch (cpu_class()) {
    case 86: console.write_string("■ 8086 CPU Detected\n\r"_cp437); break;
    case 286: console.write_string("■ 80286 CPU Detected\n\r"_cp437); break;
    case 386: console.write_string("■ 80386 CPU Detected\n\r"_cp437); break;
    default: console.write_string("■ 80486 CPU Detected\n\r"_cp437); break;
  }
}

bool Probes::share_installed() { return machine_.multiplex_share() == 0xFF; }

std::uint16_t Probes::desqview_version() {
  const Machine::DesqviewAnswer answer = machine_.desqview_query();
  return answer.al == 0xFF ? 0 : answer.bx;
}

std::uint16_t Probes::windows_version() {
  const std::uint16_t ax = machine_.multiplex_windows();
  const auto al = static_cast<std::uint8_t>(ax & 0xFF);
  const auto ah = static_cast<std::uint8_t>(ax >> 8);
  if (al == 0x00 || al == 0x80) return 0;
  if (al == 0x01 || al == 0xFF) return 0x0200;
  // AL holds the major version and AH the minor, so they are swapped to put the major in the high
  // byte: AX = 0A03h gives 030Ah.
  return static_cast<std::uint16_t>((al << 8) | ah);
}

std::int32_t Probes::free_disk_space(std::string_view path) {
  std::uint8_t drive = 0;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = ascii_upper(path[0]);
    // Drives count from 1 for A, so "C:" or "c:" gives 67 - 64 = 3; 0 is left for the current
    // drive.
    drive = static_cast<std::uint8_t>(letter - 64);
  }
  return machine_.free_disk_space(drive);
}

void Probes::release_time_slice() {
  if (multitasker_version_ != 0) machine_.give_up_time_slice();
}

void Probes::report_environment(TextConsole& console, std::uint16_t desqview_flag, StopCallbacks& stop) {
  console.set_text_colour(1);
  console.write_string("■ Total Disk Space For Current Drive: "_cp437);
  print_grouped(console, free_disk_space(), true);
  console.write_string("\n\r");
  if (const std::int32_t free_bytes = free_disk_space(); free_bytes < kLowDiskSpace) {
    const StopLine lines[] = {{4, "■ Disk Space Is Less Than (10K).\n\r"_cp437}, {4, "■ Halting!\n\r\a"_cp437}};
    const std::string where = current_directory_.empty() ? "the current drive" : printable(current_directory_);
    stop_run(console, stop,
             StopMessage{lines,
                         "only " + std::to_string(free_bytes) + " bytes free on the file system of " + where +
                             " (at least 10000 are needed)",
                         true});
  }
  console.set_text_colour(13);
  report_cpu_class(console);
  console.set_text_colour(6);
  if (share_installed()) console.write_string("■ SHARE Detected. Using Share Mode.\n\r"_cp437);
  console.set_text_colour(15);
  // A non-zero flag settles the choice for DESQview, and Windows is then not asked about.
  if (desqview_flag != 0) {
    multitasker_version_ = desqview_version();
    // The low byte is printed in decimal with two digits: 020Ah shows as 2.10.
    console.print("■ DESQview %u.%02u Detected. Time Slicing Enabled.\n\r"_cp437,
                  static_cast<unsigned>(multitasker_version_ >> 8), static_cast<unsigned>(multitasker_version_ & 0xFF));
  } else if (windows_version() != 0) {
    multitasker_version_ = windows_version();
    console.write_string("■ Microsoft Windows Detected. Time Slicing Enabled.\n\r"_cp437);
  }
}

}  // namespace talvek
