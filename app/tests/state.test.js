import { describe, expect, it } from 'vitest';
import {
  acceptCarrying,
  acceptSave,
  acceptScores,
  advanceFlag,
  appendEvidence,
  appendHypothesis,
  chooseScheme,
  chooseSort,
  columnSlotOf,
  copyActiveMatrix,
  createAppState,
  currentMatrix,
  deleteEvidence,
  deleteHypothesis,
  displayedHypotheses,
  editRowText,
  effectiveSort,
  flipEnterEvidence,
  flipLegacyWeighted,
  flipRankHypotheses,
  gradeRow,
  indexList,
  installProject,
  installUntitled,
  markMatrixReviewed,
  normaliseSelection,
  rateCell,
  renameHypothesis,
  renameMatrix,
  renameRow,
  resizeColumn,
  selectMatrix,
  storeRecent,
  writeRowNotes,
} from '../src/state.js';
import { matrix, project, scoresFor } from './fixtures.js';

function carryingFor(rows) {
  return {
    thresholdDb: 3,
    all: rows.map((flips, row) => ({ row, leader: 0, margin: 1, flips })),
    rows: [],
    smallestMargin: null,
  };
}

// An installed project with fresh scores, an open decisive answer and a selected cell, so that
// every side effect of an operation shows.
function busyState() {
  const state = createAppState();
  const first = matrix({
    name: 'First',
    hypotheses: ['A', 'B', 'C'],
    rows: [{ number: '1' }, { number: '2', notes: 'old notes' }, { number: '3' }],
    columns: ['150', '80', '90', '100'],
    ratingsQuestion: 'legacyConsistency',
  });
  installProject(
    state,
    '/work/a.ach',
    project([first, matrix({ name: 'Second', hypotheses: 1, rows: [{}] })]),
  );
  expect(acceptScores(state, state.generation, state.revision, scoresFor(3, 3, [2, 0, 1]))).toBe(
    true,
  );
  expect(
    acceptCarrying(state, state.generation, state.revision, carryingFor([true, false, true])),
  ).toBe(true);
  state.selection = { evidence: 1, hypothesis: 1 };
  return state;
}

const m = (state) => currentMatrix(state);

