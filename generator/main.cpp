// talvek HOME [LOCAL]
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "generator/generator.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: talvek HOME [LOCAL]\n"
    "       talvek --help | -h | --version\n"
    "\n"
    "Reads the Spitfire BBS files SFNODE.DAT (in HOME) and SFSYSTEM.DAT, keeps\n"
    "TALVEKTO.DAT, TALVEKYS.DAT and the history log TALVEK.LOG, and writes the\n"
    "ASCII, ANSI and RIP display files named in TALVEK.CFG (current directory).\n"
    "With LOCAL it shows the local status screen instead, until a key is pressed.\n"
    "HOME may be a DOS path (C:\\SF) or a host path (/srv/bbs/sf).\n"
    "Exit status: 0 after a run, 1 after a stop. See talvek(1) and TALVEK.DOC.\n";
constexpr std::string_view kVersion = "talvek 3.50 (TALVEK Version 3.50 Released [01-17-96])\n";

int print_and_exit(std::string_view text) {
  talvek::write_standard_output(text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talvek;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) return print_and_exit(kUsage);
  if (!arguments.empty() && arguments[0] == "--version") return print_and_exit(kVersion);

  std::error_code ec;
  std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec) current = ".";
  const std::unique_ptr<DescriptorReportSink> sink = open_standard_output_report();
  ReportConsole console(*sink);
  DosFiles machine_files(current);
  HostMachine machine(machine_files);
  StandardErrorDiagnostics diagnostics("talvek");
  GeneratorPlatform platform{current, console, machine, open_terminal_screen, diagnostics};
  return run_generator(arguments, platform);
}
