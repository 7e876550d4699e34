/*
 * Describes the program's windows as plain values; no window is created here. ProgramWindows calls
 * one builder per window, and each builder returns the window's own settings, its controls and its
 * event bindings. A binding pairs a control name with an event and a handler's name, and an empty
 * control name stands for the window itself. The site buttons in the tool window take their
 * position and caption from kPresetSites, and their bindings are computed from the same table, so
 * the two stay matched through the button names.
 */
#include "ui/windows.h"

#include <algorithm>

#include "ui/controls.h"

namespace tembrix {
namespace {

// The definitions are laid out as tables, one control a row group; the formatter keeps off.
// clang-format off

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kRed{255, 0, 0};

// Every point ends in two CRLF pairs, which leaves a blank line after it. Lines longer than the
// label are wrapped by the label itself, so a longer text needs a taller label, and the check
// boxes below it would have to move.
constexpr std::string_view kNotice =
    "①此软件只是调用网页操作，不参与法律纠纷、\r\n\r\n"
    "②此软件无病毒，如果不能打开请检测杀毒是否被杀\r\n\r\n"
    "③如果此软件违反了你的利益请联系作者删除、\r\n\r\n"
    "④任何权益属于院线所有，与作者无关！\r\n\r\n"
    "⑤调用网页的时候可能带有弹出广告页，关闭即可\r\n\r\n"
    "⑥介意的别进去了，广告不是作者写的是自带的！\r\n\r\n";

// A preset site's button, as the preset table gives it; the row's place in the list keeps the
// panel's stacking and focus order.
ControlDefinition SiteButton(std::string_view button) {
  // The name must match a button in kPresetSites exactly, because the row found is used directly.
  const PresetSite& site = *std::ranges::find(kPresetSites, button, &PresetSite::button);
  // Only the top and the caption vary by site. The buttons share a column from 0 to 72, which ends
  // 8 pixels before the address box and the delete button at 80.
  return {.kind = ControlKind::Button, .name = std::string(button), .left = 0, .top = site.top,
          .width = 72, .height = 24, .text = std::string(site.caption), .canFocus = true};
}

// Covers every row of kPresetSites, whereas Tool lists its site buttons by hand. A new preset
// therefore needs a SiteButton line there too, or its binding names a control the window does not
// have.
std::vector<Binding> SiteButtonBindings() {
  std::vector<Binding> bindings;
  for (const PresetSite& site : kPresetSites) {
    bindings.push_back({site.button, Event::Clicked, PresetHandlerName(site)});
  }
  return bindings;
}

// The browser box's size here is only a starting value: OnMainWindowSizeChanged fits it to the
// window's width less 10 and height less 40, which for 1035 by 728 gives 1025 by 688. The window's
// size is provisional as well, since OnMainWindowCreated replaces it with the stored one and falls
// back on the current one.
WindowDefinition Main() {
  return {
      .window = Window::MainWindow, .caption = "Tembrix！",
      .left = 50, .top = 50, .width = 1035, .height = 728,
      .frame = Frame::Resizable, .minimizeBox = true, .escCloses = true,
      .controls = {
          {.kind = ControlKind::BrowserBox, .name = std::string(kBrowserBox),
           .left = 0, .top = 1, .width = 1032, .height = 703, .canFocus = true,
           .fontSize = 1, .offline = true, .silent = true},
      },
      .bindings = {
          {{}, Event::SizeChanged, "OnMainWindowSizeChanged"},
          {{}, Event::Created, "OnMainWindowCreated"},
          {{}, Event::WillBeDestroyed, "OnMainWindowWillBeDestroyed"},
          {{}, Event::PositionChanged, "OnMainWindowPositionChanged"},
      }};
}

// The notice's check boxes: black on white, 24 pixels high, in the row at the bottom.
ControlDefinition CheckBox(std::string_view name, int left, int width, std::string_view text) {
  // The shared top of 232 leaves 8 pixels below the notice text, which ends at 47 + 177 = 224. The
  // two boxes span 24 to 200 and 203 to 323, so a wider first box would run into the second.
  return {.kind = ControlKind::CheckBox, .name = std::string(name), .left = left, .top = 232,
          .width = width, .height = 24, .text = std::string(text), .canFocus = true,
          .textColour = kBlack, .backgroundColour = kWhite};
}

// OnMainWindowCreated loads this window and goes on with the stored size and address only after it
// returns.
WindowDefinition Notice() {
  return {
      .window = Window::NoticeWindow, .caption = "注意事项！",
      .left = 50, .top = 50, .width = 380, .height = 305,
      .frame = Frame::Fixed, .background = kBlack, .escCloses = true,
      .controls = {
          CheckBox(kPanelCheckBox, 203, 120, "开启工具菜单窗口"),
          CheckBox(kAcceptCheckBox, 24, 176, "我已经接受上边的注意事项。"),
          {.kind = ControlKind::TransparentLabel, .name = std::string(kNoticeText),
           .left = 3, .top = 47, .width = 373, .height = 177, .text = std::string(kNotice),
           .textColour = kRed, .font = Font{"宋体", 16}, .align = Align::Left, .wordWrap = true},
          {.kind = ControlKind::TransparentLabel, .name = std::string(kNoticeTitle),
           .left = 88, .top = 8, .width = 200, .height = 40, .text = "注意事项",
           .textColour = kRed, .font = Font{"宋体", 35}, .align = Align::Centre, .wordWrap = true},
      },
      .bindings = {
          {{}, Event::CanBeClosed, "OnNoticeWindowCanBeClosed"},
          {{}, Event::Created, "OnNoticeWindowCreated"},
          {{}, Event::PositionChanged, "OnNoticeWindowPositionChanged"},
          {kPanelCheckBox, Event::Clicked, "OnPanelCheckBoxClicked"},
          {kAcceptCheckBox, Event::Clicked, "OnAcceptCheckBoxClicked"},
      }};
}

// Without a frame, the window has no title bar to drag; MainWindow's size and position handlers
// dock it instead. Order matters in the control list: the status label (96 to 264 across, 184 to
// 208 down) lies wholly inside the delete button (80 to 288, 40 to 232), so their places decide
// which covers the other.
WindowDefinition Tool() {
  WindowDefinition tool{
      .window = Window::ToolWindow, .caption = "",
      .left = 50, .top = 50, .width = 298, .height = 245,
      .frame = Frame::None, .escCloses = true, .f1Help = true,
      .controls = {
          {.kind = ControlKind::TransparentLabel, .name = std::string(kStatusLabel),
           .left = 96, .top = 184, .width = 168, .height = 24, .textColour = kRed,
           .align = Align::Left, .wordWrap = false},
          {.kind = ControlKind::Button, .name = std::string(kDeleteButton), .left = 80, .top = 40,
           .width = 208, .height = 192, .text = "删除添加网页的配置", .canFocus = true,
           .font = Font{"", 32}},
          {.kind = ControlKind::Button, .name = std::string(kAddButton), .left = 226, .top = 5,
           .width = 64, .height = 24, .text = "添加地址", .canFocus = true},
          {.kind = ControlKind::EditBox, .name = std::string(kAddressBox), .left = 80, .top = 8,
           .width = 136, .height = 20, .text = std::string(kEditBoxPreset.address),
           .canFocus = true},
          {.kind = ControlKind::Button, .name = std::string(kCloseButton), .left = 2, .top = 216,
           .width = 72, .height = 24, .text = "关闭", .canFocus = true},
          SiteButton("按钮_s4院线"),
          SiteButton("按钮_F2院线"),
          {.kind = ControlKind::Button, .name = std::string(kTipButton), .left = 0, .top = 183,
           .width = 72, .height = 24, .text = "提示", .canFocus = true},
          SiteButton("按钮_院线二"),
          SiteButton("按钮_广告院线"),
          SiteButton("按钮_院线一"),
          {.kind = ControlKind::Button, .name = std::string(kRefreshButton), .left = 0, .top = 2,
           .width = 72, .height = 24, .text = "刷新", .canFocus = true},
      },
      .bindings = {
          {kDeleteButton, Event::Clicked, "OnDeleteButtonClicked"},
          {kAddButton, Event::Clicked, "OnAddButtonClicked"},
          {kCloseButton, Event::Clicked, "OnCloseButtonClicked"},
          {kTipButton, Event::Clicked, "OnTipButtonClicked"},
          {kRefreshButton, Event::Clicked, "OnRefreshButtonClicked"},
      }};
  // The site bindings come from a table and so cannot stand in the braced list above; they follow
  // the fixed ones.
  std::ranges::copy(SiteButtonBindings(), std::back_inserter(tool.bindings));
  return tool;
}

// clang-format on

}  // namespace

std::vector<WindowDefinition> ProgramWindows() {
  return {Main(), Notice(), Tool()};
}

}  // namespace tembrix
