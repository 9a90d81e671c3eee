// Test page for the main window's views. A stand-in handler record does what
// the controller's handlers do to the state (without any native calls) and
// re-renders; `window.harness` lets the browser tests and the render
// benchmark drive it and read the state back.

import '../../src/theme.css';
import '../../src/main.css';
import {
  createAppState,
  currentMatrix,
  installProject,
  newEvidenceRow,
  newHypothesis,
} from '../../src/state.js';
import * as edit from '../../src/state.js';
import { applyTheme } from '../../src/shared.js';
import { renderPage } from '../../src/view.js';
import { attachMatrixKeyboard } from '../../src/keyboard.js';
import {
  closeCellEditor,
  isCellEditorOpen,
  openCellEditor,
  positionCellEditor,
} from '../../src/rating-panel.js';
import {
  closeWelcomeDialog,
  showAboutDialog,
  showLeaveEvidenceDialog,
  showWelcomeDialog,
} from '../../src/dialogs.js';
import { project, untitledMatrix } from '../fixtures.js';

const root = document.getElementById('app');
const state = createAppState();
const calls = [];
let editorPosition = null;
let renders = 0;

function log(name, ...args) {
  calls.push([name, ...args]);
}

function render(focusSelection = false) {
  renders += 1;
  renderPage(root, state, handlers, { focusSelection });
  const table = root.querySelector('table.matrix');
  if (table) attachMatrixKeyboard(table, state, keyboardApi());
}

function focusKey(key) {
  const element = root.querySelector(`[data-key="${key}"]`);
  if (element) element.focus();
}

function closeEditor() {
  if (isCellEditorOpen(root)) closeCellEditor(root, editorDeps(), false);
}

function setCell(evidence, hypothesis, rating) {
  log('setCell', evidence, hypothesis, rating);
  edit.rateCell(state, evidence, hypothesis, rating);
  render(true);
}

function editorDeps() {
  return {
    choose: (evidence, hypothesis, rating) => setCell(evidence, hypothesis, rating),
    commitNotes: (evidence, text) => {
      log('commitNotes', evidence, text);
      edit.writeRowNotes(state, evidence, text);
      render();
    },
    focusCell: (evidence, hypothesis) => focusKey(`cell:${evidence}:${hypothesis}`),
    position: () => editorPosition,
    setPosition: (place) => {
      editorPosition = place;
    },
  };
}

function keyboardApi() {
  return {
    setCell,
    select: (evidence, hypothesis) => handlers.selectCell(evidence, hypothesis),
    openEditor: () => handlers.openEditor(),
    closeEditor: () => {
      if (!isCellEditorOpen(root)) return false;
      closeCellEditor(root, editorDeps(), true);
      return true;
    },
  };
}

function applyEnterEvidenceToggle() {
  closeEditor();
  edit.flipEnterEvidence(state);
  edit.normaliseSelection(state);
  render();
}

