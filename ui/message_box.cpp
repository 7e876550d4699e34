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

Gtk::MessageType IconOf(int style) {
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
  Gtk::MessageDialog box(body, false, IconOf(style), Gtk::BUTTONS_NONE, true);
  box.set_title(caption ? std::string(*caption) : "Tembrix");
  if (Gtk::Window* parent = owner ? PlatformWindowOf(*owner) : nullptr) {
    box.set_transient_for(*parent);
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