// Each row: the call, and what it must do besides its own change.
const operations = [
  {
    name: 'rateCell',
    run: (s) => rateCell(s, 1, 2, 'expected'),
    own: (s) => expect(m(s).evidence[1].values).toEqual([null, null, 'expected']),
    dirty: true,
    revision: 1,
    scores: 'stale',
    carrying: 'cleared',
    selection: 'kept',
  },
  {
    name: 'rateCell with the rating already there',
    prepare: (s) => {
      m(s).evidence[0].values[0] = 'unexpected';
    },
    run: (s) => rateCell(s, 0, 0, 'unexpected'),
    own: (s) => expect(m(s).evidence[0].values[0]).toBe('unexpected'),
    dirty: true,
    revision: 1,
    scores: 'stale',
    carrying: 'cleared',
    selection: 'kept',
  },
  {
    name: 'rateCell to not applicable',
    prepare: (s) => {
      m(s).evidence[0].values[1] = 'expected';
    },
    run: (s) => rateCell(s, 0, 1, null),
    own: (s) => expect(m(s).evidence[0].values[1]).toBeNull(),
    dirty: true,
    revision: 1,
    scores: 'stale',
    carrying: 'cleared',
    selection: 'kept',
  },
  {
    name: 'gradeRow',
    run: (s) => gradeRow(s, 2, 'relevance', 'high'),
    own: (s) => expect(m(s).evidence[2].relevance).toBe('high'),
    dirty: true,
    revision: 1,
    scores: 'stale',
    carrying: 'cleared',
    selection: 'kept',
  },
  {
    name: 'gradeRow with the grade already there',
    run: (s) => gradeRow(s, 0, 'credibility', 'medium'),
    own: (s) => expect(m(s).evidence[0].credibility).toBe('medium'),
    dirty: true,
    revision: 1,
    scores: 'stale',
    carrying: 'cleared',
    selection: 'kept',
  },
  {
    name: 'editRowText with a new text',
    run: (s) => editRowText(s, 0, 'date', '2024-03-01'),
    own: (s) => expect(m(s).evidence[0].date).toBe('2024-03-01'),
    dirty: true,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'editRowText with the same text',
    run: (s) => editRowText(s, 1, 'notes', 'old notes'),
    dirty: false,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'renameRow',
    run: (s) => renameRow(s, 0, 'Renamed'),
    own: (s) => expect(m(s).evidence[0].name).toBe('Renamed'),
    dirty: true,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'renameRow to its own name',
    run: (s) => renameRow(s, 0, 'E1'),
    dirty: false,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'writeRowNotes',
    run: (s) => writeRowNotes(s, 1, 'new notes'),
    own: (s) => expect(m(s).evidence[1].notes).toBe('new notes'),
    dirty: true,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'writeRowNotes with the same notes',
    run: (s) => writeRowNotes(s, 1, 'old notes'),
    dirty: false,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'advanceFlag',
    run: (s) => advanceFlag(s, 0),
    own: (s) => expect(m(s).evidence[0].flag).toBe('red'),
    dirty: true,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'renameHypothesis',
    run: (s) => renameHypothesis(s, 2, 'Insider'),
    own: (s) => expect(m(s).hypotheses[2].name).toBe('Insider'),
    dirty: true,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'renameHypothesis to its own name',
    run: (s) => renameHypothesis(s, 2, 'C'),
    dirty: false,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'renameMatrix',
    run: (s) => renameMatrix(s, 'Renamed'),
    own: (s) => expect(m(s).name).toBe('Renamed'),
    dirty: true,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'renameMatrix to its own name',
    run: (s) => renameMatrix(s, 'First'),
    dirty: false,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'markMatrixReviewed',
    run: (s) => markMatrixReviewed(s),
    own: (s) => expect(m(s).ratingsQuestion).toBe('expectedness'),
    dirty: true,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'markMatrixReviewed on a reviewed matrix',
    prepare: (s) => {
      m(s).ratingsQuestion = 'expectedness';
    },
    run: (s) => markMatrixReviewed(s),
    dirty: false,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'resizeColumn to a new width',
    run: (s) => resizeColumn(s, 0, 120.5),
    own: (s) => expect(m(s).columns.map((c) => c.width)).toEqual(['150', '121', '90', '100']),
    dirty: true,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'resizeColumn rounding to the stored width',
    run: (s) => resizeColumn(s, 1, 89.6),
    own: (s) => expect(m(s).columns[2].width).toBe('90'),
    dirty: false,
    revision: 0,
    scores: 'kept',
    carrying: 'kept',
    selection: 'kept',
  },
  {
    name: 'appendHypothesis',
    run: (s) => appendHypothesis(s),
    own: (s) => expect(m(s).hypotheses.map((h) => h.name)).toEqual(['A', 'B', 'C', 'Hypothesis 4']),
    dirty: true,
    revision: 1,
    scores: 'reset',
    carrying: 'cleared',
    selection: 'normalised',
  },
  {
    name: 'deleteHypothesis',
    run: (s) => deleteHypothesis(s, 0),
    own: (s) => expect(m(s).hypotheses.map((h) => h.name)).toEqual(['B', 'C']),
    dirty: true,
    revision: 1,
    scores: 'reset',
    carrying: 'cleared',
    selection: 'normalised',
  },
  {
    name: 'appendEvidence',
    run: (s) => appendEvidence(s),
    own: (s) => expect(m(s).evidence.map((r) => r.name)).toEqual(['E1', 'E2', 'E3', 'Evidence 4']),
    dirty: true,
    revision: 1,
    scores: 'stale',
    carrying: 'cleared',
    selection: 'normalised',
  },
  {
    name: 'deleteEvidence',
    run: (s) => deleteEvidence(s, 0),
    own: (s) => expect(m(s).evidence.map((r) => r.name)).toEqual(['E2', 'E3']),
    dirty: true,
    revision: 1,
    scores: 'stale',
    carrying: 'cleared',
    selection: 'normalised',
  },
  {
    name: 'selectMatrix',
    run: (s) => selectMatrix(s, 1),
    own: (s) => expect(m(s).name).toBe('Second'),
    dirty: false,
    revision: 0,
    generation: 1,
    scores: 'reset',
    carrying: 'cleared',
    selection: 'top-left',
  },
  {
    name: 'selectMatrix on the active matrix',
    run: (s) => selectMatrix(s, 0),
    own: (s) => expect(m(s).name).toBe('First'),
    dirty: false,
    revision: 0,
    generation: 1,
    scores: 'reset',
    carrying: 'cleared',
    selection: 'top-left',
  },
  {
    name: 'copyActiveMatrix',
    run: (s) => copyActiveMatrix(s),
    own: (s) => {
      expect(s.project.matrices.map((x) => x.name)).toEqual(['First', 'First (copy)', 'Second']);
      expect(s.activeMatrix).toBe(1);
    },
    dirty: true,
    revision: 0,
    generation: 1,
    scores: 'reset',
    carrying: 'cleared',
    selection: 'top-left',
  },
];

