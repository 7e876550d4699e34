/*
 * Maps keys and mouse buttons to browser actions without keeping any state. Keys are looked up in
 * one constant table, where key, modifiers and turn must all agree; whatever has no entry gives
 * None, which leaves the input to the caller.
 */
#include "browser/key_bindings.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace tembrix::browser {
namespace {

struct KeyBinding {
  // Compared exactly, so a letter is entered in lower case, as callers pass it.
  unsigned keysym;
  unsigned modifiers;
  BrowserAction action;
  // Rows that leave this out claim their key before the page sees it.
  KeyTurn turn = KeyTurn::BeforePage;
};

// Zooming in takes "=" and "+" alike, with or without the Shift that "+" needs on most layouts.
constexpr KeyBinding kKeyBindings[] = {
    {XK_Left, kAlt, BrowserAction::Back},
    {XK_Right, kAlt, BrowserAction::Forward},
    {XF86XK_Back, kNoModifier, BrowserAction::Back},
    {XF86XK_Forward, kNoModifier, BrowserAction::Forward},
    {XK_BackSpace, kNoModifier, BrowserAction::Back, KeyTurn::PageLeftIt},
    {XK_BackSpace, kShift, BrowserAction::Forward, KeyTurn::PageLeftIt},
    {XK_F5, kNoModifier, BrowserAction::Reload},
    {XK_r, kControl, BrowserAction::Reload},
    {XF86XK_Reload, kNoModifier, BrowserAction::Reload},
    {XK_F5, kControl, BrowserAction::ReloadPastCache},
    {XK_F5, kShift, BrowserAction::ReloadPastCache},
    {XK_r, kControl | kShift, BrowserAction::ReloadPastCache},
    {XK_plus, kControl, BrowserAction::ZoomIn},
    {XK_plus, kControl | kShift, BrowserAction::ZoomIn},
    {XK_equal, kControl, BrowserAction::ZoomIn},
    {XK_equal, kControl | kShift, BrowserAction::ZoomIn},
    {XK_KP_Add, kControl, BrowserAction::ZoomIn},
    {XK_minus, kControl, BrowserAction::ZoomOut},
    {XK_KP_Subtract, kControl, BrowserAction::ZoomOut},
    {XK_0, kControl, BrowserAction::ZoomReset},
    {XK_KP_0, kControl, BrowserAction::ZoomReset},
    {XK_KP_Insert, kControl, BrowserAction::ZoomReset},  // keypad 0 with Num Lock off
    {XK_f, kControl, BrowserAction::Find},
    {XK_F3, kNoModifier, BrowserAction::FindNext},
    {XK_g, kControl, BrowserAction::FindNext},
    {XK_F3, kShift, BrowserAction::FindPrevious},
    {XK_g, kControl | kShift, BrowserAction::FindPrevious},
    {XK_Escape, kNoModifier, BrowserAction::CloseBar},
};

}  // namespace

// Modifiers must be equal, not merely included: Ctrl+Shift+R misses the Ctrl+R row and finds
// ReloadPastCache. Backspace asked for with BeforePage gives None, and Back only with PageLeftIt.
// The first matching row wins, so a second row with the same three values would never be reached.
BrowserAction ActionForKey(unsigned keysym, unsigned modifiers, KeyTurn turn) {
  for (const KeyBinding& binding : kKeyBindings) {
    if (binding.keysym == keysym && binding.modifiers == modifiers && binding.turn == turn) {
      return binding.action;
    }
  }
  return BrowserAction::None;
}

// X uses the lower numbers for the main buttons and the wheel, so those fall to None.
BrowserAction ActionForMouseButton(unsigned button) {
  switch (button) {
    case 8:
      return BrowserAction::Back;
    case 9:
      return BrowserAction::Forward;
    default:
      return BrowserAction::None;
  }
}

}  // namespace tembrix::browser
