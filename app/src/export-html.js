// Standalone HTML page of an export model: one document with its own style
// sheet, no script and no reference to any other file. It always carries the
// light look with the colour-blind-safe palette, whatever the analyst uses.

import {
  decisiveQuestion,
  evidenceQualityHeading,
  hypothesesHeading,
  productName,
} from './shared.js';
import themeSheet from './theme.css?raw';

// The colour-blind-safe cell colours by answer, read from the window's own theme, so that the
// export paints the cells as the window does.
function safeCellColours(sheet) {
  const block = /body\[data-scheme="safe"\]\s*\{([^}]*)\}/.exec(sheet);
  if (block === null) {
    throw new Error('the theme has no colour-blind-safe palette');
  }
  return Object.fromEntries(
    [...block[1].matchAll(/--v-([A-Za-z]+):\s*([^;]+);/g)].map(([, answer, colour]) => [
      answer,
      colour.trim(),
    ]),
  );
}

const safe = safeCellColours(themeSheet);

const styleRules = [
  [
    'body',
    'font: 13px/1.4 system-ui, -apple-system, "Segoe UI", sans-serif',
    'color: #1a1a1a',
    'background: #fff',
    'margin: 16px',
  ],
  ['h1', 'font-size: 1.3em'],
  ['h2', 'font-size: 1em'],
  ['p.classification', 'font-weight: 600', 'text-transform: uppercase'],
  ['table.matrix', 'border-collapse: collapse'],
  [
    'table.matrix th, table.matrix td',
    'border: 1px solid #c9c9c9',
    'padding: 2px 6px',
    'text-align: left',
  ],
  [
    'tr.group-row th',
    'text-align: center',
    'font-size: 11px',
    'letter-spacing: 0.04em',
    'text-transform: uppercase',
    'color: #5f6570',
  ],
  ['td.cell', 'text-align: center', 'min-width: 40px'],
  ['td.cell.v-veryUnexpected', `background: ${safe.veryUnexpected}`, 'color: #ffffff'],
  ['td.cell.v-unexpected', `background: ${safe.unexpected}`],
  ['td.cell.v-noBearing', `background: ${safe.noBearing}`],
  ['td.cell.v-expected', `background: ${safe.expected}`],
  ['td.cell.v-veryExpected', `background: ${safe.veryExpected}`, 'color: #ffffff'],
  [
    'td.cell.v-na',
    'background: repeating-linear-gradient(45deg, #eee, #eee 3px, #fff 3px, #fff 6px)',
  ],
  ['p.db-explanation', 'color: #555'],
];

export const exportStyleSheet = styleRules
  .map(
    ([selector, ...declarations]) => `${selector} { ${declarations.map((d) => `${d}; `).join('')}}`,
  )
  .join('\n');

const cellClasses = new Map([
  ['--', 'v-veryUnexpected'],
  ['-', 'v-unexpected'],
  ['0', 'v-noBearing'],
  ['+', 'v-expected'],
  ['++', 'v-veryExpected'],
]);

export function exportCellClass(symbol) {
  return cellClasses.get(symbol) ?? 'v-na';
}

export function escapeHtml(text) {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

const blankEnds =
  /^[\u0009-\u000d\u0020\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+|[\u0009-\u000d\u0020\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+$/g;

function isBlank(text) {
  return text.replace(blankEnds, '') === '';
}

function element(tag, attributes, inner) {
  const attrs = attributes.map(([name, value]) => ` ${name}="${escapeHtml(value)}"`).join('');
  return `<${tag}${attrs}>${inner}</${tag}>`;
}

function textElement(tag, attributes, text) {
  return element(tag, attributes, escapeHtml(text));
}

function tableHead(model) {
  const count = model.hypotheses.length;
  const group = [textElement('th', [['scope', 'col']], '')];
  if (count > 0) {
    group.push(
      textElement(
        'th',
        [
          ['scope', 'colgroup'],
          ['colspan', String(count)],
        ],
        hypothesesHeading,
      ),
    );
  }
  group.push(
    textElement(
      'th',
      [
        ['scope', 'colgroup'],
        ['colspan', '3'],
      ],
      evidenceQualityHeading,
    ),
  );
  const head = ['Evidence', ...model.hypotheses, 'Credibility', 'Relevance', 'Flag'].map((text) =>
    textElement('th', [['scope', 'col']], text),
  );
  return element(
    'thead',
    [],
    element('tr', [['class', 'group-row']], group.join('')) +
      element('tr', [['class', 'head-row']], head.join('')),
  );
}

function tableBody(model) {
  const rows = model.rows.map((row) => {
    const cells = [
      textElement('th', [['scope', 'row']], row.label),
      ...row.cells.map((symbol) =>
        textElement('td', [['class', `cell ${exportCellClass(symbol)}`]], symbol),
      ),
      textElement('td', [['class', 'grade']], row.credibility),
      textElement('td', [['class', 'grade']], row.relevance),
      textElement('td', [['class', 'flag']], row.flag),
    ];
    return element('tr', [], cells.join(''));
  });
  return element('tbody', [], rows.join(''));
}

function scoreRow(className, label, values) {
  const cells = [
    textElement('th', [['scope', 'row']], label),
    ...values.map((value) => textElement('td', [], value)),
    textElement('td', [], ''),
    textElement('td', [], ''),
    textElement('td', [], ''),
  ];
  return element('tr', [['class', className]], cells.join(''));
}

function tableFoot(scores) {
  const rows = [
    scoreRow('score-db', 'Weight of evidence', scores.db),
    scoreRow('score-legacy', 'Inconsistency Score', scores.legacy),
  ];
  if (scores.weighted !== null) {
    rows.push(scoreRow('score-legacy-weighted', 'Weighted Inconsistency', scores.weighted));
  }
  return element('tfoot', [], rows.join(''));
}

export function exportHtml(model) {
  const classification = isBlank(model.classification)
    ? ''
    : textElement('p', [['class', 'classification']], model.classification);
  const table = element(
    'table',
    [['class', 'matrix']],
    tableHead(model) + tableBody(model) + (model.scores === null ? '' : tableFoot(model.scores)),
  );
  const decisive =
    model.carrying.length === 0
      ? ''
      : textElement('h2', [], decisiveQuestion) +
        element('ul', [], model.carrying.map((line) => textElement('li', [], line)).join(''));
  const head =
    '<meta charset="utf-8">' +
    element('title', [], `${escapeHtml(model.matrixName)} \u2014 ${escapeHtml(productName)}`) +
    element('style', [], exportStyleSheet);
  const body =
    classification +
    textElement('h1', [], model.matrixName) +
    table +
    textElement('p', [['class', 'db-explanation']], model.explanation) +
    decisive +
    classification;
  return (
    '<!doctype html>' +
    element('html', [['lang', 'en']], element('head', [], head) + element('body', [], body))
  );
}
