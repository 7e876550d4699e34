#pragma once
// What the browser box does with keys of its own, as browsers do: one table from a key with its
// modifiers to an action. A key that a page may use itself comes second: Backspace goes back only
// when the page left it unhandled (and no editable field has the focus, which the view asks its
// page). Every other key of the table is the box's before the page sees it: they all carry a
// modifier or are function keys that pages leave to the browser.

#include <cstdint>

namespace tembrix::browser {

enum class BrowserAction {
  None,
  Back,
  Forward,
  Reload,
  ReloadPastCache,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Find,
  FindNext,
  FindPrevious,
  CloseBar,  // the find bar, where one is open; otherwise the key goes on
};

// The modifiers that tell keys apart; any other (Caps Lock, Num Lock) is left out.
enum Modifier : std::uint8_t { kNoModifier = 0, kShift = 1, kControl = 2, kAlt = 4 };

// When the box acts on a key: before the page sees it, or once the page has left it unhandled.
enum class KeyTurn { BeforePage, PageLeftIt };

// The action for a key (an X keysym, lower case for letters) with exactly these modifiers, in
// this turn; None when the key is not the box's then.
BrowserAction ActionForKey(unsigned keysym, unsigned modifiers, KeyTurn turn);

// The mouse's back and forward buttons (X buttons 8 and 9).
BrowserAction ActionForMouseButton(unsigned button);

}  // namespace tembrix::browser
