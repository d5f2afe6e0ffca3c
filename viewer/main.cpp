// talvekvw [-C DIR] [--csv | --json | --summary] [--from DATE] [--to DATE] [--last N]
// [--by week|month|year]: run where TALVEK.LOG is, or name its directory.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/viewer.h"

namespace {

constexpr std::string_view kVersion = "talvekvw 1.60 (for TALVEK 3.50)\n";

// The refusal of a command line: the reason, the command lines and a pointer to --help.
int refuse_command_line(talvek::Diagnostics& diagnostics, const std::string& reason) {
  diagnostics.error(talvek::printable(reason));
  talvek::write_standard_error(std::string(talvek::viewer_synopsis()) + "Try 'talvekvw --help' for more.\n");
  return 1;
}

// The screens on a terminal that cannot place the cursor would be a stream
// of escape sequences: refused, with the outputs that need no cursor.
bool refuse_cursorless_terminal(talvek::Diagnostics& diagnostics) {
  const std::optional<std::string> terminal = talvek::cursorless_terminal();
  if (!terminal) return false;
  diagnostics.error("the screens need a terminal that can place the cursor, and this one cannot (" + *terminal +
                    "); --summary, --csv and --json show the log as text");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talvek;
  StandardErrorDiagnostics diagnostics("talvekvw");
  const std::vector<std::string> words(argv + 1, argv + argc);
  const ViewerOptions options = parse_viewer_options(words);
  if (!options.error.empty()) return refuse_command_line(diagnostics, options.error);
  if (options.help) {
    write_standard_output(kViewerUsage);
    return 0;
  }
  if (options.version) {
    write_standard_output(kVersion);
    return 0;
  }
  for (const std::string& argument : options.arguments) diagnostics.warning(ignored_argument_warning(argument));
  const std::optional<std::filesystem::path> current =
      directory_after_changes(process_directory(), options.directories, diagnostics);
  if (!current) return 1;
  if (options.output == ViewerOutput::screen && refuse_cursorless_terminal(diagnostics)) return 1;
  const std::unique_ptr<DescriptorReportSink> sink = open_standard_output_report();
  ReportConsole banner(*sink);
  const auto refusal_output = [&sink](std::string_view text) {
    sink->flush();
    std::string plain;
    for (const char ch : text) {
      if (ch != '\r') plain += ch;  // "\n\r" ends a line on the host
    }
    write_standard_output(plain);
  };
  ViewerPlatform platform{*current,       open_terminal_screen,           banner,
                          refusal_output, write_standard_output_or_error, diagnostics};
  return run_viewer(platform, options.output, options.selection);
}
