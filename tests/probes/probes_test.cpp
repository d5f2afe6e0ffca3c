// The environment probes against a machine whose answers each test sets.

#include "probes/probes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/console_doubles.h"
#include "tests/support/fake_machine.h"

namespace talvek {
namespace {

using test_support::FakeMachine;

// Both calls return here, so the ProgramExit that the low-space test catches comes from the code
// under test, not from this double.
class FakeStop final : public StopCallbacks {
 public:
  void show_error_heading() override { ++headings; }
  void report_and_close(const StopMessage& stop) override {
    ++closings;
    diagnostic = stop.diagnostic;
  }
  int headings = 0;
  int closings = 0;
  std::string diagnostic;
};

TEST(GroupedNumber, CommasBetweenGroupsOfThreeButNotForFourDigits) {
  // The sign is not counted as a digit: -1234 has five characters and still gets no comma.
  // INT32_MIN is listed because its magnitude does not fit in 32 bits, so plain negation would
  // overflow.
  struct Case {
    std::int32_t value;
    bool grouping;
    const char* shows;
  };
  const Case cases[] = {
      {0, true, "0"},
      {999, true, "999"},
      {1000, true, "1000"},
      {9999, true, "9999"},
      {10000, true, "10,000"},
      {65535, true, "65,535"},
      {999999, true, "999,999"},
      {1234567, true, "1,234,567"},
      {INT32_MAX, true, "2,147,483,647"},
      {-5, true, "-5"},
      {-1234, true, "-1234"},
      {-10000, true, "-10,000"},
      {INT32_MIN, true, "-2,147,483,648"},
      {65535, false, "65535"},
      {-10000, false, "-10000"},
  };
  for (const Case& c : cases) EXPECT_EQ(grouped_number(c.value, c.grouping), c.shows) << c.value;

  // The printed number has to arrive as one run in the console's current colour, here 1, which the
  // sink records as attribute 0x01.
  TranscriptSink sink;
  ReportConsole console(sink);
  console.set_text_colour(1);
  print_grouped(console, 2'000'000, true);
  EXPECT_EQ(sink.segments, (std::vector<TranscriptSink::Segment>{{0x01, "2,000,000"}}));
}

TEST(CpuClass, FlagsTellTheProcessorApart) {
  struct Case {
    std::uint16_t forced_high;
    std::uint16_t stuck_clear;
    bool alignment_check;
    int cpu_class;
    std::string_view line;
  };
  // FakeMachine answers a flags write with (value | forced) & ~stuck. All of bits 12-15 reading
  // back set means 86, all reading back clear means 286, and otherwise the alignment check parts
  // 386 from 486. In the last row both 0x0000 and 0xF000 read back as 0x7000, which is neither
  // pattern, so the alignment check decides.
  const Case cases[] = {
      {0xF000, 0, true, 86, "■ 8086 CPU Detected\n"_cp437},
      {0, 0xF000, true, 286, "■ 80286 CPU Detected\n"_cp437},
      {0, 0, false, 386, "■ 80386 CPU Detected\n"_cp437},
      {0, 0, true, 486, "■ 80486 CPU Detected\n"_cp437},             // newer processors answer as the 80486
      {0x7000, 0x8000, false, 386, "■ 80386 CPU Detected\n"_cp437},  // only some of bits 12-15 stuck
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.forced_high_bits = c.forced_high;
    machine.stuck_clear_bits = c.stuck_clear;
    machine.alignment_check = c.alignment_check;
    Probes probes(machine);
    EXPECT_EQ(probes.cpu_class(), c.cpu_class);
    TranscriptSink sink;
    ReportConsole console(sink);
    probes.report_cpu_class(console);
    EXPECT_EQ(sink.plain(), c.line);
  }
  // The real host, not the fake, must also come out as the highest class.
  HostMachine host(".");
  EXPECT_EQ(Probes(host).cpu_class(), 486);
}

TEST(Multitaskers, AnswersBecomeVersionWords) {
  FakeMachine machine;
  // The answers below are changed after this object is built, so each probe has to ask the machine
  // when it is called and not keep an answer from construction.
  Probes probes(machine);
  EXPECT_EQ(probes.desqview_version(), 0);
  machine.desqview = {0x00, 0x0205};
  EXPECT_EQ(probes.desqview_version(), 0x0205);

  struct WindowsCase {
    std::uint16_t ax;
    std::uint16_t version;
  };
  // AL carries the major version and AH the minor, and the result swaps them: AX 0x0A03 becomes
  // 0x030A, version 3.10. AL of 0x00 or 0x80 gives 0, no multitasking Windows, while 0x01 and 0xFF
  // both stand for 2.x and give 0x0200.
  const WindowsCase windows[] = {{0x1600, 0},      {0x1680, 0},      {0x1601, 0x0200}, {0x16FF, 0x0200},
                                 {0x0003, 0x0300}, {0x0A03, 0x030A}, {0x0B04, 0x040B}};
  for (const WindowsCase& c : windows) {
    machine.windows_ax = c.ax;
    EXPECT_EQ(probes.windows_version(), c.version) << std::hex << c.ax;
  }
  machine.share_al = 0xFF;
  EXPECT_TRUE(probes.share_installed());
  // Only 0xFF may count as installed, so a test for any nonzero AL would fail here.
  machine.share_al = 0x01;
  EXPECT_FALSE(probes.share_installed());
}

TEST(FreeDiskSpace, DriveComesFromTheLetterBeforeAColon) {
  FakeMachine machine;
  Probes probes(machine);
  // The drive number is the upper-cased first character minus 64, taken only when a colon comes
  // second: 'c' becomes 'C', 67 - 64 = 3. Without that colon it is 0, the current drive. The first
  // character need not be a letter: a backslash is 92 and gives 28.
  for (const char* path : {"", "C", "C:\\SF", "c:", "A:", "\\:"}) probes.free_disk_space(path);
  EXPECT_EQ(machine.drives_asked, (std::vector<int>{0, 0, 3, 3, 1, static_cast<std::uint8_t>('\\' - 64)}));
}

// desqview_flag is handed to report_environment, while desqview is what the machine itself
// answers. Each case keeps the two in agreement.
struct EnvironmentCase {
  const char* what;
  std::uint16_t desqview_flag;
  Machine::DesqviewAnswer desqview;
  std::uint16_t windows_ax;
  std::uint8_t share_al;
  std::uint16_t multitasker_version;
  std::vector<TranscriptSink::Segment> segments;
};

// Segment holds a std::string, and a string_view does not convert to one implicitly.
std::string bytes(std::string_view cp437) { return std::string(cp437); }

TEST(ReportEnvironment, RowsInTheirColoursAndOrder) {
  const std::string space = bytes("■ Total Disk Space For Current Drive: 1,000,000\n"_cp437);
  const std::string cpu = bytes("■ 80486 CPU Detected\n"_cp437);
  const std::string share = bytes("■ SHARE Detected. Using Share Mode.\n"_cp437);
  // The minor version is printed in decimal with two digits: 0x0205 shows as 2.05 and 0x021A as
  // 2.26, since 0x1A is 26. When DESQview and Windows both answer, DESQview alone is reported and
  // kept as the multitasker.
  const EnvironmentCase cases[] = {
      {"plain DOS", 0, {0xFF, 0}, 0x1600, 0, 0, {{0x01, space}, {0x0D, cpu}}},
      {"DESQview 2.05 with SHARE",
       0x0205,
       {0x00, 0x0205},
       0x1600,
       0xFF,
       0x0205,
       {{0x01, space},
        {0x0D, cpu},
        {0x06, share},
        {0x0F, bytes("■ DESQview 2.05 Detected. Time Slicing Enabled.\n"_cp437)}}},
      {"DESQview inside Windows",
       0x021A,
       {0x00, 0x021A},
       0x0A03,
       0,
       0x021A,
       {{0x01, space}, {0x0D, cpu}, {0x0F, bytes("■ DESQview 2.26 Detected. Time Slicing Enabled.\n"_cp437)}}},
      {"Windows/386 2.x",
       0,
       {0xFF, 0},
       0x1601,
       0,
       0x0200,
       {{0x01, space}, {0x0D, cpu}, {0x0F, bytes("■ Microsoft Windows Detected. Time Slicing Enabled.\n"_cp437)}}},
      {"Windows 3.0 enhanced mode",
       0,
       {0xFF, 0},
       0x0003,
       0,
       0x0300,
       {{0x01, space}, {0x0D, cpu}, {0x0F, bytes("■ Microsoft Windows Detected. Time Slicing Enabled.\n"_cp437)}}},
      {"Windows in standard mode", 0, {0xFF, 0}, 0x1680, 0, 0, {{0x01, space}, {0x0D, cpu}}},
  };
  for (const EnvironmentCase& c : cases) {
    FakeMachine machine;
    machine.desqview = c.desqview;
    machine.windows_ax = c.windows_ax;
    machine.share_al = c.share_al;
    Probes probes(machine);
    FakeStop stop;
    TranscriptSink sink;
    ReportConsole console(sink);
    probes.report_environment(console, c.desqview_flag, stop);
    EXPECT_EQ(sink.segments, c.segments) << c.what;
    EXPECT_EQ(probes.multitasker_version(), c.multitasker_version) << c.what;
    // Plain DOS ends on the CPU row in colour 13, so white here shows that the colour is set back
    // even when no multitasker row follows.
    EXPECT_EQ(console.attribute() & 0x0F, 15) << c.what;
    EXPECT_EQ(stop.closings, 0) << c.what;
    // Called after report_environment because it relies on the multitasker found there: with
    // version 0 no slice may be given up.
    probes.release_time_slice();
    EXPECT_EQ(machine.slices_given_up, c.multitasker_version != 0 ? 1 : 0) << c.what;
  }
}

TEST(ReportEnvironment, StopsBelowTenThousandBytesWithoutANewScreen) {
  struct Case {
    std::int32_t free_bytes;
    const char* shown;
    bool stops;
  };
  // The limit is 10000 bytes, not 10 * 1024: 10239 is below 10240 and still passes.
  const Case cases[] = {{9999, "9999", true}, {10000, "10,000", false}, {0, "0", true}, {10239, "10,239", false}};
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.free_bytes = c.free_bytes;
    Probes probes(machine);
    FakeStop stop;
    TranscriptSink sink;
    ReportConsole console(sink);
    // Stays 0 when report_environment returns normally, so the check below tells a return from an
    // exit.
    int exit_code = 0;
    try {
      probes.report_environment(console, 0, stop);
    } catch (const ProgramExit& exit) {
      exit_code = exit.code;
    }
    const std::string space = bytes("■ Total Disk Space For Current Drive: "_cp437) + c.shown + "\n";
    // Both halting lines share attribute 0x04 and so form one segment. No CPU row is expected, as
    // the space check stops the report before it.
    const std::vector<TranscriptSink::Segment> stopped = {
        {0x01, space}, {0x04, bytes("■ Disk Space Is Less Than (10K).\n■ Halting!\n"_cp437)}};
    if (c.stops) {
      EXPECT_EQ(sink.segments, stopped) << c.free_bytes;
      EXPECT_EQ(sink.bells, 1);
      EXPECT_EQ(console.attribute() & 0x0F, 4);  // the colour is not reset
      EXPECT_EQ(stop.diagnostic, std::string("only ") + std::to_string(c.free_bytes) +
                                     " bytes free on the file system of the current drive (at least 10000 are needed)");
    } else {
      // The space row and the CPU row; the fake reports no SHARE or multitasker by default.
      EXPECT_EQ(sink.segments.size(), 2U) << c.free_bytes;
      EXPECT_EQ(sink.segments[0], (TranscriptSink::Segment{0x01, space}));
    }
    EXPECT_EQ(exit_code, c.stops ? 1 : 0) << c.free_bytes;
    EXPECT_EQ(stop.closings, c.stops ? 1 : 0) << c.free_bytes;
    EXPECT_EQ(stop.headings, 0);
    EXPECT_EQ(sink.clears, 0);
    EXPECT_EQ(machine.drives_asked, (std::vector<int>{0, 0}));  // asked twice, for the current drive
  }
}

}  // namespace
}  // namespace talvek
