// talvek [OPTION]... HOME [LOCAL]
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "generator/generator.h"

namespace {

constexpr std::string_view kVersion = "talvek 3.50 (TALVEK Version 3.50 Released [01-17-96])\n";

// Help, the version, or a refused command line: answered without touching any file.
int answer_without_running(const talvek::GeneratorCommand& command, talvek::Diagnostics& diagnostics) {
  using Action = talvek::GeneratorCommand::Action;
  // Exit code 1 tells a script that the text did not get out, for example when standard output
  // cannot be written.
  if (command.action == Action::help) return talvek::write_standard_output(talvek::help_text()) ? 0 : 1;
  if (command.action == Action::version) return talvek::write_standard_output(kVersion) ? 0 : 1;
  // Only a refusal reaches this point: main hands over every action but run, and help and version
  // have returned above.
  diagnostics.error(command.refusal);
  diagnostics.error(talvek::usage_line());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talvek;
  const std::vector<std::string> words(argv + 1, argv + argc);
  StandardErrorDiagnostics diagnostics("talvek");
  const GeneratorCommand command = parse_command_line(words);
  if (command.action != GeneratorCommand::Action::run) return answer_without_running(command, diagnostics);
  // The -C directories are applied in order, starting from the process's own directory; without a
  // result nothing further is opened and the exit code is 1.
  const std::optional<std::filesystem::path> current =
      directory_after_changes(process_directory(), command.directories, diagnostics);
  if (!current) return 1;

  const std::unique_ptr<DescriptorReportSink> sink = open_standard_output_report();
  ReportConsole console(*sink);
  HostMachine machine(*current);
  // The values follow the member order of GeneratorPlatform, so a member added in its middle
  // shifts them. Console, machine and diagnostics are held by reference and must be declared
  // before it to outlive it. The lock wait keeps its default.
  GeneratorPlatform platform{*current,
                             console,
                             machine,
                             open_terminal_screen,
                             diagnostics,
                             [](std::string_view text) { write_standard_output(text); },
                             environment_variable};
  platform.cursorless_terminal = cursorless_terminal;
  platform.act_as_tree_owner = true;
  platform.report_on_terminal = sink->interactive();
  return run_generator(command, platform);
}
