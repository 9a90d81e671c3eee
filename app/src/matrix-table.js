// The active matrix as a table: hypotheses across, evidence rows down, the
// rating cells between them, the quality columns at the right and, outside
// Enter Evidence mode, the score rows at the foot. Rebuilt on every render.

import {
  evidenceQualityHeading,
  hypothesesHeading,
  levelOrder,
  notApplicableLabel,
  ratingLabels,
  ratingOrder,
} from './shared.js';
import { columnSlotOf, displayedHypotheses, effectiveSort } from './state.js';
import { sortEvidence } from './evidence-order.js';
import { flagSymbol, makeButton, makeElement, makeRemoveButton, ratingSymbols } from './elements.js';
import { listenForCommit } from './field-commit.js';
import { renderScoreRows } from './score-rows.js';

const minimumColumnWidth = 24;
const fallbackColumnWidth = 80;

export function ratingClass(rating) {
  return rating === null || rating === undefined ? 'v-na' : `v-${rating}`;
}

export function ratingText(rating) {
  return rating === null || rating === undefined ? 'NA' : ratingSymbols[rating];
}

export function renderGroupRow(hypothesisColumns, hasRemoveColumn) {
  const row = makeElement('tr', { class: 'group-row' });
  row.appendChild(makeElement('th', { scope: 'col' }));
  if (hypothesisColumns > 0) {
    row.appendChild(makeElement('th', { scope: 'colgroup', colspan: String(hypothesisColumns) }, hypothesesHeading));
  }
  row.appendChild(makeElement('th', { scope: 'colgroup', colspan: '3' }, evidenceQualityHeading));
  if (hasRemoveColumn) row.appendChild(makeElement('th', { scope: 'col' }));
  return row;
}

export function makeResizeHandle(headCell, hypothesis, handlers) {
  const handle = makeElement('span', { class: 'resize-handle', 'data-resize': String(hypothesis) });
  handle.addEventListener('mousedown', (press) => {
    // The drag outlives this handle: every move re-renders the table, so the
    // listeners sit on the document and keep only the start values.
    press.preventDefault();
    const startX = press.clientX;
    const startWidth = headCell.getBoundingClientRect().width || fallbackColumnWidth;
    const onMove = (move) => {
      handlers.setColumnWidth(hypothesis, Math.max(minimumColumnWidth, startWidth + move.clientX - startX));
    };
    const onUp = () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onUp);
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
  });
  return handle;
}

function renderHypothesisHead(state, matrix, hypothesis, handlers) {
  const cell = makeElement('th', { scope: 'col', 'data-hypothesis': String(hypothesis) });
  const slot = columnSlotOf(matrix, hypothesis);
  if (slot !== null && slot !== undefined) {
    const width = matrix.columns[slot].width;
    if (width !== '') cell.style.width = `${width}px`;
  }
  const head = makeElement('div', { class: 'hyp-head' });
  const name = makeElement('input', {
    type: 'text',
    'data-key': `hyp-name:${hypothesis}`,
    'aria-label': 'Hypothesis name',
  });
  name.value = matrix.hypotheses[hypothesis].name;
  listenForCommit(name, state, (value) => handlers.setHypothesisName(hypothesis, value));
  head.append(
    name,
    makeRemoveButton('Remove hypothesis', `hyp-remove:${hypothesis}`, () => handlers.removeHypothesis(hypothesis)),
  );
  cell.append(head, makeResizeHandle(cell, hypothesis, handlers));
  return cell;
}

function renderHeadRow(state, matrix, columns, handlers) {
  const row = makeElement('tr', { class: 'head-row' });
  row.appendChild(makeElement('th', { scope: 'col' }, 'Evidence'));
  for (const hypothesis of columns) row.appendChild(renderHypothesisHead(state, matrix, hypothesis, handlers));
  row.append(
    makeElement('th', { scope: 'col' }, 'Credibility'),
    makeElement('th', { scope: 'col' }, 'Relevance'),
    makeElement('th', { scope: 'col', class: 'flag' }, 'Flag'),
    makeElement('th', { scope: 'col' }),
  );
  return row;
}

export function renderGradeCell(level, key, onChange) {
  const cell = makeElement('td', { class: 'grade' });
  const select = makeElement('select', { 'data-key': key, 'aria-label': key });
  for (const option of levelOrder) {
    const element = makeElement('option', { value: option }, option);
    if (option === level) element.selected = true;
    select.appendChild(element);
  }
  select.addEventListener('change', () => onChange(select.value));
  cell.appendChild(select);
  return cell;
}

