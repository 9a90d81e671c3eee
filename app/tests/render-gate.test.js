// @vitest-environment jsdom
// When the page may be drawn: a render waits for a press in progress to
// deliver its click, whatever asked for it, and a press whose release a
// drop-down's list took holds it only until something shows the press over.
// Lone modifier keys (the shell's Hyper marker among them) change nothing.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { disposeAll, mount } from './controller-harness.js';
import { flush } from './stand-in-backend.js';
import { matrix, project, scoresFor } from './fixtures.js';
import shellMarker from '../native/src/shell/marker_key.json';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  disposeAll();
  vi.useRealTimers();
});

function twoMatrices() {
  return project([
    matrix({ hypotheses: ['A', 'B'], rows: [{}, {}] }),
    matrix({ name: 'Second', hypotheses: ['C', 'D'], rows: [{}, {}] }),
  ]);
}

async function elapse(ms) {
  vi.advanceTimersByTime(ms);
  await flush();
}

const byKey = (root, key) => root.querySelector(`[data-key="${key}"]`);

function change(field, value) {
  field.value = value;
  field.dispatchEvent(new Event('change', { bubbles: true }));
}

const pointer = (type, fields = {}) =>
  new MouseEvent(type, { bubbles: true, cancelable: true, ...fields });

// The press, as the web view delivers one: the pointer event, then the
// mouse event whose default moves the focus.
function pressOn(element) {
  element.dispatchEvent(pointer('pointerdown', { buttons: 1 }));
  element.dispatchEvent(pointer('mousedown', { buttons: 1 }));
}

// The release and its click come in one task.
function releaseAndClick(element) {
  element.dispatchEvent(pointer('pointerup'));
  element.dispatchEvent(pointer('mouseup'));
  element.click();
}

function key(target, name, fields = {}) {
  const event = new KeyboardEvent('keydown', {
    key: name,
    bubbles: true,
    cancelable: true,
    ...fields,
  });
  target.dispatchEvent(event);
  return event;
}

async function mountDoc() {
  return mount({ auto: { newProject: twoMatrices, pickOpenPath: '/cases/B.ach' } });
}

// What asks for a render. `prepare` sends a request whose answer `ask`
// gives; a change asks at once. A drop-down's change is a choice from its
// `list`: its render waits only for a press begun after it, so in a plain
// press it comes first, and it ends a press on that list whose release the
// list took. `clickActs` says whether the click of a press held over the
// render still acts: a page drawn for another document or matrix takes none.
const choice = (list, value) => ({
  list,
  ask: ({ root }) => change(byKey(root, list), value),
});

const sources = [
  { name: "a grade drop-down's change", ...choice('rel:1', 'low'), clickActs: true },
  { name: 'a matrix chosen from its drop-down', ...choice('matrix-select', '1'), clickActs: false },
  {
    name: "a text field's change",
    ask: ({ root }) => change(byKey(root, 'ev-name:1'), 'Renamed'),
    clickActs: true,
  },
  {
    name: 'arriving scores',
    prepare: async ({ controller }) => {
      controller.requestScores();
      await elapse(50);
    },
    ask: ({ standIn }) => standIn.pending('scoreMatrix').at(-1).resolve(scoresFor(2, 2)),
    clickActs: true,
  },
  {
    name: 'the decisive-evidence answer',
    prepare: ({ controller }) => {
      controller.handlers.requestCarrying();
    },
    ask: ({ standIn }) =>
      standIn
        .pending('carryingRows')[0]
        .resolve({ thresholdDb: 3, all: [], rows: [], smallestMargin: null }),
    clickActs: true,
  },
  {
    name: 'a loaded file',
    prepare: ({ standIn }) => {
      standIn.menu('open');
    },
    ask: ({ standIn }) =>
      standIn.pending('loadProject')[0].resolve({ path: '/cases/B.ach', project: twoMatrices() }),
    clickActs: false,
  },
  {
    name: 'the recent list after a save',
    prepare: ({ standIn, state }) => {
      standIn.manual('rememberRecent');
      standIn.manual('saveProject');
      state.path = '/cases/A.ach';
      standIn.menu('save');
    },
    ask: async ({ standIn }) => {
      standIn.pending('saveProject')[0].resolve(null);
      await flush();
      standIn.pending('rememberRecent')[0].resolve(['/cases/A.ach']);
    },
    clickActs: true,
  },
];

