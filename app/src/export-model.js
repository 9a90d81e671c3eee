// The export model: a snapshot, in texts, of the active matrix exactly as the
// page shows it (display order of rows and columns, symbols, score texts and
// the decisive-evidence lines). Both export writers are built on it.

import { decibanExplanation } from './shared.js';
import { currentMatrix, displayedHypotheses, effectiveSort } from './state.js';
import { sortEvidence } from './evidence-order.js';
import { flagSymbol, formatDb, formatPlain, ratingSymbols } from './elements.js';
import { decisiveTexts } from './decisive-panel.js';

function cellSymbol(values, hypothesis) {
  const rating = Array.isArray(values) ? values[hypothesis] : null;
  return typeof rating === 'string' && Object.hasOwn(ratingSymbols, rating)
    ? ratingSymbols[rating]
    : 'NA';
}

// Scoring writes non-finite numbers as null; such a value is exported empty.
function scoreText(format, values, hypothesis) {
  const value = Array.isArray(values) ? values[hypothesis] : null;
  return typeof value === 'number' && Number.isFinite(value) ? format(value) : '';
}

function exportScores(state, columns) {
  const scores = state.scores;
  if (scores === null || state.scoresStale || state.enterEvidence) return null;
  return {
    db: columns.map((h) => scoreText(formatDb, scores.relative, h)),
    legacy: columns.map((h) => scoreText(formatPlain, scores.legacy, h)),
    weighted: state.showLegacyWeighted
      ? columns.map((h) => scoreText(formatPlain, scores.legacyWeighted, h))
      : null,
  };
}

export function buildExportModel(state) {
  const matrix = currentMatrix(state);
  if (!matrix) return null;
  const columns = displayedHypotheses(state, matrix);
  const rowOrder = sortEvidence(matrix, state.scores, effectiveSort(state));
  return {
    classification: state.project.classification,
    matrixName: matrix.name,
    hypotheses: columns.map((h) => matrix.hypotheses[h].name),
    rows: rowOrder.map((e) => {
      const row = matrix.evidence[e];
      return {
        label: `E${row.number} ${row.name}`,
        cells: columns.map((h) => cellSymbol(row.values, h)),
        credibility: row.credibility,
        relevance: row.relevance,
        flag: flagSymbol(row.flag),
      };
    }),
    scores: exportScores(state, columns),
    explanation: decibanExplanation,
    carrying:
      state.carrying !== null && !state.enterEvidence ? decisiveTexts(matrix, state.carrying) : [],
  };
}
