// "Which evidence is decisive?": the texts that name the evidence rows the
// leading hypothesis depends on, and the panel that shows them under the
// matrix. The export repeats the same texts.

import { decisiveQuestion } from './shared.js';
import { currentMatrix } from './state.js';
import { makeElement } from './elements.js';

const noSingleRowText = 'No single row changes the leading hypothesis.';

// A row is named by its own number text; an index the matrix does not hold
// falls back to its position counted from one.
function rowLabel(matrix, row) {
  const evidence = matrix.evidence[row];
  return evidence ? `E${evidence.number}` : `E${row + 1}`;
}

// Margins are never negative, so they carry no sign; the rounding is that of
// the deciban cells (an exact half away from zero).
function formatMargin(margin) {
  return typeof margin === 'number' && Number.isFinite(margin) ? Math.abs(margin).toFixed(1) : '';
}

function leaderName(matrix, leader) {
  if (leader === null || leader === undefined) return '';
  const hypothesis = matrix.hypotheses[leader];
  return hypothesis ? hypothesis.name : '';
}

export function decisiveLines(matrix, result) {
  return result.rows.map((item) => {
    let text = `Without ${rowLabel(matrix, item.row)}, ${leaderName(matrix, item.leader)} leads by ${formatMargin(item.margin)} dB.`;
    if (item.flips === true) text += ' (changes the leader)';
    const evidence = matrix.evidence[item.row];
    return { text, title: evidence ? evidence.name : '', row: item.row };
  });
}

export function decisiveSummary(matrix, result) {
  const smallest = result.smallestMargin;
  if (smallest === null || smallest === undefined) return noSingleRowText;
  const [row, margin] = smallest;
  return `${noSingleRowText} Smallest margin after removing ${rowLabel(matrix, row)}: ${formatMargin(margin)} dB.`;
}

// The texts shown for a held answer: its lines, or the summary alone.
export function decisiveTexts(matrix, result) {
  const lines = decisiveLines(matrix, result);
  return lines.length > 0 ? lines.map((line) => line.text) : [decisiveSummary(matrix, result)];
}

export function renderDecisivePanel(state) {
  const matrix = currentMatrix(state);
  const result = state.carrying;
  const panel = makeElement('aside', { class: 'carrying', 'aria-label': decisiveQuestion });
  panel.appendChild(makeElement('h2', null, decisiveQuestion));
  if (!matrix || !result) return panel;
  const lines = decisiveLines(matrix, result);
  if (lines.length === 0) {
    panel.appendChild(
      makeElement('p', { class: 'carrying-line' }, decisiveSummary(matrix, result)),
    );
    return panel;
  }
  const list = makeElement('ul');
  for (const line of lines) {
    list.appendChild(makeElement('li', { class: 'carrying-line', title: line.title }, line.text));
  }
  panel.appendChild(list);
  return panel;
}
