#pragma once
// The X server as the GUI tests see it: where toplevels and widgets are on the screen, what the
// screen shows there, and which of it is the program's red text. Reads go through X connections
// of the tests' own, as another client of the X server reads.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

struct _XDisplay;

namespace tembrix::testing {

struct ScreenRect {
  int left, top, width, height;
  bool operator==(const ScreenRect&) const = default;
};

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& colour);

// The tests' own connection, opened on first use; for GTK's thread only.
_XDisplay* TestConnection();

// The X window of a realized toplevel, or 0.
unsigned long XidOf(GtkWidget* toplevel);
// The toplevel X window's rectangle and whether it is on the screen, as the X server has them
// once it has done what GTK asked of it. For GTK's thread.
ScreenRect ServerRect(unsigned long xid);
bool Viewable(unsigned long xid);
// A widget's allocation in screen coordinates.
ScreenRect OnScreen(GtkWidget* widget);

// Pixels of a screen rectangle, row by row.
struct ScreenImage {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;

  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// What the screen shows, read on GTK's thread once the X server has done what GTK asked of it;
// nothing when it cannot be read.
std::optional<ScreenImage> ReadScreen(ScreenRect rect);

// Reads the screen through a connection of its own, so from any one thread, also while GTK's
// thread is blocked.
class ScreenReader {
 public:
  ScreenReader();

  // Nothing when there is no display or the rectangle cannot be read.
  std::optional<ScreenImage> read(ScreenRect rect) const;

 private:
  std::unique_ptr<_XDisplay, int (*)(_XDisplay*)> display_;
};

// Whether a pixel is the program's red text: its pure red, and the edges of anti-aliased glyphs
// that are still mostly red.
bool IsRedText(Rgb pixel);
// How many pixels of the image are red text.
int RedPixels(const ScreenImage& image);
// How far to the right red text reaches in the image, or -1 when there is none.
int RedTextExtent(const ScreenImage& image);

}  // namespace tembrix::testing
