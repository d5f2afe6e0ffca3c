#pragma once
// Test doubles of the two consoles' outside ends: a report sink that records
// the report, and a screen device whose keys come from a script.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace talvek {

// Records the report for tests: the text with "\n" per line end and the
// attribute of every character, plus the bells and clears.
class TranscriptSink final : public ReportSink {
 public:
  struct Segment {
    std::uint8_t attribute;
    std::string text;
    bool operator==(const Segment&) const = default;
  };
  void text(std::uint8_t attribute, std::string_view cp437_text) override;
  void line_end() override;
  void bell() override;
  void clear() override;

  std::string plain() const;      // all text, "\n" per line end, "\a" per bell, "\f" per clear
  std::vector<Segment> segments;  // runs of one attribute; line ends as "\n" in the current run
  int bells = 0;
  int clears = 0;

 private:
  std::uint8_t last_attribute_ = 0x07;
  std::string events_;
};

// A device for tests: keys come from a script, pauses are only added up, and
// every show() can be inspected afterwards.
class ScriptedScreenDevice final : public ScreenDevice {
 public:
  ScriptedScreenDevice() = default;
  explicit ScriptedScreenDevice(std::deque<int> script) : keys(std::move(script)) {}

  void show(const ScreenGrid& grid) override;
  void bell() override { ++bells; }
  bool key_waiting() override;
  int wait_key() override;
  void pause(std::chrono::milliseconds duration) override;

  std::deque<int> keys;
  // Keys become available only after this many key_waiting() calls have said no.
  int polls_before_keys = 0;
  int bells = 0;
  int shows = 0;
  std::chrono::milliseconds paused{0};
  std::vector<std::chrono::milliseconds> pauses;
  ScreenGrid last_shown;
};

}  // namespace talvek
