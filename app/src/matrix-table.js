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
import {
  flagSymbol,
  makeButton,
  makeElement,
  makeRemoveButton,
  ratingSymbols,
} from './elements.js';
import { listenForCommit } from './field-commit.js';
import { renderScoreRows } from './score-rows.js';

const minimumColumnWidth = 24;
const fallbackColumnWidth = 80;
// No hypothesis column is drawn narrower than a rating cell: a narrower one
// would leave its cells' symbols under the next column, out of sight and
// out of reach. The stored width stays as it is.
const ratingCellWidth = 44;

// A column without a stored width is as wide as its head needs to show the
// name (about 0.62em a character, at least four, at most thirty) beside the
// remove button; 3.4em holds the padding, the button and a 44px cell.
const headLetterWidth = 0.62;
const headLetters = { least: 4, most: 30 };
const headAllowance = 3.4;

export function ratingClass(rating) {
  return rating === null || rating === undefined ? 'v-na' : `v-${rating}`;
}

export function ratingText(rating) {
  return rating === null || rating === undefined ? 'NA' : ratingSymbols[rating];
}

// The rows are grids, not table rows, so a spanning caption also spans its
// grid tracks.
function spanningHead(columns, text) {
  const cell = makeElement('th', { scope: 'colgroup', colspan: String(columns) }, text);
  cell.style.gridColumn = `span ${columns}`;
  return cell;
}

export function renderGroupRow(hypothesisColumns, hasRemoveColumn) {
  const row = makeElement('tr', { class: 'group-row' });
  row.appendChild(makeElement('th', { scope: 'col' }));
  if (hypothesisColumns > 0) row.appendChild(spanningHead(hypothesisColumns, hypothesesHeading));
  row.appendChild(spanningHead(3, evidenceQualityHeading));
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
      handlers.setColumnWidth(
        hypothesis,
        Math.max(minimumColumnWidth, startWidth + move.clientX - startX),
      );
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

function storedWidth(matrix, hypothesis) {
  const slot = columnSlotOf(matrix, hypothesis);
  if (slot === null || slot === undefined) return '';
  return matrix.columns[slot].width;
}

// The grid track of a hypothesis column: its stored width when that is a
// number of pixels (but never less than a rating cell), else what its head
// needs.
function hypothesisTrack(matrix, hypothesis) {
  const width = storedWidth(matrix, hypothesis);
  if (/^[0-9]+(\.[0-9]+)?$/.test(width))
    return Number(width) < ratingCellWidth ? `${ratingCellWidth}px` : `${width}px`;
  const letters = Math.min(
    headLetters.most,
    Math.max(headLetters.least, matrix.hypotheses[hypothesis].name.length),
  );
  return `${(letters * headLetterWidth + headAllowance).toFixed(2)}em`;
}

// The column template is set once on the table and inherited by every row.
function setColumnTracks(table, matrix, columns) {
  if (columns.length === 0) return;
  const tracks = columns.map((hypothesis) => hypothesisTrack(matrix, hypothesis));
  table.style.setProperty('--hypothesis-tracks', tracks.join(' '));
  table.style.setProperty('--hypothesis-width', `calc(${tracks.join(' + ')})`);
}

function renderHypothesisHead(state, matrix, hypothesis, handlers) {
  const cell = makeElement('th', { scope: 'col', 'data-hypothesis': String(hypothesis) });
  // A text field prints on one line, cut at its width; print shows this
  // copy of the name instead, wrapped.
  cell.setAttribute('data-name', matrix.hypotheses[hypothesis].name);
  const width = storedWidth(matrix, hypothesis);
  if (width !== '') cell.style.width = `${width}px`;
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
    makeRemoveButton('Remove hypothesis', `hyp-remove:${hypothesis}`, () =>
      handlers.removeHypothesis(hypothesis),
    ),
  );
  cell.append(head, makeResizeHandle(cell, hypothesis, handlers));
  return cell;
}

function renderHeadRow(state, matrix, columns, handlers) {
  const row = makeElement('tr', { class: 'head-row' });
  row.appendChild(makeElement('th', { scope: 'col' }, 'Evidence'));
  for (const hypothesis of columns)
    row.appendChild(renderHypothesisHead(state, matrix, hypothesis, handlers));
  row.append(
    makeElement('th', { scope: 'col' }, 'Credibility'),
    makeElement('th', { scope: 'col' }, 'Relevance'),
    makeElement('th', { scope: 'col', class: 'flag' }, 'Flag'),
    makeElement('th', { scope: 'col' }),
  );
  return row;
}

// Built anew for every row: engines copy a drop-down list more slowly than
// they build one.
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

