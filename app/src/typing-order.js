// Typed text stays in the field it was typed into, whatever a click does.
//
// The web view hands the page its keys and its pointer presses in two queues
// of their own, each key only once the page has dealt with the one before.
// While the page is slow to draw, keys typed into a field pile up, and a
// click that comes after them overtakes them: they would land in whatever the
// click focused. Every key and press carries the time at which it was made,
// so a key that is older than the press that moved the focus is given back to
// the field that held the focus when the press came.
//
// A press that comes just after a render can miss the field under it: the
// new rows are drawn without their content until the next frame decides they
// are in view, so the press meets the bare row (or no element at all) and the
// focus goes nowhere. The release, a moment later, meets the field; when
// nothing holds the focus then, that field takes it, as the press meant.

import { isTextField } from './elements.js';
import { escapeSelectorValue } from './view.js';

function caretOf(field) {
  const end = field.value.length;
  const start = typeof field.selectionStart === 'number' ? field.selectionStart : end;
  const stop = typeof field.selectionEnd === 'number' ? field.selectionEnd : start;
  return { key: field.getAttribute('data-key'), start, end: stop };
}

// A key that types text, as opposed to a shortcut or a named key.
function typedText(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  return [...event.key].length === 1 ? event.key : null;
}

export class TypingOrder {
  // `commit` (key, text) stores a field's text and renders.
  constructor(target, root, commit) {
    this.target = target;
    this.root = root;
    this.commit = commit;
    // The presses that keys still on their way may be older than, oldest
    // first: the time of each and the field that held the focus then.
    this.presses = [];
    this.pressSeen = false;
    this.left = null;
    this.onDown = (event) => {
      this.pressSeen = true;
      this.presses.push({ time: event.timeStamp, from: this.focusedField() });
    };
    this.onUp = (event) => {
      if (!this.pressSeen) this.presses.push({ time: event.timeStamp, from: this.left });
      this.refocus(event.target);
      this.pressSeen = false;
      this.left = null;
    };
    this.onLeave = (event) => {
      if (this.ownField(event.target)) this.left = caretOf(event.target);
    };
    this.onKey = (event) => this.keyDown(event);
    this.listeners = [
      [target, 'mousedown', this.onDown],
      [target, 'mouseup', this.onUp],
      [target, 'keydown', this.onKey],
      [root, 'focusout', this.onLeave],
    ];
    for (const [on, type, listener] of this.listeners) on.addEventListener(type, listener, true);
  }

  dispose() {
    for (const [on, type, listener] of this.listeners) on.removeEventListener(type, listener, true);
  }

  ownField(element) {
    return isTextField(element) && this.root.contains(element) && Boolean(element.getAttribute('data-key'));
  }

  focusedField() {
    const focused = document.activeElement;
    return this.ownField(focused) ? caretOf(focused) : null;
  }

  refocus(released) {
    const focused = document.activeElement;
    if (focused && focused !== document.body && focused !== this.root) return;
    if (!this.ownField(released) || released.disabled) return;
    // A field focused from a script selects all its text; the caret goes to
    // its end instead, so that typing adds to the name.
    released.focus({ preventScroll: true });
    const end = released.value.length;
    released.setSelectionRange(end, end);
  }

  // The field a key was typed into, when a later press has moved the focus
  // away from it since; null otherwise.
  ownerOf(event) {
    // Keys come in the order they were typed: presses older than this one
    // are behind every key still to come.
    while (this.presses.length > 0 && !(event.timeStamp < this.presses[0].time)) this.presses.shift();
    const from = this.presses.length > 0 ? this.presses[0].from : null;
    if (!from) return null;
    const focused = document.activeElement;
    return focused && focused.getAttribute && focused.getAttribute('data-key') === from.key ? null : from;
  }

  keyDown(event) {
    if (event.isComposing) return;
    const from = this.ownerOf(event);
    if (!from) return;
    // The key was typed before the press: it is not the focused control's.
    event.preventDefault();
    event.stopImmediatePropagation();
    const field = this.root.querySelector(`[data-key="${escapeSelectorValue(from.key)}"]`);
    if (!field || typeof field.value !== 'string') return;
    const value = field.value;
    const text = typedText(event);
    let next;
    if (text !== null) {
      next = value.slice(0, from.start) + text + value.slice(from.end);
      from.start += text.length;
    } else if (event.key === 'Backspace') {
      const cut = from.start === from.end ? Math.max(from.start - 1, 0) : from.start;
      next = value.slice(0, cut) + value.slice(from.end);
      from.start = cut;
    } else if (event.key === 'Delete') {
      const cut = from.start === from.end ? Math.min(from.end + 1, value.length) : from.end;
      next = value.slice(0, from.start) + value.slice(cut);
    } else if (event.key === 'End' || event.key === 'Home') {
      from.start = event.key === 'End' ? value.length : 0;
      from.end = from.start;
      return;
    } else {
      return;
    }
    from.end = from.start;
    if (next !== value) this.commit(from.key, next);
  }
}
