// Storing what the user typed into a text field: on the field's change
// event, and, before a render replaces the field, from the focused field.

import { currentMatrix } from './state.js';

// True only while a focused field's value is being stored; the render that
// the store causes must not commit again.
let commitGuard = false;

// A text field stores its text on its change event. A field that a later
// render has replaced, or that was built for a matrix or project no longer
// shown, may still report a change when the browser takes its focus away;
// its text was either committed by that render or belongs to a document
// that is gone, so such late reports are dropped.
export function listenForCommit(field, state, store) {
  const generation = state.generation;
  field.addEventListener('change', () => {
    if (!field.isConnected || state.generation !== generation) return;
    store(field.value);
  });
}

export function commitFocusedField(state, handlers) {
  if (commitGuard || state.generation !== state.renderedGeneration) return;
  const focused = document.activeElement;
  if (!focused) return;
  const key = focused.getAttribute('data-key');
  if (!key || typeof focused.value !== 'string') return;
  commitGuard = true;
  try {
    commitFieldValue(state, handlers, key, focused.value);
  } finally {
    commitGuard = false;
  }
}

export function commitFieldValue(state, handlers, key, value) {
  const matrix = currentMatrix(state);
  if (!matrix) return;
  if (key === 'matrix-name') {
    if (value !== matrix.name) handlers.setMatrixName(value);
    return;
  }
  const colon = key.indexOf(':');
  if (colon < 0) return;
  const kind = key.slice(0, colon);
  const digits = key.slice(colon + 1);
  if (!/^[0-9]+$/.test(digits)) return;
  const index = Number(digits);
  if (kind === 'hyp-name') {
    const hypothesis = matrix.hypotheses[index];
    if (hypothesis && hypothesis.name !== value) handlers.setHypothesisName(index, value);
  } else if (kind === 'ev-name') {
    const row = matrix.evidence[index];
    if (row && row.name !== value) handlers.setEvidenceName(index, value);
  } else if (kind === 'editor-notes') {
    const row = matrix.evidence[index];
    if (row && row.notes !== value) handlers.setEvidenceNotes(index, value);
  }
}
