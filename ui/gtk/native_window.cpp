#include "ui/gtk/native_window.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <string>

#include "ui/gtk/browser_box.h"
#include "ui/gtk/controls.h"

namespace tembrix::gtk {

// --- The frame ---

void SetUpTitleBar(Gtk::Window& window, Gtk::HeaderBar& header, const std::string& title,
                   const std::string& buttons) {
  header.set_title(title);
  header.property_has_subtitle() = false;
  header.set_show_close_button(true);
  header.set_decoration_layout(":" + buttons);
  window.set_titlebar(header);
  header.show();
}

NativeWindow::NativeWindow(const WindowDefinition& definition, Rect outer, Gtk::Window* owner,
                           NativeEvents events)
    : definition_(definition),
      events_(std::move(events)),
      window_(std::make_unique<Gtk::Window>()) {
  buildFrame();
  if (owner) {
    // An owned window stays above its owner and has no taskbar button of its own.
    window_->set_transient_for(*owner);
    window_->set_skip_taskbar_hint(true);
    owned_ = true;
  }
  // Controls are created in the definition's order; the first listed lies on top, so it is
  // put into the client area last.
  std::vector<Gtk::Widget*> created;
  for (const ControlDefinition& control : definition_.controls) {
    created.push_back(
        CreateControl(control, [this, name = control.name] { events_.clicked(name); }));
    controls_.emplace(control.name, created.back());
  }
  for (std::size_t i = created.size(); i-- > 0;) {
    const ControlDefinition& control = definition_.controls[i];
    client_->put(*created[i], control.left, control.top);
  }
  applyFocusOrder();
  gtk_widget_realize(GTK_WIDGET(window_->gobj()));
  allowOnlyDefinedFunctions();
  measureFrame();
  place(outer);
}

NativeWindow::~NativeWindow() = default;

void NativeWindow::buildFrame() {
  Gtk::Window& w = *window_;
  w.get_style_context()->add_class(StyleClass(definition_.window));
  if (definition_.background) SetBackground(w, *definition_.background);
  w.set_title(definition_.caption);
  w.set_resizable(definition_.frame == Frame::Resizable);
  // A titled window that cannot be minimised is a dialog: its window menu offers no Minimize.
  if (definition_.frame != Frame::None && !definition_.minimizeBox) {
    w.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  }
  if (definition_.frame == Frame::None) {
    w.set_decorated(false);
  } else {
    header_ = Gtk::make_managed<Gtk::HeaderBar>();
    SetUpTitleBar(w, *header_, definition_.caption,
                  std::string(definition_.minimizeBox ? "minimize," : "") +
                      (definition_.maximizeBox ? "maximize," : "") + "close");
  }
  // A layout, not a fixed: its size does not follow its children, so the window can be made
  // smaller than the controls that it holds.
  client_ = Gtk::make_managed<Gtk::Layout>();
  w.add(*client_);
  client_->show();

  w.signal_configure_event().connect(sigc::mem_fun(*this, &NativeWindow::onConfigure), false);
  w.signal_key_press_event().connect(sigc::mem_fun(*this, &NativeWindow::onKeyPress), false);
  w.signal_key_press_event().connect(sigc::mem_fun(*this, &NativeWindow::onKeyPressUnhandled),
                                     true);
  w.signal_window_state_event().connect(sigc::mem_fun(*this, &NativeWindow::onStateChanged), false);
  w.signal_delete_event().connect(
      [this](GdkEventAny*) {
        events_.closeRequested();
        return true;  // the platform destroys the window itself, if the close is not refused
      },
      false);
}

// Controls that can take the focus, by ascending focus key; equal keys go from the last listed
// to the first.
void NativeWindow::applyFocusOrder() {
  std::vector<const ControlDefinition*> order;
  for (auto it = definition_.controls.rbegin(); it != definition_.controls.rend(); ++it) {
    if (it->canFocus && it->visible && !it->disabled) order.push_back(&*it);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](auto* a, auto* b) { return a->focusKey < b->focusKey; });
  std::vector<Gtk::Widget*> chain;
  for (const ControlDefinition* control : order) chain.push_back(controls_.at(control->name));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  client_->set_focus_chain(chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// What the window manager may do to the window: no minimising or maximising that the
// definition's buttons do not offer.
void NativeWindow::allowOnlyDefinedFunctions() {
  Gdk::WMFunction functions = Gdk::FUNC_MOVE | Gdk::FUNC_CLOSE;
  if (window_->get_resizable()) functions |= Gdk::FUNC_RESIZE;
  if (definition_.minimizeBox) functions |= Gdk::FUNC_MINIMIZE;
  if (definition_.maximizeBox) functions |= Gdk::FUNC_MAXIMIZE;
  window_->get_window()->set_functions(functions);
  // A title bar without a maximise button does not maximise on a double click either.
  if (header_ && !definition_.maximizeBox) {
    header_->signal_button_press_event().connect(
        [](GdkEventButton* event) { return event->type == GDK_2BUTTON_PRESS; }, false);
  }
}

// --- Keys ---

// Keys that the window handles before its controls: Alt+F4 asks to close, as a window
// manager's would, also where none runs.
bool NativeWindow::onKeyPress(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_F4 && (event->state & GDK_MOD1_MASK)) {
    events_.closeRequested();
    return true;
  }
  return false;
}

// Keys that no control has taken: Esc closes, F1 asks for help, where the definition says so.
bool NativeWindow::onKeyPressUnhandled(GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_Escape && modifiers == 0 && definition_.escCloses) {
    events_.closeRequested();
    return true;
  }
  if (event->keyval == GDK_KEY_F1 && modifiers == 0 && definition_.f1Help) {
    events_.helpRequested();
    return true;
  }
  return false;
}

