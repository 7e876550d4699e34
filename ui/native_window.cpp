#include "ui/native_window.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <string>

#include "ui/browser_box.h"

namespace tembrix::gtk {
namespace {

// Per-widget styles outrank the screen's (the program's base look and the skin): what a
// definition gives stays in force.
constexpr guint kDefinitionPriority = GTK_STYLE_PROVIDER_PRIORITY_USER + 100;

std::string Css(const Colour& c) {
  return "rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
         std::to_string(c.blue) + ")";
}

// Styles the widget's own node only, not its inner nodes (a check box's tick keeps the skin's).
void Style(Gtk::Widget& widget, const std::string& declarations) {
  if (declarations.empty()) return;
  auto provider = Gtk::CssProvider::create();
  const char* node = gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(widget.gobj()));
  provider->load_from_data(std::string(node) + " {" + declarations + "}");
  widget.get_style_context()->add_provider(provider, kDefinitionPriority);
}

std::string FontCss(const std::optional<Font>& font) {
  if (!font) return {};
  std::string css = "font-size: " + std::to_string(font->pixels) + "px;";
  if (!font->face.empty()) css += "font-family: \"" + font->face + "\";";
  return css;
}

// Text colour, background and font of a control, also on the label inside a button or check
// box, so that no theme rule for labels comes between.
void StyleControl(Gtk::Widget& widget, const ControlDefinition& control) {
  std::string css = FontCss(control.font);
  if (control.textColour) css += "color: " + Css(*control.textColour) + ";";
  std::string own = css;
  if (control.backgroundColour) {
    own += "background-color: " + Css(*control.backgroundColour) + "; background-image: none;";
  }
  // Controls keep the exact size of their definition, whatever a theme pads them with.
  own += "min-height: 0; min-width: 0;";
  Style(widget, own);
  if (auto* bin = dynamic_cast<Gtk::Bin*>(&widget); bin && bin->get_child()) {
    Style(*bin->get_child(), css);
  }
}

// A transparent label keeps to its rectangle: text that does not fit is cut at its edges, as
// on Windows, instead of growing the label over its neighbours.
class ClippedLabel : public Gtk::Label {
 public:
  ClippedLabel(const std::string& text, int width, int height)
      : Glib::ObjectBase("TembrixClippedLabel"), Gtk::Label(text), width_(width), height_(height) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = width_;
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    minimum = natural = height_;
  }
  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override {
    minimum = natural = height_;
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    minimum = natural = width_;
  }

 private:
  int width_, height_;
};

// Lines step by the font's em height, as the Song faces of Windows draw them; the CJK faces
// that stand in for them here would otherwise space lines half as wide again.
void StepLinesByEm(Gtk::Label& label, const std::optional<Font>& font) {
  if (!font) return;
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes,
                         pango_attr_line_height_new_absolute(font->pixels * PANGO_SCALE));
  gtk_label_set_attributes(label.gobj(), attributes);
  pango_attr_list_unref(attributes);
}

// The caption of a button or check box gives way to the control's size: text too long for it
// is cut at the control's edge, as on Windows, instead of widening the control over its
// neighbours.
class Caption : public Gtk::Label {
 public:
  explicit Caption(const std::string& text)
      : Glib::ObjectBase("TembrixCaption"), Gtk::Label(text) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Label::get_preferred_width_vfunc(minimum, natural);
    minimum = 0;
  }
};

Gtk::Label* MakeCaption(const std::string& text, bool wrap) {
  auto* label = Gtk::make_managed<Caption>(text);
  label->set_line_wrap(wrap);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->show();
  return label;
}

// The definitions write line ends as "\r\n"; GTK shows a bare "\n".
std::string ScreenText(std::string text) {
  std::erase(text, '\r');
  return text;
}


}  // namespace

NativeWindow::NativeWindow(const WindowDefinition& definition, Rect outer, Gtk::Window* owner,
                           NativeEvents events)
    : definition_(definition), events_(std::move(events)), window_(new Gtk::Window()) {
  buildFrame();
  if (owner) {
    // An owned window stays above its owner and has no taskbar button of its own.
    window_->set_transient_for(*owner);
    window_->set_skip_taskbar_hint(true);
  }
  // Controls are created in the definition's order; the first listed lies on top, so it is
  // put into the client area last.
  std::vector<Gtk::Widget*> created;
  for (const ControlDefinition& control : definition_.controls) {
    created.push_back(buildControl(control));
  }
  for (std::size_t i = created.size(); i-- > 0;) {
    const ControlDefinition& control = definition_.controls[i];
    client_->put(*created[i], control.left, control.top);
  }
  applyFocusOrder();
  gtk_widget_realize(GTK_WIDGET(window_->gobj()));
  measureFrame();
  place(outer);
}

NativeWindow::~NativeWindow() = default;