const named = sources.map((source) => [source.name, source]);

async function prepared(source) {
  const mounted = await mountDoc();
  if (source.prepare) await source.prepare(mounted);
  await flush();
  return { ...mounted, flag: byKey(mounted.root, 'flag:0') };
}

// Drawn since `flag` was taken: the render replaces every row's controls.
const drawn = ({ root, flag }) => !root.contains(flag);

async function ask(source, mounted) {
  await source.ask(mounted);
  await flush();
}

describe('a render asked for', () => {
  it.each(named)(
    'by %s with no press in progress draws the page by the next task',
    async (_, source) => {
      const mounted = await prepared(source);
      await ask(source, mounted);
      await elapse(0);
      expect(drawn(mounted)).toBe(true);
    },
  );

  it.each(named)(
    'by %s waits for the release of a press, whose click acts unless it aimed at a document or matrix no longer shown',
    async (_, source) => {
      const mounted = await prepared(source);
      const { flag, state } = mounted;
      if (source.list) await ask(source, mounted);
      pressOn(flag);
      if (!source.list) await ask(source, mounted);
      await elapse(200);
      expect(drawn(mounted)).toBe(false);
      const clickedRow = state.project.matrices[state.activeMatrix].evidence[0];
      releaseAndClick(flag);
      expect(clickedRow.flag).toBe(source.clickActs ? 'red' : 'none');
      await elapse(0);
      expect(drawn(mounted)).toBe(true);
      expect(byKey(mounted.root, 'flag:0').textContent).toBe(source.clickActs ? 'R' : '\u00b7');
    },
  );

  // The list takes the release of the press that opened it; it closes, the
  // focus leaves the drop-down, and a key or a move shows the press over.
  const proofs = [
    ['a key', () => key(document.activeElement, 'Tab')],
    [
      'a pointer move with no button held',
      () =>
        document.activeElement.dispatchEvent(pointer('pointermove', { buttons: 0, clientX: 40 })),
    ],
  ];
  it.each(
    sources.flatMap((source) => proofs.map(([proof, show]) => [source.name, proof, source, show])),
  )(
    'by %s waits for a press on a list whose release did not come only until %s shows it over',
    async (_, __, source, show) => {
      const mounted = await prepared(source);
      const list = byKey(mounted.root, source.list ?? 'cred:1');
      list.focus();
      pressOn(list);
      await ask(source, mounted);
      await elapse(200);
      // A choice from the list closed it: the press is over.
      if (source.list) {
        expect(drawn(mounted)).toBe(true);
        return;
      }
      expect(drawn(mounted)).toBe(false);
      byKey(mounted.root, 'ev-name:0').focus();
      show();
      expect(drawn(mounted)).toBe(false);
      await elapse(0);
      expect(drawn(mounted)).toBe(true);
    },
  );

  it('held by a press on a drop-down does not close its list while the drop-down keeps the focus', async () => {
    const mounted = await prepared(sources.find((source) => source.name === 'arriving scores'));
    const { root, standIn } = mounted;
    const list = byKey(root, 'cred:1');
    list.focus();
    pressOn(list);
    standIn.pending('scoreMatrix').at(-1).resolve(scoresFor(2, 2));
    await flush();
    key(list, 'Escape');
    await elapse(200);
    expect(drawn(mounted)).toBe(false);
    byKey(root, 'ev-name:0').focus();
    await elapse(0);
    expect(drawn(mounted)).toBe(true);
  });

  // A grade typed on a drop-down may fire its change only as the focus
  // leaves it for the control pressed next; that press is not the list's.
  it("from a drop-down's change made from the keyboard waits for a press begun elsewhere", async () => {
    const mounted = await prepared({});
    const { root, flag, state } = mounted;
    const grade = byKey(root, 'cred:0');
    grade.focus();
    pressOn(flag);
    change(grade, 'high');
    await elapse(200);
    expect(drawn(mounted)).toBe(false);
    releaseAndClick(flag);
    expect(state.project.matrices[0].evidence[0].flag).toBe('red');
    await elapse(0);
    expect(drawn(mounted)).toBe(true);
    expect(state.project.matrices[0].evidence[0].credibility).toBe('high');
  });

  it("from the press's own handlers draws at once: a drag's moves resize the column as they come", async () => {
    const { root, state } = await mountDoc();
    const handle = root.querySelector('[data-resize="0"]');
    handle.dispatchEvent(pointer('pointerdown', { buttons: 1 }));
    handle.dispatchEvent(pointer('mousedown', { buttons: 1, clientX: 100 }));
    document.dispatchEvent(pointer('pointermove', { buttons: 1, clientX: 180 }));
    document.dispatchEvent(pointer('mousemove', { buttons: 1, clientX: 180 }));
    expect(state.project.matrices[0].columns).toHaveLength(2);
    expect(root.contains(handle)).toBe(false);
  });
});