// --- Controls ---

Gtk::Widget* NativeWindow::control(std::string_view name) {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

BrowserBox* NativeWindow::browserBox(std::string_view name) {
  return dynamic_cast<BrowserBox*>(control(name));
}

const ControlDefinition* NativeWindow::controlDefinition(std::string_view name) const {
  for (const ControlDefinition& control : definition_.controls) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

void NativeWindow::placeControl(std::string_view name, Rect rect) {
  Gtk::Widget* widget = control(name);
  if (!widget) return;
  // In full screen a browser box fills the screen; its own rectangle is back afterwards.
  if (fullscreen_ && controlDefinition(name)->kind == ControlKind::BrowserBox) {
    Gdk::Rectangle screen;
    window_->get_display()->get_monitor_at_window(window_->get_window())->get_geometry(screen);
    rect = {0, 0, screen.get_width(), screen.get_height()};
  }
  client_->move(*widget, rect.left, rect.top);
  widget->set_size_request(rect.width, rect.height);
}

// --- Showing and enabling ---

bool NativeWindow::shown() const {
  return window_->get_visible();
}

void NativeWindow::show() {
  if (shown()) return;
  expectEcho();
  window_->show();
}

void NativeWindow::hide() {
  window_->hide();
}

void NativeWindow::present() {
  window_->present();
}

void NativeWindow::restore() {
  window_->deiconify();
}

// A disabled window takes no input: its controls and its title bar buttons are inert.
void NativeWindow::setEnabled(bool enabled) {
  client_->set_sensitive(enabled);
  if (header_) header_->set_sensitive(enabled);
}

// --- Captions ---

std::string NativeWindow::caption(std::string_view name) {
  if (name.empty()) return window_->get_title();
  Gtk::Widget* widget = control(name);
  return widget ? CaptionOf(*widget) : std::string();
}

void NativeWindow::setCaption(std::string_view name, const std::string& text) {
  if (name.empty()) {
    window_->set_title(text);
    if (header_) header_->set_title(text);
    return;
  }
  Gtk::Widget* widget = control(name);
  if (!widget) return;
  SetCaptionOf(*widget, text);
  // A transparent label is drawn now, what lies beneath first and then the text, so that the
  // caption shows even while the handler that wrote it goes on to sleep.
  if (auto gdk = window_->get_window(); dynamic_cast<Gtk::Label*>(widget) && gdk && shown()) {
    widget->queue_draw();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gdk->gobj(), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_flush(gdk->get_display()->gobj());
  }
}

}  // namespace tembrix::gtk
