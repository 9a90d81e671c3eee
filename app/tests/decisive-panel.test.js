// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { decisiveLines, decisiveSummary, renderDecisivePanel } from '../src/decisive-panel.js';
import { createAppState } from '../src/state.js';
import { matrix, project } from './fixtures.js';

const base = matrix({
  hypotheses: ['Attack', 'Bluff'],
  rows: [
    { number: '4', name: 'No fuel' },
    { number: '', name: 'Unnumbered' },
    { number: '7', name: 'Seven' },
  ],
});

function result(rows, smallestMargin = null) {
  return { thresholdDb: 3, all: rows, rows, smallestMargin };
}

describe('decisive-evidence lines', () => {
  it.each([
    [
      { row: 0, leader: 1, margin: 1.25, flips: true },
      'Without E4, Bluff leads by 1.3 dB. (changes the leader)',
      'No fuel',
    ],
    [
      { row: 0, leader: 0, margin: 2.96, flips: false },
      'Without E4, Attack leads by 3.0 dB.',
      'No fuel',
    ],
    [
      { row: 1, leader: 0, margin: 0, flips: false },
      'Without E, Attack leads by 0.0 dB.',
      'Unnumbered',
    ],
    [{ row: 9, leader: null, margin: 0.04, flips: false }, 'Without E10,  leads by 0.0 dB.', ''],
    [
      { row: 2, leader: 5, margin: 12, flips: true },
      'Without E7,  leads by 12.0 dB. (changes the leader)',
      'Seven',
    ],
  ])('%j reads %j', (item, text, title) => {
    expect(decisiveLines(base, result([item]))).toEqual([{ text, title, row: item.row }]);
  });

  it('summarises an answer without decisive rows', () => {
    expect(decisiveSummary(base, result([]))).toBe('No single row changes the leading hypothesis.');
    expect(decisiveSummary(base, result([], [2, 5.24]))).toBe(
      'No single row changes the leading hypothesis. Smallest margin after removing E7: 5.2 dB.',
    );
  });
});

describe('decisive-evidence panel', () => {
  function stateWith(carrying) {
    const state = createAppState();
    state.project = project([structuredClone(base)]);
    state.carrying = carrying;
    return state;
  }

  it('lists the lines in answer order with the row names as tooltips', () => {
    const panel = renderDecisivePanel(
      stateWith(
        result([
          { row: 2, leader: 0, margin: 1, flips: false },
          { row: 0, leader: 1, margin: 0.5, flips: true },
        ]),
      ),
    );
    expect(panel.tagName).toBe('ASIDE');
    expect(panel.className).toBe('carrying');
    expect(panel.getAttribute('aria-label')).toBe('Which evidence is decisive?');
    expect(panel.querySelector('h2').textContent).toBe('Which evidence is decisive?');
    const items = [...panel.querySelectorAll('ul > li.carrying-line')];
    expect(items.map((li) => [li.textContent, li.title])).toEqual([
      ['Without E7, Attack leads by 1.0 dB.', 'Seven'],
      ['Without E4, Bluff leads by 0.5 dB. (changes the leader)', 'No fuel'],
    ]);
    expect(panel.querySelector('p')).toBeNull();
  });

  it('shows the summary alone, without a tooltip, when no row is decisive', () => {
    const panel = renderDecisivePanel(stateWith(result([], [0, 4])));
    const line = panel.querySelector('p.carrying-line');
    expect(line.textContent).toBe(
      'No single row changes the leading hypothesis. Smallest margin after removing E4: 4.0 dB.',
    );
    expect(line.hasAttribute('title')).toBe(false);
    expect(panel.querySelector('ul')).toBeNull();
  });

  it('follows a renamed hypothesis without a new answer', () => {
    const state = stateWith(result([{ row: 0, leader: 1, margin: 1, flips: true }]));
    state.project.matrices[0].hypotheses[1].name = 'Renamed';
    expect(renderDecisivePanel(state).querySelector('li').textContent).toContain(
      ', Renamed leads by',
    );
  });
});