describe('document operations', () => {
  it.each(operations)('$name', (op) => {
    const state = busyState();
    op.prepare?.(state);
    const before = {
      generation: state.generation,
      revision: state.revision,
      docVersion: state.docVersion,
      projectOp: state.projectOp,
      scores: state.scores,
      carrying: state.carrying,
      flipRows: state.flipRows,
    };

    op.run(state);
    op.own?.(state);

    expect(state.dirty).toBe(op.dirty);
    expect(state.docVersion - before.docVersion).toBe(op.dirty ? 1 : 0);
    expect(state.revision - before.revision).toBe(op.revision);
    expect(state.generation - before.generation).toBe(op.generation ?? 0);
    expect(state.projectOp).toBe(before.projectOp);

    const hypothesisCount = m(state).hypotheses.length;
    switch (op.scores) {
      case 'kept':
        expect(state.scores).toBe(before.scores);
        expect(state.scoresStale).toBe(false);
        expect(state.viewCols).toEqual([2, 0, 1]);
        break;
      case 'stale':
        expect(state.scores).toBe(before.scores);
        expect(state.scoresStale).toBe(true);
        expect(state.viewCols).toEqual([2, 0, 1]);
        break;
      case 'reset':
        expect(state.scores).toBeNull();
        expect(state.scoresStale).toBe(false);
        expect(state.viewCols).toEqual(indexList(hypothesisCount));
        break;
      default:
        throw new Error(`unknown scores effect ${op.scores}`);
    }

    if (op.carrying === 'kept') {
      expect(state.carrying).toBe(before.carrying);
      expect(state.flipRows).toBe(before.flipRows);
    } else {
      expect(state.carrying).toBeNull();
      expect(state.flipRows.size).toBe(0);
    }

    if (op.selection === 'top-left') {
      expect(state.selection).toEqual({ evidence: 0, hypothesis: 0 });
    } else {
      expect(state.selection).toEqual({ evidence: 1, hypothesis: 1 });
    }
  });

  it('leaves fields it does not own untouched for the round trip', () => {
    const state = busyState();
    const untouched = JSON.stringify({
      project: { ...state.project, matrices: undefined, lastIndex: undefined },
      matrix: {
        ...m(state),
        columns: undefined,
        hypotheses: undefined,
        evidence: undefined,
        name: undefined,
        ratingsQuestion: undefined,
      },
    });
    rateCell(state, 0, 0, 'expected');
    gradeRow(state, 0, 'credibility', 'low');
    renameRow(state, 0, 'x');
    advanceFlag(state, 1);
    resizeColumn(state, 2, 40);
    appendHypothesis(state);
    appendEvidence(state);
    markMatrixReviewed(state);
    expect(
      JSON.stringify({
        project: { ...state.project, matrices: undefined, lastIndex: undefined },
        matrix: {
          ...m(state),
          columns: undefined,
          hypotheses: undefined,
          evidence: undefined,
          name: undefined,
          ratingsQuestion: undefined,
        },
      }),
    ).toBe(untouched);
  });
});

describe('operations that name nothing do nothing', () => {
  const calls = [
    ['rateCell, no such row', (s) => rateCell(s, 3, 0, 'expected')],
    ['rateCell, negative row', (s) => rateCell(s, -1, 0, 'expected')],
    ['rateCell, no such hypothesis', (s) => rateCell(s, 0, 3, 'expected')],
    ['gradeRow, no such row', (s) => gradeRow(s, 9, 'credibility', 'low')],
    ['gradeRow, a field that is no grade', (s) => gradeRow(s, 0, 'flag', 'red')],
    ['editRowText, no such row', (s) => editRowText(s, 5, 'name', 'x')],
    ['editRowText, a field that is no text', (s) => editRowText(s, 0, 'values', 'x')],
    ['advanceFlag, no such row', (s) => advanceFlag(s, 3)],
    ['renameHypothesis, no such hypothesis', (s) => renameHypothesis(s, 3, 'x')],
    ['resizeColumn, no such hypothesis', (s) => resizeColumn(s, 3, 100)],
    ['resizeColumn, a width that is no number', (s) => resizeColumn(s, 0, Number.NaN)],
    ['deleteHypothesis, no such hypothesis', (s) => deleteHypothesis(s, -1)],
    ['deleteEvidence, no such row', (s) => deleteEvidence(s, 3)],
    ['selectMatrix, no such matrix', (s) => selectMatrix(s, 2)],
    ['selectMatrix, a fraction', (s) => selectMatrix(s, 0.5)],
  ];

  it.each(calls)('%s', (_, call) => {
    const state = busyState();
    const snapshot = JSON.stringify({ ...state, flipRows: [...state.flipRows] });
    call(state);
    expect(JSON.stringify({ ...state, flipRows: [...state.flipRows] })).toBe(snapshot);
  });

  const withoutMatrix = [
    rateCell,
    gradeRow,
    editRowText,
    renameRow,
    writeRowNotes,
    advanceFlag,
    renameHypothesis,
    renameMatrix,
    markMatrixReviewed,
    resizeColumn,
    appendHypothesis,
    deleteHypothesis,
    appendEvidence,
    deleteEvidence,
    copyActiveMatrix,
  ];

  it.each(withoutMatrix.map((op) => [op.name, op]))('%s without an active matrix', (_, op) => {
    for (const state of [
      createAppState(),
      (() => {
        const s = createAppState();
        installUntitled(s, project([]));
        return s;
      })(),
    ]) {
      const snapshot = JSON.stringify({ ...state, flipRows: [...state.flipRows] });
      op(state, 0, 0, 'x');
      expect(JSON.stringify({ ...state, flipRows: [...state.flipRows] })).toBe(snapshot);
    }
  });
});

