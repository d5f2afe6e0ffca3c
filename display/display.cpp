// Opening the display files, the open-for-write error screen, and the
// console line of each file: its announcement, then "Done!" or "Error!" as
// judged by closing the stream.
//
// A stream writes its file when it is closed, through a new file renamed
// over the old one, so callers on other nodes never see half a display, and
// a stop after the files were opened leaves every display file as it was. A
// file whose bytes would not change is left as it is. The files that change
// are all written first, so the disk writes them back together; each is then
// synced and renamed under its own console line, which judges exactly that
// file, and each directory is synced once at the end.

#include "display/display.h"

namespace talvek {

void DisplayFiles::discard() {
  ascii.discard();
  ansi.discard();
  rip.discard();
}

void show_open_for_write_error(std::string_view path, const std::string& diagnostic, TextConsole& console,
                               StopCallbacks& stop) {
  const StopLine lines[] = {{13, "\n\r■ Error Opening [%s] For Write.\n\r"_cp437, path}, {4, "■ Halting!\n\r\a"_cp437}};
  stop_run(console, stop, StopMessage{lines, diagnostic});
}

std::string display_open_failure(const DosFiles& files, std::string_view path, const FileFailure& failure) {
  const std::string what = "cannot open display file " + printable(path) + " for writing";
  if (const std::optional<char> drive = files.unfound_drive(path)) return what + ": " + unfound_drive_reason(*drive);
  return describe_failure(what, failure.host_path, failure.error);
}

DisplayFiles open_display_files(DosFiles& files, const DisplaySettings& settings, bool rip_flag, TextConsole& console,
                                StopCallbacks& stop) {
  DisplayFiles streams;
  streams.rip_flag = rip_flag;
  const auto open = [&](TextWriter& stream, const std::string& path) {
    stream = files.open_text_writer(path);
    if (!stream.is_open()) {
      // Taken first: discard() below resets the stream that holds the failure.
      const std::string diagnostic = display_open_failure(files, path, stream.failure());
      streams.discard();
      show_open_for_write_error(path, diagnostic, console, stop);
    }
  };
  open(streams.ascii, settings.ascii_path);
  open(streams.ansi, settings.ansi_path);
  if (rip_flag) open(streams.rip, settings.rip_path);
  return streams;
}

namespace {

// One file's console line: the announcement in the file's colour, the file
// closed, then the result in the same colour.
void write_announced(TextWriter& stream, int colour, std::string_view announcement, const std::string& path,
                     TextConsole& console, Diagnostics& diagnostics) {
  console.set_text_colour(colour);
  console.print(announcement, path);
  const bool closed = stream.finish();
  console.set_text_colour(colour);
  console.write_string(closed ? "Done!\n\r" : "Error!\n\r\a");
  if (!closed) {
    diagnostics.warning(describe_failure("cannot write display file " + printable(path), stream.failure().host_path,
                                         stream.failure().error));
  }
}

void write_ascii_file(DisplayFiles& streams, const DisplayInputs& inputs, TextConsole& console,
                      Diagnostics& diagnostics) {
  write_announced(streams.ascii, 11, "■ Writing ASCII FILE [%s]..."_cp437, inputs.settings.ascii_path, console,
                  diagnostics);
}

void write_ansi_file(DisplayFiles& streams, const DisplayInputs& inputs, TextConsole& console,
                     Diagnostics& diagnostics) {
  write_announced(streams.ansi, 10, "■ Writing ANSI FILE  [%s]..."_cp437, inputs.settings.ansi_path, console,
                  diagnostics);
}

void write_rip_file(DisplayFiles& streams, const DisplayInputs& inputs, TextConsole& console,
                    Diagnostics& diagnostics) {
  write_announced(streams.rip, 9, "■ Writing RIP FILE   [%s]..."_cp437, inputs.settings.rip_path, console, diagnostics);
}

}  // namespace

void write_display_files(DisplayFiles& streams, const DisplayInputs& inputs, TextConsole& console,
                         Diagnostics& diagnostics) {
  streams.ascii.write(ascii_file_text(inputs));
  streams.ansi.write(ansi_file_text(inputs));
  if (streams.rip_flag) streams.rip.write(rip_file_text(inputs));
  TextWriter* const writers[] = {&streams.ascii, &streams.ansi, &streams.rip};
  for (TextWriter* writer : writers) writer->write_out();
  write_ascii_file(streams, inputs, console, diagnostics);
  write_ansi_file(streams, inputs, console, diagnostics);
  if (streams.rip_flag) write_rip_file(streams, inputs, console, diagnostics);
  TextWriter::sync_directories(writers);
  console.set_text_colour(12);
  console.write_string("■ Done Processing Display Files!\n\r\n\r"_cp437);
}

}  // namespace talvek