const handlers = {
  switchMatrix: (index) => {
    log('switchMatrix', index);
    closeEditor();
    edit.selectMatrix(state, index);
    render();
  },
  setMatrixName: (name) => {
    log('setMatrixName', name);
    const matrix = currentMatrix(state);
    if (matrix && matrix.name === name) return;
    edit.renameMatrix(state, name);
    render();
  },
  addEvidence: () => {
    log('addEvidence');
    edit.appendEvidence(state);
    render();
  },
  addHypothesis: () => {
    log('addHypothesis');
    edit.appendHypothesis(state);
    render();
  },
  setSort: (key) => {
    log('setSort', key);
    edit.chooseSort(state, key);
    render();
  },
  requestCarrying: () => {
    log('requestCarrying');
  },
  toggleEnterEvidence: () => {
    log('toggleEnterEvidence');
    if (!state.enterEvidence) applyEnterEvidenceToggle();
    else showLeaveEvidenceDialog(root, applyEnterEvidenceToggle);
  },
  duplicateMatrix: () => {
    log('duplicateMatrix');
    closeEditor();
    edit.copyActiveMatrix(state);
    render();
  },
  setScheme: (scheme) => {
    log('setScheme', scheme);
    edit.chooseScheme(state, scheme);
    render();
  },
  setHypothesisName: (h, name) => {
    log('setHypothesisName', h, name);
    const matrix = currentMatrix(state);
    if (matrix && matrix.hypotheses[h] && matrix.hypotheses[h].name === name) return;
    edit.renameHypothesis(state, h, name);
    render();
  },
  removeHypothesis: (h) => {
    log('removeHypothesis', h);
    closeEditor();
    edit.deleteHypothesis(state, h);
    render();
  },
  setColumnWidth: (h, width) => {
    log('setColumnWidth', h, width);
    edit.resizeColumn(state, h, width);
    render();
  },
  setEvidenceName: (e, name) => {
    log('setEvidenceName', e, name);
    const matrix = currentMatrix(state);
    if (matrix && matrix.evidence[e] && matrix.evidence[e].name === name) return;
    edit.renameRow(state, e, name);
    render();
  },
  setEvidenceNotes: (e, text) => {
    log('setEvidenceNotes', e, text);
    edit.writeRowNotes(state, e, text);
    render();
  },
  removeEvidence: (e) => {
    log('removeEvidence', e);
    closeEditor();
    edit.deleteEvidence(state, e);
    render();
  },
  setGrade: (e, field, level) => {
    log('setGrade', e, field, level);
    edit.gradeRow(state, e, field, level);
    render();
  },
  cycleFlag: (e) => {
    log('cycleFlag', e);
    edit.advanceFlag(state, e);
    render();
  },
  selectCell: (evidence, hypothesis) => {
    log('selectCell', evidence, hypothesis);
    state.selection = { evidence, hypothesis };
    render(true);
  },
  openEditor: () => {
    log('openEditor');
    openCellEditor(root, state, editorDeps());
  },
  openCell: (evidence, hypothesis) => {
    log('openCell', evidence, hypothesis);
    handlers.selectCell(evidence, hypothesis);
    handlers.openEditor();
  },
  toggleRankHypotheses: () => {
    log('toggleRankHypotheses');
    edit.flipRankHypotheses(state);
    edit.normaliseSelection(state);
    render();
  },
  markReviewed: () => {
    log('markReviewed');
    edit.markMatrixReviewed(state);
    render();
  },
  dismissError: () => {
    log('dismissError');
    state.error = null;
    render();
  },
};

window.addEventListener('resize', () => positionCellEditor(root, editorDeps()));
render();

// ---------------------------------------------------------------- fixtures

const ratings = ['veryUnexpected', 'unexpected', 'noBearing', 'expected', 'veryExpected', null];
const levels = ['low', 'medium', 'high'];
const flags = ['none', 'red', 'blue'];

function makeEvidence(index, hypotheses, overrides = {}) {
  return {
    ...newEvidenceRow(String(index + 1), hypotheses),
    code: `C${(index * 7) % 10}`,
    name: `Evidence item ${index + 1}`,
    credibility: levels[index % 3],
    relevance: levels[(index + 1) % 3],
    flag: flags[index % 3],
    values: Array.from(
      { length: hypotheses },
      (_, h) => ratings[(index * 3 + h * 5) % ratings.length],
    ),
    ...overrides,
  };
}

function makeMatrix(rows, hypotheses, overrides = {}) {
  return untitledMatrix({
    hypotheses: Array.from({ length: hypotheses }, (_, h) => newHypothesis(`Hypothesis ${h + 1}`)),
    evidence: Array.from({ length: rows }, (_, e) => makeEvidence(e, hypotheses)),
    ...overrides,
  });
}

// ---------------------------------------------------------------- harness

function snapshot() {
  return JSON.parse(
    JSON.stringify({
      project: state.project,
      path: state.path,
      activeMatrix: state.activeMatrix,
      generation: state.generation,
      dirty: state.dirty,
      enterEvidence: state.enterEvidence,
      rankHypotheses: state.rankHypotheses,
      sort: state.sort,
      scheme: state.scheme,
      selection: state.selection,
      error: state.error,
    }),
  );
}

const pendingActions = [];

