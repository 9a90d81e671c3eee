// The controller's file flows: new, open, recent and handed-over files, the
// worked example, save, save as, print, quit and the two exports, with the
// discard check before every flow that drops the document and the guards
// that keep an outdated answer from replacing or cleaning the document.

import {
  discardQuestion,
  exportScoresFailedText,
  loadRaceText,
  noMatrixToExportText,
} from './shared.js';
import {
  acceptSave,
  currentMatrix,
  installProject,
  installUntitled,
  storeRecent,
} from './state.js';
import { commitFocusedField } from './field-commit.js';
import { closeWelcomeDialog } from './dialogs.js';
import { buildExportModel } from './export-model.js';
import { exportCsv } from './export-csv.js';
import { exportHtml } from './export-html.js';
import { exportFileName, projectFileName } from './file-names.js';

const exportWriters = { csv: exportCsv, html: exportHtml };

export const fileFlowMethods = {
  async confirmDiscard() {
    this.closeEditor();
    commitFocusedField(this.state, this.handlers);
    if (!this.state.dirty) return true;
    return (await this.backend.confirmDiscard(discardQuestion)) === true;
  },

  // A load is dated by a new load number and the document version; both are
  // handed back with the answer.
  startLoad() {
    this.state.projectOp += 1;
    return { op: this.state.projectOp, version: this.state.docVersion };
  },

  applyLoad(op, version, path, project) {
    const s = this.state;
    // Pending text (the rating panel's notes, a half-typed name) counts as an
    // edit made during the load, so it is stored before the guard decides.
    this.closeEditor();
    commitFocusedField(s, this.handlers);
    if (op !== s.projectOp || version !== s.docVersion) {
      this.report(loadRaceText);
      return false;
    }
    if (path === null || path === undefined) installUntitled(s, project);
    else installProject(s, path, project);
    closeWelcomeDialog(this.root);
    this.requestScores();
    this.render();
    return true;
  },

  async loadUntitled(factory) {
    const { op, version } = this.startLoad();
    const project = await factory();
    this.applyLoad(op, version, null, project);
  },

  doNew() {
    return this.loadUntitled(() => this.backend.newProject());
  },

  doOpenExample() {
    return this.loadUntitled(() => this.backend.exampleProject());
  },

  async newFile() {
    if (await this.confirmDiscard()) await this.run(this.doNew());
  },

  async openExample() {
    if (await this.confirmDiscard()) await this.run(this.doOpenExample());
  },

  async open() {
    if (!(await this.confirmDiscard())) return;
    try {
      const path = await this.backend.pickOpenPath();
      if (path === null || path === undefined) return;
      await this.loadPath(path);
    } catch (failure) {
      this.fail(failure);
    }
  },

  async openPath(path, source) {
    if (!(await this.confirmDiscard())) return;
    try {
      await this.loadPath(path);
    } catch (failure) {
      this.fail(failure);
      if (source !== 'recent') return;
      try {
        storeRecent(this.state, await this.backend.forgetRecent(path));
      } catch (forgetFailure) {
        this.state.error = String(forgetFailure);
      }
      this.render();
    }
  },

  // Opens `path` unless a later load has begun meanwhile, and lists it as recent then.
  async loadPath(path) {
    const { op, version } = this.startLoad();
    const loaded = await this.backend.loadProject(path);
    if (this.applyLoad(op, version, loaded.path, loaded.project)) await this.remember(loaded.path);
  },

  async remember(path) {
    try {
      storeRecent(this.state, await this.backend.rememberRecent(path));
      this.render();
    } catch (failure) {
      this.fail(failure);
    }
  },

  async refreshRecent() {
    try {
      storeRecent(this.state, await this.backend.recentFiles());
      this.render();
    } catch (failure) {
      this.fail(failure);
    }
  },

  async save() {
    commitFocusedField(this.state, this.handlers);
    if (this.state.path === null) await this.saveAs();
    else await this.saveTo(this.state.path);
  },

  async saveAs() {
    commitFocusedField(this.state, this.handlers);
    let chosen;
    try {
      chosen = await this.backend.pickSavePath(projectFileName(this.state.path));
    } catch (failure) {
      this.fail(failure);
      return;
    }
    if (chosen === null || chosen === undefined) return;
    await this.saveTo(chosen);
  },

  async saveTo(path) {
    const s = this.state;
    if (!s.project) return;
    const generation = s.generation;
    const version = s.docVersion;
    try {
      await this.backend.saveProject(path, s.project, true);
    } catch (failure) {
      this.fail(failure);
      return;
    }
    acceptSave(s, generation, version, path);
    this.render();
    await this.remember(path);
  },

  async quit() {
    if (!(await this.confirmDiscard())) return;
    try {
      await this.backend.exitApp();
    } catch (failure) {
      this.fail(failure);
    }
  },

  async print() {
    this.closeEditor();
    commitFocusedField(this.state, this.handlers);
    this.render();
    try {
      await this.backend.printPage();
    } catch (failure) {
      this.fail(failure);
    }
  },

  async exportFile(kind) {
    const s = this.state;
    this.closeEditor();
    commitFocusedField(s, this.handlers);
    if (!currentMatrix(s)) {
      this.report(noMatrixToExportText);
      return;
    }
    await this.settleScores();
    if (!s.enterEvidence && (s.scores === null || s.scoresStale)) {
      this.report(exportScoresFailedText);
      return;
    }
    const model = buildExportModel(s);
    if (!model) {
      this.report(noMatrixToExportText);
      return;
    }
    const text = exportWriters[kind](model);
    try {
      const chosen = await this.backend.pickExportPath(exportFileName(s.path, kind), kind);
      if (chosen === null || chosen === undefined) return;
      await this.backend.writeTextFile(chosen, text);
    } catch (failure) {
      this.fail(failure);
    }
  },
};
