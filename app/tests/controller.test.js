// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { disposeAll, errorText, mount, scoreRowTexts } from './controller-harness.js';
import { memoryStorage } from './memory-storage.js';
import { Failure, flush } from './stand-in-backend.js';
import { matrix, project, scoresFor } from './fixtures.js';
import { workedExample } from './worked-example.js';
import { isTextField, lastEvidenceIndex, stripProjectExtension } from '../src/controller.js';
import { createAppState } from '../src/state.js';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  disposeAll();
  vi.useRealTimers();
});

function twoByTwo() {
  return project([matrix({ hypotheses: ['A', 'B'], rows: [{}, {}] })]);
}

async function mountWith(doc, options = {}) {
  const mounted = await mount({ ...options, auto: { newProject: () => doc, ...options.auto } });
  return mounted;
}

function scores(relative, fields = {}) {
  return { ...scoresFor(relative.length, 2), relative, ...fields };
}

async function elapse(ms) {
  vi.advanceTimersByTime(ms);
  await flush();
}

describe('boot', () => {
  it('without a handed-over file starts a new project, fetches the recent list and shows the welcome dialog', async () => {
    const { standIn, state, root } = await mount({ auto: { recentFiles: ['/c/Old.ach'] } });
    expect(standIn.names().filter((n) => n !== 'setMenuState' && n !== 'setUnsaved')).toEqual([
      'takePendingOpen',
      'newProject',
      'recentFiles',
    ]);
    expect(state.project.matrices[0].name).toBe('Matrix 1');
    expect(state.enterEvidence).toBe(true);
    expect(state.recent).toEqual(['/c/Old.ach']);
    const welcome = root.querySelector('dialog.welcome-dialog');
    expect(welcome).not.toBeNull();
    expect(welcome.querySelector('[data-key="welcome-recent:0"]').textContent).toBe('Old.ach');
  });

  it('opens a handed-over file, remembers it and shows no welcome dialog', async () => {
    const { standIn, state, root } = await mount({
      auto: {
        takePendingOpen: '/c/Case.ach',
        loadProject: (path) => ({ path, project: workedExample() }),
      },
    });
    expect(standIn.callsOf('loadProject')[0].args).toEqual(['/c/Case.ach']);
    expect(standIn.callsOf('newProject')).toHaveLength(0);
    expect(standIn.callsOf('rememberRecent')[0].args).toEqual(['/c/Case.ach']);
    expect(state.path).toBe('/c/Case.ach');
    expect(root.querySelector('dialog.welcome-dialog')).toBeNull();
  });

  it('keeps the error of a handed-over file that fails over the new project and keeps it in the recent list', async () => {
    const { standIn, state, root } = await mount({
      auto: {
        takePendingOpen: '/c/Gone.ach',
        loadProject: new Failure('i/o error: No such file or directory'),
      },
    });
    expect(state.project).not.toBeNull();
    expect(state.path).toBeNull();
    expect(errorText(root)).toBe('i/o error: No such file or directory');
    expect(standIn.callsOf('forgetRecent')).toHaveLength(0);
    expect(root.querySelector('dialog.welcome-dialog')).toBeNull();
  });

  it('after a failed subscription never asks for the pending file but still starts a project', async () => {
    const { standIn, state, root } = await mount({ menu: 'fails' });
    expect(standIn.callsOf('takePendingOpen')).toHaveLength(0);
    expect(errorText(root)).toBe('the event bridge refused the subscription');
    expect(state.project).not.toBeNull();
    expect(standIn.callsOf('recentFiles')).toHaveLength(1);
    expect(root.querySelector('dialog.welcome-dialog')).toBeNull();
  });

  it('goes on as without a path when take_pending_open fails', async () => {
    const { state, root } = await mount({ auto: { takePendingOpen: new Failure('not ready') } });
    expect(state.project).not.toBeNull();
    expect(errorText(root)).toBe('not ready');
    expect(root.querySelector('dialog.welcome-dialog')).toBeNull();
  });

  it.each([
    ['"false"', false, memoryStorage({ 'veltrane.showWelcome': 'false' }), undefined],
    ['"False"', true, memoryStorage({ 'veltrane.showWelcome': 'False' }), true],
    ['absent, without storage', true, null, null],
  ])('with the welcome key %s the dialog opens: %s', async (_, opens, storage, ticked) => {
    const { root } = await mount({ storage });
    const welcome = root.querySelector('dialog.welcome-dialog');
    expect(welcome !== null).toBe(opens);
    if (!opens) return;
    const box = welcome.querySelector('[data-key="welcome-startup"]');
    if (ticked === null) expect(box).toBeNull();
    else expect(box.checked).toBe(ticked);
  });

  it('holds menu ids that arrive during the boot until it has ended', async () => {
    const { standIn, state } = await mount({ menu: 'pending', settle: true });
    standIn.menu('add-evidence');
    await flush();
    expect(state.project).toBeNull();
    standIn.standMenu();
    await flush();
    expect(state.project.matrices[0].evidence).toHaveLength(1);
    expect(standIn.names().indexOf('recentFiles')).toBeGreaterThan(-1);
  });

  it('renders once before any answer, sending the menu state without a matrix and unsaved false', async () => {
    const { standIn } = await mount({ menu: 'pending' });
    expect(standIn.callsOf('setMenuState')[0].args).toEqual([
      'safe',
      false,
      false,
      false,
      'system',
    ]);
    expect(standIn.callsOf('setUnsaved')[0].args).toEqual([false]);
  });
});