describe('advanceFlag', () => {
  it.each([
    ['none', 'red'],
    ['red', 'blue'],
    ['blue', 'none'],
    ['purple', 'red'],
    ['', 'red'],
    ['Red', 'red'],
  ])('%s becomes %s', (from, to) => {
    const state = busyState();
    m(state).evidence[0].flag = from;
    advanceFlag(state, 0);
    expect(m(state).evidence[0].flag).toBe(to);
    expect(state.scoresStale).toBe(false);
  });
});

describe('appendEvidence numbering', () => {
  it.each([
    ['numbers 2, x and 10', ['2', 'x', '10'], '0', '11', '11'],
    ['no rows', [], '0', '1', '1'],
    ['only non-numeric numbers', ['a', '', 'Infinity'], '0', '1', '1'],
    ['lastIndex above the new number', ['2', '10'], '20', '11', '20'],
    ['lastIndex below the new number', ['2', '10'], '7', '11', '11'],
    ['lastIndex that is no number', ['4'], 'abc', '5', '5'],
    ['padded and hexadecimal numbers', [' 7 ', '0x10'], '0', '17', '17'],
    ['exponent and fraction', ['1e1', '2.5'], '0', '11', '11'],
    ['negative numbers', ['-5'], '0', '1', '1'],
  ])('%s', (_, numbers, lastIndex, number, newLastIndex) => {
    const state = createAppState();
    installUntitled(
      state,
      project([matrix({ hypotheses: 2, rows: numbers.map((n) => ({ number: n })) })], {
        lastIndex,
      }),
    );
    appendEvidence(state);
    const added = m(state).evidence.at(-1);
    expect(added.number).toBe(number);
    expect(added.name).toBe(`Evidence ${number}`);
    expect(state.project.lastIndex).toBe(newLastIndex);
  });

  it('builds the row with every key and one empty value per hypothesis', () => {
    const state = createAppState();
    installUntitled(state, project([matrix({ hypotheses: 3 })]));
    appendEvidence(state);
    expect(m(state).evidence[0]).toEqual({
      attributes: [],
      number: '1',
      code: '',
      name: 'Evidence 1',
      date: '',
      time: '',
      link: '',
      notes: '',
      type: '',
      credibility: 'medium',
      relevance: 'medium',
      flag: 'none',
      values: [null, null, null],
      extra: [],
    });
    expect(state.selection).toEqual({ evidence: 0, hypothesis: 0 });
  });

  it('gives an empty values list in a matrix without hypotheses', () => {
    const state = createAppState();
    installUntitled(state, project([matrix({ hypotheses: 0 })]));
    appendEvidence(state);
    expect(m(state).evidence[0].values).toEqual([]);
    expect(state.selection).toBeNull();
  });
});

