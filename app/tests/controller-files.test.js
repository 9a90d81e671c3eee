// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { disposeAll, errorText, mount } from './controller-harness.js';
import { Failure, flush } from './stand-in-backend.js';
import { matrix, project } from './fixtures.js';
import { referenceScores, workedExample } from './worked-example.js';
import { buildExportModel } from '../src/export-model.js';
import { exportCsv } from '../src/export-csv.js';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  disposeAll();
  vi.useRealTimers();
});

const loaded = (path) => ({ path, project: workedExample() });

// A page that booted with the worked example opened from a file, so that it
// has a path; scoring answers with the reference figures at once.
async function withCase(path = '/cases/Case.ach', auto = {}) {
  return mount({
    auto: {
      takePendingOpen: path,
      loadProject: loaded,
      scoreMatrix: (m) => referenceScores(m),
      ...auto,
    },
  });
}

async function elapse(ms) {
  vi.advanceTimersByTime(ms);
  await flush();
}

describe('loading', () => {
  it('drops a load overtaken by an edit and says so', async () => {
    const { standIn, controller, state, root } = await withCase();
    standIn.manual('loadProject');
    standIn.answer('pickOpenPath', '/cases/Other.ach');
    standIn.menu('open');
    await flush();
    expect(standIn.pending('loadProject')[0].args).toEqual(['/cases/Other.ach']);
    controller.setCell(0, 0, 'noBearing');
    standIn.pending('loadProject')[0].resolve({ path: '/cases/Other.ach', project: project() });
    await flush();
    expect(errorText(root)).toBe('The project changed while loading; try again.');
    expect(state.path).toBe('/cases/Case.ach');
    expect(state.project.matrices[0].evidence[0].values[0]).toBe('noBearing');
    expect(standIn.callsOf('rememberRecent').map((c) => c.args[0])).toEqual(['/cases/Case.ach']);
  });

  it('counts notes typed into the rating panel during a load as an edit', async () => {
    const { standIn, controller, state, root } = await withCase();
    standIn.manual('loadProject');
    standIn.answer('pickOpenPath', '/cases/Other.ach');
    standIn.menu('open');
    await flush();
    controller.handlers.openCell(1, 1);
    root.querySelector('.cell-editor textarea').value = 'typed while loading';
    standIn.pending('loadProject')[0].resolve({ path: '/cases/Other.ach', project: project() });
    await flush();
    expect(errorText(root)).toBe('The project changed while loading; try again.');
    expect(state.project.matrices[0].evidence[1].notes).toBe('typed while loading');
  });

  it('installs an opened file in Enter Evidence mode, clean, and remembers it', async () => {
    const { standIn, controller, state, root } = await withCase();
    controller.leaveEnterEvidence();
    standIn.answer('pickOpenPath', '/cases/Other.ach');
    standIn.menu('open');
    await flush();
    expect(state.path).toBe('/cases/Other.ach');
    expect(state.enterEvidence).toBe(true);
    expect(state.dirty).toBe(false);
    expect(standIn.callsOf('rememberRecent').at(-1).args).toEqual(['/cases/Other.ach']);
    expect(root.querySelector('.file-name').textContent).toBe('Other.ach');
  });

  it('ends quietly when the open dialog is cancelled', async () => {
    const { standIn, state, root } = await withCase();
    standIn.answer('pickOpenPath', null);
    standIn.menu('open');
    await flush();
    expect(standIn.callsOf('loadProject')).toHaveLength(1);
    expect(state.path).toBe('/cases/Case.ach');
    expect(errorText(root)).toBeNull();
  });

  it.each([
    ['open-recent:', true],
    ['open-path:', false],
  ])('after a failed load from %s the path is forgotten: %s', async (prefix, forgotten) => {
    const { standIn, state, root } = await withCase('/cases/Case.ach', {
      forgetRecent: ['/cases/Case.ach'],
    });
    standIn.answer('loadProject', new Failure('i/o error: gone'));
    standIn.menu(`${prefix}/cases/Gone.ach`);
    await flush();
    expect(errorText(root)).toBe('i/o error: gone');
    expect(standIn.callsOf('forgetRecent').map((c) => c.args[0])).toEqual(
      forgotten ? ['/cases/Gone.ach'] : [],
    );
    expect(state.recent).toEqual(forgotten ? ['/cases/Case.ach'] : []);
  });

  it('shows the failure of forget_recent in place of the load error', async () => {
    const { standIn, root } = await withCase('/cases/Case.ach', {
      forgetRecent: new Failure('settings: denied'),
    });
    standIn.answer('loadProject', new Failure('i/o error: gone'));
    standIn.menu('open-recent:/cases/Gone.ach');
    await flush();
    expect(errorText(root)).toBe('settings: denied');
  });
});