describe('action queue', () => {
  it('runs menu actions one after another, each after the one before has ended', async () => {
    const { standIn } = await mountWith(twoByTwo());
    standIn.menu('save');
    standIn.menu('save');
    standIn.menu('close-requested');
    await flush();
    expect(standIn.callsOf('pickSavePath')).toHaveLength(1);
    standIn.pending('pickSavePath')[0].resolve(null);
    await flush();
    expect(standIn.callsOf('pickSavePath')).toHaveLength(2);
    expect(standIn.callsOf('exitApp')).toHaveLength(0);
    standIn.pending('pickSavePath')[0].resolve(null);
    await flush();
    expect(standIn.callsOf('exitApp')).toHaveLength(1);
  });

  it('shows a failed action and goes on with the next', async () => {
    const { standIn, root, state } = await mountWith(twoByTwo(), {
      auto: { showHelp: new Failure('no help window') },
    });
    standIn.menu('help');
    standIn.menu('add-hypothesis');
    await flush();
    expect(errorText(root)).toBe('no help window');
    expect(state.project.matrices[0].hypotheses).toHaveLength(3);
  });

  it('lets view handlers act while a queued action waits', async () => {
    const { standIn, controller, state } = await mountWith(twoByTwo());
    standIn.menu('save-as');
    await flush();
    controller.handlers.addEvidence();
    expect(state.project.matrices[0].evidence).toHaveLength(3);
    expect(standIn.pending('pickSavePath')).toHaveLength(1);
  });

  it('ignores unknown ids and sends the menu state again for unknown scheme and appearance values', async () => {
    const { standIn, state } = await mountWith(twoByTwo());
    const sent = () => standIn.callsOf('setMenuState').length;
    const before = sent();
    for (const id of [
      'colour-scheme:purple',
      'appearance:Dark',
      'colour-scheme:safe',
      'appearance:system',
      'bogus',
    ]) {
      standIn.menu(id);
    }
    await flush();
    expect(sent()).toBe(before + 4);
    expect([state.scheme, state.theme]).toEqual(['safe', 'system']);
  });

  it('applies and stores a chosen scheme and appearance', async () => {
    const storage = memoryStorage();
    const { standIn, state } = await mount({ storage, auto: { newProject: twoByTwo } });
    standIn.menu('colour-scheme:red-green');
    standIn.menu('appearance:dark');
    standIn.menu('toggle-legacy-weighted');
    await flush();
    expect([state.scheme, state.theme, state.showLegacyWeighted]).toEqual([
      'red-green',
      'dark',
      true,
    ]);
    expect(Object.fromEntries(storage.values)).toMatchObject({
      'veltrane.scheme': 'red-green',
      'veltrane.theme': 'dark',
      'veltrane.legacyWeighted': 'true',
    });
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(standIn.callsOf('setMenuState').at(-1).args).toEqual([
      'red-green',
      true,
      true,
      true,
      'dark',
    ]);
  });
});

