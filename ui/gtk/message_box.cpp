// Message boxes: the Windows styles mapped to a GTK dialog, and the fatal error's box.

#include <gtkmm.h>

#include <cstdio>
#include <string>

#include "ui/gtk/backend.h"
#include "ui/gtk/native_window.h"
#include "ui/platform.h"

namespace tembrix {
namespace {

using enum MessageBoxStyle;
using Result = MessageBoxResult;

struct Choice {
  const char* label;
  Result result;
};

// The part of a style that its mask selects.
MessageBoxStyle Part(MessageBoxStyle style, int mask) {
  return static_cast<MessageBoxStyle>(static_cast<int>(style) & mask);
}

std::vector<Choice> ButtonsOf(MessageBoxStyle style) {
  switch (Part(style, 0xF)) {
    case OkCancel:
      return {{"确定", Result::Ok}, {"取消", Result::Cancel}};
    case AbortRetryIgnore:
      return {{"中止(A)", Result::Abort}, {"重试(R)", Result::Retry}, {"忽略(I)", Result::Ignore}};
    case YesNoCancel:
      return {{"是(Y)", Result::Yes}, {"否(N)", Result::No}, {"取消", Result::Cancel}};
    case YesNo:
      return {{"是(Y)", Result::Yes}, {"否(N)", Result::No}};
    case RetryCancel:
      return {{"重试(R)", Result::Retry}, {"取消", Result::Cancel}};
    default:
      return {{"确定", Result::Ok}};
  }
}

Gtk::MessageType TypeOf(MessageBoxStyle style) {
  switch (Part(style, 0xF0)) {
    case IconError:
      return Gtk::MESSAGE_ERROR;
    case IconQuestion:
      return Gtk::MESSAGE_QUESTION;
    case IconWarning:
      return Gtk::MESSAGE_WARNING;
    case IconInformation:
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
MessageBoxResult ClosedWithoutButton(const std::vector<Choice>& buttons) {
  for (const Choice& choice : buttons) {
    if (choice.result == Result::Cancel) return Result::Cancel;
  }
  return buttons.size() == 1 ? buttons.front().result : Result::Cancel;
}

}  // namespace

MessageBoxResult ShowMessageBox(std::string_view text, MessageBoxStyle style,
                                std::optional<std::string_view> caption,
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
  gtk::SetUpTitleBar(box, header, title, "close");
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
  if (Gtk::Window* parent = owner ? gtk::PlatformWindowOf(*owner) : nullptr) {
    box.set_transient_for(*parent);
    box.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  } else {
    box.set_position(Gtk::WIN_POS_CENTER);
  }
  const std::vector<Choice> buttons = ButtonsOf(style);
  for (const Choice& choice : buttons)
    box.add_button(choice.label, static_cast<int>(choice.result));
  box.set_default_response(static_cast<int>(buttons.front().result));
  // GTK's own modality disables every other window of the program while the box is open:
  // task-modal and system-modal boxes alike.
  box.set_modal(true);
  const int response = box.run();
  if (response >= static_cast<int>(Result::Ok) && response <= static_cast<int>(Result::No)) {
    return static_cast<MessageBoxResult>(response);
  }
  return ClosedWithoutButton(buttons);
}

}  // namespace tembrix