describe('hypotheses and stored column widths', () => {
  it.each([
    ['one width per hypothesis', ['100', '110'], ['100', '110', '110']],
    ['evidence column first', ['200', '100', '110'], ['200', '100', '110', '110']],
    ['no widths', [], []],
    ['a width count that fits neither layout', ['1', '2', '3', '4'], ['1', '2', '3', '4']],
  ])('appendHypothesis with %s', (_, widths, expected) => {
    const state = createAppState();
    installUntitled(state, project([matrix({ hypotheses: 2, rows: [{}, {}], columns: widths })]));
    appendHypothesis(state);
    expect(m(state).columns.map((c) => c.width)).toEqual(expected);
    expect(m(state).columns.every((c) => c.attributes.length === 0 && c.extra.length === 0)).toBe(
      true,
    );
    expect(m(state).evidence.map((r) => r.values)).toEqual([
      [null, null, null],
      [null, null, null],
    ]);
  });

  it('names a new hypothesis by the count, even when that repeats a name', () => {
    const state = createAppState();
    installUntitled(state, project([matrix({ hypotheses: ['Hypothesis 1', 'Hypothesis 2'] })]));
    deleteHypothesis(state, 0);
    appendHypothesis(state);
    expect(m(state).hypotheses.map((h) => h.name)).toEqual(['Hypothesis 2', 'Hypothesis 2']);
  });

  it.each([
    ['one width per hypothesis', ['100', '110', '120'], 1, ['100', '120']],
    ['evidence column first', ['200', '100', '110', '120'], 1, ['200', '100', '120']],
    [
      'evidence column first, first hypothesis',
      ['200', '100', '110', '120'],
      0,
      ['200', '110', '120'],
    ],
    ['a width count that fits neither layout', ['100', '110'], 1, ['100', '110']],
  ])('deleteHypothesis with %s', (_, widths, target, expected) => {
    const state = createAppState();
    const values = [['expected', 'unexpected', 'noBearing']];
    installUntitled(
      state,
      project([matrix({ hypotheses: 3, rows: [{ values: [...values[0]] }], columns: widths })]),
    );
    deleteHypothesis(state, target);
    expect(m(state).columns.map((c) => c.width)).toEqual(expected);
    expect(m(state).evidence[0].values).toEqual(values[0].filter((_, i) => i !== target));
  });

  it('removes the last hypothesis, leaving empty value lists and no selection', () => {
    const state = createAppState();
    installUntitled(state, project([matrix({ hypotheses: 1, rows: [{}, {}] })]));
    deleteHypothesis(state, 0);
    expect(m(state).hypotheses).toEqual([]);
    expect(m(state).evidence.map((r) => r.values)).toEqual([[], []]);
    expect(state.selection).toBeNull();
  });

  it('creates default widths on the first resize without marking the document', () => {
    const state = createAppState();
    installUntitled(state, project([matrix({ hypotheses: 3 })]));
    resizeColumn(state, 1, 80.4);
    expect(m(state).columns.map((c) => c.width)).toEqual(['80', '80', '80']);
    expect(state.dirty).toBe(false);
    resizeColumn(state, 1, 79.5);
    expect(state.dirty).toBe(false);
    resizeColumn(state, 2, 64.5);
    expect(m(state).columns.map((c) => c.width)).toEqual(['80', '80', '65']);
    expect(state.dirty).toBe(true);
  });

  it('stops a resize when the widths fit neither layout', () => {
    const state = createAppState();
    installUntitled(state, project([matrix({ hypotheses: 2, columns: ['1', '2', '3', '4'] })]));
    resizeColumn(state, 0, 200);
    expect(m(state).columns.map((c) => c.width)).toEqual(['1', '2', '3', '4']);
    expect(state.dirty).toBe(false);
  });

  it.each([
    [3, ['a', 'b', 'c'], 0, 0],
    [3, ['a', 'b', 'c'], 2, 2],
    [3, ['e', 'a', 'b', 'c'], 0, 1],
    [3, ['e', 'a', 'b', 'c'], 2, 3],
    [3, ['a', 'b'], 0, null],
    [3, [], 0, null],
    [3, ['a', 'b', 'c'], 3, null],
    [3, ['a', 'b', 'c'], -1, null],
    [0, [], 0, null],
  ])(
    'columnSlotOf with %i hypotheses and %j widths, hypothesis %i, is %s',
    (count, widths, h, slot) => {
      expect(columnSlotOf(matrix({ hypotheses: count, columns: widths }), h)).toBe(slot);
    },
  );
});