describe('scoring pipeline', () => {
  it('sends one request 50 ms after the last of a burst of ratings', async () => {
    const { standIn, controller } = await mountWith(twoByTwo());
    await elapse(50);
    expect(standIn.callsOf('scoreMatrix')).toHaveLength(1);
    for (let i = 0; i < 5; i += 1) {
      controller.setCell(i % 2, 0, 'expected');
      await elapse(40);
    }
    expect(standIn.callsOf('scoreMatrix')).toHaveLength(1);
    await elapse(10);
    expect(standIn.callsOf('scoreMatrix')).toHaveLength(2);
    expect(standIn.callsOf('scoreMatrix')[1].args[0].evidence.map((row) => row.values[0])).toEqual([
      'expected',
      'expected',
    ]);
  });

  it.each([
    ['the later answer first', [1, 0]],
    ['the earlier answer first', [0, 1]],
  ])('drops the answer overtaken by a rating, with %s', async (_, releaseOrder) => {
    const { standIn, controller, state, root } = await mountWith(twoByTwo());
    await elapse(50);
    standIn.pending('scoreMatrix')[0].resolve(scores([0, 0]));
    await flush();
    controller.leaveEnterEvidence();
    controller.setCell(0, 0, 'veryUnexpected');
    await elapse(50);
    controller.setCell(0, 1, 'veryExpected');
    await elapse(50);
    const [first, second] = standIn.pending('scoreMatrix');
    expect(first.args[0].evidence[0].values).toEqual(['veryUnexpected', null]);
    expect(second.args[0].evidence[0].values).toEqual(['veryUnexpected', 'veryExpected']);
    const answers = [scores([-13, 0]), scores([-15.2, 0])];
    for (const index of releaseOrder) {
      [first, second][index].resolve(answers[index]);
      await flush();
      expect(state.scores).not.toBe(answers[0]);
    }
    expect(state.scores).toBe(answers[1]);
    expect(state.scoresStale).toBe(false);
    expect(scoreRowTexts(root, 'score-db')).toEqual(['-15.2 dB', '0.0 dB']);
  });

  it('keeps an answer when only names, flags or notes changed meanwhile, and sends nothing for them', async () => {
    const { standIn, controller, state } = await mountWith(twoByTwo());
    await elapse(50);
    controller.handlers.setHypothesisName(0, 'Renamed');
    controller.handlers.cycleFlag(1);
    controller.handlers.setEvidenceNotes(0, 'a note');
    await elapse(50);
    expect(standIn.callsOf('scoreMatrix')).toHaveLength(1);
    standIn.pending('scoreMatrix')[0].resolve(scores([0, -1]));
    await flush();
    expect(state.scores.relative).toEqual([0, -1]);
  });

  it('takes both answers of two requests sent with the same counters', async () => {
    const { standIn, controller, state } = await mountWith(twoByTwo());
    await elapse(50);
    controller.requestScores();
    await elapse(50);
    const [a, b] = standIn.pending('scoreMatrix');
    b.resolve(scores([0, -2]));
    await flush();
    expect(state.scores.relative).toEqual([0, -2]);
    a.resolve(scores([0, -3]));
    await flush();
    expect(state.scores.relative).toEqual([0, -3]);
  });

  it('shows a failed request and keeps the held scores, greyed when stale, empty after a reset', async () => {
    const { standIn, controller, state, root } = await mountWith(twoByTwo());
    await elapse(50);
    standIn.pending('scoreMatrix')[0].resolve(scores([0, -6.54]));
    await flush();
    controller.leaveEnterEvidence();
    controller.handlers.addEvidence();
    await elapse(50);
    standIn
      .pending('scoreMatrix')[0]
      .reject('matrix "M", evidence "x": expected 2 value(s), found 1');
    await flush();
    expect(errorText(root)).toBe('matrix "M", evidence "x": expected 2 value(s), found 1');
    expect(root.querySelector('tfoot tr.score-db').classList.contains('stale')).toBe(true);
    expect(scoreRowTexts(root, 'score-db')).toEqual(['0.0 dB', '-6.5 dB']);

    controller.handlers.addHypothesis();
    await elapse(50);
    standIn.pending('scoreMatrix')[0].reject('scoring failed');
    await flush();
    expect(state.scores).toBeNull();
    expect(root.querySelector('tfoot tr.score-db').classList.contains('stale')).toBe(false);
    expect(scoreRowTexts(root, 'score-db')).toEqual(['', '', '']);
  });

  it('scores in Enter Evidence mode but shows the rows only once "Show scores" is confirmed', async () => {
    const { standIn, controller, root, state } = await mountWith(twoByTwo());
    await elapse(50);
    standIn.pending('scoreMatrix')[0].resolve(scores([0, -3.04]));
    await flush();
    expect(root.querySelector('tfoot')).toBeNull();
    const menuStates = standIn.callsOf('setMenuState').length;

    standIn.menu('enter-evidence');
    await flush();
    const dialog = root.querySelector('dialog.leave-evidence-dialog');
    expect(dialog.querySelector('h2').textContent).toBe('Show the scores?');
    expect(state.enterEvidence).toBe(true);
    expect(standIn.callsOf('setMenuState')).toHaveLength(menuStates + 1);
    expect(standIn.callsOf('setMenuState').at(-1).args[2]).toBe(true);

    dialog.querySelector('[data-key="leave-evidence-confirm"]').click();
    expect(state.enterEvidence).toBe(false);
    expect(root.querySelector('dialog.leave-evidence-dialog')).toBeNull();
    expect(scoreRowTexts(root, 'score-db')).toEqual(['0.0 dB', '-3.0 dB']);
    expect(scoreRowTexts(root, 'score-legacy')).toEqual(['0', '0']);
    expect(scoreRowTexts(root, 'score-legacy-weighted')).toBeNull();
    expect(standIn.callsOf('scoreMatrix')).toHaveLength(1);
    expect(standIn.callsOf('setMenuState').at(-1).args[2]).toBe(false);

    controller.handlers.toggleEnterEvidence();
    expect(state.enterEvidence).toBe(true);
    expect(root.querySelector('dialog.leave-evidence-dialog')).toBeNull();
  });

  it('marks the score cells of disagreeing hypotheses with the hint', async () => {
    const { standIn, controller, root } = await mountWith(twoByTwo(), {
      storage: memoryStorage({ 'veltrane.legacyWeighted': 'true' }),
    });
    await elapse(50);
    standIn
      .pending('scoreMatrix')[0]
      .resolve(scores([0, -1], { disagreement: [false, true], legacyWeighted: [0, -1.414] }));
    await flush();
    controller.leaveEnterEvidence();
    const marked = [...root.querySelectorAll('tfoot td.disagree')];
    expect(marked).toHaveLength(3);
    expect(marked.every((td) => td.dataset.hypothesis === '1')).toBe(true);
    expect(marked[0].title).toBe(
      'The count and the weight of evidence disagree here. Look at the evidence that decides the lead.',
    );
    expect(scoreRowTexts(root, 'score-legacy-weighted')).toEqual(['0', '-1.414']);
  });

  it('waits for a pending debounce when scoring is settled', async () => {
    const { standIn, controller } = await mountWith(twoByTwo());
    controller.setCell(0, 0, 'expected');
    let settled = false;
    controller.settleScores().then(() => (settled = true));
    await flush();
    expect(standIn.callsOf('scoreMatrix')).toHaveLength(1);
    expect(settled).toBe(false);
    controller.setCell(1, 0, 'expected');
    standIn.pending('scoreMatrix')[0].resolve(scores([0, 0]));
    await flush();
    expect(settled).toBe(false);
    expect(standIn.pending('scoreMatrix')).toHaveLength(1);
    standIn.pending('scoreMatrix')[0].resolve(scores([0, 0]));
    await flush();
    expect(settled).toBe(true);
  });
});