// The first is the shell's marker, as WebKitGTK names the key value the shell sends (the
// shell's tests check it sends that one).
const loneModifiers = [shellMarker.domKey, 'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'Super'];

describe('a lone modifier key', () => {
  // An input method may set bits of its own in the marker's state.
  const modifierFields = { shiftKey: true, ctrlKey: true, altKey: true, metaKey: true };

  it.each(loneModifiers)(
    '%s does not end a press in progress and is not cancelled',
    async (name) => {
      const mounted = await prepared(sources.find((source) => source.name === 'arriving scores'));
      const { flag, standIn, state } = mounted;
      pressOn(flag);
      standIn.pending('scoreMatrix').at(-1).resolve(scoresFor(2, 2));
      await flush();
      const event = key(flag, name, modifierFields);
      expect(event.defaultPrevented).toBe(false);
      await elapse(200);
      expect(drawn(mounted)).toBe(false);
      releaseAndClick(flag);
      expect(state.project.matrices[0].evidence[0].flag).toBe('red');
    },
  );

  // Every keydown listener of the page, with the focus where it listens.
  const places = [
    [
      'a rating cell',
      async ({ root }) => {
        const cell = byKey(root, 'cell:0:0');
        cell.focus();
        return cell;
      },
    ],
    [
      "the rating panel's buttons",
      async ({ controller }) => {
        controller.handlers.openCell(0, 0);
        return document.activeElement;
      },
    ],
    [
      "the rating panel's notes",
      async ({ controller, root }) => {
        controller.handlers.openCell(0, 0);
        const notes = root.querySelector('.cell-editor textarea');
        notes.focus();
        return notes;
      },
    ],
    [
      'a dialog',
      async ({ controller, root }) => {
        controller.handlers.toggleEnterEvidence();
        await flush();
        return root.querySelector('dialog [data-key="leave-evidence-cancel"]');
      },
    ],
  ];

  it.each(places)(
    'leaves %s as it was: nothing cancelled, stored, opened, closed or focused',
    async (_, focus) => {
      const mounted = await mountDoc();
      const target = await focus(mounted);
      await elapse(0);
      expect(document.activeElement).toBe(target);
      const page = () => [
        JSON.stringify(mounted.state.project),
        mounted.state.selection,
        mounted.root.innerHTML,
      ];
      const before = page();
      for (const name of loneModifiers) {
        expect(key(target, name, modifierFields).defaultPrevented).toBe(false);
        await elapse(0);
        expect(document.activeElement).toBe(target);
        expect(page()).toEqual(before);
      }
    },
  );
});