describe('discard check', () => {
  it.each([
    ['new', 'newProject'],
    ['open-example', 'exampleProject'],
    ['open', 'pickOpenPath'],
    ['quit', 'exitApp'],
  ])('"%s" asks nothing on a clean document and asks once it is dirty', async (id, command) => {
    const { standIn, controller } = await withCase('/cases/Case.ach', {
      newProject: () => workedExample(),
      exampleProject: () => workedExample(),
      pickOpenPath: null,
      exitApp: null,
      confirmDiscard: false,
    });
    const before = standIn.callsOf(command).length;
    standIn.menu(id);
    await flush();
    expect(standIn.callsOf('confirmDiscard')).toHaveLength(0);
    expect(standIn.callsOf(command)).toHaveLength(before + 1);

    controller.setCell(0, 1, 'unexpected');
    standIn.menu(id);
    await flush();
    expect(standIn.callsOf('confirmDiscard').map((c) => c.args)).toEqual([
      ['Discard unsaved changes?'],
    ]);
    expect(standIn.callsOf(command)).toHaveLength(before + 1);
  });

  it('sees a name typed but not yet committed', async () => {
    const { standIn, root, state } = await withCase('/cases/Case.ach', {
      confirmDiscard: true,
      newProject: () => project(),
    });
    const field = root.querySelector('[data-key="hyp-name:0"]');
    field.focus();
    field.value = 'Half typed';
    standIn.menu('new');
    await flush();
    expect(standIn.callsOf('confirmDiscard')).toHaveLength(1);
    expect(state.project.matrices[0].name).toBe('Matrix 1');
    expect(state.path).toBeNull();
  });
});

describe('saving', () => {
  it('writes the document as it was when the save began and leaves it dirty when edited meanwhile', async () => {
    const { standIn, controller, state, root } = await withCase();
    controller.setCell(0, 0, 'noBearing');
    standIn.menu('save');
    await flush();
    const [save] = standIn.pending('saveProject');
    expect(save.args[0]).toBe('/cases/Case.ach');
    expect(save.args[2]).toBe(true);
    controller.setCell(0, 0, 'expected');
    save.resolve(null);
    await flush();
    expect(save.args[1].matrices[0].evidence[0].values[0]).toBe('noBearing');
    expect(state.dirty).toBe(true);
    expect(state.path).toBe('/cases/Case.ach');
    expect(root.querySelector('.file-name').textContent).toBe('Case.ach \u2022');
    expect(standIn.callsOf('rememberRecent').at(-1).args).toEqual(['/cases/Case.ach']);
  });

  it('keeps an untitled document untitled when a save overtaken by a matrix switch lands', async () => {
    const { standIn, controller, state } = await mount({
      auto: {
        newProject: () => project([matrix(), matrix({ name: 'Second' })]),
        pickSavePath: '/cases/New.achz',
      },
    });
    controller.setCell(0, 0, 'expected');
    controller.handlers.addEvidence();
    standIn.menu('save');
    await flush();
    controller.handlers.switchMatrix(1);
    standIn.pending('saveProject')[0].resolve(null);
    await flush();
    expect(state.path).toBeNull();
    expect(state.dirty).toBe(true);
  });

  it('suggests untitled.achz for an untitled document and changes nothing when cancelled', async () => {
    const { standIn, controller, state } = await mount({ auto: { pickSavePath: null } });
    controller.handlers.addEvidence();
    standIn.menu('save');
    await flush();
    expect(standIn.callsOf('pickSavePath')[0].args).toEqual(['untitled.achz']);
    expect(standIn.callsOf('saveProject')).toHaveLength(0);
    expect([state.dirty, state.path]).toEqual([true, null]);
  });

  it('save as suggests the file name alone and cleans the document on success', async () => {
    const { standIn, controller, state, root } = await withCase('/cases/deep/Case.ach', {
      pickSavePath: '/cases/Copy.achz',
      saveProject: null,
    });
    controller.setCell(0, 0, 'noBearing');
    standIn.menu('save-as');
    await flush();
    expect(standIn.callsOf('pickSavePath')[0].args).toEqual(['Case.ach']);
    expect(standIn.callsOf('saveProject')[0].args[0]).toBe('/cases/Copy.achz');
    expect([state.dirty, state.path]).toEqual([false, '/cases/Copy.achz']);
    expect(root.querySelector('.file-name').textContent).toBe('Copy.achz');
  });

  it('shows a refused save and keeps the document as it was', async () => {
    const { standIn, controller, state, root } = await withCase('/cases/Case.ach', {
      pickSavePath: '/cases/Case.txt',
      saveProject: new Failure('/cases/Case.txt: an ACH project must be saved as .ach or .achz'),
    });
    controller.setCell(0, 0, 'noBearing');
    standIn.menu('save-as');
    await flush();
    expect(errorText(root)).toBe('/cases/Case.txt: an ACH project must be saved as .ach or .achz');
    expect([state.dirty, state.path]).toEqual([true, '/cases/Case.ach']);
    expect(standIn.callsOf('rememberRecent')).toHaveLength(1);
  });
});

