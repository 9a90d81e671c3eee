// The worked example in the JSON form the native side answers, and a small
// reference scorer of its numbers, so that stand-in backends can answer
// score_matrix and carrying_rows with computed figures.

import { newColumn, newEvidenceRow, newHypothesis } from '../src/state.js';

function evidence(number, name, date, notes, type, credibility, relevance, flag, values) {
  return {
    ...newEvidenceRow(number, values.length),
    code: `E${number}`,
    name,
    date,
    time: '08:00',
    notes,
    type,
    credibility,
    relevance,
    flag,
    values,
  };
}

export function workedExample() {
  const width = newColumn;
  const hypothesis = newHypothesis;
  return {
    attributes: [],
    classification: 'UNCLASSIFIED',
    title: 'Worked example',
    lastIndex: '5',
    matrices: [
      {
        attributes: [],
        name: 'Border build-up',
        sort: '0',
        colorScheme: 'DEFAULT',
        customColors: null,
        columns: [width('240'), width('80'), width('80'), width('80')],
        hypotheses: [hypothesis('H1 Attack'), hypothesis('H2 Bluff'), hypothesis('H3 Exercise')],
        evidence: [
          evidence(
            '1',
            'Troops moved to border',
            '2024-03-01',
            '',
            'OBSERVATION',
            'high',
            'high',
            'none',
            ['veryExpected', 'veryExpected', 'expected'],
          ),
          evidence(
            '2',
            'All leave cancelled, one regiment',
            '2024-03-02',
            '',
            'OBSERVATION',
            'medium',
            'medium',
            'none',
            ['veryExpected', 'expected', 'expected'],
          ),
          evidence(
            '3',
            'Leader publicly denies intent',
            '2024-03-03',
            'A denial is expected under every hypothesis, so it carries no weight.',
            'STATEMENT',
            'low',
            'medium',
            'none',
            ['noBearing', 'expected', 'expected'],
          ),
          evidence(
            '4',
            'No forward fuel stockpiles seen',
            '2024-03-04',
            'An attack would need forward fuel; imagery shows none. Check the imagery date.',
            'OBSERVATION',
            'high',
            'high',
            'red',
            ['veryUnexpected', 'expected', 'expected'],
          ),
          evidence(
            '5',
            'Reservists called up',
            '2024-03-05',
            '',
            'OBSERVATION',
            'medium',
            'low',
            'none',
            ['veryExpected', 'expected', 'unexpected'],
          ),
        ],
        ratingsQuestion: 'expectedness',
        veltraneAttributes: [],
        veltraneExtra: [],
        extra: [],
      },
    ],
    extra: [],
  };
}

const likelihood = {
  veryUnexpected: 0.05,
  unexpected: 0.25,
  noBearing: 0.5,
  expected: 0.75,
  veryExpected: 0.95,
};
const inconsistency = { veryUnexpected: 2, unexpected: 1 };
const levelCount = { low: 0, medium: 1, high: 2 };
const weightedFactor = [0.5, 0.707, 1.0, 1.414, 2];

function gradeCount(row) {
  return levelCount[row.credibility] + levelCount[row.relevance];
}

function absoluteScores(matrix, leftOut = -1) {
  return matrix.hypotheses.map((_, h) =>
    matrix.evidence.reduce((sum, row, e) => {
      const rating = row.values[h];
      if (e === leftOut || rating === null) return sum;
      return sum + 10 * Math.log10(likelihood[rating]) * 2 ** ((gradeCount(row) - 2) / 2);
    }, 0),
  );
}

function leaderOf(scores) {
  if (scores.length === 0) return null;
  return scores.reduce((best, value, h) => (value > scores[best] ? h : best), 0);
}

function marginOf(scores) {
  if (scores.length < 2) return 0;
  const sorted = [...scores].sort((a, b) => b - a);
  return sorted[0] - sorted[1];
}

export function referenceScores(matrix) {
  const absolute = absoluteScores(matrix);
  const top = Math.max(...absolute);
  const relative = absolute.map((value) => value - top);
  const legacyOf = (weighted) =>
    matrix.hypotheses.map(
      (_, h) =>
        -matrix.evidence.reduce((sum, row) => {
          const count = inconsistency[row.values[h]] ?? 0;
          return sum + (weighted ? count * weightedFactor[gradeCount(row)] : count);
        }, 0),
    );
  const legacy = legacyOf(false);
  const order = matrix.hypotheses
    .map((_, h) => h)
    .sort((a, b) => relative[b] - relative[a] || a - b);
  return {
    absolute,
    relative,
    legacy,
    legacyWeighted: legacyOf(true),
    diagnosticity: matrix.evidence.map((row) => {
      const logs = row.values.filter((v) => v !== null).map((v) => 10 * Math.log10(likelihood[v]));
      return logs.length < 2 ? 0 : Math.max(...logs) - Math.min(...logs);
    }),
    order,
    disagreement: matrix.hypotheses.map((_, h) =>
      matrix.hypotheses.some(
        (__, o) =>
          (relative[o] > relative[h] && legacy[o] < legacy[h]) ||
          (relative[o] < relative[h] && legacy[o] > legacy[h]),
      ),
    ),
  };
}

export function referenceCarrying(matrix, thresholdDb) {
  const fullLeader = leaderOf(absoluteScores(matrix));
  const all = matrix.evidence.map((_, e) => {
    const scores = absoluteScores(matrix, e);
    const leader = leaderOf(scores);
    return { row: e, leader, margin: marginOf(scores), flips: leader !== fullLeader };
  });
  const two = matrix.hypotheses.length >= 2;
  let smallestMargin = null;
  if (two && all.length > 0) {
    const smallest = all.reduce((best, item) => (item.margin < best.margin ? item : best), all[0]);
    smallestMargin = [smallest.row, smallest.margin];
  }
  return {
    thresholdDb,
    all,
    rows: all.filter((item) => item.flips || (two && item.margin < thresholdDb)),
    smallestMargin,
  };
}
