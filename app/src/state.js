// The main page's one state record and every operation that changes the document or the
// counters. Operations are plain synchronous functions, state first; an index that names no
// matrix, row or hypothesis makes them do nothing. None renders, talks to the native side or
// touches storage.
import { sortEvidence } from './evidence-order.js';

export function createAppState() {
  return {
    project: null,
    path: null,
    activeMatrix: 0,
    generation: 0,
    renderedGeneration: -1,
    revision: 0,
    docVersion: 0,
    projectOp: 0,
    dirty: false,
    scores: null,
    scoresStale: false,
    viewCols: [],
    carrying: null,
    flipRows: new Set(),
    scheme: 'safe',
    theme: 'system',
    showLegacyWeighted: false,
    enterEvidence: false,
    rankHypotheses: false,
    sort: 'order',
    selection: null,
    error: null,
    recent: [],
  };
}

// ---- queries ----

export function currentMatrix(state) {
  const matrices = state.project?.matrices;
  if (!Array.isArray(matrices)) {
    return null;
  }
  return matrices[state.activeMatrix] ?? null;
}

export function indexList(n) {
  return Array.from({ length: n }, (_, index) => index);
}

export function effectiveSort(state) {
  return state.enterEvidence ? 'order' : state.sort;
}

export function displayedHypotheses(state, matrix) {
  const count = matrix.hypotheses.length;
  if (state.rankHypotheses && !state.enterEvidence && state.viewCols.length === count) {
    return [...state.viewCols];
  }
  return indexList(count);
}

function isIndexIn(index, length) {
  return Number.isInteger(index) && index >= 0 && index < length;
}

// Stored widths come either one per hypothesis or with one more in front for the evidence
// column; any other length means no hypothesis has a stored width.
export function columnSlotOf(matrix, hypothesis) {
  const count = matrix.hypotheses.length;
  if (!isIndexIn(hypothesis, count)) {
    return null;
  }
  if (matrix.columns.length === count) {
    return hypothesis;
  }
  if (matrix.columns.length === count + 1) {
    return hypothesis + 1;
  }
  return null;
}

export function storeRecent(state, list) {
  state.recent = [...list];
}

// ---- bookkeeping ----

export function markEdited(state) {
  state.dirty = true;
  state.docVersion += 1;
}

export function markScoresStale(state) {
  state.scoresStale = true;
}

export function resetScores(state) {
  const matrix = currentMatrix(state);
  state.scores = null;
  state.scoresStale = false;
  state.viewCols = indexList(matrix ? matrix.hypotheses.length : 0);
}

export function clearCarrying(state) {
  state.carrying = null;
  state.flipRows = new Set();
}

// A score-relevant edit: ratings, grades, rows.
function scoreRelevantEdit(state) {
  markEdited(state);
  state.revision += 1;
  markScoresStale(state);
  clearCarrying(state);
}

// Adding or removing a hypothesis changes the shape of the scores, so they are dropped.
function hypothesisSetEdit(state) {
  markEdited(state);
  state.revision += 1;
  resetScores(state);
  clearCarrying(state);
  normaliseSelection(state);
}

function rowOf(state, row) {
  const matrix = currentMatrix(state);
  if (!matrix || !isIndexIn(row, matrix.evidence.length)) {
    return null;
  }
  return matrix.evidence[row];
}

// ---- document operations ----

export function rateCell(state, row, hypothesis, rating) {
  const matrix = currentMatrix(state);
  const evidence = rowOf(state, row);
  if (!evidence || !isIndexIn(hypothesis, matrix.hypotheses.length)) {
    return;
  }
  evidence.values[hypothesis] = rating;
  scoreRelevantEdit(state);
}

const gradeFields = ['credibility', 'relevance'];

export function gradeRow(state, row, field, level) {
  const evidence = rowOf(state, row);
  if (!evidence || !gradeFields.includes(field)) {
    return;
  }
  evidence[field] = level;
  scoreRelevantEdit(state);
}

// Only the row's text fields may be written this way; grades, flag and values have their own
// operations with their own bookkeeping.
const rowTextFields = ['number', 'code', 'name', 'date', 'time', 'link', 'notes', 'type'];

export function editRowText(state, row, field, text) {
  const evidence = rowOf(state, row);
  if (!evidence || !rowTextFields.includes(field) || evidence[field] === text) {
    return;
  }
  evidence[field] = text;
  markEdited(state);
}