describe('export', () => {
  async function exported(kind, { path = '/cases/Case.ACHZ', leave = true, auto = {} } = {}) {
    const mounted = await withCase(path, {
      pickExportPath: (name) => `/out/${name}`,
      writeTextFile: null,
      ...auto,
    });
    await elapse(50);
    if (leave) mounted.controller.leaveEnterEvidence();
    return mounted;
  }

  it.each([
    ['csv', '/cases/Case.ACHZ', 'Case.csv'],
    ['html', '/cases/Case.ach', 'Case.html'],
  ])('of %s from %s suggests %s and writes the whole text', async (kind, path, suggested) => {
    const { standIn, state } = await exported(kind, { path });
    standIn.menu(`export-${kind}`);
    await flush();
    expect(standIn.callsOf('pickExportPath')[0].args).toEqual([suggested, kind]);
    const [written] = standIn.callsOf('writeTextFile');
    expect(written.args[0]).toBe(`/out/${suggested}`);
    if (kind === 'csv') expect(written.args[1]).toBe(exportCsv(buildExportModel(state)));
    else expect(written.args[1]).toMatch(/^<!doctype html>.*<tfoot>.*<\/html>$/s);
  });

  it('suggests untitled for an untitled document', async () => {
    const { standIn } = await mount({
      auto: { pickExportPath: null, scoreMatrix: (m) => referenceScores(m) },
    });
    standIn.menu('export-html');
    await flush();
    expect(standIn.callsOf('pickExportPath')[0].args).toEqual(['untitled.html', 'html']);
    expect(standIn.callsOf('writeTextFile')).toHaveLength(0);
  });

  it('right after an edit waits for the new scores and exports them', async () => {
    const { standIn, controller } = await exported('csv');
    standIn.manual('scoreMatrix');
    controller.setCell(3, 0, 'expected');
    standIn.menu('export-csv');
    await flush();
    expect(standIn.pending('scoreMatrix')).toHaveLength(1);
    expect(standIn.callsOf('pickExportPath')).toHaveLength(0);
    const m = standIn.pending('scoreMatrix')[0].args[0];
    standIn.pending('scoreMatrix')[0].resolve(referenceScores(m));
    await flush();
    const text = standIn.callsOf('writeTextFile')[0].args[1];
    expect(text).toContain('E4 No forward fuel stockpiles seen,+,+,+,high,high,R\r\n');
    expect(text).toContain(
      `Weight of evidence,${referenceScores(m)
        .relative.map((v) => `${v < 0 ? '-' : ''}${Math.abs(v).toFixed(1)} dB`)
        .join(',')},,,\r\n`,
    );
  });

  it.each([
    ['after an edit', (c) => c.setCell(0, 0, 'noBearing')],
    ['after a hypothesis was added', (c) => c.handlers.addHypothesis()],
  ])('outside Enter Evidence mode is cancelled when scoring fails %s', async (_, edit) => {
    const { standIn, controller, root } = await exported('csv');
    standIn.answer('scoreMatrix', new Failure('scoring failed'));
    edit(controller);
    standIn.menu('export-csv');
    await flush();
    expect(errorText(root)).toBe(
      'The scores could not be computed, so the export was cancelled. Fix the error and try again.',
    );
    expect(standIn.callsOf('pickExportPath')).toHaveLength(0);
  });

  it('in Enter Evidence mode writes no score rows whatever the scores', async () => {
    const { standIn, controller } = await exported('csv', { leave: false, auto: {} });
    standIn.answer('scoreMatrix', new Failure('scoring failed'));
    controller.setCell(0, 0, 'noBearing');
    standIn.menu('export-csv');
    await flush();
    const text = standIn.callsOf('writeTextFile')[0].args[1];
    expect(
      text.startsWith('Evidence,H1 Attack,H2 Bluff,H3 Exercise,Credibility,Relevance,Flag\r\n'),
    ).toBe(true);
    expect(text).not.toContain('Weight of evidence');
  });

  it('without a matrix says there is nothing to export', async () => {
    const { standIn, root } = await mount({ auto: { newProject: () => project([]) } });
    standIn.menu('export-csv');
    await flush();
    expect(errorText(root)).toBe('This project has no matrix to export.');
    expect(standIn.callsOf('pickExportPath')).toHaveLength(0);
  });

  it('fixes the text before the dialog opens', async () => {
    const { standIn, controller } = await exported('csv', { auto: { pickExportPath: undefined } });
    standIn.manual('pickExportPath');
    standIn.menu('export-csv');
    await flush();
    controller.handlers.setEvidenceName(0, 'Renamed while the dialog is open');
    standIn.pending('pickExportPath')[0].resolve('/out/x.csv');
    await flush();
    expect(standIn.callsOf('writeTextFile')[0].args[1]).toContain('E1 Troops moved to border,');
  });

  it('shows a failed write', async () => {
    const { standIn, root } = await exported('html', {
      auto: { writeTextFile: new Failure('/out/Case.html: not a file name') },
    });
    standIn.menu('export-html');
    await flush();
    expect(errorText(root)).toBe('/out/Case.html: not a file name');
  });
});

