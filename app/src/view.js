// The main window's page view. Every render rebuilds the whole `ui`
// container from the state; what the user is in the middle of (typed text,
// focus, caret, the matrix's scroll position) is carried across by keys.

import {
  decibanExplanation,
  decisiveQuestion,
  enterEvidenceLabel,
  enterEvidenceStrip,
  legacyRatingsNotice,
  noMatrixHint,
  noMatrixText,
  showScoresLabel,
} from './shared.js';
import { currentMatrix, effectiveSort } from './state.js';
import { sortKeyLabels, sortKeys } from './evidence-order.js';
import { colourSchemes } from './preferences.js';
import { renderLegend, renderMatrixTable } from './matrix-table.js';
import { renderDecisivePanel } from './decisive-panel.js';
import { makeButton, makeElement } from './elements.js';
import { commitFocusedField, listenForCommit } from './field-commit.js';
import { projectFileName } from './file-names.js';

const dirtyMark = '\u2022';

// ---------------------------------------------------------------- render steps

export function ensureUiContainer(root) {
  for (const child of root.children) {
    if (child.classList.contains('ui')) return child;
  }
  const container = makeElement('div', { class: 'ui' });
  root.appendChild(container);
  return container;
}

export function captureFocus(root) {
  const focused = document.activeElement;
  if (!focused || focused === root || !root.contains(focused)) return null;
  const key = focused.getAttribute('data-key');
  if (!key) return null;
  let start = null;
  let end = null;
  if (focused instanceof HTMLInputElement || focused instanceof HTMLTextAreaElement) {
    try {
      start = focused.selectionStart;
      end = focused.selectionEnd;
    } catch {
      // Input types without a caret (checkbox) report none.
    }
  }
  return { key, start, end };
}

