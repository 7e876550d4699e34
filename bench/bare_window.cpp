// The benchmark's second baseline: a bare gtkmm window without any web engine, centred at the
// main window's size. It is the floor for how soon a GTK program's first window can be on screen.

#include <gtkmm.h>

int main() {
  gdk_set_allowed_backends("x11");
  Gtk::Main kit;
  Gtk::Window window;
  window.set_title("Tembrix bare window");
  window.set_default_size(1035, 728);
  window.set_position(Gtk::WIN_POS_CENTER);
  window.show_all();
  Gtk::Main::run(window);
  return 0;
}
