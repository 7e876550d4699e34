// Message boxes: the Windows styles mapped to a GTK dialog, and the fatal error's box.

#include <gtkmm.h>

#include <cstdio>
#include <string>

#include "ui/native_window.h"
#include "ui/platform.h"

namespace tembrix {
namespace {

struct Choice {
  const char* label;
  int result;
};

std::vector<Choice> ButtonsOf(int style) {
  switch (style & 0xF) {
    case MessageBoxStyle::OkCancel:
      return {{"确定", kOk}, {"取消", kCancel}};
    case MessageBoxStyle::AbortRetryIgnore:
      return {{"中止(A)", kAbort}, {"重试(R)", kRetry}, {"忽略(I)", kIgnore}};
    case MessageBoxStyle::YesNoCancel:
      return {{"是(Y)", kYes}, {"否(N)", kNo}, {"取消", kCancel}};
    case MessageBoxStyle::YesNo:
      return {{"是(Y)", kYes}, {"否(N)", kNo}};
    case MessageBoxStyle::RetryCancel:
      return {{"重试(R)", kRetry}, {"取消", kCancel}};
    default:
      return {{"确定", kOk}};
  }
}

Gtk::MessageType TypeOf(int style) {
  switch (style & 0xF0) {
    case MessageBoxStyle::IconError:
      return Gtk::MESSAGE_ERROR;
    case MessageBoxStyle::IconQuestion:
      return Gtk::MESSAGE_QUESTION;
    case MessageBoxStyle::IconWarning:
      return Gtk::MESSAGE_WARNING;
    case MessageBoxStyle::IconInformation:
      return Gtk::MESSAGE_INFO;
    default:
      return Gtk::MESSAGE_OTHER;
  }
}

const char* IconOf(Gtk::MessageType type) {
  switch (type) {
    case Gtk::MESSAGE_ERROR:
      return "dialog-error";
    case Gtk::MESSAGE_QUESTION:
      return "dialog-question";
    case Gtk::MESSAGE_WARNING:
      return "dialog-warning";
    case Gtk::MESSAGE_INFO:
      return "dialog-information";
    default:
      return nullptr;
  }
}

// The box closed without a button (Esc, its close box) answers as Windows does: Cancel where
// there is one, else the only button there is.
int ClosedWithoutButton(const std::vector<Choice>& buttons) {
  for (const Choice& choice : buttons) {
    if (choice.result == kCancel) return kCancel;
  }
  return buttons.size() == 1 ? buttons.front().result : kCancel;
}

}  // namespace

Gtk::Window* PlatformWindowOf(Window window);

int ShowMessageBox(std::string_view text, int style, std::optional<std::string_view> caption,
                   std::optional<Window> owner) {
  std::string body(text);
  std::erase(body, '\r');
  const Gtk::MessageType type = TypeOf(style);
  Gtk::MessageDialog box(body, false, type, Gtk::BUTTONS_NONE, true);
  const std::string title = caption ? std::string(*caption) : "Tembrix";
  box.set_title(title);
  // Its own title bar, like the program's windows: the caption shows with or without a
  // window manager.
  Gtk::HeaderBar header;
  header.set_title(title);
  header.property_has_subtitle() = false;
  header.set_show_close_button(true);
  header.set_decoration_layout(":close");
  box.set_titlebar(header);
  header.show();
  // The icon that the style names, beside a text in the normal weight, as Windows shows it.
  Gtk::Image icon;
  if (const char* name = IconOf(type)) {
    icon.set_from_icon_name(name, Gtk::ICON_SIZE_DIALOG);
    icon.show();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    box.set_image(icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    box.property_message_type() = type;  // the image alone would make it "other"
  }
  for (Gtk::Widget* child : box.get_message_area()->get_children()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) {
      gtk_label_set_attributes(label->gobj(), nullptr);
    }
  }
  if (Gtk::Window* parent = owner ? PlatformWindowOf(*owner) : nullptr) {
    box.set_transient_for(*parent);
    box.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  } else {
    box.set_position(Gtk::WIN_POS_CENTER);
  }
  const std::vector<Choice> buttons = ButtonsOf(style);
  for (const Choice& choice : buttons) box.add_button(choice.label, choice.result);
  box.set_default_response(buttons.front().result);
  // GTK's own modality disables every other window of the program while the box is open:
  // task-modal and system-modal boxes alike.
  box.set_modal(true);
  const int response = box.run();
  return response >= kOk && response <= kNo ? response : ClosedWithoutButton(buttons);
}

}  // namespace tembrix
