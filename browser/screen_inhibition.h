#pragma once
// Holding off the screen saver and idle blanking through whatever the desktop offers, one
// inhibition at a time, in the program's name.
//
// Where xdg-desktop-portal runs, the web engine's sandboxed page process asks the portal itself
// (it holds that inhibition from a page's first video with sound until the page goes), so the
// program adds none there. Elsewhere the program asks, in this order, org.freedesktop.ScreenSaver,
// GNOME's or MATE's session manager, and on a session without any of them the X server, whose
// screen saver and power saving it suspends as a video player does.

namespace tembrix::browser {

// Holds the screen on while `hold` is true (`toplevel` is the X window the user watches, for the
// session managers); lets go at once when it turns false.
void HoldScreenOn(bool hold, unsigned long toplevel);

}  // namespace tembrix::browser