// One evidence row with everything that is the same in every row of this
// render, but for the grade cells: the controls, their fixed attributes and
// the columns' hypothesis indices. Each row is a deep copy of it with the row's own values filled
// in, which is far cheaper than building every element anew. Texts stand
// in the copy so that filling a row only swaps their characters.
function evidenceRowPrototype(columns) {
  const line = makeElement('tr');
  const head = makeElement('th', { scope: 'row' });
  head.append(
    makeElement('span', { class: 'ev-number' }, 'E'),
    makeElement('input', { type: 'text', 'aria-label': 'Evidence name' }),
  );
  line.appendChild(head);
  for (const hypothesis of columns) {
    line.appendChild(
      makeElement(
        'td',
        { role: 'gridcell', 'data-hypothesis': String(hypothesis), tabindex: '-1' },
        ratingText(null),
      ),
    );
  }
  const flagCell = makeElement('td', { class: 'flag' });
  flagCell.appendChild(makeButton(flagSymbol('none'), ''));
  const removeCell = makeElement('td');
  removeCell.appendChild(makeRemoveButton('Remove evidence', ''));
  line.append(flagCell, removeCell);
  return line;
}

function fillRatingCell(cell, row, evidence, legacy, selected) {
  const hypothesis = Number(cell.getAttribute('data-hypothesis'));
  const value = row.values[hypothesis] ?? null;
  cell.setAttribute('data-evidence', String(evidence));
  cell.setAttribute('data-key', `cell:${evidence}:${hypothesis}`);
  cell.className = `cell ${ratingClass(value)}${legacy ? ' unreviewed' : ''}${selected ? ' selected' : ''}`;
  if (selected) cell.setAttribute('tabindex', '0');
  cell.firstChild.data = ratingText(value);
}

function renderEvidenceRow(state, matrix, evidence, prototype, handlers) {
  const row = matrix.evidence[evidence];
  const line = prototype.cloneNode(true);
  line.setAttribute('data-evidence', String(evidence));
  if (!state.enterEvidence && state.flipRows && state.flipRows.has(evidence))
    line.className = 'flip';

  const head = line.firstChild;
  head.setAttribute('data-name', row.name);
  head.firstChild.firstChild.data = `E${row.number}`;
  const name = head.lastChild;
  name.setAttribute('data-key', `ev-name:${evidence}`);
  name.setAttribute('title', row.notes);
  name.value = row.name;
  listenForCommit(name, state, (value) => handlers.setEvidenceName(evidence, value));

  const legacy = matrix.ratingsQuestion === 'legacyConsistency';
  const selection = state.selection;
  const selectedHypothesis =
    selection !== null && selection !== undefined && selection.evidence === evidence
      ? selection.hypothesis
      : null;
  let cell = head.nextSibling;
  while (cell.getAttribute('role') === 'gridcell') {
    const selected =
      selectedHypothesis !== null &&
      cell.getAttribute('data-hypothesis') === String(selectedHypothesis);
    fillRatingCell(cell, row, evidence, legacy, selected);
    cell = cell.nextSibling;
  }

  // After the rating cells comes the flag cell; the grade cells go before it.
  const flagCell = cell;
  line.insertBefore(
    renderGradeCell(row.credibility, `cred:${evidence}`, (level) =>
      handlers.setGrade(evidence, 'credibility', level),
    ),
    flagCell,
  );
  line.insertBefore(
    renderGradeCell(row.relevance, `rel:${evidence}`, (level) =>
      handlers.setGrade(evidence, 'relevance', level),
    ),
    flagCell,
  );
  const flag = flagCell.firstChild;
  flag.firstChild.data = flagSymbol(row.flag);
  flag.setAttribute('data-key', `flag:${evidence}`);
  flag.addEventListener('click', () => handlers.cycleFlag(evidence));
  const remove = line.lastChild.firstChild;
  remove.setAttribute('data-key', `ev-remove:${evidence}`);
  remove.addEventListener('click', () => handlers.removeEvidence(evidence));
  return line;
}

function ratingCellOf(target) {
  const cell =
    target instanceof Element ? target.closest('td[role="gridcell"][data-evidence]') : null;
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
  setColumnTracks(table, matrix, columns);

  const head = makeElement('thead');
  head.append(
    renderGroupRow(columns.length, true),
    renderHeadRow(state, matrix, columns, handlers),
  );

  const body = makeElement('tbody');
  const prototype = evidenceRowPrototype(columns);
  for (const evidence of rows)
    body.appendChild(renderEvidenceRow(state, matrix, evidence, prototype, handlers));

  table.append(head, body);
  if (!state.enterEvidence) table.appendChild(renderScoreRows(state, matrix, columns));
  attachCellPointer(table, handlers);
  return table;
}

export function renderLegend() {
  const legend = makeElement('div', {
    class: 'legend',
    role: 'list',
    'aria-label': 'Rating legend',
  });
  const entries = ratingOrder.map((rating) => [rating, ratingLabels[rating]]);
  entries.push([null, notApplicableLabel]);
  for (const [rating, label] of entries) {
    const item = makeElement('span', { class: 'legend-item', role: 'listitem' });
    item.append(
      makeElement('span', { class: `swatch ${ratingClass(rating)}` }),
      `${ratingText(rating)}  ${label}`,
    );
    legend.appendChild(item);
  }
  return legend;
}