describe('copyActiveMatrix', () => {
  it('inserts a deep copy after the active matrix and shows it', () => {
    const state = createAppState();
    const original = matrix({
      name: 'M',
      hypotheses: 2,
      rows: [{ values: ['expected', null] }],
      columns: ['10', '20'],
    });
    original.customColors = { name: 'CUSTOM', attributes: [['a', 'b']], children: [{ text: 't' }] };
    installUntitled(state, project([matrix({ name: 'Z' }), original, matrix({ name: 'Last' })]));
    selectMatrix(state, 1);

    copyActiveMatrix(state);
    expect(state.project.matrices.map((x) => x.name)).toEqual(['Z', 'M', 'M (copy)', 'Last']);
    expect(state.activeMatrix).toBe(2);
    const copy = state.project.matrices[2];
    expect({ ...copy, name: 'M' }).toEqual(original);

    // Nothing is shared: editing the copy leaves the original alone.
    rateCell(state, 0, 1, 'veryExpected');
    copy.customColors.children[0].text = 'changed';
    copy.columns[0].width = '99';
    copy.attributes[0][1] = 'changed';
    expect(original.evidence[0].values).toEqual(['expected', null]);
    expect(original.customColors.children[0].text).toBe('t');
    expect(original.columns[0].width).toBe('10');
    expect(original.attributes[0][1]).toBe('kept');

    copyActiveMatrix(state);
    expect(currentMatrix(state).name).toBe('M (copy) (copy)');
  });
});

describe('view choices', () => {
  it('change no document and no counter', () => {
    const state = busyState();
    const counters = () => [
      state.generation,
      state.revision,
      state.docVersion,
      state.projectOp,
      state.dirty,
    ];
    const before = counters();
    chooseSort(state, 'weight');
    chooseScheme(state, 'red-green');
    flipLegacyWeighted(state);
    flipRankHypotheses(state);
    flipEnterEvidence(state);
    expect(counters()).toEqual(before);
    expect([
      state.sort,
      state.scheme,
      state.showLegacyWeighted,
      state.rankHypotheses,
      state.enterEvidence,
    ]).toEqual(['weight', 'red-green', true, true, false]);
    flipLegacyWeighted(state);
    flipRankHypotheses(state);
    flipEnterEvidence(state);
    expect([state.showLegacyWeighted, state.rankHypotheses, state.enterEvidence]).toEqual([
      false,
      false,
      true,
    ]);
  });
});

describe('installProject', () => {
  it('starts clean in Enter Evidence mode on the first matrix, keeping view choices and counters', () => {
    const state = busyState();
    selectMatrix(state, 1);
    rateCell(state, 0, 0, 'expected');
    state.error = 'old message';
    state.sort = 'date';
    state.scheme = 'blue-yellow';
    state.theme = 'dark';
    state.showLegacyWeighted = true;
    state.rankHypotheses = true;
    state.projectOp = 4;
    state.renderedGeneration = 2;
    state.enterEvidence = false;
    storeRecent(state, ['/a.ach']);
    state.selection = { evidence: 1, hypothesis: 1 };
    const { generation, revision, docVersion } = state;

    installProject(state, '/work/b.achz', project([matrix({ hypotheses: 2, rows: [{}, {}] })]));
    expect(state).toMatchObject({
      path: '/work/b.achz',
      activeMatrix: 0,
      generation: generation + 1,
      revision,
      docVersion,
      projectOp: 4,
      renderedGeneration: 2,
      dirty: false,
      enterEvidence: true,
      scores: null,
      scoresStale: false,
      viewCols: [0, 1],
      carrying: null,
      error: null,
      selection: { evidence: 0, hypothesis: 0 },
      sort: 'date',
      scheme: 'blue-yellow',
      theme: 'dark',
      showLegacyWeighted: true,
      rankHypotheses: true,
      recent: ['/a.ach'],
    });
    expect(state.flipRows.size).toBe(0);

    installUntitled(state, project([]));
    expect(state.path).toBeNull();
    expect(currentMatrix(state)).toBeNull();
    expect(state.selection).toBeNull();
    expect(state.viewCols).toEqual([]);
  });
});

