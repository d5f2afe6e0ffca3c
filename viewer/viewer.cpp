// PLACEHOLDER: the viewer helper replaces this file.
#include "viewer/viewer.h"

namespace talvek {
int run_viewer(ViewerPlatform& platform) {
  platform.standard_output("Sorry can't seem to open TALVEK.LOG\n\r");
  return 1;
}
ScreenImage browse_screen_image() { return filled_image(Cell{}); }
ScreenImage averages_screen_image() { return filled_image(Cell{}); }
ScreenImage totals_screen_image() { return filled_image(Cell{}); }
ScreenImage maxima_screen_image() { return filled_image(Cell{}); }
}  // namespace talvek
