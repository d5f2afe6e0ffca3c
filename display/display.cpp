// PLACEHOLDER: the display-files helper replaces this file.
#include "display/display.h"

namespace talvek {
void DisplayFiles::discard() {
  ascii.discard();
  ansi.discard();
  rip.discard();
}
DisplayFiles open_display_files(DosFiles&, const ConfigSettings&, bool rip_flag, TextConsole&, RunStop&) {
  DisplayFiles files;
  files.rip_flag = rip_flag;
  return files;
}
void write_display_files(DisplayFiles&, const DisplayInputs&, TextConsole&) {}
std::string ascii_file_text(const DisplayInputs&) { return {}; }
std::string ansi_file_text(const DisplayInputs&) { return {}; }
std::string rip_file_text(const DisplayInputs&) { return {}; }
}  // namespace talvek
