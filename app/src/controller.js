// The page's one coordinating object: it owns the state, answers every view
// handler, re-renders after each change and keeps the native menu and the
// unsaved flag in step. Its scoring, file-flow and menu/start-up methods live
// in modules of their own and are mixed into the class below.

import { createAppState, currentMatrix } from './state.js';
import * as edit from './state.js';
import {
  defaultStorage,
  preferenceKeys,
  readPreferences,
  storeFlag,
  storeScheme,
} from './preferences.js';
import { defaultBackend } from './bridge.js';
import { escapeSelectorValue, renderPage } from './view.js';
import { isTextField } from './elements.js';
import { ReleaseFocus } from './release-focus.js';
import { commitFocusedField } from './field-commit.js';
import { attachMatrixKeyboard } from './keyboard.js';
import { RenderGate } from './render-gate.js';
import {
  closeCellEditor,
  isCellEditorOpen,
  openCellEditor,
  positionCellEditor,
  releaseCellEditor,
} from './rating-panel.js';
import { closeWelcomeDialog, showLeaveEvidenceDialog } from './dialogs.js';
import { decisiveThresholdDb, scoringMethods } from './scoring-pipeline.js';
import { fileFlowMethods } from './file-flows.js';
import { stripProjectExtension } from './file-names.js';
import { menuMethods } from './menu-actions.js';

export { decisiveThresholdDb, defaultStorage, isTextField, stripProjectExtension };

export const rankingKey = preferenceKeys.rankHypotheses;

export function lastEvidenceIndex(state) {
  const matrix = currentMatrix(state);
  return matrix ? matrix.evidence.length - 1 : 0;
}

export function lastHypothesisIndex(state) {
  const matrix = currentMatrix(state);
  return matrix ? matrix.hypotheses.length - 1 : 0;
}

function given(value) {
  return value !== undefined && value !== null;
}

export class AppController {
  constructor(options) {
    const opts = options ?? {};
    this.state = createAppState();
    this.root = opts.root;
    this.backend = given(opts.backend) ? opts.backend : defaultBackend();
    this.handlers = null;
    this.ready = null;
    this.storage = opts.storage === undefined ? defaultStorage() : opts.storage;
    this.debounceMs = given(opts.debounceMs) ? opts.debounceMs : 50;
    this.timer = null;
    this.menu = null;
    this.lastMenuState = null;
    this.lastUnsaved = null;
    this.unsavedTail = Promise.resolve();
    this.editorPosition = null;
    this.onResize = () => positionCellEditor(this.root, this.editorDeps());
    this.onTextActivity = (event) => {
      if (isTextField(event.target)) this.reportUnsaved(true);
    };
    this.onTextLeave = (event) => {
      if (!isTextField(event.target)) return;
      setTimeout(() => {
        const focused = document.activeElement;
        if (focused && this.root.contains(focused) && isTextField(focused)) return;
        this.reportUnsaved(this.unsavedNow());
      }, 0);
    };
    // Whether a render may draw the page now is the gate's to say.
    this.gate = new RenderGate(this.root, {
      draw: (focusSelection) => this.draw(focusSelection),
      outdated: () => this.state.generation !== this.state.renderedGeneration,
    });
    this.releaseFocus = null;
    this.tail = Promise.resolve();
    this.inflight = new Set();
    this.carryingInFlight = false;

    this.handlers = this.makeHandlers();
    this.readPreferences();
    this.menu = this.backend.onMenu((id) => {
      this.queue(() => this.onMenu(id));
    });
    this.ready = opts.boot === false ? Promise.resolve() : this.run(this.boot());
    this.tail = this.ready;
    this.root.addEventListener('input', this.onTextActivity, true);
    this.root.addEventListener('focusin', this.onTextActivity, true);
    this.root.addEventListener('focusout', this.onTextLeave, true);
    this.releaseFocus = new ReleaseFocus(window, this.root);
    window.addEventListener('resize', this.onResize);
    this.render();
  }

  dispose() {
    this.menu.unlisten();
    this.root.removeEventListener('input', this.onTextActivity, true);
    this.root.removeEventListener('focusin', this.onTextActivity, true);
    this.root.removeEventListener('focusout', this.onTextLeave, true);
    this.gate.dispose();
    this.releaseFocus.dispose();
    window.removeEventListener('resize', this.onResize);
    releaseCellEditor();
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
  }

