// Whether the page may be drawn now. Every render asks here; one asked for
// when the page may not be drawn is held, merged with those asked for after
// it, and drawn once it may.
//
// What holds a render:
// - A text field's or drop-down's change event still being dispatched. A
//   text field's change comes while the focus is leaving the field for the
//   control the user pressed or tabbed to; a drop-down's comes from inside
//   WebKit's handling of its list, which goes on using the drop-down's
//   renderer after the event, and the web process crashes when a render has
//   destroyed it meanwhile. The value is stored at once; the render waits.
// - A press in progress, unless the render comes from the press's own events:
//   a render between a press and its release replaces the pressed element and
//   the click is lost.
// - A press that held the render and began on a drop-down that still has the
//   focus: the press opened its list, which a render would close. The render
//   waits until the drop-down loses the focus, or a choice from the list
//   (whose change renders in the next task anyway).
//
// A choice from a drop-down's list ends the press that opened it, whose
// release the list took: its render waits only for a press begun after it.
// A change made from the keyboard ends no press.

import { isTextField } from './elements.js';
import { PressTracker } from './press-tracker.js';

function isDropDown(element) {
  return element instanceof Element && element.tagName === 'SELECT';
}

export class RenderGate {
  // `draw(focusSelection)` draws the page; `outdated()` says whether the
  // drawn page shows a document or matrix that is no longer the current one.
  constructor(root, { draw, outdated }) {
    this.root = root;
    this.draw = draw;
    this.outdated = outdated;
    this.presses = new PressTracker(window);
    this.changeEvent = null;
    this.held = null;
    this.retries = new Set();
    this.onChange = (event) => {
      const target = event.target;
      // Only the press that opened this drop-down's list: a change that comes as the focus
      // leaves the drop-down for a control pressed meanwhile must wait for that press.
      const pressedOn = this.presses.pressedOn;
      if (isDropDown(target) && pressedOn instanceof Node && target.contains(pressedOn)) {
        this.presses.end();
        if (this.held !== null) this.held.byPress = false;
      }
      if (isTextField(target) || isDropDown(target)) this.changeEvent = event;
    };
    // A press on a page still drawn for an earlier document or matrix aimed
    // at what was shown; its row and column numbers no longer name those.
    this.onOutdatedPress = (event) => {
      const drawn = event.target instanceof Element && event.target.closest('.ui');
      if (!drawn || !this.root.contains(drawn) || !this.outdated()) return;
      event.stopPropagation();
      event.preventDefault();
    };
    root.addEventListener('change', this.onChange, true);
    root.addEventListener('mousedown', this.onOutdatedPress, true);
    root.addEventListener('click', this.onOutdatedPress, true);
  }

  dispose() {
    this.root.removeEventListener('change', this.onChange, true);
    this.root.removeEventListener('mousedown', this.onOutdatedPress, true);
    this.root.removeEventListener('click', this.onOutdatedPress, true);
    this.presses.dispose();
    this.held = null;
  }

  request(focusSelection = false) {
    const held = this.held;
    this.held = {
      focusSelection: focusSelection || Boolean(held?.focusSelection),
      byPress: Boolean(held?.byPress),
    };
    this.attempt();
  }

  // The one place that decides whether the page may be drawn now: what it
  // waits for, or null.
  holdReason() {
    if (this.changeEvent !== null && this.changeEvent.eventPhase !== Event.NONE) return 'change';
    if (this.presses.holdsBack()) return 'press';
    if (this.held.byPress && this.pressedListMayBeOpen()) return 'list';
    return null;
  }

  pressedListMayBeOpen() {
    const focused = document.activeElement;
    const pressedOn = this.presses.pressedOn;
    if (!isDropDown(focused) || !this.root.contains(focused) || !(pressedOn instanceof Node))
      return false;
    return focused.contains(pressedOn);
  }

  attempt() {
    if (this.held === null) return;
    const reason = this.holdReason();
    if (reason === null) {
      const { focusSelection } = this.held;
      this.held = null;
      this.changeEvent = null;
      // A drop-down replaced by the draw loses its blur listener unheard.
      this.retries.clear();
      this.draw(focusSelection);
      return;
    }
    if (reason === 'press') this.held.byPress = true;
    this.retryAfter(reason);
  }

  retryAfter(reason) {
    if (this.retries.has(reason)) return;
    this.retries.add(reason);
    const again = () => {
      this.retries.delete(reason);
      this.attempt();
    };
    if (reason === 'change') setTimeout(again, 0);
    else if (reason === 'press') this.presses.afterPress(again);
    else
      document.activeElement.addEventListener('blur', () => this.presses.afterPress(again), {
        once: true,
      });
  }
}
