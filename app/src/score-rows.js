// The score rows at the foot of the matrix table, shown outside Enter
// Evidence mode under the hypothesis columns in their displayed order.

import { disagreementHint } from './shared.js';
import { formatDb, formatPlain, makeElement } from './elements.js';

// Scoring writes non-finite numbers as null; such a cell stays empty.
function formatted(format, value) {
  return typeof value === 'number' && Number.isFinite(value) ? format(value) : '';
}

const scoreRowKinds = [
  { className: 'score-db', label: 'Weight of evidence', field: 'relative', format: formatDb },
  { className: 'score-legacy', label: 'Inconsistency Score', field: 'legacy', format: formatPlain },
  {
    className: 'score-legacy-weighted',
    label: 'Weighted Inconsistency',
    field: 'legacyWeighted',
    format: formatPlain,
    optional: true,
  },
];

export function renderScoreRows(state, matrix, columns) {
  const foot = makeElement('tfoot');
  const scores = state.scores;
  for (const kind of scoreRowKinds) {
    if (kind.optional && !state.showLegacyWeighted) continue;
    const row = makeElement('tr', {
      class: state.scoresStale ? `${kind.className} stale` : kind.className,
    });
    row.appendChild(makeElement('th', { scope: 'row' }, kind.label));
    for (const hypothesis of columns) {
      const cell = makeElement('td', { 'data-hypothesis': String(hypothesis) });
      if (scores) {
        const values = scores[kind.field];
        cell.textContent = formatted(kind.format, values ? values[hypothesis] : null);
        if (scores.disagreement && scores.disagreement[hypothesis] === true) {
          cell.className = 'disagree';
          cell.title = disagreementHint;
        }
      } else {
        cell.textContent = '';
      }
      row.appendChild(cell);
    }
    for (let filler = 0; filler < 4; filler += 1) row.appendChild(makeElement('td'));
    foot.appendChild(row);
  }
  return foot;
}