describe('decisive evidence', () => {
  const answer = {
    thresholdDb: 3,
    all: [{ row: 1, leader: 1, margin: 0.5, flips: true }],
    rows: [{ row: 1, leader: 1, margin: 0.5, flips: true }],
    smallestMargin: [1, 0.5],
  };

  async function outOfEnterEvidence() {
    const mounted = await mountWith(twoByTwo());
    mounted.controller.leaveEnterEvidence();
    return mounted;
  }

  it('asks once while a request is out, shows the answer, and closes on the next click', async () => {
    const { standIn, controller, root, state } = await outOfEnterEvidence();
    controller.handlers.requestCarrying();
    controller.handlers.requestCarrying();
    expect(standIn.callsOf('carryingRows')).toHaveLength(1);
    expect(standIn.callsOf('carryingRows')[0].args[1]).toBe(3);
    standIn.pending('carryingRows')[0].resolve(answer);
    await flush();
    expect(root.querySelector('aside.carrying li').textContent).toBe(
      'Without E2, B leads by 0.5 dB. (changes the leader)',
    );
    expect(root.querySelector('tbody tr[data-evidence="1"]').classList.contains('flip')).toBe(true);
    expect(state.flipRows.has(1)).toBe(true);
    await controller.handlers.requestCarrying();
    expect(root.querySelector('aside.carrying')).toBeNull();
    expect(standIn.callsOf('carryingRows')).toHaveLength(1);
  });

  it('drops an answer that arrives after a rating change', async () => {
    const { standIn, controller, root, state } = await outOfEnterEvidence();
    controller.handlers.requestCarrying();
    controller.setCell(0, 0, 'noBearing');
    standIn.pending('carryingRows')[0].resolve(answer);
    await flush();
    expect(state.carrying).toBeNull();
    expect(root.querySelector('aside.carrying')).toBeNull();
    expect(root.querySelector('[data-key="carrying-btn"]').getAttribute('aria-pressed')).toBe(
      'false',
    );
  });

  it('shows a failure and lets the analyst ask again', async () => {
    const { standIn, controller, root } = await outOfEnterEvidence();
    controller.handlers.requestCarrying();
    standIn.pending('carryingRows')[0].reject('carrying failed');
    await flush();
    expect(errorText(root)).toBe('carrying failed');
    controller.handlers.requestCarrying();
    expect(standIn.callsOf('carryingRows')).toHaveLength(2);
  });

  it('ignores the menu id in Enter Evidence mode and hides a held answer there', async () => {
    const { standIn, controller, root } = await outOfEnterEvidence();
    controller.handlers.requestCarrying();
    standIn.pending('carryingRows')[0].resolve(answer);
    await flush();
    controller.handlers.toggleEnterEvidence();
    standIn.menu('carrying-rows');
    await flush();
    expect(standIn.callsOf('carryingRows')).toHaveLength(1);
    expect(root.querySelector('aside.carrying')).toBeNull();
    controller.leaveEnterEvidence();
    expect(root.querySelector('aside.carrying')).not.toBeNull();
  });
});

