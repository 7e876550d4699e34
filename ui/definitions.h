#pragma once
// The shape of a window definition: the window's settings, its controls and which of their
// events are bound to which handler, by name. The program's three definitions are in
// ui/windows.h, their controls' names in ui/controls.h.

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tembrix {

enum class Window { MainWindow, NoticeWindow, ToolWindow };
inline constexpr Window kAllWindows[] = {Window::MainWindow, Window::NoticeWindow,
                                         Window::ToolWindow};

// The CSS style class that a window carries, for the skin and for finding it on the screen.
constexpr const char* StyleClass(Window window) {
  switch (window) {
    case Window::MainWindow:
      return "main-window";
    case Window::NoticeWindow:
      return "notice-window";
    case Window::ToolWindow:
      return "tool-window";
  }
  return "";
}

enum class Event { Created, PositionChanged, SizeChanged, CanBeClosed, WillBeDestroyed, Clicked };

// What a CanBeClosed handler decides; every other handler's result is Close and goes unread.
enum class CloseDecision { Close, KeepOpen };

// A handler takes no arguments. Most give back nothing; a CanBeClosed handler may give back a
// CloseDecision.
class Handler {
 public:
  Handler() = default;
  template <std::invocable Callable>
  Handler(Callable callable) {
    if constexpr (std::is_void_v<std::invoke_result_t<Callable&>>) {
      call_ = [callable = std::move(callable)]() mutable {
        callable();
        return CloseDecision::Close;
      };
    } else {
      call_ = std::move(callable);
    }
  }
  CloseDecision operator()() const { return call_(); }
  explicit operator bool() const { return static_cast<bool>(call_); }

 private:
  std::function<CloseDecision()> call_;
};

// The handlers by the names that the definitions bind.
using HandlerTable = std::map<std::string, Handler, std::less<>>;

// An event of the window itself (empty control name) or of one of its controls, bound to the
// handler of that name.
struct Binding {
  std::string_view control;
  Event event;
  std::string handler;
};

struct Colour {
  std::uint8_t red, green, blue;
  bool operator==(const Colour&) const = default;
};

// Face name (empty: the platform's default face) and the em height in pixels.
struct Font {
  std::string face;
  int pixels;
};

enum class ControlKind { BrowserBox, Button, CheckBox, EditBox, TransparentLabel };
enum class Align { Left, Centre, Right };
enum class Frame { None, Fixed, Resizable };

struct ControlDefinition {
  ControlKind kind = ControlKind::Button;
  std::string name = {};
  int left = 0, top = 0, width = 0, height = 0;
  std::string text = {};  // caption of a button, check box or label; text of an edit box; url
  bool canFocus = false;
  bool visible = true;
  bool disabled = false;
  int focusKey = 0;
  std::optional<Colour> textColour = std::nullopt;        // default: the theme's
  std::optional<Colour> backgroundColour = std::nullopt;  // default: none of its own
  std::optional<Font> font = std::nullopt;                // default: the GUI font
  Align align = Align::Left;                              // transparent label
  bool wordWrap = false;                                  // transparent label
  bool checked = false;                                   // check box
  int fontSize = 1;                                       // browser box, steps 0..4
  bool offline = false;                                   // browser box
  bool silent = false;                                    // browser box
};

struct WindowDefinition {
  Window window;
  std::string caption = {};
  int left = 0, top = 0, width = 0, height = 0;
  Frame frame = Frame::Resizable;
  bool minimizeBox = false;
  bool maximizeBox = false;
  bool centred = true;
  std::optional<Colour> background = std::nullopt;  // default: the button-face colour
  bool escCloses = false;
  bool enterMovesFocus = false;
  bool f1Help = false;
  bool visible = true;
  std::vector<ControlDefinition> controls;  // topmost first
  std::vector<Binding> bindings;
};

}  // namespace tembrix
