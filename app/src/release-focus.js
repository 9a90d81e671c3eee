// A release gives the focus to the text field under it when its press gave
// the focus to nothing.
//
// A press that comes just after a render can miss the field under it: the
// new rows are drawn without their content until the next frame decides they
// are in view, so the press meets the bare row (or no element at all) and the
// focus goes nowhere. The release, a moment later, meets the field; when
// nothing holds the focus then, that field takes it, as the press meant.
//
// Keys are never held or replayed here: the shell hands the page its keys
// and clicks in the order they were made.

import { isTextField } from './elements.js';

export class ReleaseFocus {
  constructor(target, root) {
    this.root = root;
    this.onUp = (event) => this.refocus(event.target);
    this.target = target;
    target.addEventListener('mouseup', this.onUp, true);
  }

  dispose() {
    this.target.removeEventListener('mouseup', this.onUp, true);
  }

  refocus(released) {
    const focused = document.activeElement;
    if (focused && focused !== document.body && focused !== this.root) return;
    if (!isTextField(released) || !this.root.contains(released) || released.disabled) return;
    if (!released.getAttribute('data-key')) return;
    // A field focused from a script selects all its text; the caret goes to
    // its end instead, so that typing adds to the name.
    released.focus({ preventScroll: true });
    const end = released.value.length;
    released.setSelectionRange(end, end);
  }
}
