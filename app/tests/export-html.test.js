import { describe, expect, it } from 'vitest';
import { escapeHtml, exportCellClass, exportHtml, exportStyleSheet } from '../src/export-html.js';
import { twoHypothesisScores } from './export-fixtures.js';

// The model's one evidence row.
const troops = {
  label: 'E1 Troops',
  cells: ['++'],
  credibility: 'high',
  relevance: 'low',
  flag: 'R',
};

function model(fields = {}) {
  return {
    classification: '',
    matrixName: 'Case',
    hypotheses: ['H1'],
    rows: [troops],
    scores: null,
    explanation: 'Decibans explained.',
    carrying: [],
    ...fields,
  };
}

const styleSheet = [
  'body { font: 13px/1.4 system-ui, -apple-system, "Segoe UI", sans-serif; color: #1a1a1a; background: #fff; margin: 16px; }',
  'h1 { font-size: 1.3em; }',
  'h2 { font-size: 1em; }',
  'p.classification { font-weight: 600; text-transform: uppercase; }',
  'table.matrix { border-collapse: collapse; }',
  'table.matrix th, table.matrix td { border: 1px solid #c9c9c9; padding: 2px 6px; text-align: left; }',
  'tr.group-row th { text-align: center; font-size: 11px; letter-spacing: 0.04em; text-transform: uppercase; color: #5f6570; }',
  'td.cell { text-align: center; min-width: 40px; }',
  'td.cell.v-veryUnexpected { background: #b35806; color: #ffffff; }',
  'td.cell.v-unexpected { background: #f1a340; }',
  'td.cell.v-noBearing { background: #f7f7f7; }',
  'td.cell.v-expected { background: #998ec3; }',
  'td.cell.v-veryExpected { background: #542788; color: #ffffff; }',
  'td.cell.v-na { background: repeating-linear-gradient(45deg, #eee, #eee 3px, #fff 3px, #fff 6px); }',
  'p.db-explanation { color: #555; }',
].join('\n');

const head = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Case \u2014 Veltrane</title><style>${styleSheet}</style></head>`;

describe('HTML export', () => {
  it('holds the fixed light style sheet, fifteen rules on lines of their own', () => {
    expect(exportStyleSheet).toBe(styleSheet);
  });

  it('writes the whole page with score rows, the decisive lines and the classification twice', () => {
    const page = exportHtml(
      model({
        classification: '  secret  ',
        hypotheses: ['H1', 'H2'],
        rows: [{ ...troops, cells: ['++', 'NA'] }],
        scores: twoHypothesisScores,
        carrying: ['Without E4, H1 leads by 0.5 dB. (changes the leader)'],
      }),
    );
    const classification = '<p class="classification">  secret  </p>';
    expect(page).toBe(
      head +
        '<body>' +
        classification +
        '<h1>Case</h1>' +
        '<table class="matrix"><thead>' +
        '<tr class="group-row"><th scope="col"></th><th scope="colgroup" colspan="2">Hypotheses</th><th scope="colgroup" colspan="3">Evidence quality</th></tr>' +
        '<tr class="head-row"><th scope="col">Evidence</th><th scope="col">H1</th><th scope="col">H2</th><th scope="col">Credibility</th><th scope="col">Relevance</th><th scope="col">Flag</th></tr>' +
        '</thead><tbody>' +
        '<tr><th scope="row">E1 Troops</th><td class="cell v-veryExpected">++</td><td class="cell v-na">NA</td><td class="grade">high</td><td class="grade">low</td><td class="flag">R</td></tr>' +
        '</tbody><tfoot>' +
        '<tr class="score-db"><th scope="row">Weight of evidence</th><td>0.0 dB</td><td>-4.8 dB</td><td></td><td></td><td></td></tr>' +
        '<tr class="score-legacy"><th scope="row">Inconsistency Score</th><td>0</td><td>-3</td><td></td><td></td><td></td></tr>' +
        '<tr class="score-legacy-weighted"><th scope="row">Weighted Inconsistency</th><td>0</td><td>-1.414</td><td></td><td></td><td></td></tr>' +
        '</tfoot></table>' +
        '<p class="db-explanation">Decibans explained.</p>' +
        '<h2>Which evidence is decisive?</h2><ul><li>Without E4, H1 leads by 0.5 dB. (changes the leader)</li></ul>' +
        classification +
        '</body></html>',
    );
  });

  it.each([
    ['empty', ''],
    ['only blanks', ' \t\u00a0\u2003\u3000\ufeff\n'],
  ])('leaves out the classification when it is %s', (_, classification) => {
    expect(exportHtml(model({ classification }))).not.toContain('<p class="classification"');
  });

  it('never writes a colspan of 0 without hypotheses, and no tfoot without scores', () => {
    const page = exportHtml(
      model({
        hypotheses: [],
        rows: [{ label: 'E1 x', cells: [], credibility: 'low', relevance: 'low', flag: 'B' }],
      }),
    );
    expect(page).toContain(
      '<tr class="group-row"><th scope="col"></th><th scope="colgroup" colspan="3">Evidence quality</th></tr>' +
        '<tr class="head-row"><th scope="col">Evidence</th><th scope="col">Credibility</th><th scope="col">Relevance</th><th scope="col">Flag</th></tr>',
    );
    expect(page).not.toContain('tfoot');
    expect(page).not.toContain('<h2>');
    expect(page).toContain('<p class="db-explanation">Decibans explained.</p>');
  });

  it('escapes every text of the model, ampersands first', () => {
    const page = exportHtml(
      model({
        matrixName: 'A & "B"',
        hypotheses: ["it's &lt; <b>"],
        rows: [
          { label: 'E1 <script>', cells: ['<'], credibility: 'low', relevance: 'low', flag: '&' },
        ],
        carrying: ['x > y'],
      }),
    );
    expect(page).toContain('<title>A &amp; &quot;B&quot; \u2014 Veltrane</title>');
    expect(page).toContain('<h1>A &amp; &quot;B&quot;</h1>');
    expect(page).toContain('<th scope="col">it&#39;s &amp;lt; &lt;b&gt;</th>');
    expect(page).toContain('<th scope="row">E1 &lt;script&gt;</th><td class="cell v-na">&lt;</td>');
    expect(page).toContain('<td class="flag">&amp;</td>');
    expect(page).toContain('<li>x &gt; y</li>');
    expect(page).not.toContain('<script');
  });

  it('keeps a line break inside a name and adds none of its own outside the style sheet', () => {
    const page = exportHtml(model({ hypotheses: ['two\nlines'] }));
    expect(page.replace(styleSheet, '').split('\n')).toEqual([
      expect.stringContaining('two'),
      expect.stringContaining('lines'),
    ]);
    expect(page.endsWith('</html>')).toBe(true);
  });

  it.each([
    ['--', 'v-veryUnexpected'],
    ['-', 'v-unexpected'],
    ['0', 'v-noBearing'],
    ['+', 'v-expected'],
    ['++', 'v-veryExpected'],
    ['NA', 'v-na'],
    ['?', 'v-na'],
  ])('gives the symbol %j the cell class %s', (symbol, className) => {
    expect(exportCellClass(symbol)).toBe(className);
  });

  it('replaces exactly the five characters', () => {
    expect(escapeHtml(`&amp; <a href='x'>"\u00e9"</a>`)).toBe(
      '&amp;amp; &lt;a href=&#39;x&#39;&gt;&quot;\u00e9&quot;&lt;/a&gt;',
    );
  });
});
