// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { buildExportModel } from '../src/export-model.js';
import { exportCsv } from '../src/export-csv.js';
import {
  acceptCarrying,
  acceptScores,
  createAppState,
  flipEnterEvidence,
  installProject,
  markScoresStale,
} from '../src/state.js';
import { referenceCarrying, referenceScores, workedExample } from './worked-example.js';
import { matrix, project } from './fixtures.js';

function exampleState({
  enterEvidence = false,
  rank = false,
  weighted = false,
  sort = 'order',
  carrying = false,
} = {}) {
  const state = createAppState();
  installProject(state, '/cases/Example.achz', workedExample());
  const m = state.project.matrices[0];
  acceptScores(state, state.generation, state.revision, referenceScores(m));
  if (carrying) acceptCarrying(state, state.generation, state.revision, referenceCarrying(m, 3));
  if (!enterEvidence) flipEnterEvidence(state);
  state.rankHypotheses = rank;
  state.showLegacyWeighted = weighted;
  state.sort = sort;
  return state;
}

describe('export model of the worked example', () => {
  it('carries rows and columns in display order, score texts and the decisive lines', () => {
    const model = buildExportModel(
      exampleState({ rank: true, weighted: true, sort: 'weight', carrying: true }),
    );
    expect(model.classification).toBe('UNCLASSIFIED');
    expect(model.matrixName).toBe('Border build-up');
    expect(model.hypotheses).toEqual(['H2 Bluff', 'H3 Exercise', 'H1 Attack']);
    expect(model.scores).toEqual({
      db: ['0.0 dB', '-5.4 dB', '-23.0 dB'],
      legacy: ['0', '-1', '-2'],
      weighted: ['0', '-0.707', '-4'],
    });
    expect(model.carrying).toEqual([
      'Without E4, H1 Attack leads by 0.5 dB. (changes the leader)',
      'Without E5, H2 Bluff leads by 2.1 dB.',
    ]);
    expect(model.explanation).toBe(
      'Decibans: 3 dB behind is odds of 2 to 1 against, 10 dB is 10 to 1, 20 dB is 100 to 1; under 1 dB is a tie. Help explains the unit.',
    );
    expect(exportCsv(model)).toBe(
      'Evidence,H2 Bluff,H3 Exercise,H1 Attack,Credibility,Relevance,Flag\r\n' +
        'E1 Troops moved to border,++,+,++,high,high,\u00b7\r\n' +
        'E4 No forward fuel stockpiles seen,+,+,--,high,high,R\r\n' +
        '"E2 All leave cancelled, one regiment",+,+,++,medium,medium,\u00b7\r\n' +
        'E3 Leader publicly denies intent,+,+,0,low,medium,\u00b7\r\n' +
        'E5 Reservists called up,+,-,++,medium,low,\u00b7\r\n' +
        'Weight of evidence,0.0 dB,-5.4 dB,-23.0 dB,,,\r\n' +
        'Inconsistency Score,0,-1,-2,,,\r\n' +
        'Weighted Inconsistency,0,-0.707,-4,,,\r\n',
    );
  });

  it('in Enter Evidence mode has entry order, no scores and no decisive lines', () => {
    const model = buildExportModel(
      exampleState({ enterEvidence: true, rank: true, sort: 'weight', carrying: true }),
    );
    expect(model.hypotheses).toEqual(['H1 Attack', 'H2 Bluff', 'H3 Exercise']);
    expect(model.rows.map((row) => row.label.slice(0, 2))).toEqual(['E1', 'E2', 'E3', 'E4', 'E5']);
    expect(model.scores).toBeNull();
    expect(model.carrying).toEqual([]);
  });

  it('drops stale scores and the weighted list when its row is not shown', () => {
    const state = exampleState();
    expect(buildExportModel(state).scores.weighted).toBeNull();
    markScoresStale(state);
    expect(buildExportModel(state).scores).toBeNull();
  });

  it('writes missing and not-applicable ratings as NA and unknown flags as the dot', () => {
    const state = createAppState();
    installProject(
      state,
      null,
      project([
        matrix({
          hypotheses: 3,
          rows: [{ values: ['expected'], flag: 'green', number: '', name: 'x' }],
        }),
      ]),
    );
    expect(buildExportModel(state).rows).toEqual([
      {
        label: 'E x',
        cells: ['+', 'NA', 'NA'],
        credibility: 'medium',
        relevance: 'medium',
        flag: '\u00b7',
      },
    ]);
  });

  it('gives the summary line when no row is decisive', () => {
    const state = exampleState();
    state.carrying = { thresholdDb: 3, all: [], rows: [], smallestMargin: [1, 5.24] };
    expect(buildExportModel(state).carrying).toEqual([
      'No single row changes the leading hypothesis. Smallest margin after removing E2: 5.2 dB.',
    ]);
  });

  it('gives none without an active matrix', () => {
    const state = createAppState();
    expect(buildExportModel(state)).toBeNull();
    installProject(state, null, project([]));
    expect(buildExportModel(state)).toBeNull();
  });
});