describe('accepting answers', () => {
  const scoreRelevant = [
    ['a rating', (s) => rateCell(s, 0, 0, 'expected')],
    ['a grade', (s) => gradeRow(s, 0, 'relevance', 'low')],
    ['a new row', (s) => appendEvidence(s)],
    ['a removed row', (s) => deleteEvidence(s, 0)],
    ['a new hypothesis', (s) => appendHypothesis(s)],
    ['a removed hypothesis', (s) => deleteHypothesis(s, 0)],
    ['another matrix', (s) => selectMatrix(s, 1)],
    ['the same matrix again', (s) => selectMatrix(s, 0)],
    ['a copied matrix', (s) => copyActiveMatrix(s)],
    ['another project', (s) => installUntitled(s, project())],
  ];
  const harmless = [
    ['a row name', (s) => renameRow(s, 0, 'x')],
    ['notes', (s) => writeRowNotes(s, 0, 'x')],
    ['a flag', (s) => advanceFlag(s, 0)],
    ['a width', (s) => resizeColumn(s, 0, 300)],
    ['the reviewed mark', (s) => markMatrixReviewed(s)],
    ['a hypothesis name', (s) => renameHypothesis(s, 0, 'x')],
    ['the matrix name', (s) => renameMatrix(s, 'x')],
    ['a view choice', (s) => flipRankHypotheses(s)],
  ];

  it.each(scoreRelevant)('drops scores and the decisive answer after %s', (_, change) => {
    const state = busyState();
    const { generation, revision } = state;
    const scores = state.scores;
    const carrying = state.carrying;
    change(state);
    const afterScores = state.scores;
    const afterCarrying = state.carrying;
    expect(acceptScores(state, generation, revision, scoresFor(3, 3))).toBe(false);
    expect(acceptCarrying(state, generation, revision, carryingFor([true, true, true]))).toBe(
      false,
    );
    expect(state.scores).toBe(afterScores);
    expect(state.carrying).toBe(afterCarrying);
    expect([scores, carrying]).not.toContain(null);
  });

  it.each(harmless)('takes scores and the decisive answer after %s', (_, change) => {
    const state = busyState();
    const { generation, revision } = state;
    change(state);
    const answer = scoresFor(3, 3, [1, 2, 0]);
    expect(acceptScores(state, generation, revision, answer)).toBe(true);
    expect(state.scores).toBe(answer);
    expect(state.scoresStale).toBe(false);
    expect(state.viewCols).toEqual([1, 2, 0]);
    expect(state.viewCols).not.toBe(answer.order);
    const result = carryingFor([false, true, true]);
    expect(acceptCarrying(state, generation, revision, result)).toBe(true);
    expect(state.carrying).toBe(result);
    expect([...state.flipRows].sort()).toEqual([1, 2]);
  });

  it('turns stale scores fresh when the answer for the latest revision arrives', () => {
    const state = busyState();
    rateCell(state, 0, 0, 'expected');
    expect(state.scoresStale).toBe(true);
    expect(acceptScores(state, state.generation, state.revision, scoresFor(3, 3))).toBe(true);
    expect(state.scoresStale).toBe(false);
  });

  it.each([
    ['an edit during the save', (s) => renameRow(s, 0, 'x')],
    ['another matrix during the save', (s) => selectMatrix(s, 1)],
    ['another project during the save', (s) => installUntitled(s, project())],
  ])('refuses a save overtaken by %s', (_, change) => {
    const state = busyState();
    rateCell(state, 0, 0, 'expected');
    const { generation, docVersion } = state;
    const path = state.path;
    change(state);
    const dirtyBefore = state.dirty;
    const pathBefore = state.path;
    expect(acceptSave(state, generation, docVersion, '/elsewhere.ach')).toBe(false);
    expect(state.dirty).toBe(dirtyBefore);
    expect(state.path).toBe(pathBefore);
    expect(path).toBe('/work/a.ach');
  });

  it('keeps an untitled document untitled when its save is overtaken', () => {
    const state = createAppState();
    installUntitled(state, project([matrix({ rows: [{}] })]));
    renameRow(state, 0, 'a');
    const { generation, docVersion } = state;
    renameRow(state, 0, 'b');
    expect(acceptSave(state, generation, docVersion, '/saved.achz')).toBe(false);
    expect(state.path).toBeNull();
    expect(state.dirty).toBe(true);
  });

  it('accepts a save when nothing changed meanwhile, even a view choice', () => {
    const state = busyState();
    rateCell(state, 0, 0, 'expected');
    const { generation, docVersion } = state;
    flipEnterEvidence(state);
    expect(acceptSave(state, generation, docVersion, '/saved.achz')).toBe(true);
    expect(state.dirty).toBe(false);
    expect(state.path).toBe('/saved.achz');
  });
});