function renderRatingCell(row, evidence, hypothesis, legacy, selected) {
  const value = row.values[hypothesis] ?? null;
  const cell = makeElement(
    'td',
    {
      role: 'gridcell',
      'data-evidence': String(evidence),
      'data-hypothesis': String(hypothesis),
      'data-key': `cell:${evidence}:${hypothesis}`,
      class: `cell ${ratingClass(value)}${legacy ? ' unreviewed' : ''}${selected ? ' selected' : ''}`,
      tabindex: selected ? '0' : '-1',
    },
    ratingText(value),
  );
  return cell;
}

function renderEvidenceRow(state, matrix, evidence, columns, handlers) {
  const row = matrix.evidence[evidence];
  const flip = !state.enterEvidence && state.flipRows && state.flipRows.has(evidence);
  const line = makeElement('tr', flip ? { 'data-evidence': String(evidence), class: 'flip' } : { 'data-evidence': String(evidence) });

  const head = makeElement('th', { scope: 'row' });
  const name = makeElement('input', {
    type: 'text',
    'data-key': `ev-name:${evidence}`,
    'aria-label': 'Evidence name',
    title: row.notes,
  });
  name.value = row.name;
  listenForCommit(name, state, (value) => handlers.setEvidenceName(evidence, value));
  head.append(makeElement('span', { class: 'ev-number' }, `E${row.number}`), name);
  line.appendChild(head);

  const legacy = matrix.ratingsQuestion === 'legacyConsistency';
  const selection = state.selection;
  for (const hypothesis of columns) {
    const selected = selection !== null && selection !== undefined
      && selection.evidence === evidence && selection.hypothesis === hypothesis;
    line.appendChild(renderRatingCell(row, evidence, hypothesis, legacy, selected));
  }

  const flagCell = makeElement('td', { class: 'flag' });
  flagCell.appendChild(makeButton(flagSymbol(row.flag), `flag:${evidence}`, () => handlers.cycleFlag(evidence)));
  const removeCell = makeElement('td');
  removeCell.appendChild(makeRemoveButton('Remove evidence', `ev-remove:${evidence}`, () => handlers.removeEvidence(evidence)));
  line.append(
    renderGradeCell(row.credibility, `cred:${evidence}`, (level) => handlers.setGrade(evidence, 'credibility', level)),
    renderGradeCell(row.relevance, `rel:${evidence}`, (level) => handlers.setGrade(evidence, 'relevance', level)),
    flagCell,
    removeCell,
  );
  return line;
}

function ratingCellOf(target) {
  const cell = target instanceof Element ? target.closest('td[role="gridcell"][data-evidence]') : null;
  return cell && cell.hasAttribute('data-hypothesis') ? cell : null;
}

function cellIndices(cell) {
  return [Number(cell.getAttribute('data-evidence')), Number(cell.getAttribute('data-hypothesis'))];
}

// One pair of listeners on the table serves every rating cell: a primary
// press opens the cell (without moving the focus or starting a selection);
// a click that no pointer press preceded (assistive technology, scripts)
// opens it too.
function attachCellPointer(table, handlers) {
  table.addEventListener('mousedown', (press) => {
    if (press.button !== 0) return;
    const cell = ratingCellOf(press.target);
    if (!cell) return;
    press.preventDefault();
    handlers.openCell(...cellIndices(cell));
  });
  table.addEventListener('click', (click) => {
    if (click.detail !== 0) return;
    const cell = ratingCellOf(click.target);
    if (cell) handlers.openCell(...cellIndices(cell));
  });
}

export function renderMatrixTable(state, matrix, handlers) {
  const columns = displayedHypotheses(state, matrix);
  const rows = sortEvidence(matrix, state.scores, effectiveSort(state));
  const table = makeElement('table', { class: 'matrix', role: 'grid' });

  const head = makeElement('thead');
  head.append(renderGroupRow(columns.length, true), renderHeadRow(state, matrix, columns, handlers));

  const body = makeElement('tbody');
  for (const evidence of rows) body.appendChild(renderEvidenceRow(state, matrix, evidence, columns, handlers));

  table.append(head, body);
  if (!state.enterEvidence) table.appendChild(renderScoreRows(state, matrix, columns));
  attachCellPointer(table, handlers);
  return table;
}

export function renderLegend() {
  const legend = makeElement('div', { class: 'legend', role: 'list', 'aria-label': 'Rating legend' });
  const entries = ratingOrder.map((rating) => [rating, ratingLabels[rating]]);
  entries.push([null, notApplicableLabel]);
  for (const [rating, label] of entries) {
    const item = makeElement('span', { class: 'legend-item', role: 'listitem' });
    item.append(makeElement('span', { class: `swatch ${ratingClass(rating)}` }), `${ratingText(rating)}  ${label}`);
    legend.appendChild(item);
  }
  return legend;
}
