// Opens the terminal screen, shows "KEY PROBE" and reads keys until 'q' (or
// the end of the input), writing every code it gets as a line to the file
// named by its argument as soon as it arrives. The terminal tests run it on a
// pseudo-terminal.
#include <cstdio>
#include <memory>

#include "common/console.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* codes = std::fopen(argv[1], "w");
  if (codes == nullptr) return 2;
  {
    const std::unique_ptr<talvek::ScreenDevice> device = talvek::open_terminal_screen();
    talvek::ScreenConsole console(*device);
    console.set_text_colour(14);
    console.write_string("KEY PROBE");
    for (;;) {
      const int key = console.read_key();
      std::fprintf(codes, "%d\n", key);
      std::fflush(codes);
      if (key == 'q' || key == talvek::kEndOfInput) break;
    }
  }
  std::fclose(codes);
  return 0;
}
