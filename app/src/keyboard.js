// Rating a matrix from the keyboard: the focused rating cell takes digits,
// N, Delete and Backspace, the arrow keys move the selection through the
// cells as displayed, Enter opens the rating panel and Escape closes it.

import { currentMatrix, displayedHypotheses, effectiveSort } from './state.js';
import { sortEvidence } from './evidence-order.js';

export const ratingByDigit = Object.freeze({
  1: 'veryUnexpected',
  2: 'unexpected',
  3: 'noBearing',
  4: 'expected',
  5: 'veryExpected',
});

const notApplicableKeys = new Set(['n', 'N', 'Delete', 'Backspace']);
const arrowSteps = {
  ArrowLeft: [0, -1],
  ArrowRight: [0, 1],
  ArrowUp: [-1, 0],
  ArrowDown: [1, 0],
};

export function isTextEntryTarget(element) {
  if (!element || typeof element.closest !== 'function') return false;
  return (
    element.closest('.cell-editor, [contenteditable], input, select, textarea, button') !== null
  );
}

function isRatingCell(element) {
  return element.matches('td[role="gridcell"][data-evidence]');
}

function moveSelection(event, state, services, matrix, selection, [rowStep, columnStep]) {
  const rows = sortEvidence(matrix, state.scores, effectiveSort(state));
  const columns = displayedHypotheses(state, matrix);
  const row = rows.indexOf(selection.evidence);
  const column = columns.indexOf(selection.hypothesis);
  if (row < 0 || column < 0) return false;
  const nextRow = row + rowStep;
  const nextColumn = column + columnStep;
  event.preventDefault();
  if (nextRow < 0 || nextRow >= rows.length || nextColumn < 0 || nextColumn >= columns.length)
    return true;
  services.select(rows[nextRow], columns[nextColumn]);
  return true;
}

export function handleMatrixKey(event, state, services) {
  const target = event.target;
  if (!target || isTextEntryTarget(target)) return false;
  if (typeof target.matches !== 'function' || !isRatingCell(target)) return false;
  const matrix = currentMatrix(state);
  const selection = state.selection;
  if (!matrix || !selection) return false;

  const key = event.key;
  if (Object.hasOwn(arrowSteps, key)) {
    return moveSelection(event, state, services, matrix, selection, arrowSteps[key]);
  }
  if (Object.hasOwn(ratingByDigit, key)) {
    event.preventDefault();
    services.setCell(selection.evidence, selection.hypothesis, ratingByDigit[key]);
    return true;
  }
  if (notApplicableKeys.has(key)) {
    event.preventDefault();
    services.setCell(selection.evidence, selection.hypothesis, null);
    return true;
  }
  if (key === 'Escape') {
    if (!services.closeEditor()) return false;
    event.preventDefault();
    return true;
  }
  if (key === 'Enter') {
    event.preventDefault();
    services.openEditor();
    return true;
  }
  return false;
}

export function attachMatrixKeyboard(table, state, services) {
  table.addEventListener('keydown', (event) => {
    handleMatrixKey(event, state, services);
  });
}
