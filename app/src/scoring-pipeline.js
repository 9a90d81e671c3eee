// The controller's scoring: a debounce after every score-relevant edit,
// requests that may overlap and are judged only by the counters they were
// sent with, a way to wait until scoring has settled, the on-demand
// decisive-evidence request and the Enter Evidence mode toggle.

import {
  acceptCarrying,
  acceptScores,
  clearCarrying,
  currentMatrix,
  flipEnterEvidence,
  normaliseSelection,
} from './state.js';
import { commitFocusedField } from './field-commit.js';

export const decisiveThresholdDb = 3;

export const scoringMethods = {
  requestScores() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.fireScores();
    }, this.debounceMs);
  },

  flushScoreTimer() {
    if (this.timer === null) return Promise.resolve();
    clearTimeout(this.timer);
    this.timer = null;
    return this.fireScores();
  },

  async fireScores() {
    const run = this.scoreOnce();
    this.inflight.add(run);
    try {
      await run;
    } finally {
      this.inflight.delete(run);
    }
  },

  async scoreOnce() {
    const s = this.state;
    const matrix = currentMatrix(s);
    if (!matrix) return;
    const generation = s.generation;
    const revision = s.revision;
    let answer;
    try {
      answer = await this.backend.scoreMatrix(matrix);
    } catch (failure) {
      this.fail(failure);
      return;
    }
    if (!acceptScores(s, generation, revision, answer)) return;
    normaliseSelection(s);
    this.render();
  },

  // Runs started while this waits (edits made meanwhile) are awaited too.
  async settleScores() {
    while (this.timer !== null || this.inflight.size > 0) {
      await this.flushScoreTimer();
      await Promise.allSettled([...this.inflight]);
    }
  },

  async requestCarrying() {
    const s = this.state;
    if (this.carryingInFlight) return;
    if (s.carrying !== null) {
      clearCarrying(s);
      this.render();
      return;
    }
    commitFocusedField(s, this.handlers);
    const matrix = currentMatrix(s);
    if (!matrix) return;
    const generation = s.generation;
    const revision = s.revision;
    this.carryingInFlight = true;
    try {
      let answer;
      try {
        answer = await this.backend.carryingRows(matrix, decisiveThresholdDb);
      } catch (failure) {
        this.fail(failure);
        return;
      }
      if (acceptCarrying(s, generation, revision, answer)) this.render();
    } finally {
      this.carryingInFlight = false;
    }
  },

  applyEnterEvidenceToggle() {
    this.closeEditor();
    commitFocusedField(this.state, this.handlers);
    flipEnterEvidence(this.state);
    normaliseSelection(this.state);
    this.render();
  },

  leaveEnterEvidence() {
    if (this.state.enterEvidence) this.applyEnterEvidenceToggle();
  },
};