describe('unsaved flag', () => {
  // The flags sent to the shell from here on, read afresh at each call.
  const unsavedSentFromNow = (standIn) => {
    const before = standIn.callsOf('setUnsaved').length;
    return () =>
      standIn
        .callsOf('setUnsaved')
        .slice(before)
        .map((c) => c.args[0]);
  };

  it('sends each change once, each call only after the one before was answered', async () => {
    const { standIn, controller, state } = await mountWith(twoByTwo());
    standIn.manual('setUnsaved');
    const before = standIn.callsOf('setUnsaved').length;
    controller.setCell(0, 0, 'expected');
    controller.setCell(0, 1, 'expected');
    state.dirty = false;
    controller.render();
    await flush();
    const sent = () => standIn.callsOf('setUnsaved').slice(before);
    expect(sent().map((c) => c.args[0])).toEqual([true]);
    sent()[0].resolve(null);
    await flush();
    expect(sent().map((c) => c.args[0])).toEqual([true, false]);
  });

  it.each([
    ['a failed true is sent once more', ['fail', 'ok'], [true, true]],
    ['a second failure is dropped', ['fail', 'fail'], [true, true]],
  ])('%s', async (_, outcomes, sent) => {
    const { standIn, controller } = await mountWith(twoByTwo());
    let attempt = 0;
    standIn.answer('setUnsaved', () => {
      const outcome = outcomes[attempt] ?? 'ok';
      attempt += 1;
      if (outcome === 'fail') throw 'refused';
      return null;
    });
    const sentSince = unsavedSentFromNow(standIn);
    controller.setCell(0, 0, 'expected');
    await flush();
    expect(sentSince()).toEqual(sent);
  });

  it('sends the report after a failure whatever its value, and never resends a failed false', async () => {
    const { standIn, controller, state } = await mountWith(twoByTwo());
    standIn.answer('setUnsaved', new Failure('refused'));
    const sentSince = unsavedSentFromNow(standIn);
    state.dirty = true;
    controller.render();
    await flush();
    state.dirty = false;
    controller.render();
    await flush();
    controller.render();
    await flush();
    expect(sentSince()).toEqual([true, true, false, false]);
  });

  it('hears unsaved as soon as a text field takes the focus, and clean again when it is left for a button', async () => {
    const { standIn, root } = await mountWith(twoByTwo());
    const sent = () => standIn.callsOf('setUnsaved').map((c) => c.args[0]);
    const before = sent().length;
    root.querySelector('[data-key="hyp-name:0"]').focus();
    await flush();
    root.querySelector('[data-key="hyp-name:1"]').focus();
    await elapse(0);
    expect(sent().slice(before)).toEqual([true]);
    root.querySelector('[data-key="add-evidence"]').focus();
    await elapse(0);
    expect(sent().slice(before)).toEqual([true, false]);
  });

  it('counts a rating panel whose notes differ from the row as unsaved', async () => {
    const { controller, root, state } = await mountWith(twoByTwo());
    controller.handlers.openCell(0, 0);
    const notes = root.querySelector('.cell-editor textarea');
    expect(controller.unsavedNow()).toBe(false);
    notes.value = 'draft';
    expect(controller.unsavedNow()).toBe(true);
    expect(state.dirty).toBe(false);
  });
});

