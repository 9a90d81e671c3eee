// The floating rating panel for one cell: the five ratings and not
// applicable as buttons, and the row's notes. It sits beside the `ui`
// container, so renders leave it and the text typed into it alone; it acts
// on the document only through the editor services.

import { cellQuestionText, notApplicableLabel, ratingLabels, ratingOrder } from './shared.js';
import { currentMatrix } from './state.js';
import { makeElement } from './elements.js';
import { ratingByDigit } from './keyboard.js';

const panelClass = 'cell-editor';
const notesId = 'editor-notes';
const dragIgnoredTargets = 'button, textarea, input, select, label';

let stopDrag = null;
let sizeObserver = null;

function findPanel(root) {
  for (const child of root.children) {
    if (child.classList.contains(panelClass)) return child;
  }
  return null;
}

export function isCellEditorOpen(root) {
  return findPanel(root) !== null;
}

export function placeCellEditor(panel, x, y) {
  const rect = panel.getBoundingClientRect();
  const left = Math.min(Math.max(x, 0), Math.max(window.innerWidth - rect.width, 0));
  const top = Math.min(Math.max(y, 0), Math.max(window.innerHeight - rect.height, 0));
  panel.style.left = `${left}px`;
  panel.style.top = `${top}px`;
  panel.style.right = 'auto';
  panel.style.bottom = 'auto';
  return { left, top };
}

export function positionCellEditor(root, services) {
  const panel = findPanel(root);
  if (!panel) return;
  const remembered = services.position();
  if (remembered) {
    services.setPosition(placeCellEditor(panel, remembered.left, remembered.top));
    return;
  }
  panel.style.left = '';
  panel.style.top = '';
  panel.style.right = '';
  panel.style.bottom = '';
  const rect = panel.getBoundingClientRect();
  if (rect.left >= 0 && rect.top >= 0) return;
  placeCellEditor(panel, rect.left, rect.top);
}

export function releaseCellEditor() {
  if (stopDrag) stopDrag();
  stopDrag = null;
  if (sizeObserver) sizeObserver.disconnect();
  sizeObserver = null;
}

export function startEditorDrag(press, panel, services) {
  if (press.button !== 0) return;
  if (press.target instanceof Element && press.target.closest(dragIgnoredTargets)) return;
  const rect = panel.getBoundingClientRect();
  if (panel.scrollHeight > panel.clientHeight) {
    const border = parseFloat(getComputedStyle(panel).borderLeftWidth) || 0;
    if (press.clientX - rect.left - border >= panel.clientWidth) return;
  }
  if (stopDrag) stopDrag();
  press.preventDefault();

  const startX = press.clientX;
  const startY = press.clientY;
  let lastPlace = null;

  const removeListeners = () => {
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', end);
    window.removeEventListener('blur', end);
    if (stopDrag === removeListeners) stopDrag = null;
  };
  function end() {
    removeListeners();
    if (lastPlace) services.setPosition(lastPlace);
  }
  function onMove(move) {
    // A release outside the window never reaches us; the first move back
    // without the button held ends the drag.
    if ((move.buttons & 1) === 0) {
      end();
      return;
    }
    lastPlace = placeCellEditor(
      panel,
      rect.left + move.clientX - startX,
      rect.top + move.clientY - startY,
    );
  }
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', end);
  window.addEventListener('blur', end);
  stopDrag = removeListeners;
}

export function closeCellEditor(root, services, refocus) {
  const panel = findPanel(root);
  if (!panel) return;
  const evidence = Number(panel.getAttribute('data-evidence'));
  const hypothesis = Number(panel.getAttribute('data-hypothesis'));
  const notes = panel.querySelector(`textarea#${notesId}`);
  if (notes) services.commitNotes(evidence, notes.value);
  releaseCellEditor();
  panel.remove();
  if (refocus) services.focusCell(evidence, hypothesis);
}

function choiceButton(rating, label, onChoose) {
  const button = makeElement('button', {
    type: 'button',
    'data-key': `editor-level:${rating ?? 'na'}`,
  });
  button.append(makeElement('span', { class: `swatch v-${rating ?? 'na'}` }), label);
  button.addEventListener('click', () => onChoose(rating));
  return button;
}

export function openCellEditor(root, state, services) {
  const matrix = currentMatrix(state);
  const selection = state.selection;
  if (!matrix || !selection) return;
  const { evidence, hypothesis } = selection;
  const row = matrix.evidence[evidence];
  const target = matrix.hypotheses[hypothesis];
  if (!row || !target) return;

  closeCellEditor(root, services, false);

  const panel = makeElement('div', {
    class: panelClass,
    role: 'dialog',
    'aria-label': cellQuestionText,
    'data-evidence': String(evidence),
    'data-hypothesis': String(hypothesis),
  });
  const choose = (rating) => {
    services.choose(evidence, hypothesis, rating);
    closeCellEditor(root, services, true);
  };

  const close = makeElement(
    'button',
    { type: 'button', class: 'editor-close', 'data-key': 'editor-close', 'aria-label': 'Close' },
    '\u00d7',
  );
  close.addEventListener('click', () => closeCellEditor(root, services, true));

  const head = makeElement('header', { class: 'editor-head' });
  head.append(
    makeElement('p', { class: 'editor-hypothesis' }, target.name),
    makeElement('p', { class: 'editor-evidence' }, row.name),
  );

  const choices = ratingOrder.map((rating) => choiceButton(rating, ratingLabels[rating], choose));
  choices.push(choiceButton(null, notApplicableLabel, choose));

  const notes = makeElement('textarea', {
    id: notesId,
    'data-key': `editor-notes:${evidence}`,
    'aria-label': 'Notes',
  });
  notes.value = row.notes;
  notes.addEventListener('change', () => services.commitNotes(evidence, notes.value));

  panel.append(
    close,
    makeElement('p', { class: 'cell-question' }, cellQuestionText),
    head,
    ...choices,
    makeElement('label', { for: notesId }, 'Notes'),
    notes,
  );

  panel.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      closeCellEditor(root, services, true);
      return;
    }
    if (event.target === notes) return;
    if (Object.hasOwn(ratingByDigit, event.key)) {
      event.preventDefault();
      choose(ratingByDigit[event.key]);
    } else if (event.key === 'n' || event.key === 'N') {
      event.preventDefault();
      choose(null);
    }
  });
  panel.addEventListener('mousedown', (press) => startEditorDrag(press, panel, services));

  root.appendChild(panel);
  positionCellEditor(root, services);
  if (typeof ResizeObserver === 'function') {
    sizeObserver = new ResizeObserver(() => positionCellEditor(root, services));
    sizeObserver.observe(panel);
  }

  const current = row.values[hypothesis] ?? null;
  const focusIndex = current === null ? choices.length - 1 : ratingOrder.indexOf(current);
  (choices[focusIndex] ?? choices[choices.length - 1]).focus();
}
