#pragma once
// Controls built from their definitions: a button, check box, edit box or transparent label
// (the browser box is in browser_box.h), coloured and lettered as the definition says, and the
// properties of each kind's own.

#include <gtkmm.h>

#include <functional>
#include <string>

#include "ui/definitions.h"

namespace tembrix::gtk {

// A new control, a managed widget; `clicked` runs when a button or check box is clicked, after
// a check box's mark has toggled.
Gtk::Widget* CreateControl(const ControlDefinition& control, std::function<void()> clicked);

// A window's own background colour, above any skin.
void SetBackground(Gtk::Window& window, const Colour& colour);

// The caption of a label, button or check box; empty for other kinds.
std::string CaptionOf(Gtk::Widget& control);
void SetCaptionOf(Gtk::Widget& control, const std::string& text);
// The text of an edit box; empty for other kinds.
std::string TextOf(Gtk::Widget& control);
// The mark of a check box; false for other kinds.
bool IsChecked(Gtk::Widget& control);

}  // namespace tembrix::gtk
