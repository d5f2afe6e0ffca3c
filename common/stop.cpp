/*
 * Shows a stop's lines first, then lets the run report and close while its objects still exist,
 * because exit_program() throws and unwinds the stack.
 */
#include "common/stop.h"

#include "common/console.h"

namespace talvek {

void stop_run(TextConsole& console, StopCallbacks& run, const StopMessage& message) {
  if (!message.inside_report) run.show_error_heading();
  for (const StopLine& line : message.lines) {
    console.set_text_colour(line.colour);
    console.print_args(line.text, std::span<const FormatArg>(&line.value, 1));
  }
  if (!message.inside_report) console.set_text_colour(7);
  run.report_and_close(message);
  exit_program(1);
}

}  // namespace talvek
