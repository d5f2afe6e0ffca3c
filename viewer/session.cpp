/*
 * Runs the viewer as two nested key loops, each of which waits for a key, acts on it and draws
 * again. The browse loop works on index_, which the keys may move one step out of range until
 * show_record wraps it before reading the record. Keys come in through read_key, so the end of the
 * input leaves the program from whichever loop or entry field is waiting. Drawing goes through
 * console_, which is built on device_, so the two are ended in the reverse order of their making.
 */
#include "viewer/session.h"

#include "viewer/date_entry.h"
#include "viewer/viewer.h"

namespace talvek {
namespace {

constexpr int kValueColumn = 36;
constexpr int kFirstValueRow = 8;
constexpr int kLastValueRow = 15;
constexpr std::string_view kValueAreaBlank = "                                ";  // columns 36-67
static_assert(kValueAreaBlank.size() == 32);
// Below the frame, whose last row is 18, so clearing this row leaves the frame intact.
constexpr int kSearchRow = 20;

}  // namespace

ViewerSession::ViewerSession(LogFile log, std::unique_ptr<ScreenDevice> device, TextConsole& banner_console)
    : log_(std::move(log)), device_(std::move(device)), banner_console_(banner_console) {
  console_.emplace(*device_);
}

int ViewerSession::read_key() {
  const int key = console_->read_key();
  if (key == kEndOfInput) exit_viewer();
  return key;
}

int ViewerSession::read_upper_key() { return ascii_upper_key(read_key()); }

void write_exit_banner(TextConsole& console) {
  console.set_text_colour(9);
  console.set_text_background(0);
  console.write_string("TALVEK Log Viewer Version 1.60 (386) For TALVEK Version 3.10 And Above\n\r");
  console.write_string("A Zellor Software Production, Now At Home On Linux\n\r");
  console.set_text_colour(11);
  console.write_string("\r\n");
  console.write_string("Thank You For Keeping Your BBS History With TALVEK!");
  console.write_string("\r\n");
  console.set_text_colour(7);
}

void ViewerSession::exit_viewer() {
  console_->set_cursor_visible(true);
  console_->set_text_colour(7);
  console_->set_text_background(0);
  console_->clear_screen();
  // The console goes before the device it was built on, since its last showing still needs that
  // device.
  console_.reset();  // shows the cleared screen one last time
  device_.reset();   // ends the screen: the terminal is itself again
  write_exit_banner(banner_console_);
  log_.close();
  exit_program(0);
}

void ViewerSession::browse() {
  console_->clear_screen();
  console_->set_cursor_visible(false);
  console_->put_block(browse_screen_image());
  index_ = 0;
  show_record();
  while (true) {
    switch (read_upper_key()) {
      case '+':
        ++index_;
        console_->beep();
        break;
      case '-':
        --index_;
        console_->beep();
        break;
      case 'D': search_by_date(); break;
      case 'S': show_statistics(); break;
      // No break is needed, since exit_viewer does not return.
      case 'Q': exit_viewer();
      // Without this second read the scan code would arrive as a key of its own on the next turn,
      // and one equal to a letter's code would act as that letter.
      case 0: read_key(); break;  // an extended key's scan code, dropped
      default: break;
    }
    show_record();
  }
}

void ViewerSession::show_record() {
  ScreenConsole& screen = *console_;
  screen.set_text_colour(12);
  screen.set_text_background(1);
  // Blanked first, since a new value may be shorter than the old one: 7 written over 123 would
  // leave 723.
  for (int row = kFirstValueRow; row <= kLastValueRow; ++row) {
    screen.go_to(kValueColumn, row);
    screen.write_string(kValueAreaBlank);
  }
  const std::int64_t count = log_.record_count();
  // One step past either end wraps round: with 10 records, index 10 becomes 0 and -1 becomes 9.
  if (index_ >= count) {
    index_ = 0;
  } else if (index_ == -1) {
    index_ = count - 1;
  }
  log_.read_record(index_, record_);

  const std::int64_t number = index_ + 1;
  screen.go_to(kValueColumn, 8);
  // The percentage is rounded down: record 5 of 8 gives 500 / 8 = 62.
  screen.print("%ld of %ld      %ld%%", number, count, number * 100 / count);
  screen.go_to(kValueColumn, 9);
  screen.print("%s", record_.date_text());
  const std::uint16_t counters[] = {record_.calls, record_.uploads, record_.downloads, record_.messages, record_.doors};
  int row = 10;
  for (const std::uint16_t counter : counters) {
    screen.go_to(kValueColumn, row++);
    // Unsigned here, unlike in the statistics: a stored 65535 shows as 65535 but counts there as
    // -1.
    screen.print("%hu", counter);
  }
  screen.go_to(kValueColumn, 15);
  screen.print("%d", record_.new_callers_signed());
}

void ViewerSession::clear_search_row() {
  console_->go_to(20, kSearchRow);
  console_->clear_to_end_of_line();
}

void ViewerSession::search_by_date() {
  ScreenConsole& screen = *console_;
  screen.set_text_colour(10);
  screen.set_text_background(0);
  screen.go_to(20, kSearchRow);
  const std::string text = enter_date("Please Enter Search Date: ");
  // The index changes only when a record is found: a failed search leaves the record from before.
  if (!text.empty()) {
    if (const std::optional<std::int64_t> found = find_date(log_, text)) {
      index_ = *found;
    } else {
      screen.set_text_colour(11);
      clear_search_row();
      screen.go_to(23, kSearchRow);
      screen.print("Search Date %s Not Found", text);
      screen.sleep(2);
    }
  }
  clear_search_row();
}

std::string ViewerSession::enter_date(std::string_view prompt) {
  console_->write_string(prompt);
  DateEntry entry;
  while (!entry.ended()) {
    entry.take_key(read_key());
    // The key that ends the entry is echoed too, as ended() is tested only on the next turn.
    console_->write_string(entry.echo());
  }
  return std::string(entry.text());
}

const LogStatistics& ViewerSession::statistics() {
  // Taken before the scan, so that a change made while the scan runs differs from the stored
  // version and leads to a new scan at the next drawing.
  const FileVersion now = log_.version();
  if (!statistics_ || may_have_changed(statistics_version_, now)) {
    statistics_ = compute_statistics(log_);
    statistics_version_ = now;
  }
  return *statistics_;
}

void ViewerSession::show_statistics() {
  ScreenConsole& screen = *console_;
  screen.clear_screen();
  StatisticsMode mode = StatisticsMode::averages;
  while (true) {
    // A key that does not leave these screens leads back here, so each drawing checks the figures
    // against the log's version.
    draw_statistics(screen, statistics(), mode);
    switch (read_upper_key()) {
      case 'C':
        mode = next_mode(mode);
        screen.beep();
        break;
      case 'Q':
        screen.set_text_colour(7);
        screen.set_text_background(0);
        screen.clear_screen();
        // show_record, which browse calls next, writes only the values, so the frame and labels
        // are put back here.
        screen.put_block(browse_screen_image());
        return;
      case 'E': exit_viewer();
      case 0: read_key(); break;  // an extended key's scan code, dropped
      default: break;
    }
  }
}

}  // namespace talvek