export function renameRow(state, row, text) {
  editRowText(state, row, 'name', text);
}

export function writeRowNotes(state, row, text) {
  editRowText(state, row, 'notes', text);
}

export const flagCycle = Object.freeze({ none: 'red', red: 'blue', blue: 'none' });

export function advanceFlag(state, row) {
  const evidence = rowOf(state, row);
  if (!evidence) {
    return;
  }
  evidence.flag = Object.hasOwn(flagCycle, evidence.flag) ? flagCycle[evidence.flag] : 'red';
  markEdited(state);
}

export function renameHypothesis(state, hypothesis, text) {
  const matrix = currentMatrix(state);
  if (!matrix || !isIndexIn(hypothesis, matrix.hypotheses.length)) {
    return;
  }
  const target = matrix.hypotheses[hypothesis];
  if (target.name === text) {
    return;
  }
  target.name = text;
  markEdited(state);
}

export function renameMatrix(state, text) {
  const matrix = currentMatrix(state);
  if (!matrix || matrix.name === text) {
    return;
  }
  matrix.name = text;
  markEdited(state);
}

export function markMatrixReviewed(state) {
  const matrix = currentMatrix(state);
  if (!matrix || matrix.ratingsQuestion === 'expectedness') {
    return;
  }
  matrix.ratingsQuestion = 'expectedness';
  markEdited(state);
}

// New parts of a matrix in the document's form, as the page adds them.

export function newColumn(width) {
  return { attributes: [], width, extra: [] };
}

export function newHypothesis(name) {
  return { attributes: [], name, extra: [] };
}

// An unrated row of medium grades and no flag, one value per hypothesis.
export function newEvidenceRow(number, hypothesisCount) {
  return {
    attributes: [],
    number,
    code: '',
    name: `Evidence ${number}`,
    date: '',
    time: '',
    link: '',
    notes: '',
    type: '',
    credibility: 'medium',
    relevance: 'medium',
    flag: 'none',
    values: Array.from({ length: hypothesisCount }, () => null),
    extra: [],
  };
}

export function resizeColumn(state, hypothesis, width) {
  const matrix = currentMatrix(state);
  // A width that is no finite number would be written into the file as "NaN" or "Infinity".
  if (!matrix || !isIndexIn(hypothesis, matrix.hypotheses.length) || !Number.isFinite(width)) {
    return;
  }
  if (matrix.columns.length === 0) {
    // Creating the default widths alone is not an edit.
    matrix.columns = matrix.hypotheses.map(() => newColumn('80'));
  }
  const slot = columnSlotOf(matrix, hypothesis);
  if (slot === null) {
    return;
  }
  // Math.round rounds halves upward; String(-0) is "0".
  const text = String(Math.round(width));
  if (matrix.columns[slot].width !== text) {
    matrix.columns[slot].width = text;
    markEdited(state);
  }
}

export function appendHypothesis(state) {
  const matrix = currentMatrix(state);
  if (!matrix) {
    return;
  }
  const n = matrix.hypotheses.length;
  // The name is not checked against existing names: after a removal it can repeat one.
  matrix.hypotheses.push(newHypothesis(`Hypothesis ${n + 1}`));
  for (const row of matrix.evidence) {
    row.values.push(null);
  }
  const columns = matrix.columns;
  if (columns.length > 0 && (columns.length === n || columns.length === n + 1)) {
    columns.push(newColumn(columns[columns.length - 1].width));
  }
  hypothesisSetEdit(state);
}

export function deleteHypothesis(state, hypothesis) {
  const matrix = currentMatrix(state);
  if (!matrix || !isIndexIn(hypothesis, matrix.hypotheses.length)) {
    return;
  }
  const slot = columnSlotOf(matrix, hypothesis);
  matrix.hypotheses.splice(hypothesis, 1);
  for (const row of matrix.evidence) {
    row.values.splice(hypothesis, 1);
  }
  if (slot !== null) {
    matrix.columns.splice(slot, 1);
  }
  hypothesisSetEdit(state);
}

