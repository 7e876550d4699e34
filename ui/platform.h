#pragma once
// The window platform: the operations through which start-up and every handler act on the
// program's windows and controls. One GTK backend stands behind them; handlers never touch GTK.
//
// Events are raised synchronously: a geometry write to a loaded window runs its PositionChanged
// or SizeChanged handler before the write returns. Modal loads and message boxes run nested
// event loops.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/definitions.h"

namespace tembrix {

enum class Property { Left, Top, Width, Height, Visible, Caption, Text, Checked, Url };

// A window itself (no control name) or one of its controls.
struct Target {
  Target(Window ofWindow, std::string_view controlName = {})
      : window(ofWindow), control(controlName) {}
  Window window;
  std::string_view control;
};

using Value = std::variant<int, bool, std::string>;

// Starts the toolkit and takes the window definitions, and the handlers that their bindings
// name, for the whole run. False when the display cannot be opened.
bool PreparePlatform(std::vector<WindowDefinition> definitions, HandlerTable handlers);

bool LoadWindow(Window window, std::optional<Window> owner = std::nullopt, bool modal = false);
void DisposeWindow(Window window);

Value ReadProperty(Target target, Property property);
void WriteProperty(Target target, Property property, Value value);
int ReadInteger(Target target, Property property);
bool ReadFlag(Target target, Property property);
std::string ReadText(Target target, Property property);

void RefreshBrowser(Target browser);

// Message box styles: the Windows MB_ flags that the program uses, combined with |.
enum class MessageBoxStyle : int {
  Ok = 0,
  OkCancel = 1,
  AbortRetryIgnore = 2,
  YesNoCancel = 3,
  YesNo = 4,
  RetryCancel = 5,
  IconError = 16,
  IconQuestion = 32,
  IconWarning = 48,
  IconInformation = 64,
  SystemModal = 4096,
  TaskModal = 8192,
};
constexpr MessageBoxStyle operator|(MessageBoxStyle a, MessageBoxStyle b) {
  return static_cast<MessageBoxStyle>(static_cast<int>(a) | static_cast<int>(b));
}

// The button that closed a message box, numbered as Windows numbers them from 0.
enum class MessageBoxResult : int { Ok = 0, Cancel, Abort, Retry, Ignore, Yes, No };

MessageBoxResult ShowMessageBox(std::string_view text, MessageBoxStyle style,
                                std::optional<std::string_view> caption = std::nullopt,
                                std::optional<Window> owner = std::nullopt);

void SleepMilliseconds(int milliseconds);

// Takes events and dispatches them until the last window of the program has been destroyed.
void RunEventLoop();

// Runs at the end of the run, from the event loop's end as from EndProgram: releases what the
// program loaded (the skin engine) before the platform itself goes.
void AtEndOfRun(void (*release)());
void EndOfRunCleanup();

[[noreturn]] void EndProgram(int exitCode);
[[noreturn]] void FatalError(std::string_view description);

}  // namespace tembrix
