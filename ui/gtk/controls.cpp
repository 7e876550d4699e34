#include "ui/gtk/controls.h"

#include <algorithm>

#include "ui/gtk/browser_box.h"

namespace tembrix::gtk {
namespace {

// --- Styling ---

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

// --- Captions and labels ---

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

// --- The factory ---

Gtk::Widget* CreateControl(const ControlDefinition& control, std::function<void()> clicked) {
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
      button->signal_clicked().connect(clicked);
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
      check->signal_clicked().connect(clicked);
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
  return widget;
}

void SetBackground(Gtk::Window& window, const Colour& colour) {
  Style(window, "background-color: " + Css(colour) + "; background-image: none;");
}

// --- Properties of each kind ---

namespace {

// A button's or check box's caption is the label inside it.
Gtk::Label* CaptionLabel(Gtk::Widget& control) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&control)) return label;
  if (auto* bin = dynamic_cast<Gtk::Bin*>(&control)) {
    return dynamic_cast<Gtk::Label*>(bin->get_child());
  }
  return nullptr;
}

}  // namespace

std::string CaptionOf(Gtk::Widget& control) {
  const Gtk::Label* label = CaptionLabel(control);
  return label ? std::string(label->get_text()) : std::string();
}

void SetCaptionOf(Gtk::Widget& control, const std::string& text) {
  if (Gtk::Label* label = CaptionLabel(control)) label->set_text(ScreenText(text));
}

std::string TextOf(Gtk::Widget& control) {
  auto* entry = dynamic_cast<Gtk::Entry*>(&control);
  return entry ? std::string(entry->get_text()) : std::string();
}

bool IsChecked(Gtk::Widget& control) {
  auto* check = dynamic_cast<Gtk::CheckButton*>(&control);
  return check && check->get_active();
}

}  // namespace tembrix::gtk
