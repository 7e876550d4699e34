// Message boxes: the style's icon and buttons, the button's result, and no input for the
// program's windows while a box is open.

#include "platform_test.h"
#include "ui/controls.h"

namespace tembrix::testing {
namespace {

using enum Window;
using enum MessageBoxStyle;
using Result = MessageBoxResult;

// The message box once it is on the screen (or, failing that, the one that is shown).
GtkWidget* OpenMessageBox() {
  GtkWidget* found = nullptr;
  PumpUntil([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        found = GTK_WIDGET(item->data);
      }
    }
    g_list_free(toplevels);
    return found && Viewable(XidOf(found));
  });
  return found;
}

std::string IconOf(GtkWidget* box) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* image = gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(box));
  G_GNUC_END_IGNORE_DEPRECATIONS
  const gchar* name = nullptr;
  if (image && gtk_widget_get_visible(image)) {
    gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
  }
  return name ? name : "";
}

std::vector<Result> ButtonsOf(GtkWidget* box) {
  std::vector<Result> buttons;
  for (int result = static_cast<int>(Result::Ok); result <= static_cast<int>(Result::No);
       ++result) {
    if (gtk_dialog_get_widget_for_response(GTK_DIALOG(box), result)) {
      buttons.push_back(static_cast<Result>(result));
    }
  }
  return buttons;
}

// Clicks the box's button for the result, from inside the box's loop. A box that does not
// answer the click is closed, so that the test fails instead of waiting for ever.
void Press(GtkWidget* box, Result result) {
  bool answered = false;
  const gulong handler = g_signal_connect_swapped(
      box, "response", G_CALLBACK(+[](bool* flag) { *flag = true; }), &answered);
  if (GtkWidget* button =
          gtk_dialog_get_widget_for_response(GTK_DIALOG(box), static_cast<int>(result))) {
    ClickWidget(button);
  }
  if (!PumpUntil([&] { return answered; }, 3s)) {
    ADD_FAILURE() << "the box took no click";
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
  }
  g_signal_handler_disconnect(box, handler);
}

class MessageBoxTest : public PlatformTest {};

TEST_F(MessageBoxTest, StylesGiveTheirIconButtonsAndResults) {
  const struct {
    MessageBoxStyle style;
    const char* icon;
    std::vector<Result> buttons;
    Result pressed;
  } cases[] = {
      {IconInformation, "dialog-information", {Result::Ok}, Result::Ok},
      {YesNo, "", {Result::Yes, Result::No}, Result::Yes},
      {YesNo, "", {Result::Yes, Result::No}, Result::No},
      {OkCancel | IconWarning, "dialog-warning", {Result::Ok, Result::Cancel}, Result::Cancel},
      {AbortRetryIgnore | IconError,
       "dialog-error",
       {Result::Abort, Result::Retry, Result::Ignore},
       Result::Ignore},
      {YesNoCancel | IconQuestion,
       "dialog-question",
       {Result::Cancel, Result::Yes, Result::No},
       Result::Cancel},
      {RetryCancel | SystemModal, "", {Result::Cancel, Result::Retry}, Result::Retry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("style " + std::to_string(static_cast<int>(c.style)) + " pressed " +
                 std::to_string(static_cast<int>(c.pressed)));
    RunSoon([&] {
      GtkWidget* box = OpenMessageBox();
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(Viewable(XidOf(box)));
      EXPECT_EQ(IconOf(box), c.icon);
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "标题");
      EXPECT_EQ(ButtonsOf(box), c.buttons);
      Press(box, c.pressed);
    });
    EXPECT_EQ(ShowMessageBox("内容", c.style, "标题"), c.pressed);
  }
}

TEST_F(MessageBoxTest, TheProgramsWindowsTakeNoInputWhileABoxIsOpen) {
  LoadShown(ToolWindow);
  WriteProperty(ToolWindow, Property::Left, 100);  // clear of the box in the middle of the screen
  Pump(100ms);
  Log().clear();
  RunSoon([&] {
    GtkWidget* box = OpenMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Viewable(XidOf(box)));
    ClickControl(ToolWindow, kRefreshButton);
    SendDeleteRequest(XidOf(ToolWindow));
    Pump(300ms);
    EXPECT_TRUE(Log().empty()) << Log().front();
    Press(box, Result::Ok);
  });
  EXPECT_EQ(ShowMessageBox("内容", IconInformation, "标题"), Result::Ok);

  ClickControl(ToolWindow, kRefreshButton);
  EXPECT_TRUE(PumpUntil([] { return CountOf("ToolWindow.按钮_刷新.Clicked") == 1; }, 2s))
      << "ToolWindow takes no clicks after the box";
}

}  // namespace
}  // namespace tembrix::testing
