// @vitest-environment jsdom
// Typed text stays in the field it was typed into: keys that the web view
// hands the page after a click that came later go back to the field the
// click left, and a release on a field whose press went nowhere focuses it.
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
  return project([matrix({ hypotheses: ['A', 'B'], rows: [{ name: 'Alpha' }, { name: 'Beta' }, { name: 'Gamma' }] })]);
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
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers });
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

describe('keys typed before a click', () => {
  it('land in the field the click left, at its caret, and later keys stay in the new field', async () => {
    const { root, state } = await mountRows();
    const first = field(root, 'ev-name:0');
    first.focus();
    first.setSelectionRange(2, 2);
    clickInto(root, 'ev-name:1', 100);
    const late = [keyDown('x', 90), keyDown('y', 95), keyDown('Backspace', 96), keyDown('z', 99)];
    expect(late.map((event) => event.defaultPrevented)).toEqual([true, true, true, true]);
    expect(names(state)).toEqual(['Alxzpha', 'Beta', 'Gamma']);
    // The renders of those stores leave the focus in the clicked field.
    expect(document.activeElement.getAttribute('data-key')).toBe('ev-name:1');
    expect(keyDown('End', 99).defaultPrevented).toBe(true);
    keyDown('!', 99);
    expect(names(state)).toEqual(['Alxzpha!', 'Beta', 'Gamma']);
    expect(keyDown('q', 101).defaultPrevented).toBe(false);
  });

  it('land, after several clicks, each in the field that held the focus when it was typed', async () => {
    const { root, state } = await mountRows();
    const first = field(root, 'ev-name:0');
    first.focus();
    first.setSelectionRange(5, 5);
    clickInto(root, 'ev-name:1', 100);
    document.activeElement.setSelectionRange(0, 0);
    clickInto(root, 'ev-name:2', 200);
    for (const [key, time] of [['a', 50], ['b', 60], ['c', 150], ['d', 160]]) keyDown(key, time);
    expect(names(state)).toEqual(['Alphaab', 'cdBeta', 'Gamma']);
    expect(keyDown('e', 210).defaultPrevented).toBe(false);
  });

  it('replace the selection the field held and skip what a shortcut or a named key would do', async () => {
    const { root, state } = await mountRows();
    const first = field(root, 'ev-name:0');
    first.focus();
    first.setSelectionRange(0, 5);
    clickInto(root, 'ev-name:2', 100);
    keyDown('c', 50, { ctrlKey: true });
    keyDown('ArrowLeft', 51);
    keyDown('N', 52);
    keyDown('Delete', 53);
    expect(names(state)).toEqual(['N', 'Beta', 'Gamma']);
  });

  it('never reach the control the click focused: a rating cell keeps its rating', async () => {
    const { root, state } = await mountRows();
    field(root, 'ev-name:1').focus();
    const flag = field(root, 'flag:0');
    press(flag, 100);
    flag.focus();
    keyDown('5', 80);
    expect(names(state)).toEqual(['Alpha', 'Beta5', 'Gamma']);
    const cell = field(root, 'cell:0:0');
    cell.focus();
    keyDown('1', 90);
    expect(state.project.matrices[0].evidence[0].values[0]).toBeNull();
  });

  it('stay where they are when the press kept the focus in the same field or came from no field', async () => {
    const { root, state } = await mountRows();
    const first = field(root, 'ev-name:0');
    first.focus();
    press(first, 100);
    expect(keyDown('x', 90).defaultPrevented).toBe(false);
    first.blur();
    clickInto(root, 'ev-name:1', 200);
    expect(keyDown('y', 150).defaultPrevented).toBe(false);
    expect(names(state)).toEqual(['Alpha', 'Beta', 'Gamma']);
  });
});

describe('a press that went nowhere', () => {
  it('leaves the release to focus the field it lands on, caret at its end, older keys to the field left', async () => {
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
    keyDown('s', 99);
    expect(names(state)).toEqual(['Alphas', 'Beta', 'Gamma']);
  });

  it('whose press was never seen still finds the field left', async () => {
    const { root, state } = await mountRows();
    const second = field(root, 'ev-name:1');
    second.focus();
    second.setSelectionRange(0, 0);
    second.blur();
    release(field(root, 'ev-name:2'), 300);
    keyDown('X', 250);
    expect(names(state)).toEqual(['Alpha', 'XBeta', 'Gamma']);
    expect(document.activeElement.getAttribute('data-key')).toBe('ev-name:2');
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
    expect(standIn.callsOf('saveProject')[0].args[1].matrices[0].evidence[1].name).toBe('Beta typed');
    expect(state.dirty).toBe(false);
    const focused = document.activeElement;
    expect(focused.getAttribute('data-key')).toBe('ev-name:1');
    expect(focused.isConnected).toBe(true);
    expect([focused.selectionStart, focused.selectionEnd]).toEqual([4, 4]);
    controller.dispose();
  });
});
