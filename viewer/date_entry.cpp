/*
 * Turns key codes into date text and its echo, which stay in step because each character is added
 * or erased in both at once.
 */
#include "viewer/date_entry.h"

namespace talvek {
namespace {

constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kEscape = 27;

constexpr bool is_dash_position(std::size_t length) { return length == 2 || length == 5; }

}  // namespace

void DateEntry::append(char ch) {
  text_[length_++] = ch;
  echo_ += ch;
}

void DateEntry::erase_last() {
  --length_;
  echo_ += "\b \b";
}

void DateEntry::take_key(int key) {
  echo_.clear();
  if (ended_) return;
  if (key == kEnter || key == kEscape) {
    ended_ = true;
    return;
  }
  if (key >= '0' && key <= '9') {
    append(static_cast<char>(key));
  } else if (key == kBackspace && length_ > 0) {
    erase_last();
    // From "01-" the two erasures leave "0"; after only one, the check below would put the dash
    // straight back.
    if (is_dash_position(length_)) erase_last();  // the automatic dash goes with the digit before it
  }
  if (is_dash_position(length_)) append('-');
  if (length_ == text_.size()) ended_ = true;
}

}  // namespace talvek
