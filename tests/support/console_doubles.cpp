/*
 * Records what a report sink or screen device is told to do, and plays back scripted keys. The
 * sink keeps the report twice: as segments by attribute, and as one string that also holds bells
 * and clears.
 */
#include "tests/support/console_doubles.h"

namespace talvek {

void TranscriptSink::text(std::uint8_t attribute, std::string_view cp437_text) {
  // An empty text in a new attribute still opens a segment.
  if (segments.empty() || segments.back().attribute != attribute) segments.push_back({attribute, {}});
  segments.back().text.append(cp437_text);
  last_attribute_ = attribute;
  events_.append(cp437_text);
}

void TranscriptSink::line_end() {
  if (segments.empty()) segments.push_back({last_attribute_, {}});
  segments.back().text += '\n';
  events_ += '\n';
}

void TranscriptSink::bell() {
  ++bells;
  events_ += '\a';
}

void TranscriptSink::clear() {
  ++clears;
  events_ += '\f';
}

std::string TranscriptSink::plain() const { return events_; }

void ScriptedScreenDevice::show(const ScreenGrid& grid) {
  ++shows;
  last_shown = grid;
}

bool ScriptedScreenDevice::key_waiting() {
  if (polls_before_keys > 0) {
    --polls_before_keys;
    return false;
  }
  return true;  // a waiting key, or the end of the script
}

int ScriptedScreenDevice::wait_key() {
  // Waiting for a key uses up the remaining refusals, so key_waiting() says yes from then on.
  polls_before_keys = 0;
  if (keys.empty()) return kEndOfInput;
  const int key = keys.front();
  keys.pop_front();
  return key;
}

void ScriptedScreenDevice::pause(std::chrono::milliseconds duration) {
  paused += duration;
  pauses.push_back(duration);
}

}  // namespace talvek