void NativeWindow::buildFrame() {
  Gtk::Window& w = *window_;
  w.get_style_context()->add_class(StyleClass(definition_.window));
  if (definition_.background) {
    Style(w, "background-color: " + Css(*definition_.background) + "; background-image: none;");
  }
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
    header_->set_title(definition_.caption);
    header_->property_has_subtitle() = false;
    header_->set_show_close_button(true);
    header_->set_decoration_layout(std::string(":") + (definition_.minimizeBox ? "minimize," : "") +
                                   (definition_.maximizeBox ? "maximize," : "") + "close");
    w.set_titlebar(*header_);
    header_->show();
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

Gtk::Widget* NativeWindow::buildControl(const ControlDefinition& control) {
  Gtk::Widget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::BrowserBox:
      widget = CreateBrowserBox(control);
      break;
    case ControlKind::Button: {
      auto* button = Gtk::make_managed<Gtk::Button>();
      auto* caption = MakeCaption(control.text, true);
      caption->set_justify(Gtk::JUSTIFY_CENTER);
      button->add(*caption);
      button->signal_clicked().connect([this, name = control.name] { events_.clicked(name); });
      widget = button;
      break;
    }
    case ControlKind::CheckBox: {
      auto* check = Gtk::make_managed<Gtk::CheckButton>();
      auto* caption = MakeCaption(control.text, false);
      caption->set_xalign(0.0);
      check->add(*caption);
      check->set_active(control.checked);
      // "clicked" runs after the toggle, so a handler reads the new state.
      check->signal_clicked().connect([this, name = control.name] { events_.clicked(name); });
      widget = check;
      break;
    }
    case ControlKind::EditBox: {
      auto* entry = Gtk::make_managed<Gtk::Entry>();
      entry->set_text(control.text);
      entry->set_has_frame(true);
      // The caret starts at the beginning and nothing is selected when the box gets the focus.
      entry->property_can_focus() = true;
      entry->signal_grab_focus().connect([entry] { entry->select_region(0, 0); }, true);
      entry->set_position(0);
      entry->set_width_chars(0);  // no minimum width of its own: the definition gives it
      widget = entry;
      break;
    }
    case ControlKind::TransparentLabel: {
      auto* label =
          Gtk::make_managed<ClippedLabel>(ScreenText(control.text), control.width, control.height);
      StepLinesByEm(*label, control.font);
      const float x = control.align == Align::Left     ? 0.0f
                      : control.align == Align::Centre ? 0.5f
                                                       : 1.0f;
      label->set_xalign(x);
      label->set_yalign(control.wordWrap ? 0.0f : 0.5f);
      label->set_justify(control.align == Align::Centre  ? Gtk::JUSTIFY_CENTER
                         : control.align == Align::Right ? Gtk::JUSTIFY_RIGHT
                                                         : Gtk::JUSTIFY_LEFT);
      label->set_line_wrap(control.wordWrap);
      label->set_single_line_mode(!control.wordWrap);
      widget = label;
      break;
    }
  }
  widget->set_can_focus(control.canFocus);
  widget->set_sensitive(!control.disabled);
  widget->set_size_request(control.width, control.height);
  widget->set_visible(control.visible);
  StyleControl(*widget, control);
  controls_.emplace(control.name, widget);
  controlRects_.emplace(control.name,
                        Rect{control.left, control.top, control.width, control.height});
  return widget;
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

// The frame that GTK draws around a titled window, known once the window is realised: the
// toplevel X window is larger than GTK's own size by the frame on each side and the title bar.
void NativeWindow::measureFrame() {
  if (!header_) return;
  int width = 0, height = 0;
  window_->get_size(width, height);
  frame_ = std::max(0, (window_->get_window()->get_width() - width) / 2);
}

int NativeWindow::headerHeight() const {
  if (!header_) return 0;
  int minimum = 0, natural = 0;
  header_->get_preferred_height(minimum, natural);
  return natural;
}

void NativeWindow::place(Rect outer) {
  const int header = headerHeight();
  int minimumWidth = 1;
  if (header_) {
    int natural = 0;
    header_->get_preferred_width(minimumWidth, natural);
  }
  const int contentWidth = std::max(minimumWidth, outer.width - 2 * frame_);
  const int contentHeight = std::max(1, outer.height - 2 * frame_ - header);
  if (!window_->get_resizable()) client_->set_size_request(contentWidth, contentHeight);
  window_->resize(contentWidth, contentHeight);
  window_->move(outer.left + frame_, outer.top + frame_);
  const Rect placed{outer.left, outer.top, contentWidth + 2 * frame_,
                    contentHeight + 2 * frame_ + header};
  if (shown() && placed != outer_) expectEcho(placed);
  outer_ = placed;
}

// Where the X server has the toplevel now. Asked, not taken from the report: reports arrive
// late, and some (a window manager's) tell of a place that the window has already left.
Rect NativeWindow::serverRect() const {
  GdkWindow* toplevel = window_->get_window()->gobj();
  Rect now{};
  gdk_window_get_origin(toplevel, &now.left, &now.top);
  gdk_window_get_geometry(toplevel, nullptr, nullptr, &now.width, &now.height);
  return now;
}

// The X server reports every change of the toplevel. While our own changes are on their way
// the server may still show an older place, so nothing is news until it shows the last of
// them; after that a place that differs is the user's move or resize.
bool NativeWindow::onConfigure(GdkEventConfigure*) {
  reconcile();
  return false;
}

void NativeWindow::reconcile() {
  if (!shown()) return;
  const Rect now = serverRect();
  if (now == outer_) {
    echoes_.clear();
    return;
  }
  const gint64 oldest = g_get_monotonic_time() - kEchoLifetime;
  std::erase_if(echoes_, [oldest](const Echo& echo) { return echo.sent < oldest; });
  if (!echoes_.empty()) return;
  const Rect before = outer_;
  outer_ = now;
  events_.movedOrResizedByUser(before);
}

void NativeWindow::expectEcho(Rect rect) {
  echoes_.push_back({rect, g_get_monotonic_time()});
  // Should the server never show it, the place it keeps is taken once the echo is given up.
  Glib::signal_timeout().connect_once(sigc::mem_fun(*this, &NativeWindow::reconcile),
                                      kEchoLifetime / 1000 + 100);
}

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

bool NativeWindow::onStateChanged(GdkEventWindowState* event) {
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    minimised_ = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    events_.minimisedChanged(minimised_);
  }
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    for (const ControlDefinition& control : definition_.controls) {
      if (control.kind == ControlKind::BrowserBox) {
        placeControl(control.name, controlRect(control.name));
      }
    }
    events_.fullscreenChanged(fullscreen_);
  }
  return false;
}