describe('normaliseSelection', () => {
  function ranked(rows) {
    const state = createAppState();
    installUntitled(state, project([matrix({ hypotheses: 3, rows })]));
    state.enterEvidence = false;
    state.rankHypotheses = true;
    const scores = scoresFor(3, rows.length, [2, 0, 1]);
    scores.diagnosticity = rows.map((_, i) => i);
    acceptScores(state, state.generation, state.revision, scores);
    state.sort = 'diagnosticity';
    state.selection = null;
    return state;
  }

  it('picks the top left cell on screen when nothing is selected', () => {
    const state = ranked([{}, {}, {}]);
    normaliseSelection(state);
    expect(state.selection).toEqual({ evidence: 2, hypothesis: 2 });
  });

  it('picks entry order in Enter Evidence mode', () => {
    const state = ranked([{}, {}, {}]);
    state.enterEvidence = true;
    normaliseSelection(state);
    expect(state.selection).toEqual({ evidence: 0, hypothesis: 0 });
  });

  it('limits an old selection by index, not by display position', () => {
    const state = ranked([{}, {}, {}]);
    state.selection = { evidence: 2, hypothesis: 2 };
    deleteEvidence(state, 1);
    expect(state.selection).toEqual({ evidence: 1, hypothesis: 2 });
    state.selection = { evidence: 7, hypothesis: -3 };
    normaliseSelection(state);
    expect(state.selection).toEqual({ evidence: 1, hypothesis: 0 });
    state.selection = { evidence: -2, hypothesis: 9 };
    normaliseSelection(state);
    expect(state.selection).toEqual({ evidence: 0, hypothesis: 2 });
  });

  it('makes a new record rather than changing the old one', () => {
    const state = ranked([{}, {}]);
    const old = { evidence: 5, hypothesis: 1 };
    state.selection = old;
    normaliseSelection(state);
    expect(old).toEqual({ evidence: 5, hypothesis: 1 });
    expect(state.selection).toEqual({ evidence: 1, hypothesis: 1 });
  });

  it('puts a ranking of the wrong length back into entry order', () => {
    const state = ranked([{}, {}]);
    state.viewCols = [1, 0];
    normaliseSelection(state);
    expect(state.viewCols).toEqual([0, 1, 2]);
    expect(state.selection).toEqual({ evidence: 1, hypothesis: 0 });
  });

  it.each([
    [
      'no project',
      (s) => {
        s.project = null;
      },
    ],
    [
      'no matrices',
      (s) => {
        s.project.matrices = [];
      },
    ],
    [
      'an active index beyond the matrices',
      (s) => {
        s.activeMatrix = 3;
      },
    ],
    [
      'no rows',
      (s) => {
        currentMatrix(s).evidence = [];
      },
    ],
    [
      'no hypotheses',
      (s) => {
        currentMatrix(s).hypotheses = [];
      },
    ],
  ])('clears the selection with %s', (_, change) => {
    const state = ranked([{}, {}]);
    state.selection = { evidence: 0, hypothesis: 0 };
    change(state);
    normaliseSelection(state);
    expect(state.selection).toBeNull();
  });

  it('leaves the selection null after the only row is removed', () => {
    const state = createAppState();
    installUntitled(state, project([matrix({ rows: [{}] })]));
    expect(state.selection).toEqual({ evidence: 0, hypothesis: 0 });
    deleteEvidence(state, 0);
    expect(state.selection).toBeNull();
  });
});

describe('queries', () => {
  it.each([
    [false, false, true, [2, 0, 1]],
    [false, true, true, [0, 1, 2]],
    [false, false, false, [0, 1, 2]],
    [true, false, true, [0, 1, 2]],
  ])(
    'displayedHypotheses with a short ranking %s, Enter Evidence %s, ranking %s',
    (short, enterEvidence, rank, expected) => {
      const state = createAppState();
      const shown = matrix({ hypotheses: 3 });
      state.viewCols = short ? [2, 0] : [2, 0, 1];
      state.enterEvidence = enterEvidence;
      state.rankHypotheses = rank;
      expect(displayedHypotheses(state, shown)).toEqual(expected);
    },
  );

  it('effectiveSort forces entry order in Enter Evidence mode and keeps the choice', () => {
    const state = createAppState();
    chooseSort(state, 'flag');
    expect(effectiveSort(state)).toBe('flag');
    flipEnterEvidence(state);
    expect(effectiveSort(state)).toBe('order');
    expect(state.sort).toBe('flag');
    flipEnterEvidence(state);
    expect(effectiveSort(state)).toBe('flag');
  });

  it('storeRecent keeps a copy', () => {
    const state = createAppState();
    const list = ['/a.ach', '/b.achz'];
    storeRecent(state, list);
    list.push('/c.ach');
    expect(state.recent).toEqual(['/a.ach', '/b.achz']);
  });

  it('createAppState gives the documented start values', () => {
    const state = createAppState();
    expect({ ...state, flipRows: [...state.flipRows] }).toEqual({
      project: null,
      path: null,
      activeMatrix: 0,
      generation: 0,
      renderedGeneration: -1,
      revision: 0,
      docVersion: 0,
      projectOp: 0,
      dirty: false,
      scores: null,
      scoresStale: false,
      viewCols: [],
      carrying: null,
      flipRows: [],
      scheme: 'safe',
      theme: 'system',
      showLegacyWeighted: false,
      enterEvidence: false,
      rankHypotheses: false,
      sort: 'order',
      selection: null,
      error: null,
      recent: [],
    });
    expect(createAppState().flipRows).not.toBe(state.flipRows);
  });
});
