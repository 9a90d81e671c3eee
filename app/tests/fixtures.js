// Small documents in the JSON form the native side delivers, built from the page's own parts.
import { newColumn, newEvidenceRow, newHypothesis } from '../src/state.js';

export function hypothesis(name) {
  return newHypothesis(name);
}

export function row(fields = {}, hypothesisCount = 0) {
  return { ...newEvidenceRow('1', hypothesisCount), name: 'Row', ...fields };
}

export function column(width) {
  return newColumn(width);
}

export function matrix({
  name = 'Matrix 1',
  hypotheses = 2,
  rows = [],
  columns = [],
  ...rest
} = {}) {
  const names = Array.isArray(hypotheses)
    ? hypotheses
    : Array.from({ length: hypotheses }, (_, i) => `H${i + 1}`);
  return untitledMatrix({
    attributes: [['id', 'kept']],
    name,
    sort: 'kept-sort',
    colorScheme: 'kept-scheme',
    columns: columns.map((width) => column(width)),
    hypotheses: names.map((n) => hypothesis(n)),
    evidence: rows.map((fields, i) =>
      row({ number: String(i + 1), name: `E${i + 1}`, ...fields }, names.length),
    ),
    ...rest,
  });
}

// A matrix as the native side makes a new one: two hypotheses, no rows, nothing stored.
export function untitledMatrix(fields = {}) {
  return {
    attributes: [],
    name: 'Matrix 1',
    sort: '',
    colorScheme: '',
    customColors: null,
    columns: [],
    hypotheses: [hypothesis('Hypothesis 1'), hypothesis('Hypothesis 2')],
    evidence: [],
    ratingsQuestion: 'expectedness',
    veltraneAttributes: [],
    veltraneExtra: [],
    extra: [],
    ...fields,
  };
}

export function project(matrices = [matrix()], fields = {}) {
  return {
    attributes: [],
    classification: '',
    title: 'Untitled',
    lastIndex: '0',
    matrices,
    extra: [],
    ...fields,
  };
}

export function scoresFor(hypothesisCount, rowCount, order = null) {
  return {
    absolute: Array.from({ length: hypothesisCount }, () => 0),
    relative: Array.from({ length: hypothesisCount }, () => 0),
    legacy: Array.from({ length: hypothesisCount }, () => 0),
    legacyWeighted: Array.from({ length: hypothesisCount }, () => 0),
    diagnosticity: Array.from({ length: rowCount }, () => 0),
    order: order ?? Array.from({ length: hypothesisCount }, (_, i) => hypothesisCount - 1 - i),
    disagreement: Array.from({ length: hypothesisCount }, () => false),
  };
}