window.harness = {
  makeMatrix,
  makeProject: (matrices) => project(matrices),
  calls,
  renders: () => renders,
  clearCalls: () => {
    calls.length = 0;
  },
  snapshot,
  render,
  handlers,
  editorPosition: () => editorPosition,
  setEditorPosition: (place) => {
    editorPosition = place;
  },
  // Installs a project as the file flows do: clean, Enter Evidence mode on.
  load(project, path = null) {
    closeEditor();
    installProject(state, path, project);
    render();
  },
  loadMatrix(rows, hypotheses, overrides = {}, path = null) {
    this.load(project([makeMatrix(rows, hypotheses, overrides)]), path);
  },
  set(fields) {
    Object.assign(state, fields);
    if (fields.carrying !== undefined) {
      state.flipRows = new Set(
        (fields.carrying?.all ?? []).filter((row) => row.flips).map((row) => row.row),
      );
    }
    render();
  },
  // An error bar and the decisive-evidence panel of two lines, the first one changing the leader.
  showErrorAndDecisive() {
    const lines = [
      { row: 2, leader: 2, margin: 1.25, flips: true },
      { row: 7, leader: 1, margin: 2.96, flips: false },
    ];
    this.set({
      error: 'The file could not be read: permission denied.',
      carrying: { thresholdDb: 3, all: lines, rows: lines, smallestMargin: [2, 1.25] },
    });
  },
  setScores(scores, stale = false) {
    state.scores = scores;
    state.scoresStale = stale;
    state.viewCols = [...scores.order];
    edit.normaliseSelection(state);
    render();
  },
  leaveEnterEvidence() {
    if (state.enterEvidence) applyEnterEvidenceToggle();
  },
  theme: applyTheme,
  showAbout: () => {
    showAboutDialog(root);
  },
  showLeave: () => {
    showLeaveEvidenceDialog(root, () => log('confirmLeave'));
  },
  closeWelcome: () => closeWelcomeDialog(root),
  // Welcome actions log their call and stay pending until `settleAction`.
  showWelcome(recent, showAtStartup) {
    const pending =
      (name) =>
      (...args) => {
        log(name, ...args);
        return new Promise((resolve) => pendingActions.push(resolve));
      };
    showWelcomeDialog(root, recent, showAtStartup, {
      openRecent: pending('openRecent'),
      newFile: pending('newFile'),
      openFile: pending('openFile'),
      openExample: pending('openExample'),
      showHelp: pending('showHelp'),
      setShowAtStartup: (flag) => log('setShowAtStartup', flag),
    });
  },
  settleAction() {
    const resolve = pendingActions.shift();
    if (resolve) resolve();
  },
  // A bare table of rows x columns cells holding one letter each, in a
  // holder not yet on the page.
  bareTable(rows, columns) {
    const table = document.createElement('table');
    for (let r = 0; r < rows; r += 1) {
      const line = table.insertRow();
      for (let c = 0; c < columns; c += 1) line.insertCell().textContent = 'x';
    }
    const holder = document.createElement('div');
    holder.appendChild(table);
    return holder;
  },
  // Median layout time of a bare table of rows x columns cells holding one
  // letter each: a yardstick of how fast this browser and machine are.
  bareTableLayout(rows, columns, runs) {
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      const holder = this.bareTable(rows, columns);
      const start = performance.now();
      document.body.appendChild(holder);
      void holder.offsetHeight;
      times.push(performance.now() - start);
      holder.remove();
    }
    times.sort((a, b) => a - b);
    return times[times.length >> 1];
  },
  // Median time of full renders of a generated matrix, in milliseconds:
  // the render call alone, and with the layout it causes.
  benchmark(rows, hypotheses, runs) {
    state.enterEvidence = false;
    this.loadMatrix(rows, hypotheses);
    edit.flipEnterEvidence(state);
    edit.normaliseSelection(state);
    render();
    const script = [];
    const withLayout = [];
    for (let run = 0; run < runs; run += 1) {
      const start = performance.now();
      renderPage(root, state, handlers, {});
      const rendered = performance.now();
      void root.offsetHeight;
      const laidOut = performance.now();
      script.push(rendered - start);
      withLayout.push(laidOut - start);
    }
    const median = (list) => {
      const sorted = [...list].sort((a, b) => a - b);
      const middle = sorted.length >> 1;
      return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    };
    return { render: median(script), withLayout: median(withLayout) };
  },
};
