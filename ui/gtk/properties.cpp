// Reading and writing the properties of windows and controls, loaded or not.

#include <algorithm>

#include "ui/gtk/backend.h"
#include "ui/gtk/browser_box.h"
#include "ui/gtk/controls.h"
#include "ui/platform.h"

namespace tembrix {
namespace {

using namespace gtk;

constexpr int kPositionLimit = 32627;

// Sizes are held to 0..32627 and positions to -32627..32627: a width of -5 becomes 0, a left of
// -40000 becomes -32627.
int Clamp(Property property, int value) {
  const bool isSize = property == Property::Width || property == Property::Height;
  return std::clamp(value, isSize ? 0 : -kPositionLimit, kPositionLimit);
}

// One of the four geometry fields of a rectangle, a window definition or a control definition.
template <typename Placed>
int& Field(Placed& placed, Property property) {
  switch (property) {
    case Property::Left:
      return placed.left;
    case Property::Top:
      return placed.top;
    case Property::Width:
      return placed.width;
    // Every property other than the three above lands on the height, so callers test with
    // IsGeometry() first.
    default:
      return placed.height;
  }
}

bool IsGeometry(Property property) {
  return property == Property::Left || property == Property::Top || property == Property::Width ||
         property == Property::Height;
}

// The definition keeps the value asked for, while a loaded window may take another: a width of 0
// is stored as 0, but place() widens the window to what its title bar needs.
void WriteWindowGeometry(Window window, Property property, int value) {
  Field(Definition(window), property) = value;
  LoadedWindow* loaded = Loaded(window);
  if (!loaded) return;
  // Copied before place() overwrites it. The other three fields start from where the window is
  // now, so a move by the user survives a change of width.
  const Rect before = loaded->native->outer();
  Rect wanted = before;
  Field(wanted, property) = value;
  loaded->native->place(wanted);
  RaiseGeometryEvents(window, before);
}

// A control's rectangle is kept in its definition alone; the widget shows it.
void WriteControlGeometry(Window window, std::string_view name, Property property, int value) {
  ControlDefinition* control = ControlIn(Definition(window), name);
  if (!control) return;
  Field(*control, property) = value;
  // The whole rectangle is passed, as placeControl() sets position and size together. For a
  // browser box in full screen the definition still takes the new value, though the widget keeps
  // filling the screen.
  if (LoadedWindow* loaded = Loaded(window)) {
    loaded->native->placeControl(name,
                                 {control->left, control->top, control->width, control->height});
  }
}

}  // namespace

// A loaded window answers for itself, an unloaded one through its definition. A property that the
// target cannot give yields a default Value, which the typed readers below turn into 0, false or
// empty text.
Value ReadProperty(Target target, Property property) {
  LoadedWindow* loaded = Loaded(target.window);
  WindowDefinition& definition = Definition(target.window);
  if (target.control.empty()) {
    if (IsGeometry(property)) {
      if (!loaded) return Field(definition, property);
      Rect outer = loaded->native->outer();
      return Field(outer, property);
    }
    if (property == Property::Visible) return loaded ? Shown(*loaded) : definition.visible;
    if (property == Property::Caption) {
      return loaded ? loaded->native->caption({}) : definition.caption;
    }
    return {};
  }
  ControlDefinition* control = ControlIn(definition, target.control);
  if (!control) return {};
  if (IsGeometry(property)) return Field(*control, property);
  if (property == Property::Visible) return control->visible;
  // Geometry and visibility were answered from the definition; what follows is given for loaded
  // windows only.
  if (!loaded) return {};
  Gtk::Widget* control_ = loaded->native->control(target.control);
  switch (property) {
    case Property::Caption:
      return loaded->native->caption(target.control);
    case Property::Text:
      return control_ ? TextOf(*control_) : std::string();
    case Property::Checked:
      return control_ && IsChecked(*control_);
    case Property::Url:
      // Taken from the definition, where WriteProperty() stores it, not asked of the widget.
      return control->text;
    default:
      return {};
  }
}

// Nothing is converted: asked for Visible, this gives 0 even when the flag is true.
int ReadInteger(Target target, Property property) {
  const Value value = ReadProperty(target, property);
  return std::holds_alternative<int>(value) ? std::get<int>(value) : 0;
}

bool ReadFlag(Target target, Property property) {
  const Value value = ReadProperty(target, property);
  return std::holds_alternative<bool>(value) && std::get<bool>(value);
}

std::string ReadText(Target target, Property property) {
  const Value value = ReadProperty(target, property);
  return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
}

// A value of the wrong type is ignored. Geometry and a window's visibility reach the definition
// even while the window is not loaded; captions and addresses need a loaded window.
void WriteProperty(Target target, Property property, Value value) {
  LoadedWindow* loaded = Loaded(target.window);
  if (IsGeometry(property)) {
    if (!std::holds_alternative<int>(value)) return;
    const int clamped = Clamp(property, std::get<int>(value));
    if (target.control.empty()) {
      WriteWindowGeometry(target.window, property, clamped);
    } else {
      WriteControlGeometry(target.window, target.control, property, clamped);
    }
    return;
  }
  if (property == Property::Visible && target.control.empty()) {
    if (!std::holds_alternative<bool>(value)) return;
    const bool visible = std::get<bool>(value);
    // Stored before the check for a loaded window, so that an unloaded one reads back what was
    // written.
    Definition(target.window).visible = visible;
    if (!loaded) return;
    if (visible) {
      ShowWindow(*loaded);
    } else {
      HideWindow(*loaded);
    }
    return;
  }
  if (!loaded || !std::holds_alternative<std::string>(value)) return;
  const std::string& text = std::get<std::string>(value);
  if (property == Property::Caption) {
    // An empty control name sets the window's own title.
    loaded->native->setCaption(target.control, text);
  } else if (property == Property::Url) {
    if (BrowserBox* box = loaded->native->browserBox(target.control)) {
      // Stored before navigating, so a read of Url during the navigation already gives the new
      // address.
      ControlIn(Definition(target.window), target.control)->text = text;
      box->navigate(text);
    }
  }
}

// Does nothing if the window is not loaded or the name is not that of a browser box.
void RefreshBrowser(Target browser) {
  if (LoadedWindow* loaded = Loaded(browser.window)) {
    if (BrowserBox* box = loaded->native->browserBox(browser.control)) box->refresh();
  }
}

}  // namespace tembrix
