import { describe, expect, it } from 'vitest';
import {
  flagRank,
  gradeRank,
  sortEvidence,
  sortKeyLabels,
  sortKeys,
  stableSortBy,
} from '../src/evidence-order.js';
import {
  acceptScores,
  appendEvidence,
  appendHypothesis,
  createAppState,
  currentMatrix,
  displayedHypotheses,
  effectiveSort,
  flipEnterEvidence,
  flipRankHypotheses,
  installUntitled,
  rateCell,
  selectMatrix,
} from '../src/state.js';
import { matrix, project, scoresFor } from './fixtures.js';

const withRows = (rows) => matrix({ hypotheses: 2, rows });
const names = (m, order) => order.map((i) => m.evidence[i].name);

describe('sort keys', () => {
  it('offers the seven keys in selector order, each with its label', () => {
    expect(sortKeys).toEqual(['order', 'diagnosticity', 'weight', 'type', 'date', 'flag', 'code']);
    expect(sortKeys.map((k) => sortKeyLabels[k])).toEqual([
      'Entry order',
      'Diagnosticity',
      'Weight',
      'Type',
      'Date',
      'Flag',
      'Code',
    ]);
    expect(gradeRank).toEqual({ low: 0, medium: 1, high: 2 });
    expect(flagRank).toEqual({ red: 0, blue: 1, none: 2 });
  });
});

describe('sortEvidence', () => {
  const cases = [
    {
      name: 'entry order',
      key: 'order',
      rows: [{ code: 'b' }, { code: 'a' }, { code: 'c' }],
      expected: ['E1', 'E2', 'E3'],
    },
    {
      name: 'weight, highest first, ties in entry order (high/low ties with medium/medium)',
      key: 'weight',
      rows: [
        { credibility: 'low', relevance: 'low' },
        { credibility: 'high', relevance: 'low' },
        { credibility: 'high', relevance: 'high' },
        { credibility: 'medium', relevance: 'medium' },
        { credibility: 'medium', relevance: 'high' },
      ],
      expected: ['E3', 'E5', 'E2', 'E4', 'E1'],
    },
    {
      name: 'flag: red, then blue, then none and unknown flags, entry order within each',
      key: 'flag',
      rows: [
        { flag: 'none' },
        { flag: 'blue' },
        { flag: 'red' },
        { flag: 'green' },
        { flag: 'red' },
        { flag: 'blue' },
      ],
      expected: ['E3', 'E5', 'E2', 'E6', 'E1', 'E4'],
    },
    {
      name: 'date as stored text, unit by unit, empty first',
      key: 'date',
      rows: [
        { date: '2024-03-10' },
        { date: '9/01/2024' },
        { date: '' },
        { date: '2024-03-09' },
        { date: '10/01/2024' },
        { date: '2024' },
      ],
      expected: ['E3', 'E5', 'E6', 'E4', 'E1', 'E2'],
    },
    {
      name: 'date ignores the locale: capitals before small letters',
      key: 'date',
      rows: [{ date: 'april 2024' }, { date: 'March 2024' }],
      expected: ['E2', 'E1'],
    },
    {
      name: 'date compares UTF-16 code units, not code points',
      key: 'date',
      rows: [{ date: '\u{1F600}' }, { date: '\uFF21' }],
      expected: ['E1', 'E2'],
    },
    {
      name: 'type by the locale collation: cases interleave',
      key: 'type',
      rows: [
        { type: 'beta' },
        { type: 'Alpha' },
        { type: 'alpha2' },
        { type: 'Beta2' },
        { type: '' },
      ],
      expected: ['E5', 'E2', 'E3', 'E1', 'E4'],
    },
    {
      name: 'code by the locale collation, equal codes in entry order',
      key: 'code',
      rows: [{ code: 'b' }, { code: 'B' }, { code: 'a' }, { code: 'b' }],
      expected: ['E3', 'E1', 'E4', 'E2'],
    },
    {
      name: 'an unknown key sorts by code',
      key: 'nonsense',
      rows: [{ code: 'z' }, { code: 'y' }],
      expected: ['E2', 'E1'],
    },
  ];

  it.each(cases)('$name', ({ key, rows, expected }) => {
    const m = withRows(rows);
    expect(names(m, sortEvidence(m, null, key))).toEqual(expected);
  });

  it('code collation agrees with the platform comparison, not raw character codes', () => {
    const m = withRows([{ code: 'b' }, { code: 'A' }, { code: 'a' }, { code: 'B' }]);
    const byCodeUnit = names(m, [1, 3, 2, 0]);
    const sorted = names(m, sortEvidence(m, null, 'code'));
    expect(sorted).not.toEqual(byCodeUnit);
    const expected = m.evidence
      .map((r) => r)
      .sort((x, y) => x.code.localeCompare(y.code))
      .map((r) => r.name);
    expect(sorted).toEqual(expected);
  });

  it('sorts by diagnosticity, highest first, missing or null values as 0', () => {
    const m = withRows([{}, {}, {}, {}, {}]);
    const scores = scoresFor(2, 4);
    scores.diagnosticity = [0, 6.5, null, 12];
    expect(names(m, sortEvidence(m, scores, 'diagnosticity'))).toEqual([
      'E4',
      'E2',
      'E1',
      'E3',
      'E5',
    ]);
    expect(names(m, sortEvidence(m, null, 'diagnosticity'))).toEqual([
      'E1',
      'E2',
      'E3',
      'E4',
      'E5',
    ]);
  });

  it('gives every row once, a fresh list each time', () => {
    const m = withRows([{}, {}, {}]);
    for (const key of sortKeys) {
      const order = sortEvidence(m, scoresFor(2, 3), key);
      expect([...order].sort()).toEqual([0, 1, 2]);
    }
    expect(sortEvidence(withRows([]), null, 'weight')).toEqual([]);
  });
});

