// talvek HOME [LOCAL]
#include <filesystem>
#include <string>
#include <vector>

#include "generator/generator.h"

int main(int argc, char** argv) {
  using namespace talvek;
  std::error_code ec;
  std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec) current = ".";
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::unique_ptr<DescriptorReportSink> sink = open_standard_output_report();
  ReportConsole console(*sink);
  DosFiles machine_files(current);
  HostMachine machine(machine_files);
  GeneratorPlatform platform{current, console, machine, open_terminal_screen};
  return run_generator(arguments, platform);
}