describe('handlers', () => {
  it.each([
    ['addEvidence', 'ev-name:2', 2],
    ['addHypothesis', 'hyp-name:2', 3],
    ['duplicateMatrix', 'matrix-name', 2],
  ])(
    '%s focuses the new name with its text selected, so typing replaces it',
    async (handler, key, hypotheses) => {
      const { controller, standIn } = await mountWith(twoByTwo());
      controller.handlers[handler]();
      const field = document.activeElement;
      expect(field.getAttribute('data-key')).toBe(key);
      expect(field.value).not.toBe('');
      expect([field.selectionStart, field.selectionEnd]).toEqual([0, field.value.length]);
      // The scores' render that follows keeps the selection.
      await elapse(50);
      standIn
        .pending('scoreMatrix')
        .at(-1)
        .resolve(scores(Array(hypotheses).fill(0)));
      await flush();
      const kept = document.activeElement;
      expect(kept.getAttribute('data-key')).toBe(key);
      expect([kept.selectionStart, kept.selectionEnd]).toEqual([0, kept.value.length]);
    },
  );

  it('adds a row and focuses its name, and stores the ranking choice', async () => {
    const storage = memoryStorage();
    const { controller, root, state } = await mount({ storage, auto: { newProject: twoByTwo } });
    controller.handlers.addEvidence();
    expect(document.activeElement).toBe(
      root.querySelector(`[data-key="ev-name:${lastEvidenceIndex(state)}"]`),
    );
    controller.handlers.toggleRankHypotheses();
    expect(storage.values.get('veltrane.rankHypotheses')).toBe('true');
  });

  it('keeps a half-typed name when an answer re-renders the page', async () => {
    const { standIn, root, state } = await mountWith(twoByTwo());
    const field = root.querySelector('[data-key="hyp-name:0"]');
    field.focus();
    field.value = 'Typed';
    await elapse(50);
    standIn.pending('scoreMatrix')[0].resolve(scores([0, 0]));
    await flush();
    expect(state.project.matrices[0].hypotheses[0].name).toBe('Typed');
    expect(document.activeElement.getAttribute('data-key')).toBe('hyp-name:0');
  });

  const fileName = (root) => root.querySelector('.file-name').textContent;
  const change = (field, value, bubbles = true) => {
    field.value = value;
    field.dispatchEvent(new Event('change', { bubbles }));
  };

  it('stores a name from its change event at once and draws the page after the press that left the field', async () => {
    const { root, state } = await mountWith(twoByTwo());
    const button = root.querySelector('[data-key="add-evidence"]');
    window.dispatchEvent(new Event('pointerdown'));
    change(root.querySelector('[data-key="hyp-name:0"]'), 'Typed');
    expect(state.project.matrices[0].hypotheses[0].name).toBe('Typed');
    await elapse(200);
    expect(root.contains(button)).toBe(true);
    expect(fileName(root)).toBe('untitled.achz');
    // The release and its click come in one task.
    window.dispatchEvent(new Event('pointerup'));
    button.click();
    expect(root.querySelectorAll('tbody tr')).toHaveLength(3);
    expect(document.activeElement.getAttribute('data-key')).toBe('ev-name:2');
    await elapse(0);
    expect(document.activeElement.getAttribute('data-key')).toBe('ev-name:2');
    expect(root.querySelector('[data-key="hyp-name:0"]').value).toBe('Typed');
    expect(fileName(root)).toBe('untitled.achz \u2022');
  });

  // A drop-down's native list takes the release of the press that opened it:
  // the page sees the pointerdown and never its pointerup.
  it.each([
    ['a key', () => new KeyboardEvent('keydown', { key: 'Tab', bubbles: true })],
    [
      'a pointer move with no button held',
      () => new MouseEvent('pointermove', { buttons: 0, clientX: 40, bubbles: true }),
    ],
  ])(
    'a press whose release never came no longer holds the render once %s shows it is over',
    async (_, proof) => {
      const { root } = await mountWith(twoByTwo());
      const grade = root.querySelector('[data-key="cred:0"]');
      grade.dispatchEvent(new Event('pointerdown', { bubbles: true }));
      const field = root.querySelector('[data-key="ev-name:1"]');
      field.focus();
      field.dispatchEvent(proof());
      change(field, 'Renamed');
      await elapse(0);
      expect(fileName(root)).toBe('untitled.achz \u2022');
      expect(root.querySelector('[data-key="ev-name:1"]').value).toBe('Renamed');
    },
  );

  // WebKit moves the pointer of its own accord, with no button, where it
  // stands once what lies under it is drawn anew; the button is still down.
  it('a move with no button where the press was keeps the render waiting for the release', async () => {
    const { root } = await mountWith(twoByTwo());
    const button = root.querySelector('[data-key="add-evidence"]');
    button.dispatchEvent(
      new MouseEvent('pointerdown', { buttons: 1, clientX: 30, clientY: 20, bubbles: true }),
    );
    change(root.querySelector('[data-key="ev-name:1"]'), 'Renamed');
    button.dispatchEvent(
      new MouseEvent('pointermove', { buttons: 0, clientX: 30, clientY: 20, bubbles: true }),
    );
    await elapse(50);
    expect(fileName(root)).toBe('untitled.achz');
    button.dispatchEvent(new MouseEvent('pointerup', { clientX: 30, clientY: 20, bubbles: true }));
    await elapse(0);
    expect(fileName(root)).toBe('untitled.achz \u2022');
  });

  it('a pointer move with the button held keeps the render waiting for the release', async () => {
    const { root } = await mountWith(twoByTwo());
    window.dispatchEvent(new Event('pointerdown'));
    change(root.querySelector('[data-key="ev-name:1"]'), 'Renamed');
    window.dispatchEvent(new MouseEvent('pointermove', { buttons: 1 }));
    await elapse(50);
    expect(fileName(root)).toBe('untitled.achz');
    window.dispatchEvent(new Event('pointerup'));
    await elapse(0);
    expect(fileName(root)).toBe('untitled.achz \u2022');
  });

  it.each([
    ['a change event that bubbles', true],
    ['one sent by a script without bubbling', false],
  ])('draws the page in the next task after %s with no press in progress', async (_, bubbles) => {
    const { root, state } = await mountWith(twoByTwo());
    const field = root.querySelector('[data-key="ev-name:1"]');
    field.focus();
    change(field, 'Renamed', bubbles);
    expect(state.project.matrices[0].evidence[1].name).toBe('Renamed');
    expect(root.contains(field)).toBe(true);
    await elapse(0);
    expect(root.contains(field)).toBe(false);
    expect(fileName(root)).toBe('untitled.achz \u2022');
    expect(document.activeElement.getAttribute('data-key')).toBe('ev-name:1');
    // Later renders are not held.
    root.querySelector('[data-key="flag:0"]').click();
    expect(root.querySelector('[data-key="flag:0"]').textContent).toBe('R');
  });

  // WebKit goes on using a drop-down's renderer after the change event that
  // a choice from its list fires; a render inside the event destroys it and
  // the web process crashes.
  const rowOrder = (root) =>
    [...root.querySelectorAll('tbody tr')].map((tr) => tr.getAttribute('data-evidence'));
  it.each([
    [
      'sort-select',
      'code',
      false,
      (state, root) => [state.sort, rowOrder(root)],
      ['code', ['1', '0']],
    ],
    [
      'sort-select',
      'weight',
      true,
      (state, root) => [state.sort, rowOrder(root)],
      ['weight', ['1', '0']],
    ],
    [
      'scheme-select',
      'red-green',
      false,
      (state) => [state.scheme, document.body.getAttribute('data-scheme')],
      ['red-green', 'red-green'],
    ],
    ['cred:0', 'low', true, (state) => state.project.matrices[0].evidence[0].credibility, 'low'],
    [
      'matrix-select',
      '1',
      false,
      (state, root) => [state.activeMatrix, root.querySelector('[data-key="matrix-name"]').value],
      [1, 'Second'],
    ],
  ])(
    'keeps %s in place while its change to %s runs and draws the page in the next task (press held: %s)',
    async (key, value, pressHeld, read, expected) => {
      const doc = project([
        matrix({ hypotheses: ['A', 'B'], rows: [{ code: 'B', relevance: 'low' }, { code: 'A' }] }),
        matrix({ name: 'Second' }),
      ]);
      const { controller, root, state } = await mountWith(doc);
      controller.handlers.toggleEnterEvidence();
      root.querySelector('[data-key="leave-evidence-confirm"]').click();
      const select = root.querySelector(`[data-key="${key}"]`);
      select.focus();
      // The list took the release of the press that opened it: the page never hears it.
      if (pressHeld) select.dispatchEvent(new Event('pointerdown', { bubbles: true }));
      let attachedInEvent = null;
      select.addEventListener('change', () => (attachedInEvent = root.contains(select)));
      select.value = value;
      select.dispatchEvent(new Event('change', { bubbles: true }));
      expect(attachedInEvent).toBe(true);
      expect(root.contains(select)).toBe(true);
      await elapse(0);
      expect(root.contains(select)).toBe(false);
      expect(read(state, root)).toEqual(expected);
      const drawn = root.querySelector(`[data-key="${key}"]`);
      expect(drawn.value).toBe(value);
      expect(document.activeElement).toBe(drawn);
    },
  );
});