export function escapeSelectorValue(key) {
  return key.replace(/["\\]/g, '\\$&');
}

export function restoreFocus(container, saved) {
  if (!saved) return;
  const target = container.querySelector(`[data-key="${escapeSelectorValue(saved.key)}"]`);
  if (!target) return;
  target.focus({ preventScroll: true });
  if (
    saved.start !== null &&
    saved.end !== null &&
    saved.start !== undefined &&
    saved.end !== undefined
  ) {
    try {
      target.setSelectionRange(saved.start, saved.end);
    } catch {
      // The element took the focus; a caret it cannot hold is not an error.
    }
  }
}

function matrixWrapOf(container) {
  for (const child of container.children) {
    if (child.tagName === 'DIV' && child.classList.contains('matrix-wrap')) return child;
  }
  return null;
}

export function captureScroll(container, state) {
  if (state.generation !== state.renderedGeneration) return null;
  const wrap = matrixWrapOf(container);
  return wrap ? { top: wrap.scrollTop, left: wrap.scrollLeft } : null;
}

// Focusing a cell scrolls it into the box, but not clear of the sticky head
// rows above it and row heads at its left, which are drawn over it; this
// scrolls the box on until the whole cell shows.
export function revealCell(container, cell) {
  const wrap = matrixWrapOf(container);
  const head = wrap?.querySelector(':scope > table > thead');
  const rowHead = cell.parentElement.firstElementChild;
  if (!head || !rowHead || rowHead === cell) return;
  const box = wrap.getBoundingClientRect();
  const shown = cell.getBoundingClientRect();
  const top = head.getBoundingClientRect().bottom;
  const left = rowHead.getBoundingClientRect().right;
  const bottom = box.top + wrap.clientTop + wrap.clientHeight;
  const right = box.left + wrap.clientLeft + wrap.clientWidth;
  if (shown.top < top) wrap.scrollTop -= top - shown.top;
  else if (shown.bottom > bottom) wrap.scrollTop += shown.bottom - bottom;
  if (shown.left < left) wrap.scrollLeft -= left - shown.left;
  else if (shown.right > right) wrap.scrollLeft += shown.right - right;
}

export function restoreScroll(container, saved) {
  if (!saved) return;
  const wrap = matrixWrapOf(container);
  if (!wrap) return;
  // A new scroll box starts at the origin, and writing a position lays the
  // page out at once; only a scrolled matrix pays for that here.
  if (saved.top !== 0) wrap.scrollTop = saved.top;
  if (saved.left !== 0) wrap.scrollLeft = saved.left;
}

// ---------------------------------------------------------------- sections

export function renderErrorBar(state, handlers) {
  const bar = makeElement('div', { class: 'error-bar', role: 'alert' });
  bar.append(
    makeElement('span', { class: 'error-text' }, state.error),
    makeButton('Dismiss', 'error-dismiss', () => handlers.dismissError()),
  );
  return bar;
}

export function renderImportBanner(handlers) {
  const banner = makeElement('div', { class: 'import-banner', role: 'status' });
  banner.append(
    makeElement('span', { class: 'banner-text' }, legacyRatingsNotice),
    makeButton('Mark as reviewed', 'mark-reviewed', () => handlers.markReviewed()),
  );
  return banner;
}

function toolbarGroup(area, caption, ...controls) {
  const group = makeElement('div', {
    class: 'tb-group',
    'data-area': area,
    role: 'group',
    'aria-label': caption,
  });
  group.append(
    makeElement('span', { class: 'tb-caption', 'aria-hidden': 'true' }, caption),
    ...controls,
  );
  return group;
}

function makeSelect(attributes, options, selectedValue, disabled, onChange) {
  const select = makeElement('select', attributes);
  for (const [value, text] of options) {
    const option = makeElement('option', { value }, text);
    if (value === selectedValue) option.selected = true;
    select.appendChild(option);
  }
  if (disabled) select.disabled = true;
  select.addEventListener('change', () => onChange(select.value));
  return select;
}

function fileNameLabel(state) {
  const shown = projectFileName(state.path);
  const label = makeElement(
    'span',
    { class: 'file-name' },
    state.dirty ? `${shown} ${dirtyMark}` : shown,
  );
  label.setAttribute('title', state.path ? state.path : shown);
  return label;
}

export function renderToolbar(state, handlers) {
  const matrix = currentMatrix(state);
  const noMatrix = !matrix;
  const matrices = state.project ? state.project.matrices : [];
  const scoresLocked = noMatrix || state.enterEvidence;

  const matrixSelect = makeSelect(
    { 'data-key': 'matrix-select', title: 'Matrix' },
    matrices.map((m, index) => [String(index), m.name]),
    String(state.activeMatrix),
    matrices.length === 0,
    (value) => handlers.switchMatrix(Number(value)),
  );

  const nameField = makeElement('input', {
    type: 'text',
    'data-key': 'matrix-name',
    'aria-label': 'Matrix name',
  });
  nameField.value = matrix ? matrix.name : '';
  nameField.disabled = noMatrix;
  listenForCommit(nameField, state, (value) => handlers.setMatrixName(value));

  const addEvidence = makeButton(
    'Evidence',
    'add-evidence',
    () => handlers.addEvidence(),
    noMatrix,
  );
  addEvidence.setAttribute('aria-label', 'Add evidence');
  const addHypothesis = makeButton(
    'Hypothesis',
    'add-hypothesis',
    () => handlers.addHypothesis(),
    noMatrix,
  );
  addHypothesis.setAttribute('aria-label', 'Add hypothesis');

  const modeButton = makeButton(
    state.enterEvidence ? showScoresLabel : enterEvidenceLabel,
    'enter-evidence',
    () => handlers.toggleEnterEvidence(),
  );

  const sortSelect = makeSelect(
    { 'data-key': 'sort-select', 'aria-label': 'Sort evidence by' },
    sortKeys.map((key) => [key, sortKeyLabels[key]]),
    effectiveSort(state),
    scoresLocked,
    (value) => handlers.setSort(value),
  );

  const rankButton = makeButton(
    'Rank hypotheses by weight',
    'rank-hypotheses',
    () => handlers.toggleRankHypotheses(),
    scoresLocked,
  );
  rankButton.setAttribute('aria-pressed', String(Boolean(state.rankHypotheses)));
  const carryingButton = makeButton(
    decisiveQuestion,
    'carrying-btn',
    () => handlers.requestCarrying(),
    scoresLocked,
  );
  carryingButton.setAttribute(
    'aria-pressed',
    String(state.carrying !== null && !state.enterEvidence),
  );

  const schemeSelect = makeSelect(
    { 'data-key': 'scheme-select', 'aria-label': 'Colour scheme' },
    colourSchemes.map((scheme) => [scheme, scheme]),
    state.scheme,
    false,
    (value) => handlers.setScheme(value),
  );

  const toolbar = makeElement('div', { class: 'toolbar' });
  toolbar.append(
    toolbarGroup(
      'matrix',
      'Matrix',
      matrixSelect,
      nameField,
      makeButton('Duplicate', 'duplicate-matrix', () => handlers.duplicateMatrix(), noMatrix),
    ),
    toolbarGroup('add', 'Add', addEvidence, addHypothesis),
    fileNameLabel(state),
    makeElement('div', { 'aria-hidden': 'true', class: 'tb-break' }),
    toolbarGroup('mode', 'Mode', modeButton),
    toolbarGroup(
      'scores',
      'Scores',
      makeElement('label', { class: 'sort-label' }, 'Sort evidence by'),
      sortSelect,
      rankButton,
      carryingButton,
    ),
    toolbarGroup('colours', 'Colours', schemeSelect),
    makeElement('div', { 'aria-hidden': 'true', class: 'tb-break tb-break-narrow' }),
  );
  return toolbar;
}

function renderSections(state, handlers) {
  const sections = [];
  if (state.error !== null && state.error !== undefined)
    sections.push(renderErrorBar(state, handlers));
  sections.push(renderToolbar(state, handlers));
  if (state.enterEvidence) {
    sections.push(makeElement('div', { class: 'mode-strip', role: 'status' }, enterEvidenceStrip));
  }
  const matrix = currentMatrix(state);
  if (matrix && matrix.ratingsQuestion === 'legacyConsistency')
    sections.push(renderImportBanner(handlers));
  if (!matrix) {
    const empty = makeElement('div', { class: 'empty-state' });
    empty.append(
      makeElement('p', { class: 'no-matrix' }, noMatrixText),
      makeElement('p', { class: 'no-matrix-hint' }, noMatrixHint),
    );
    sections.push(empty);
    return sections;
  }
  const wrap = makeElement('div', { class: 'matrix-wrap' });
  wrap.appendChild(renderMatrixTable(state, matrix, handlers));
  sections.push(wrap, renderLegend());
  if (!state.enterEvidence) {
    sections.push(makeElement('p', { class: 'db-explanation' }, decibanExplanation));
    if (state.carrying !== null && state.carrying !== undefined)
      sections.push(renderDecisivePanel(state));
  }
  return sections;
}

export function renderPage(root, state, handlers, options = {}) {
  commitFocusedField(state, handlers);
  const savedFocus = captureFocus(root);
  const container = ensureUiContainer(root);
  const savedScroll = captureScroll(container, state);
  // The scheme rarely changes; leave the attribute alone when it has not.
  if (document.body.getAttribute('data-scheme') !== state.scheme)
    document.body.setAttribute('data-scheme', state.scheme);
  container.replaceChildren(...renderSections(state, handlers));
  state.renderedGeneration = state.generation;
  restoreScroll(container, savedScroll);
  if (options.focusSelection && state.selection) {
    const { evidence, hypothesis } = state.selection;
    const cell = container.querySelector(`[data-key="cell:${evidence}:${hypothesis}"]`);
    if (cell) {
      cell.focus();
      revealCell(container, cell);
      return;
    }
  }
  restoreFocus(container, savedFocus);
}
