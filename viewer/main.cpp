// talvekvw: run in the directory that holds TALVEK.LOG.
#include <unistd.h>

#include <filesystem>

#include "viewer/viewer.h"

int main() {
  using namespace talvek;
  std::error_code ec;
  std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec) current = ".";
  const std::unique_ptr<DescriptorReportSink> sink = open_standard_output_report();
  ReportConsole banner(*sink);
  ViewerPlatform platform{current, open_terminal_screen, banner, [&sink](std::string_view text) {
                            sink->flush();
                            std::string plain;
                            for (const char ch : text) {
                              if (ch != '\r') plain += ch;  // "\n\r" ends a line on the host
                            }
                            [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, plain.data(), plain.size());
                          }};
  return run_viewer(platform);
}
