import { describe, expect, it } from 'vitest';
import { csvQuote, exportCsv, guardFormula } from '../src/export-csv.js';
import { twoHypothesisScores } from './export-fixtures.js';

function model(fields = {}) {
  return {
    classification: 'SECRET',
    matrixName: 'Case',
    hypotheses: ['H1', 'H2'],
    rows: [
      { label: 'E1 Troops', cells: ['++', '-'], credibility: 'high', relevance: 'low', flag: 'R' },
      {
        label: 'E2 Fuel',
        cells: ['NA', '0'],
        credibility: 'medium',
        relevance: 'medium',
        flag: '\u00b7',
      },
    ],
    scores: twoHypothesisScores,
    explanation: 'not written to CSV',
    carrying: ['not written to CSV either'],
    ...fields,
  };
}

describe('formula guard and field quoting of free texts', () => {
  const cases = [
    ['=SUM(A1)', "'=SUM(A1)"],
    [' -x', "' -x"],
    ['+1', "'+1"],
    ['@cmd', "'@cmd"],
    ['\u00a0\u3000\ufeff=x', "'\u00a0\u3000\ufeff=x"],
    ['\t\r\n-1', `"'\t\r\n-1"`],
    ['x=1', 'x=1'],
    ['a,b', '"a,b"'],
    ['=a,b', `"'=a,b"`],
    ['say "no"', '"say ""no"""'],
    ['line\nbreak', '"line\nbreak"'],
    ['cr\ronly', '"cr\ronly"'],
    ['  padded ; tab\there  ', '  padded ; tab\there  '],
    ['Ünïcødé', 'Ünïcødé'],
    ['', ''],
    ['   ', '   '],
    ['\u200b=not a blank before', '\u200b=not a blank before'],
  ];
  it.each(cases)('%j is written as %j', (text, field) => {
    expect(csvQuote(guardFormula(text))).toBe(field);
  });

  it('quotes fixed fields without guarding them', () => {
    expect(csvQuote('-')).toBe('-');
    expect(csvQuote('-4.8 dB')).toBe('-4.8 dB');
  });
});

describe('CSV text of an export model', () => {
  it('writes header, rows and the three score records, each ended by CR LF', () => {
    expect(exportCsv(model())).toBe(
      'Evidence,H1,H2,Credibility,Relevance,Flag\r\n' +
        'E1 Troops,++,-,high,low,R\r\n' +
        'E2 Fuel,NA,0,medium,medium,\u00b7\r\n' +
        'Weight of evidence,0.0 dB,-4.8 dB,,,\r\n' +
        'Inconsistency Score,0,-3,,,\r\n' +
        'Weighted Inconsistency,0,-1.414,,,\r\n',
    );
  });

  it('leaves out the score records without scores, and the weighted one without its preference', () => {
    expect(exportCsv(model({ scores: null }))).toBe(
      'Evidence,H1,H2,Credibility,Relevance,Flag\r\nE1 Troops,++,-,high,low,R\r\nE2 Fuel,NA,0,medium,medium,\u00b7\r\n',
    );
    const unweighted = exportCsv(
      model({ scores: { db: ['0.0 dB', '-0.0 dB'], legacy: ['0', '0'], weighted: null } }),
    );
    expect(
      unweighted.endsWith('Weight of evidence,0.0 dB,-0.0 dB,,,\r\nInconsistency Score,0,0,,,\r\n'),
    ).toBe(true);
  });

  it('keeps every record at H + 4 fields without hypotheses or rows', () => {
    expect(
      exportCsv(
        model({ hypotheses: [], rows: [], scores: { db: [], legacy: [], weighted: null } }),
      ),
    ).toBe(
      'Evidence,Credibility,Relevance,Flag\r\nWeight of evidence,,,\r\nInconsistency Score,,,\r\n',
    );
  });

  it('guards and quotes hypothesis names and row labels but keeps bare line breaks inside quotes', () => {
    const text = exportCsv(
      model({
        hypotheses: ['=HYPERLINK("x")', 'two\nlines'],
        rows: [
          {
            label: 'E7 a "quoted", name',
            cells: ['+', '--'],
            credibility: 'low',
            relevance: 'high',
            flag: 'B',
          },
        ],
        scores: null,
      }),
    );
    expect(text).toBe(
      `Evidence,"'=HYPERLINK(""x"")","two\nlines",Credibility,Relevance,Flag\r\n` +
        '"E7 a ""quoted"", name",+,--,low,high,B\r\n',
    );
  });

  it('encodes as UTF-8 without a byte-order mark', () => {
    const bytes = new TextEncoder().encode(exportCsv(model()));
    expect([...bytes.slice(0, 3)]).toEqual([0x45, 0x76, 0x69]);
    expect(new TextDecoder().decode(bytes)).toContain('medium,\u00b7\r\n');
  });
});