Gtk::Widget* NativeWindow::control(std::string_view name) {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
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
  controlRects_.find(name)->second = rect;
  // In full screen a browser box fills the screen; its own rectangle is back afterwards.
  if (fullscreen_ && controlDefinition(name)->kind == ControlKind::BrowserBox) {
    Gdk::Rectangle screen;
    window_->get_display()->get_monitor_at_window(window_->get_window())->get_geometry(screen);
    rect = {0, 0, screen.get_width(), screen.get_height()};
  }
  client_->move(*widget, rect.left, rect.top);
  widget->set_size_request(rect.width, rect.height);
}

Rect NativeWindow::controlRect(std::string_view name) const {
  auto it = controlRects_.find(name);
  return it == controlRects_.end() ? Rect{} : it->second;
}

bool NativeWindow::shown() const {
  return window_->get_visible();
}

void NativeWindow::show() {
  if (shown()) return;
  expectEcho(outer_);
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

std::string NativeWindow::caption(std::string_view name) const {
  if (name.empty()) return window_->get_title();
  auto it = controls_.find(name);
  if (it == controls_.end()) return {};
  if (auto* label = dynamic_cast<Gtk::Label*>(it->second)) return label->get_text();
  if (auto* bin = dynamic_cast<Gtk::Bin*>(it->second)) {
    if (auto* label = dynamic_cast<Gtk::Label*>(bin->get_child())) return label->get_text();
  }
  return {};
}

void NativeWindow::setCaption(std::string_view name, const std::string& text) {
  if (name.empty()) {
    window_->set_title(text);
    if (header_) header_->set_title(text);
    return;
  }
  Gtk::Widget* widget = control(name);
  if (!widget) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(widget)) {
    label->set_text(ScreenText(text));
    // Drawn now, what lies beneath first and then the text, so that the caption shows even
    // while the handler that wrote it goes on to sleep.
    label->queue_draw();
    if (auto gdk = window_->get_window(); gdk && shown()) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gdk_window_process_updates(gdk->gobj(), TRUE);
      G_GNUC_END_IGNORE_DEPRECATIONS
      gdk_display_flush(gdk->get_display()->gobj());
    }
    return;
  }
  if (auto* bin = dynamic_cast<Gtk::Bin*>(widget)) {
    if (auto* label = dynamic_cast<Gtk::Label*>(bin->get_child())) label->set_text(text);
  }
}

std::string NativeWindow::text(std::string_view name) const {
  auto it = controls_.find(name);
  if (it == controls_.end()) return {};
  auto* entry = dynamic_cast<Gtk::Entry*>(it->second);
  return entry ? std::string(entry->get_text()) : std::string();
}

bool NativeWindow::checked(std::string_view name) const {
  auto it = controls_.find(name);
  if (it == controls_.end()) return false;
  auto* check = dynamic_cast<Gtk::CheckButton*>(it->second);
  return check && check->get_active();
}

}  // namespace tembrix::gtk