describe('stableSortBy', () => {
  it('keeps equal elements in their given order and does not change the list', () => {
    const list = [
      { k: 1, id: 'a' },
      { k: 0, id: 'b' },
      { k: 1, id: 'c' },
      { k: 0, id: 'd' },
    ];
    const sorted = stableSortBy(list, (x, y) => x.k - y.k);
    expect(sorted.map((x) => x.id)).toEqual(['b', 'd', 'a', 'c']);
    expect(list.map((x) => x.id)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('treats a comparator answer that is no number as equal', () => {
    const list = ['c', 'a', 'b'];
    expect(stableSortBy(list, () => undefined)).toEqual(['c', 'a', 'b']);
    expect(stableSortBy(list, () => Number.NaN)).toEqual(['c', 'a', 'b']);
  });
});

describe('display orders through the state', () => {
  function scoredState() {
    const state = createAppState();
    installUntitled(
      state,
      project([
        matrix({ hypotheses: 3, rows: [{}, {}, {}] }),
        matrix({ name: 'Other', hypotheses: 3, rows: [{}, {}, {}] }),
      ]),
    );
    flipEnterEvidence(state);
    const scores = scoresFor(3, 3, [2, 0, 1]);
    scores.diagnosticity = [1, 9, 4];
    expect(acceptScores(state, state.generation, state.revision, scores)).toBe(true);
    state.sort = 'diagnosticity';
    return state;
  }
  const rowOrder = (state) =>
    sortEvidence(currentMatrix(state), state.scores, effectiveSort(state));

  it('Enter Evidence mode shows entry order for rows and columns and leaving restores both', () => {
    const state = scoredState();
    flipRankHypotheses(state);
    expect(rowOrder(state)).toEqual([1, 2, 0]);
    expect(displayedHypotheses(state, currentMatrix(state))).toEqual([2, 0, 1]);
    flipEnterEvidence(state);
    expect(rowOrder(state)).toEqual([0, 1, 2]);
    expect(displayedHypotheses(state, currentMatrix(state))).toEqual([0, 1, 2]);
    flipEnterEvidence(state);
    expect(rowOrder(state)).toEqual([1, 2, 0]);
    expect(displayedHypotheses(state, currentMatrix(state))).toEqual([2, 0, 1]);
  });

  it('switching ranking on shows the latest ranking at once, off restores entry order', () => {
    const state = scoredState();
    expect(displayedHypotheses(state, currentMatrix(state))).toEqual([0, 1, 2]);
    flipRankHypotheses(state);
    expect(displayedHypotheses(state, currentMatrix(state))).toEqual([2, 0, 1]);
    flipRankHypotheses(state);
    expect(displayedHypotheses(state, currentMatrix(state))).toEqual([0, 1, 2]);
  });

  it('a rating keeps the previous ranking until the new answer, then columns move', () => {
    const state = scoredState();
    flipRankHypotheses(state);
    rateCell(state, 0, 0, 'veryExpected');
    expect(displayedHypotheses(state, currentMatrix(state))).toEqual([2, 0, 1]);
    expect(rowOrder(state)).toEqual([1, 2, 0]);
    acceptScores(state, state.generation, state.revision, scoresFor(3, 3, [0, 1, 2]));
    expect(displayedHypotheses(state, currentMatrix(state))).toEqual([0, 1, 2]);
  });

  it('a new hypothesis puts the columns back in entry order until the new answer', () => {
    const state = scoredState();
    flipRankHypotheses(state);
    appendHypothesis(state);
    expect(displayedHypotheses(state, currentMatrix(state))).toEqual([0, 1, 2, 3]);
    expect(rowOrder(state)).toEqual([0, 1, 2]);
    acceptScores(state, state.generation, state.revision, scoresFor(4, 3, [3, 1, 0, 2]));
    expect(displayedHypotheses(state, currentMatrix(state))).toEqual([3, 1, 0, 2]);
  });

  it('diagnosticity after a matrix switch is entry order until the answer arrives', () => {
    const state = scoredState();
    selectMatrix(state, 1);
    expect(rowOrder(state)).toEqual([0, 1, 2]);
    const scores = scoresFor(3, 3);
    scores.diagnosticity = [0, 2, 5];
    acceptScores(state, state.generation, state.revision, scores);
    expect(rowOrder(state)).toEqual([2, 1, 0]);
  });

  it('a new row counts as 0 under diagnosticity while the held scores are stale', () => {
    const state = scoredState();
    const scores = scoresFor(3, 3);
    scores.diagnosticity = [0, 3, 0];
    acceptScores(state, state.generation, state.revision, scores);
    appendEvidence(state);
    expect(state.scoresStale).toBe(true);
    expect(rowOrder(state)).toEqual([1, 0, 2, 3]);
  });
});
