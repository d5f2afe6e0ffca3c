#pragma once
// The figures the display files' tests write with.

#include <cstdint>

#include "display/display.h"

namespace talvek {

// What the run hands the writers: today's record and the host's counters
// hold the same figures, as they do after the day records are updated.
struct Figures {
  DisplaySettings config{"BBS.ASC", "BBS.ANS", "BBS.RIP", "The Test BBS", false, true, true};
  DayRecord yesterday;
  DayRecord today;
  SystemRecord system;

  Figures() {
    set_yesterday(101, 202, 303, 404, 505, 6);
    set_today(11, 22, 33, 44, 55, 7);
  }
  void set_yesterday(std::uint16_t calls, std::uint16_t messages, std::uint16_t uploads, std::uint16_t downloads,
                     std::uint16_t doors, std::uint8_t new_callers) {
    yesterday.calls = calls;
    yesterday.messages = messages;
    yesterday.uploads = uploads;
    yesterday.downloads = downloads;
    yesterday.doors = doors;
    yesterday.new_callers = new_callers;
  }
  void set_today(std::uint16_t calls, std::uint16_t messages, std::uint16_t uploads, std::uint16_t downloads,
                 std::uint16_t doors, std::uint8_t new_callers) {
    today.calls = system.calls_today = calls;
    today.messages = system.messages_today = messages;
    today.uploads = system.uploads_today = uploads;
    today.downloads = system.downloads_today = downloads;
    today.doors = system.doors_today = doors;
    today.new_callers = system.new_users_today = new_callers;
  }
  DisplayInputs inputs() const { return {config, yesterday, today, system}; }
};

}  // namespace talvek
