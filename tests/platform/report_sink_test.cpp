#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/common.h"
#include "platform/platform.h"

namespace talvek {
namespace {

class PipeCapture {
 public:
  PipeCapture() { EXPECT_EQ(::pipe(fds_), 0); }
  ~PipeCapture() {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  int write_end() const { return fds_[1]; }
  std::string finish() {
    ::close(fds_[1]);
    fds_[1] = -1;
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(DescriptorReportSink, PlainFormHasNoEscapesAndOneNewlinePerLine) {
  PipeCapture capture;
  {
    DescriptorReportSink sink(capture.write_end(), false);
    ReportConsole console(sink);
    console.clear_screen();
    console.set_text_colour(10);
    console.print("■ Can't Find Or Open %s\n\r\a"_cp437, std::string("C:\\\x1b[31m"));
  }
  EXPECT_EQ(capture.finish(), "■ Can't Find Or Open C:\\←[31m\n");
}

TEST(DescriptorReportSink, TerminalFormColoursClearsAndResets) {
  PipeCapture capture;
  {
    DescriptorReportSink sink(capture.write_end(), true);
    ReportConsole console(sink);
    console.clear_screen();
    console.set_text_colour(12);
    console.write_string("A");
    console.set_text_colour(1);
    console.write_string("B\n\r\a");
    console.set_text_colour(7);
    console.write_string("C");
  }
  EXPECT_EQ(capture.finish(), "\x1b[H\x1b[2J\x1b[0;91mA\x1b[0;34mB\x1b[0m\n\a\x1b[0;37mC\x1b[0m");
}

}  // namespace
}  // namespace talvek
