// Whether a pointer button is held down on the page. A render that would
// replace the pressed element before its release makes the browser drop the
// click (press and release no longer meet on one element), so such work
// waits here until the release has delivered its click.
//
// The native list of a drop-down takes the release of the press that opened
// it, so the page may never see that pointerup: a key, a pointer move with no
// button held, or a choice from the list (`end`) also shows that the press is
// over. A key of a modifier alone does not: a person may hold Shift while
// pressing, and the shell sends a lone Hyper key behind the keys it hands the
// page, to learn when they have been handled.

const modifierKeys = new Set([
  'Alt',
  'AltGraph',
  'CapsLock',
  'Control',
  'Fn',
  'FnLock',
  'Hyper',
  'Meta',
  'NumLock',
  'OS',
  'ScrollLock',
  'Shift',
  'Super',
  'Symbol',
  'SymbolLock',
]);

// A key event for a modifier key on its own, whatever modifier state it
// carries: the page acts on no such key.
export function isModifierKey(event) {
  return modifierKeys.has(event.key);
}

// The press's own events: what their handlers draw (a drag's moves, a press
// that opens a cell) is the gesture itself, not work that overtakes it.
const gestureEvents = ['pointerdown', 'mousedown', 'pointermove', 'mousemove'];

export class PressTracker {
  constructor(target) {
    this.target = target;
    this.pressed = false;
    // The element the press in progress, or the last one, began on.
    this.pressedOn = null;
    this.pressedAt = null;
    this.gestureEvent = null;
    this.waiting = [];
    this.onDown = (event) => {
      this.pressed = true;
      this.pressedOn = event.target;
      this.pressedAt = [event.clientX, event.clientY];
    };
    this.onUp = () => this.end();
    this.onKey = (event) => {
      if (!isModifierKey(event)) this.end();
    };
    // WebKit also sends a move of its own, with no button, where the pointer
    // stands when what lies under it is drawn anew: only a move away shows
    // that the button is up.
    this.onMove = (event) => {
      if (event.buttons !== 0 || !this.pressedAt) return;
      const [x, y] = this.pressedAt;
      if (event.clientX !== x || event.clientY !== y) this.end();
    };
    this.onGesture = (event) => {
      this.gestureEvent = event;
    };
    this.listeners = [
      ...gestureEvents.map((type) => [type, this.onGesture]),
      ['pointerdown', this.onDown],
      ['pointerup', this.onUp],
      ['pointercancel', this.onUp],
      ['keydown', this.onKey],
      ['pointermove', this.onMove],
    ];
    for (const [type, listener] of this.listeners) target.addEventListener(type, listener, true);
  }

  // A press is in progress and the code running now is not one of its own
  // events' handlers.
  holdsBack() {
    if (!this.pressed) return false;
    return this.gestureEvent === null || this.gestureEvent.eventPhase === Event.NONE;
  }

  // Ends the press in progress; the work that waited for it runs in a later
  // task. The click comes right after the release, in the same task.
  end() {
    if (!this.pressed) return;
    this.pressed = false;
    const due = this.waiting.splice(0);
    if (due.length > 0) setTimeout(() => due.forEach((run) => run()), 0);
  }

  // Runs the callback in a later task, once no press is in progress.
  afterPress(callback) {
    if (this.pressed) this.waiting.push(callback);
    else setTimeout(callback, 0);
  }

  dispose() {
    for (const [type, listener] of this.listeners)
      this.target.removeEventListener(type, listener, true);
    this.waiting = [];
  }
}