export function appendEvidence(state) {
  const matrix = currentMatrix(state);
  if (!matrix) {
    return;
  }
  // Row numbers and lastIndex are texts read with the language's own string-to-number rules.
  let top = 0;
  for (const row of matrix.evidence) {
    const value = Number(row.number);
    if (Number.isFinite(value) && value > top) {
      top = value;
    }
  }
  const next = top + 1;
  const number = String(next);
  matrix.evidence.push(newEvidenceRow(number, matrix.hypotheses.length));
  let lastIndex = Number(state.project.lastIndex);
  if (Number.isNaN(lastIndex)) {
    lastIndex = 0;
  }
  state.project.lastIndex = String(Math.max(next, lastIndex));
  scoreRelevantEdit(state);
  normaliseSelection(state);
}

export function deleteEvidence(state, row) {
  const matrix = currentMatrix(state);
  if (!rowOf(state, row)) {
    return;
  }
  matrix.evidence.splice(row, 1);
  scoreRelevantEdit(state);
  normaliseSelection(state);
}

export function selectMatrix(state, index) {
  const matrices = state.project?.matrices;
  if (!Array.isArray(matrices) || !isIndexIn(index, matrices.length)) {
    return;
  }
  state.activeMatrix = index;
  state.generation += 1;
  resetScores(state);
  clearCarrying(state);
  state.selection = null;
  normaliseSelection(state);
}

export function copyActiveMatrix(state) {
  const matrix = currentMatrix(state);
  if (!matrix) {
    return;
  }
  const copy = structuredClone(matrix);
  copy.name = `${matrix.name} (copy)`;
  const index = state.activeMatrix + 1;
  state.project.matrices.splice(index, 0, copy);
  markEdited(state);
  selectMatrix(state, index);
}

// ---- view choices: no document change, no counter ----

export function chooseSort(state, key) {
  state.sort = key;
}

export function chooseScheme(state, scheme) {
  state.scheme = scheme;
}

export function flipLegacyWeighted(state) {
  state.showLegacyWeighted = !state.showLegacyWeighted;
}

export function flipRankHypotheses(state) {
  state.rankHypotheses = !state.rankHypotheses;
}

export function flipEnterEvidence(state) {
  state.enterEvidence = !state.enterEvidence;
}

// ---- installing and accepting ----

// Every way a project reaches the page goes through here, so each arrives clean, in Enter
// Evidence mode, on its first matrix and without scores.
export function installProject(state, path, project) {
  state.project = project;
  state.path = path;
  state.activeMatrix = 0;
  state.generation += 1;
  state.dirty = false;
  state.enterEvidence = true;
  resetScores(state);
  clearCarrying(state);
  state.selection = null;
  state.error = null;
  normaliseSelection(state);
}

export function installUntitled(state, project) {
  installProject(state, null, project);
}

// The counters passed in are the ones read when the request was sent; an answer for a state
// that has moved on is dropped.
export function acceptScores(state, generation, revision, scores) {
  if (generation !== state.generation || revision !== state.revision) {
    return false;
  }
  state.scores = scores;
  state.scoresStale = false;
  state.viewCols = [...scores.order];
  return true;
}

export function acceptCarrying(state, generation, revision, result) {
  if (generation !== state.generation || revision !== state.revision) {
    return false;
  }
  state.carrying = result;
  state.flipRows = new Set(
    result.all.filter((item) => item.flips === true).map((item) => item.row),
  );
  return true;
}

// A save overtaken by an edit or by another document leaves the document dirty under its old
// path, even though the file was written.
export function acceptSave(state, generation, docVersion, path) {
  if (generation !== state.generation || docVersion !== state.docVersion) {
    return false;
  }
  state.dirty = false;
  state.path = path;
  return true;
}

function clamp(value, last) {
  return Math.min(Math.max(value, 0), last);
}

export function normaliseSelection(state) {
  const matrix = currentMatrix(state);
  if (!matrix || matrix.evidence.length === 0 || matrix.hypotheses.length === 0) {
    state.selection = null;
    return;
  }
  const rowCount = matrix.evidence.length;
  const hypothesisCount = matrix.hypotheses.length;
  if (state.viewCols.length !== hypothesisCount) {
    state.viewCols = indexList(hypothesisCount);
  }
  if (state.selection === null) {
    const rows = sortEvidence(matrix, state.scores, effectiveSort(state));
    const columns = displayedHypotheses(state, matrix);
    state.selection = { evidence: rows[0], hypothesis: columns[0] };
    return;
  }
  // Limiting works on indices; the display order plays no part.
  state.selection = {
    evidence: clamp(state.selection.evidence, rowCount - 1),
    hypothesis: clamp(state.selection.hypothesis, hypothesisCount - 1),
  };
}
