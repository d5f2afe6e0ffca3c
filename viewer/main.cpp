// talvekvw: run in the directory that holds TALVEK.LOG.
#include <filesystem>
#include <string>
#include <string_view>

#include "viewer/viewer.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: talvekvw\n"
    "       talvekvw --help | -h | --version\n"
    "\n"
    "Browses TALVEK.LOG, the history log that talvek keeps in the current\n"
    "directory: one day at a time (+ and -), a day by its date (D), and the\n"
    "averages, totals and best days over the whole log (S). Q ends it.\n"
    "Exit status: 0 after Q or E, 1 when TALVEK.LOG is missing or has no record.\n";
constexpr std::string_view kVersion = "talvekvw 1.60 (for TALVEK 3.50)\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace talvek;
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    write_standard_output(kUsage);
    return 0;
  }
  if (first == "--version") {
    write_standard_output(kVersion);
    return 0;
  }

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
                            write_standard_output(plain);
                          }};
  return run_viewer(platform);
}
