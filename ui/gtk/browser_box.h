#pragma once
// The browser box: a WebKit view set up as the program's definitions ask (text size step,
// pages from the cache first, no dialogs of the browser's own) and what a user of a video site
// expects (pop-ups from clicks in the same box, full screen, recovery from a crashed or
// hung page).

#include <gtkmm/widget.h>

#include <string_view>

#include "ui/definitions.h"

namespace tembrix::gtk {

// A new browser box for the control; the caller takes ownership (a managed widget).
Gtk::Widget* CreateBrowserBox(const ControlDefinition& control);

// Goes to the address that BrowserAddress gives for the text.
void NavigateBrowserBox(Gtk::Widget& box, std::string_view address);

void RefreshBrowserBox(Gtk::Widget& box);

}  // namespace tembrix::gtk
