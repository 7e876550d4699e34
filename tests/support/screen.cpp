/*
 * Asks the X server where windows are and what the screen shows, then judges the pixels read. The
 * functions on the shared test connection first let GTK's pending requests finish, so they see the
 * result of earlier GTK calls. OnScreen asks GTK and GDK instead, and ScreenReader keeps to its
 * own connection without touching GTK. Both screen reads end in one routine that copies the
 * pixels, and the red text functions need only that copy.
 */
#include "screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <bit>

namespace tembrix::testing {
namespace {

// Red text's bounds on the 0 to 255 scale. The end-to-end tests' harness.py holds the same.
constexpr int kRedTextRedAbove = 180;
constexpr int kRedTextGreenBlueBelow = 90;

// GTK's requests may still wait in its own connection's buffer: the X server does them first.
void SettleGtk() {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  XSync(TestConnection(), False);
}

// A colour channel of a pixel, scaled to 0 to 255 whatever the visual's depth.
int Channel(unsigned long pixel, unsigned long mask) {
  // Without this, an empty mask would lead to a shift by the type's whole width and a division by
  // zero.
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  // With mask 0xf800 and pixel 0x8000, the shift is 11 and the result 16 * 255 / 31 = 131.
  return static_cast<int>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

std::optional<ScreenImage> ReadImage(Display* display, ScreenRect rect) {
  if (!display) return std::nullopt;
  XImage* image = XGetImage(display, DefaultRootWindow(display), rect.left, rect.top,
                            static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                            AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  ScreenImage read{rect.width, rect.height, {}};
  read.pixels.reserve(static_cast<std::size_t>(rect.width * rect.height));
  // Rows outermost, since ScreenImage::at finds a pixel at y * width + x.
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      read.pixels.push_back({Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                             Channel(pixel, image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return read;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
  return out << "rgb(" << colour.red << "," << colour.green << "," << colour.blue << ")";
}

Display* TestConnection() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

unsigned long XidOf(GtkWidget* toplevel) {
  GdkWindow* window = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
  return window ? gdk_x11_window_get_xid(window) : 0;
}

ScreenRect ServerRect(unsigned long xid) {
  ::Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  SettleGtk();
  XGetGeometry(TestConnection(), xid, &root, &x, &y, &width, &height, &border, &depth);
  // XGetGeometry's position is relative to the parent, which may be a window manager's frame: (4,
  // 24) in a frame at (100, 50) becomes (104, 74). This call needs the root found there.
  XTranslateCoordinates(TestConnection(), xid, root, 0, 0, &x, &y, &child);
  return {x, y, static_cast<int>(width), static_cast<int>(height)};
}

bool Viewable(unsigned long xid) {
  if (!xid) return false;
  SettleGtk();
  XWindowAttributes attributes{};
  // IsViewable needs every ancestor mapped too, but a window covered by others still counts.
  return XGetWindowAttributes(TestConnection(), xid, &attributes) &&
         attributes.map_state == IsViewable;
}

ScreenRect OnScreen(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y);
  gdk_window_get_root_coords(gtk_widget_get_window(toplevel), x, y, &x, &y);
  return {x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

std::optional<ScreenImage> ReadScreen(ScreenRect rect) {
  SettleGtk();
  return ReadImage(TestConnection(), rect);
}

ScreenReader::ScreenReader() : display_(XOpenDisplay(nullptr), XCloseDisplay) {}

std::optional<ScreenImage> ScreenReader::read(ScreenRect rect) const {
  return ReadImage(display_.get(), rect);
}

bool IsRedText(Rgb pixel) {
  // Both bounds are exclusive: (200, 80, 80) counts, (180, 0, 0) does not.
  return pixel.red > kRedTextRedAbove && pixel.green < kRedTextGreenBlueBelow &&
         pixel.blue < kRedTextGreenBlueBelow;
}

int RedPixels(const ScreenImage& image) {
  int red = 0;
  for (const Rgb& pixel : image.pixels) red += IsRedText(pixel);
  return red;
}

int RedTextExtent(const ScreenImage& image) {
  // Columns go from right to left, so the first red pixel settles the answer, counted from the
  // image's left edge.
  for (int x = image.width - 1; x >= 0; --x) {
    for (int y = 0; y < image.height; ++y) {
      if (IsRedText(image.at(x, y))) return x;
    }
  }
  return -1;
}

}  // namespace tembrix::testing
