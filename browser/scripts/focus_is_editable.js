// Whether the focus of the page is in a field that takes text, asked by the view before
// Backspace goes back (browser_habits.cpp): there Backspace belongs to the field. A frame's
// document cannot be looked into from here, so a focused frame counts as one.
(() => {
  let focused = document.activeElement;
  while (focused && focused.shadowRoot && focused.shadowRoot.activeElement) {
    focused = focused.shadowRoot.activeElement;
  }
  if (document.designMode === 'on') return true;
  if (!focused) return false;
  if (focused.isContentEditable) return true;
  const tag = focused.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT' || tag === 'IFRAME' || tag === 'FRAME' ||
      tag === 'EMBED' || tag === 'OBJECT') {
    return true;
  }
  const notTyped = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range',
                    'reset', 'submit'];
  return tag === 'INPUT' && !notTyped.includes(focused.type);
})();