describe('lifecycle', () => {
  it('with the boot switched off is ready at once and asks the native side for nothing but its state', async () => {
    const { standIn, controller, state } = await mount({ boot: false, menu: 'pending' });
    let ready = false;
    controller.ready.then(() => (ready = true));
    standIn.menu('add-evidence');
    await flush();
    expect(ready).toBe(true);
    expect(state.project).toBeNull();
    expect(new Set(standIn.names())).toEqual(new Set(['setMenuState', 'setUnsaved']));
  });

  it('installs a held project with load, leaving the recent list and the welcome dialog alone', async () => {
    const { standIn, controller, state, root } = await mount({
      auto: { recentFiles: ['/c/a.ach'] },
    });
    controller.load(workedExample(), '/c/held.ach');
    await elapse(50);
    expect([state.path, state.enterEvidence, state.dirty]).toEqual(['/c/held.ach', true, false]);
    expect(root.querySelector('dialog.welcome-dialog')).not.toBeNull();
    expect(standIn.callsOf('rememberRecent')).toHaveLength(0);
    expect(standIn.pending('scoreMatrix')).toHaveLength(1);
  });

  it('stops listening and cancels a pending score timer when disposed', async () => {
    const { standIn, controller, root } = await mountWith(twoByTwo());
    controller.setCell(0, 0, 'expected');
    controller.dispose();
    await flush();
    const sentUnsaved = standIn.callsOf('setUnsaved').length;
    root.querySelector('[data-key="hyp-name:0"]').focus();
    await elapse(50);
    expect(standIn.subscription.unlistened).toBe(1);
    expect(standIn.callsOf('scoreMatrix')).toHaveLength(0);
    expect(standIn.callsOf('setUnsaved')).toHaveLength(sentUnsaved);
  });

  it('shows a refused preference write after a menu action and still resyncs the menu', async () => {
    const storage = memoryStorage();
    storage.setItem = () => {
      throw new Error('QuotaExceededError');
    };
    const { standIn, state, root } = await mount({ storage, auto: { newProject: twoByTwo } });
    const before = standIn.callsOf('setMenuState').length;
    standIn.menu('colour-scheme:blue-yellow');
    await flush();
    expect(state.scheme).toBe('blue-yellow');
    expect(errorText(root)).toBe('Error: QuotaExceededError');
    expect(standIn.callsOf('setMenuState').length).toBeGreaterThan(before);
  });
});

describe('module helpers', () => {
  it.each([
    ['Case.ach', 'Case'],
    ['Case.ACHZ', 'Case'],
    ['Case.AcH', 'Case'],
    ['Case.ach.bak', 'Case.ach.bak'],
    ['Case.achx', 'Case.achx'],
    ['Case', 'Case'],
    ['a.ach.ach', 'a.ach'],
  ])('stripProjectExtension(%j) is %j', (name, stripped) => {
    expect(stripProjectExtension(name)).toBe(stripped);
  });

  it.each([
    ['textarea', null, true],
    ['input', 'text', true],
    ['input', 'search', true],
    ['input', 'checkbox', false],
    ['input', 'range', false],
    ['select', null, false],
    ['button', null, false],
  ])('isTextField of %s %s is %s', (tag, type, expected) => {
    const element = document.createElement(tag);
    if (type) element.setAttribute('type', type);
    expect(isTextField(element)).toBe(expected);
  });

  it('gives 0 as the last index without a matrix', () => {
    expect(lastEvidenceIndex(createAppState())).toBe(0);
  });
});