  readPreferences() {
    readPreferences(this.state, this.storage);
  }

  // Asks for the page to be drawn: now, or once the gate lets it.
  render(focusSelection = false) {
    this.gate.request(focusSelection);
  }

  draw(focusSelection) {
    renderPage(this.root, this.state, this.handlers, { focusSelection });
    const table = this.root.querySelector('table.matrix');
    if (table) attachMatrixKeyboard(table, this.state, this.keyboardApi());
    this.syncMenuState();
    this.reportUnsaved(this.unsavedNow());
  }

  unsavedNow() {
    return this.state.dirty || this.editorNotesDraft();
  }

  editorNotesDraft() {
    const field = this.root.querySelector('.cell-editor textarea');
    if (!field) return false;
    const panel = field.closest('.cell-editor');
    const matrix = currentMatrix(this.state);
    const index = Number(panel.getAttribute('data-evidence'));
    const row = matrix && Number.isInteger(index) ? matrix.evidence[index] : undefined;
    if (!row) return true;
    return field.value !== row.notes;
  }

  // set_unsaved calls travel one after another; a failed call makes the next
  // report go out whatever its value, and a failed true is sent once more.
  reportUnsaved(value, firstAttempt = true) {
    if (value === this.lastUnsaved && firstAttempt) return;
    this.lastUnsaved = value;
    this.unsavedTail = this.unsavedTail
      .then(() => this.backend.setUnsaved(value))
      .then(
        () => undefined,
        () => {
          this.lastUnsaved = null;
          if (value === true && firstAttempt) this.reportUnsaved(true, false);
        },
      );
  }

  menuStateKey() {
    const s = this.state;
    return JSON.stringify([
      s.scheme,
      s.showLegacyWeighted,
      s.enterEvidence,
      currentMatrix(s) !== null,
      s.theme,
    ]);
  }

  syncMenuState() {
    const key = this.menuStateKey();
    if (key === this.lastMenuState) return;
    this.lastMenuState = key;
    const s = this.state;
    // Menu-state failures are not shown and not retried.
    try {
      Promise.resolve(
        this.backend.setMenuState(
          s.scheme,
          s.showLegacyWeighted,
          s.enterEvidence,
          currentMatrix(s) !== null,
          s.theme,
        ),
      ).catch(() => {});
    } catch {
      // As above: a refused call changes nothing on the page.
    }
  }

  resyncMenu() {
    this.lastMenuState = null;
    this.syncMenuState();
  }

  keyboardApi() {
    return {
      setCell: (evidence, hypothesis, rating) => this.setCell(evidence, hypothesis, rating),
      select: (evidence, hypothesis) => this.handlers.selectCell(evidence, hypothesis),
      openEditor: () => this.handlers.openEditor(),
      closeEditor: () => {
        if (!isCellEditorOpen(this.root)) return false;
        closeCellEditor(this.root, this.editorDeps(), true);
        return true;
      },
    };
  }

  editorDeps() {
    return {
      choose: (evidence, hypothesis, rating) => this.setCell(evidence, hypothesis, rating),
      commitNotes: (evidence, text) => {
        edit.writeRowNotes(this.state, evidence, text);
        this.render();
      },
      focusCell: (evidence, hypothesis) => this.focusKey(`cell:${evidence}:${hypothesis}`),
      position: () => this.editorPosition,
      setPosition: (place) => {
        this.editorPosition = place;
      },
    };
  }

  setCell(evidence, hypothesis, rating) {
    edit.rateCell(this.state, evidence, hypothesis, rating);
    this.requestScores();
    this.render(true);
  }

  // Gives the element it focused, or null.
  focusKey(key) {
    const element = this.root.querySelector(`[data-key="${escapeSelectorValue(key)}"]`);
    if (element) element.focus();
    return element;
  }

  // The name the program has just given a new row, column or matrix comes
  // focused and selected, so that what the user types replaces it instead
  // of trailing it.
  focusNewName(key) {
    const field = this.focusKey(key);
    if (field && typeof field.select === 'function') field.select();
  }

  closeEditor() {
    if (isCellEditorOpen(this.root)) closeCellEditor(this.root, this.editorDeps(), false);
  }