describe('print and quit', () => {
  it('commits a half-typed name before printing', async () => {
    const { standIn, root, state } = await withCase('/cases/Case.ach', { printPage: null });
    const field = root.querySelector('[data-key="ev-name:0"]');
    field.focus();
    field.value = 'Typed';
    standIn.menu('print');
    await flush();
    expect(state.project.matrices[0].evidence[0].name).toBe('Typed');
    expect(standIn.callsOf('printPage')).toHaveLength(1);
  });

  it('quits after the analyst discards, and stays when the analyst cancels', async () => {
    const { standIn, controller } = await withCase('/cases/Case.ach', {
      confirmDiscard: false,
      exitApp: null,
    });
    controller.setCell(0, 0, 'noBearing');
    standIn.menu('close-requested');
    await flush();
    expect(standIn.callsOf('exitApp')).toHaveLength(0);
    standIn.answer('confirmDiscard', true);
    standIn.menu('quit');
    await flush();
    expect(standIn.callsOf('exitApp')).toHaveLength(1);
  });
  // Notes typed into the rating panel have no change event until the field
  // is left; a quit that comes first still finds them, whenever they were
  // typed around a Save As and whatever render is held meanwhile.
  it.each([
    ['after the Save As has ended', 'quit', 'done', false],
    ['while the file is being written', 'quit', 'saveProject', false],
    ['while the recent list is being updated', 'close-requested', 'rememberRecent', false],
    ['with the press on the notes field not yet released', 'quit', 'done', true],
  ])('asks before quitting when notes were typed %s (%s)', async (_, id, pending, pressHeld) => {
    const { standIn, controller, root, state } = await withCase('/cases/Case.ach', {
      pickSavePath: '/cases/Copy.ach',
      saveProject: null,
      confirmDiscard: false,
      exitApp: null,
    });
    if (pending !== 'done') standIn.manual(pending);
    standIn.menu('save-as');
    await flush();
    controller.handlers.openCell(1, 0);
    const notes = root.querySelector('.cell-editor textarea');
    if (pressHeld) notes.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    notes.focus();
    notes.value = 'typed at once';
    standIn.menu(id);
    await flush();
    if (pending === 'saveProject') standIn.pending('saveProject')[0].resolve(null);
    await flush();
    if (pending === 'rememberRecent')
      standIn.pending('rememberRecent')[0].resolve(['/cases/Copy.ach']);
    await flush();
    expect(state.path).toBe('/cases/Copy.ach');
    expect(state.project.matrices[0].evidence[1].notes).toBe('typed at once');
    expect(standIn.callsOf('confirmDiscard')).toHaveLength(1);
    expect(standIn.callsOf('exitApp')).toHaveLength(0);
  });
});

describe('welcome actions', () => {
  it('open a recent file through the queue and close the dialog once it is installed', async () => {
    const { standIn, root, state } = await mount({
      auto: { recentFiles: ['/cases/Old.ach'], loadProject: loaded },
    });
    root.querySelector('[data-key="welcome-recent:0"]').click();
    await flush();
    expect(state.path).toBe('/cases/Old.ach');
    expect(root.querySelector('dialog.welcome-dialog')).toBeNull();
  });

  it('close on a failure and show it', async () => {
    const { root } = await mount({
      auto: { recentFiles: ['/cases/Old.ach'], loadProject: new Failure('i/o error: gone') },
    });
    root.querySelector('[data-key="welcome-recent:0"]').click();
    await flush();
    expect(root.querySelector('dialog.welcome-dialog')).toBeNull();
    expect(errorText(root)).toBe('i/o error: gone');
  });
});
