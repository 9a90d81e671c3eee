// Whether a pointer button is held down on the page. A render that would
// replace the pressed element before its release makes the browser drop the
// click (press and release no longer meet on one element), so such work
// waits here until the release has delivered its click.
//
// The native list of a drop-down takes the release of the press that opened
// it, so the page may never see that pointerup: a key, or a pointer move with
// no button held, also shows that the press is over.

export class PressTracker {
  constructor(target) {
    this.target = target;
    this.pressed = false;
    this.waiting = [];
    this.onDown = () => {
      this.pressed = true;
    };
    this.onUp = () => {
      if (!this.pressed) return;
      this.pressed = false;
      const due = this.waiting.splice(0);
      // The click comes right after the release, in the same task.
      if (due.length > 0) setTimeout(() => due.forEach((run) => run()), 0);
    };
    this.onMove = (event) => {
      if (event.buttons === 0) this.onUp();
    };
    this.listeners = [
      ['pointerdown', this.onDown],
      ['pointerup', this.onUp],
      ['pointercancel', this.onUp],
      ['keydown', this.onUp],
      ['pointermove', this.onMove],
    ];
    for (const [type, listener] of this.listeners) target.addEventListener(type, listener, true);
  }

  // Runs the callback in a later task, once no press is in progress.
  afterPress(callback) {
    if (this.pressed) this.waiting.push(callback);
    else setTimeout(callback, 0);
  }

  dispose() {
    for (const [type, listener] of this.listeners) this.target.removeEventListener(type, listener, true);
    this.waiting = [];
  }
}
