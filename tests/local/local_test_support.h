#pragma once
// Fixtures of the LOCAL-mode tests: a machine with no multitasker (or with
// DESQview, counting the time slices given up) and a screen device that keeps
// every grid it was shown.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/common.h"
#include "local/local.h"
#include "probes/probes.h"
#include "tests/support/console_doubles.h"
#include "tests/support/fake_machine.h"

namespace talvek::test_support {

class FailingStop final : public StopCallbacks {
 public:
  void show_error_heading() override { ADD_FAILURE() << "unexpected stop"; }
  void report_and_close(const StopMessage&) override { ADD_FAILURE() << "unexpected stop"; }
};

// Probes whose multitasker version is set, as the start-up report under DESQview sets it.
inline void enable_time_slicing(Probes& probes, std::uint16_t desqview) {
  TranscriptSink sink;
  ReportConsole report(sink);
  FailingStop stop;
  probes.report_environment(report, desqview, stop);
}

class RecordingScreenDevice final : public ScreenDevice {
 public:
  void show(const ScreenGrid& grid) override {
    script.show(grid);
    shown.push_back(grid);
  }
  void bell() override { script.bell(); }
  bool key_waiting() override { return script.key_waiting(); }
  int wait_key() override {
    if (!screen_at_key && !shown.empty()) {
      screen_at_key = shown.back();
      shows_before_key = shown.size();
    }
    return script.wait_key();
  }
  void pause(std::chrono::milliseconds duration) override { script.pause(duration); }

  ScriptedScreenDevice script;
  std::vector<ScreenGrid> shown;
  std::optional<ScreenGrid> screen_at_key;  // the grid as it stood when the key was read
  std::size_t shows_before_key = 0;         // shown[shows_before_key] is the first grid after the key
};

}  // namespace talvek::test_support
