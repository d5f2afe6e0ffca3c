// Key decoding: the bytes a terminal sends for a key press, turned into the
// codes a PC keyboard gives (0 and a scan code for the extended keys).
#include "platform/key_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvek {

namespace {

constexpr char kEscape = '\x1b';
constexpr int kEscapeCode = 27;

// PC scan codes of the extended keys.
constexpr int kF1 = 59;
constexpr int kF6 = 64;
constexpr int kHome = 71;
constexpr int kUp = 72;
constexpr int kPageUp = 73;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kEnd = 79;
constexpr int kDown = 80;
constexpr int kPageDown = 81;
constexpr int kInsert = 82;
constexpr int kDelete = 83;
constexpr int kF11 = 133;
constexpr int kF12 = 134;
constexpr int kShiftTab = 15;
constexpr int kCtrlAt = 3;  // Ctrl-@ (a NUL byte) is 0 then 3 on a PC

// A sequence longer than this without its final byte is noise, not a key.
constexpr std::size_t kLongestSequence = 32;

enum class Outcome {
  incomplete,   // more bytes may still complete it
  lone_escape,  // the Esc starts no sequence: it is the Esc key
  key,          // an extended key with a scan code
  dropped,      // a complete or broken sequence that is no key of ours
};

struct Parsed {
  Outcome outcome;
  std::size_t length = 0;  // bytes it takes up
  int scan_code = 0;
};

// The final letter shared by CSI and SS3 forms: cursor keys, Home, End, F1-F4.
int letter_scan_code(char final_byte) {
  switch (final_byte) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF1 + 1;
    case 'R': return kF1 + 2;
    case 'S': return kF1 + 3;
    default: return 0;
  }
}

// "\e[n~": the VT editing keys and the function keys.
int tilde_scan_code(int number) {
  switch (number) {
    case 1:
    case 7: return kHome;
    case 4:
    case 8: return kEnd;
    case 2: return kInsert;
    case 3: return kDelete;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 23: return kF11;
    case 24: return kF12;
    default: break;
  }
  if (number >= 11 && number <= 15) return kF1 + (number - 11);
  if (number >= 17 && number <= 21) return kF6 + (number - 17);
  return 0;
}

bool is_parameter_byte(char ch) { return ch >= 0x30 && ch <= 0x3F; }
bool is_intermediate_byte(char ch) { return ch >= 0x20 && ch <= 0x2F; }
bool is_final_byte(char ch) { return ch >= 0x40 && ch <= 0x7E; }

// The first number of a CSI's parameters ("1;5" gives 1); modifiers after
// ';' are ignored, so Ctrl-Up is Up. Private parameters ("?1") give -1.
int first_parameter(std::string_view parameters) {
  int number = 0;
  for (const char ch : parameters) {
    if (ch == ';') break;
    if (ch < '0' || ch > '9') return -1;
    number = number * 10 + (ch - '0');
    if (number > 1000) return -1;
  }
  return number;
}

int csi_scan_code(std::string_view parameters, char final_byte) {
  if (final_byte == '~') return tilde_scan_code(first_parameter(parameters));
  if (first_parameter(parameters) < 0) return 0;
  if (final_byte == 'Z') return kShiftTab;
  return letter_scan_code(final_byte);
}

// "\e[" followed by parameters, intermediates and a final byte; "\e[[A".."\e[[E"
// are the Linux console's F1-F5.
Parsed parse_csi(std::string_view bytes) {
  if (bytes.size() < 3) return {Outcome::incomplete};
  if (bytes[2] == '[') {
    if (bytes.size() < 4) return {Outcome::incomplete};
    const char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') return {Outcome::key, 4, kF1 + (letter - 'A')};
    return {Outcome::dropped, is_final_byte(letter) ? std::size_t{4} : std::size_t{3}};
  }
  std::size_t end = 2;
  while (end < bytes.size() && is_parameter_byte(bytes[end])) ++end;
  const std::size_t parameters_end = end;
  while (end < bytes.size() && is_intermediate_byte(bytes[end])) ++end;
  if (end == bytes.size()) {
    if (end >= kLongestSequence) return {Outcome::dropped, end};
    return {Outcome::incomplete};
  }
  // A byte that cannot be part of the sequence ends it broken; that byte is kept.
  if (!is_final_byte(bytes[end])) return {Outcome::dropped, end};
  const int scan_code = parameters_end == end ? csi_scan_code(bytes.substr(2, end - 2), bytes[end]) : 0;
  return {scan_code != 0 ? Outcome::key : Outcome::dropped, end + 1, scan_code};
}

// "\eO" and a letter (keypad application forms, xterm's F1-F4), possibly with
// a modifier digit before the letter.
Parsed parse_ss3(std::string_view bytes) {
  std::size_t end = 2;
  while (end < bytes.size() && end < kLongestSequence && is_parameter_byte(bytes[end])) ++end;
  if (end == bytes.size()) return {end >= kLongestSequence ? Outcome::dropped : Outcome::incomplete, end};
  if (!is_final_byte(bytes[end])) return {Outcome::dropped, end};
  const int scan_code = letter_scan_code(bytes[end]);
  return {scan_code != 0 ? Outcome::key : Outcome::dropped, end + 1, scan_code};
}

// `bytes` starts with an Esc.
Parsed parse_escape(std::string_view bytes) {
  if (bytes.size() < 2) return {Outcome::incomplete};
  if (bytes[1] == '[') return parse_csi(bytes);
  if (bytes[1] == 'O') return parse_ss3(bytes);
  return {Outcome::lone_escape, 1};
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) { bytes_.append(bytes); }

bool KeyDecoder::holding_escape() const { return !bytes_.empty() && bytes_.front() == kEscape; }

void KeyDecoder::decode_plain(std::uint8_t byte) {
  switch (byte) {
    case 10:
    case 13: codes_.push_back(13); break;
    case 8:
    case 127: codes_.push_back(8); break;
    case 0:
      codes_.push_back(0);
      codes_.push_back(kCtrlAt);
      break;
    default: codes_.push_back(byte);
  }
}

std::optional<int> KeyDecoder::next(bool input_idle) {
  while (codes_.empty() && !bytes_.empty()) {
    if (bytes_.front() != kEscape) {
      decode_plain(static_cast<std::uint8_t>(bytes_.front()));
      bytes_.erase(0, 1);
      continue;
    }
    const Parsed parsed = parse_escape(bytes_);
    switch (parsed.outcome) {
      case Outcome::incomplete:
        if (!input_idle) return std::nullopt;
        // Nothing more came: a lone Esc is the key, a cut-off sequence is dropped.
        if (bytes_.size() == 1) codes_.push_back(kEscapeCode);
        bytes_.clear();
        break;
      case Outcome::lone_escape: codes_.push_back(kEscapeCode); break;
      case Outcome::key:
        codes_.push_back(0);
        codes_.push_back(parsed.scan_code);
        break;
      case Outcome::dropped: break;
    }
    bytes_.erase(0, parsed.length);
  }
  if (codes_.empty()) return std::nullopt;
  const int code = codes_.front();
  codes_.pop_front();
  return code;
}

}  // namespace talvek