  makeHandlers() {
    const s = this.state;
    const render = () => this.render();
    const handlers = {
      switchMatrix: (index) => {
        this.closeEditor();
        edit.selectMatrix(s, index);
        this.requestScores();
        render();
      },
      setMatrixName: (name) => {
        const matrix = currentMatrix(s);
        if (matrix && matrix.name === name) return;
        edit.renameMatrix(s, name);
        render();
      },
      addEvidence: () => {
        edit.appendEvidence(s);
        this.requestScores();
        render();
        this.focusNewName(`ev-name:${lastEvidenceIndex(s)}`);
      },
      addHypothesis: () => {
        edit.appendHypothesis(s);
        this.requestScores();
        render();
        this.focusNewName(`hyp-name:${lastHypothesisIndex(s)}`);
      },
      setSort: (key) => {
        edit.chooseSort(s, key);
        render();
      },
      requestCarrying: () => this.requestCarrying(),
      toggleEnterEvidence: () => {
        if (!s.enterEvidence) {
          this.applyEnterEvidenceToggle();
          return;
        }
        showLeaveEvidenceDialog(this.root, () => this.applyEnterEvidenceToggle());
        this.resyncMenu();
      },
      duplicateMatrix: () => {
        this.closeEditor();
        commitFocusedField(s, this.handlers);
        edit.copyActiveMatrix(s);
        this.requestScores();
        render();
        this.focusNewName('matrix-name');
      },
      setScheme: (scheme) => {
        edit.chooseScheme(s, scheme);
        storeScheme(this.storage, scheme);
        render();
      },
      setHypothesisName: (hypothesis, name) => {
        const matrix = currentMatrix(s);
        if (matrix && matrix.hypotheses[hypothesis] && matrix.hypotheses[hypothesis].name === name)
          return;
        edit.renameHypothesis(s, hypothesis, name);
        render();
      },
      removeHypothesis: (hypothesis) => {
        this.closeEditor();
        edit.deleteHypothesis(s, hypothesis);
        this.requestScores();
        render();
      },
      setColumnWidth: (hypothesis, width) => {
        edit.resizeColumn(s, hypothesis, width);
        render();
      },
      setEvidenceName: (evidence, name) => {
        const matrix = currentMatrix(s);
        if (matrix && matrix.evidence[evidence] && matrix.evidence[evidence].name === name) return;
        edit.renameRow(s, evidence, name);
        render();
      },
      setEvidenceNotes: (evidence, text) => {
        edit.writeRowNotes(s, evidence, text);
        render();
      },
      removeEvidence: (evidence) => {
        this.closeEditor();
        edit.deleteEvidence(s, evidence);
        this.requestScores();
        render();
      },
      setGrade: (evidence, field, level) => {
        edit.gradeRow(s, evidence, field, level);
        this.requestScores();
        render();
      },
      cycleFlag: (evidence) => {
        edit.advanceFlag(s, evidence);
        render();
      },
      selectCell: (evidence, hypothesis) => {
        s.selection = { evidence, hypothesis };
        this.render(true);
      },
      openEditor: () => {
        openCellEditor(this.root, s, this.editorDeps());
      },
      openCell: (evidence, hypothesis) => {
        handlers.selectCell(evidence, hypothesis);
        handlers.openEditor();
      },
      toggleRankHypotheses: () => {
        commitFocusedField(s, this.handlers);
        edit.flipRankHypotheses(s);
        storeFlag(this.storage, rankingKey, s.rankHypotheses);
        edit.normaliseSelection(s);
        render();
      },
      markReviewed: () => {
        edit.markMatrixReviewed(s);
        render();
      },
      dismissError: () => {
        s.error = null;
        render();
      },
    };
    return handlers;
  }

  fail(failure) {
    this.report(String(failure));
  }

  report(text) {
    this.state.error = text;
    closeWelcomeDialog(this.root);
    this.render();
  }

  // Menu and welcome actions run strictly one after another, after the boot;
  // a failed action is shown and the queue goes on.
  queue(action) {
    this.tail = this.tail.then(() => this.run(new Promise((resolve) => resolve(action()))));
    return this.tail;
  }

  run(promise) {
    return Promise.resolve(promise).then(
      () => undefined,
      (failure) => {
        try {
          this.fail(failure);
        } catch (error) {
          console.error(error);
        }
      },
    );
  }
}

Object.assign(AppController.prototype, scoringMethods, fileFlowMethods, menuMethods);

export function createAppController(options) {
  return new AppController(options);
}
