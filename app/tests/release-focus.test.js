// @vitest-environment jsdom
// A release on a text field whose press gave the focus to nothing focuses
// that field, and the page leaves keys to whatever holds the focus.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { disposeAll, mount } from './controller-harness.js';
import { flush } from './stand-in-backend.js';
import { matrix, project } from './fixtures.js';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  disposeAll();
  vi.useRealTimers();
});

function threeRows() {
  return project([
    matrix({
      hypotheses: ['A', 'B'],
      rows: [{ name: 'Alpha' }, { name: 'Beta' }, { name: 'Gamma' }],
    }),
  ]);
}

async function mountRows(auto = {}) {
  return mount({ auto: { newProject: threeRows, ...auto } });
}

// An event as the web view delivers it, stamped with the time it was made.
function send(target, event, time) {
  Object.defineProperty(event, 'timeStamp', { value: time });
  target.dispatchEvent(event);
  return event;
}

function press(target, time) {
  return send(target, new MouseEvent('mousedown', { bubbles: true, button: 0 }), time);
}

function release(target, time) {
  return send(target, new MouseEvent('mouseup', { bubbles: true, button: 0 }), time);
}

function keyDown(key, time, modifiers = {}) {
  const event = new KeyboardEvent('keydown', {
    key,
    bubbles: true,
    cancelable: true,
    ...modifiers,
  });
  return send(document.activeElement, event, time);
}

function field(root, key) {
  return root.querySelector(`[data-key="${key}"]`);
}

function names(state) {
  return state.project.matrices[0].evidence.map((row) => row.name);
}

// The focus the press moves, as the browser does it on the press.
function clickInto(root, key, time) {
  const target = field(root, key);
  press(target, time);
  target.focus();
  release(target, time + 5);
  return target;
}

describe('keys around a click', () => {
  // The shell hands the page its keys and clicks in the order they were made, so the page
  // leaves every key to the control that holds the focus when it comes, whatever its kind.
  it('are never cancelled, held or moved to another field by the page', async () => {
    const { root, state } = await mountRows();
    const first = field(root, 'ev-name:0');
    first.focus();
    first.setSelectionRange(5, 5);
    clickInto(root, 'ev-name:1', 100);
    const keys = [
      ['x', {}],
      ['Backspace', { ctrlKey: true }],
      ['ArrowLeft', { shiftKey: true }],
      ['Home', {}],
      ['Tab', {}],
      ['Enter', {}],
      ['Escape', {}],
      ['s', { ctrlKey: true }],
      ['Dead', {}],
    ];
    const sent = keys.map(([key, modifiers], index) => keyDown(key, 90 + index, modifiers));
    expect(sent.map((event) => event.defaultPrevented)).toEqual(keys.map(() => false));
    expect(document.activeElement).toBe(field(root, 'ev-name:1'));
    expect(names(state)).toEqual(['Alpha', 'Beta', 'Gamma']);
  });
});

describe('a press that went nowhere', () => {
  it('leaves the release to focus the field it lands on, caret at its end', async () => {
    const { root, state } = await mountRows();
    const first = field(root, 'ev-name:0');
    first.focus();
    first.setSelectionRange(5, 5);
    // The press met the bare row: the focus left the field for nothing.
    press(first.closest('tr'), 100);
    first.blur();
    expect(document.activeElement).toBe(document.body);
    const target = field(root, 'ev-name:2');
    release(target, 104);
    expect(document.activeElement).toBe(target);
    expect([target.selectionStart, target.selectionEnd]).toEqual([5, 5]);
    expect(keyDown('s', 105).defaultPrevented).toBe(false);
    expect(names(state)).toEqual(['Alpha', 'Beta', 'Gamma']);
  });

  it('changes nothing when another control holds the focus, or the release is on no text field', async () => {
    const { root } = await mountRows();
    const flag = field(root, 'flag:1');
    flag.focus();
    release(field(root, 'ev-name:2'), 100);
    expect(document.activeElement).toBe(flag);
    flag.blur();
    release(field(root, 'flag:2'), 200);
    expect(document.activeElement).toBe(document.body);
  });
});

describe('a save', () => {
  it('gives the focus back to the field being typed into, with its caret, after each of its renders', async () => {
    const auto = { pickSavePath: '/cases/Rows.ach', saveProject: null };
    const { root, standIn, controller, state } = await mountRows(auto);
    const second = field(root, 'ev-name:1');
    second.focus();
    second.value = 'Beta typed';
    second.setSelectionRange(4, 4);
    standIn.menu('save');
    await flush();
    expect(standIn.callsOf('saveProject')[0].args[1].matrices[0].evidence[1].name).toBe(
      'Beta typed',
    );
    expect(state.dirty).toBe(false);
    const focused = document.activeElement;
    expect(focused.getAttribute('data-key')).toBe('ev-name:1');
    expect(focused.isConnected).toBe(true);
    expect([focused.selectionStart, focused.selectionEnd]).toEqual([4, 4]);
    controller.dispose();
  });
});
