// Whether a pointer button is held down on the page. A render that would
// replace the pressed element before its release makes the browser drop the
// click (press and release no longer meet on one element), so such work
// waits here until the release has delivered its click.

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
    target.addEventListener('pointerdown', this.onDown, true);
    target.addEventListener('pointerup', this.onUp, true);
    target.addEventListener('pointercancel', this.onUp, true);
  }

  // Runs the callback in a later task, once no press is in progress.
  afterPress(callback) {
    if (this.pressed) this.waiting.push(callback);
    else setTimeout(callback, 0);
  }

  dispose() {
    this.target.removeEventListener('pointerdown', this.onDown, true);
    this.target.removeEventListener('pointerup', this.onUp, true);
    this.target.removeEventListener('pointercancel', this.onUp, true);
    this.waiting = [];
  }
}
