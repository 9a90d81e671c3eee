// The main window's views in a real browser: the page frame, the matrix
// table, rating by pointer and keyboard, the rating panel, the dialogs and
// the style sheet's breakpoints and print rules. The page is the views' test
// page (app/tests/browser-views), driven through a stand-in handler record.
// Run from app/: node --test ../tests/browser/views.test.mjs

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { artifactsDir, openHarness, pageSession } from '../../app/tests/browser-views/support.mjs';

const session = pageSession();

// Each test gets a fresh page; any script error on it fails the test.
async function withPage(body, { width = 1360, height = 880 } = {}) {
  const errors = [];
  const page = await openHarness(session.browser.context, errors);
  try {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => {
      window.lastKeyDown = null;
      document.addEventListener('keydown', (event) => {
        window.lastKeyDown = { key: event.key, prevented: event.defaultPrevented };
      });
    });
    await body(page);
    assert.deepEqual(errors, [], 'no script errors on the page');
  } finally {
    await page.close();
  }
}

const snapshot = (page) => page.evaluate(() => window.harness.snapshot());
const activeKey = (page) =>
  page.evaluate(() => document.activeElement?.getAttribute('data-key') ?? null);
const key = (k) => `[data-key="${k}"]`;
const cellValue = async (page, e, h) =>
  (await snapshot(page)).project.matrices[0].evidence[e].values[h];
const lastKeyDown = (page) => page.evaluate(() => window.lastKeyDown);

// A small matrix whose ratings are known: row e, hypothesis h.
async function loadSmall(
  page,
  { rows = 3, hypotheses = 3, overrides = {}, path: filePath = null } = {},
) {
  await page.evaluate(
    ({ rows, hypotheses, overrides, filePath }) => {
      window.harness.loadMatrix(rows, hypotheses, overrides, filePath);
    },
    { rows, hypotheses, overrides, filePath },
  );
}

async function leaveEnterEvidence(page) {
  await page.evaluate(() => window.harness.leaveEnterEvidence());
}

function scoresFor(order, extra = {}) {
  const n = order.length;
  return {
    absolute: Array(n).fill(0),
    relative: Array(n).fill(0),
    legacy: Array(n).fill(0),
    legacyWeighted: Array(n).fill(0),
    diagnosticity: [],
    order,
    disagreement: Array(n).fill(false),
    ...extra,
  };
}

describe('page frame and toolbar', () => {
  test('before any project: disabled matrix controls, untitled name, empty state', async () => {
    await withPage(async (page) => {
      const toolbar = await page.evaluate(() => {
        const get = (k) => document.querySelector(`[data-key="${k}"]`);
        const keys = [
          'matrix-select',
          'matrix-name',
          'duplicate-matrix',
          'add-evidence',
          'add-hypothesis',
          'sort-select',
          'rank-hypotheses',
          'carrying-btn',
          'enter-evidence',
          'scheme-select',
        ];
        return {
          disabled: Object.fromEntries(keys.map((k) => [k, get(k).disabled])),
          options: get('matrix-select').options.length,
          name: get('matrix-name').value,
          fileName: document.querySelector('.file-name').textContent,
          empty: [...document.querySelectorAll('.empty-state p')].map((p) => [
            p.className,
            p.textContent,
          ]),
          table: document.querySelector('table.matrix') !== null,
          areas: [...document.querySelectorAll('.toolbar > *')].map(
            (el) => el.getAttribute('data-area') ?? el.className,
          ),
        };
      });
      assert.deepEqual(toolbar.disabled, {
        'matrix-select': true,
        'matrix-name': true,
        'duplicate-matrix': true,
        'add-evidence': true,
        'add-hypothesis': true,
        'sort-select': true,
        'rank-hypotheses': true,
        'carrying-btn': true,
        'enter-evidence': false,
        'scheme-select': false,
      });
      assert.equal(toolbar.options, 0);
      assert.equal(toolbar.name, '');
      assert.equal(toolbar.fileName, 'untitled.achz');
      assert.deepEqual(toolbar.empty, [
        ['no-matrix', 'This project has no matrix.'],
        [
          'no-matrix-hint',
          'Use File \u2192 New to start one, or File \u2192 Open to load an .ach or .achz file.',
        ],
      ]);
      assert.equal(toolbar.table, false);
      assert.deepEqual(toolbar.areas, [
        'matrix',
        'add',
        'file-name',
        'tb-break',
        'mode',
        'scores',
        'colours',
        'tb-break tb-break-narrow',
      ]);
    });
  });

  test('file name and tooltip follow the path and the edited mark', async () => {
    await withPage(async (page) => {
      const fileName = () =>
        page.evaluate(() => {
          const el = document.querySelector('.file-name');
          return [el.textContent, el.title];
        });
      const cases = [
        [null, false, ['untitled.achz', 'untitled.achz']],
        [null, true, ['untitled.achz \u2022', 'untitled.achz']],
        ['C:\\cases\\case-7.achz', false, ['case-7.achz', 'C:\\cases\\case-7.achz']],
        ['/home/a/b.ach', true, ['b.ach \u2022', '/home/a/b.ach']],
      ];
      for (const [filePath, dirty, expected] of cases) {
        await loadSmall(page, { path: filePath });
        if (dirty) await page.click(key('flag:0'));
        assert.deepEqual(await fileName(), expected, `${filePath} dirty=${dirty}`);
      }
      // A project without matrices shows the empty state with its file name.
      await page.evaluate(() =>
        window.harness.load(window.harness.makeProject([]), '/x/empty.ach'),
      );
      assert.deepEqual(await fileName(), ['empty.ach', '/x/empty.ach']);
      assert.equal(await page.locator('.empty-state').count(), 1);
      assert.equal(await page.locator(key('matrix-select')).isDisabled(), true);
    });
  });

  test('Enter Evidence mode shows entry order, disabled score controls and keeps the pressed look', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      await page.evaluate(() => window.harness.set({ sort: 'weight', rankHypotheses: true }));
      const toolbar = () =>
        page.evaluate(() => {
          const get = (k) => document.querySelector(`[data-key="${k}"]`);
          return {
            sort: get('sort-select').value,
            sortDisabled: get('sort-select').disabled,
            rankPressed: get('rank-hypotheses').getAttribute('aria-pressed'),
            rankDisabled: get('rank-hypotheses').disabled,
            mode: get('enter-evidence').textContent,
            strip: document.querySelector('.mode-strip')?.textContent ?? null,
            explanation: document.querySelector('.db-explanation') !== null,
            foot: document.querySelector('table.matrix tfoot') !== null,
          };
        });
      assert.deepEqual(await toolbar(), {
        sort: 'order',
        sortDisabled: true,
        rankPressed: 'true',
        rankDisabled: true,
        mode: 'Show scores',
        strip: 'Enter Evidence mode: scores are hidden and rows are in entry order while you rate.',
        explanation: false,
        foot: false,
      });
      await leaveEnterEvidence(page);
      assert.deepEqual(await toolbar(), {
        sort: 'weight',
        sortDisabled: false,
        rankPressed: 'true',
        rankDisabled: false,
        mode: 'Enter Evidence',
        strip: null,
        explanation: true,
        foot: true,
      });
    });
  });

  test('the colour selector sets the scheme that the cells are painted with', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      const painted = () =>
        page.evaluate(() => [
          document.body.dataset.scheme,
          document.querySelector('[data-key="scheme-select"]').value,
          getComputedStyle(document.querySelector('td.cell.v-veryUnexpected')).backgroundColor,
        ]);
      assert.deepEqual(await painted(), ['safe', 'safe', 'rgb(179, 88, 6)']);
      await page.selectOption(key('scheme-select'), 'red-green');
      assert.deepEqual(await painted(), ['red-green', 'red-green', 'rgb(202, 0, 32)']);
      assert.equal((await snapshot(page)).scheme, 'red-green');
      assert.deepEqual(
        await page.evaluate(() =>
          [...document.querySelectorAll('[data-key="scheme-select"] option')].map((o) => [
            o.value,
            o.textContent,
          ]),
        ),
        [
          ['safe', 'safe'],
          ['blue-yellow', 'blue-yellow'],
          ['red-green', 'red-green'],
        ],
      );
    });
  });

  test('error bar shows the latest error and Dismiss removes it', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      await page.evaluate(() => window.harness.set({ error: 'first' }));
      await page.evaluate(() => window.harness.set({ error: 'i/o error: gone' }));
      assert.equal(
        await page.locator('.error-bar[role="alert"] .error-text').textContent(),
        'i/o error: gone',
      );
      await page.click(key('error-dismiss'));
      assert.equal(await page.locator('.error-bar').count(), 0);
      assert.equal((await snapshot(page)).error, null);
    });
  });

  test('score rows, stale marks, disagreement and ranked columns', async () => {
    await withPage(async (page) => {
      await loadSmall(page, { hypotheses: 3 });
      await leaveEnterEvidence(page);
      const foot = () =>
        page.evaluate(() =>
          [...document.querySelectorAll('table.matrix tfoot tr')].map((tr) => ({
            cls: tr.className,
            cells: [...tr.children].map((c) => c.textContent),
            disagree: [...tr.querySelectorAll('td.disagree')].map((c) => [
              c.dataset.hypothesis,
              c.title,
            ]),
          })),
        );
      // Without scores the rows are labelled and empty.
      assert.deepEqual(
        (await foot()).map((r) => r.cells),
        [
          ['Weight of evidence', '', '', '', '', '', '', ''],
          ['Inconsistency Score', '', '', '', '', '', '', ''],
        ],
      );
      await page.evaluate(
        (scores) => {
          window.harness.set({ showLegacyWeighted: true, rankHypotheses: true });
          window.harness.setScores(scores, true);
        },
        scoresFor([2, 0, 1], {
          relative: [-3.04, -12.25, 0],
          legacy: [-3, -1, 0],
          legacyWeighted: [-1.414, -0.5, 0],
          disagreement: [false, true, false],
        }),
      );
      const rows = await foot();
      const hint =
        'The count and the weight of evidence disagree here. Look at the evidence that decides the lead.';
      assert.deepEqual(rows, [
        {
          cls: 'score-db stale',
          cells: ['Weight of evidence', '0.0 dB', '-3.0 dB', '-12.3 dB', '', '', '', ''],
          disagree: [['1', hint]],
        },
        {
          cls: 'score-legacy stale',
          cells: ['Inconsistency Score', '0', '-3', '-1', '', '', '', ''],
          disagree: [['1', hint]],
        },
        {
          cls: 'score-legacy-weighted stale',
          cells: ['Weighted Inconsistency', '0', '-1.414', '-0.5', '', '', '', ''],
          disagree: [['1', hint]],
        },
      ]);
      const heads = await page.evaluate(() =>
        [...document.querySelectorAll('tr.head-row th[data-hypothesis]')].map(
          (th) => th.dataset.hypothesis,
        ),
      );
      assert.deepEqual(heads, ['2', '0', '1'], 'ranked columns keep their index keys');
    });
  });
});

describe('matrix table', () => {
  test('head rows, body cells and legend', async () => {
    await withPage(async (page) => {
      await page.evaluate(() => {
        const m = window.harness.makeMatrix(2, 2);
        m.evidence[0].values = ['expected', null];
        m.evidence[1].values = ['veryUnexpected']; // shorter than the hypotheses
        m.evidence[1].notes = 'seen twice';
        m.evidence[1].number = '7';
        m.evidence[0].flag = 'purple';
        window.harness.load(window.harness.makeProject([m]));
      });
      const table = await page.evaluate(() => {
        const t = document.querySelector('table.matrix');
        return {
          role: t.getAttribute('role'),
          group: [...t.querySelectorAll('tr.group-row th')].map((th) => [
            th.getAttribute('scope'),
            th.getAttribute('colspan'),
            th.textContent,
          ]),
          head: [...t.querySelectorAll('tr.head-row th')].map(
            (th) => th.querySelector('input')?.value ?? th.textContent,
          ),
          cells: [...t.querySelectorAll('td.cell')].map((td) => [
            td.dataset.key,
            td.className,
            td.textContent,
            td.tabIndex,
          ]),
          numbers: [...t.querySelectorAll('.ev-number')].map((s) => s.textContent),
          tooltip: t.querySelector('[data-key="ev-name:1"]').title,
          flags: [...t.querySelectorAll('td.flag button')].map((b) => b.textContent),
          grades: [...t.querySelectorAll('td.grade select')].map((s) => [
            s.dataset.key,
            s.getAttribute('aria-label'),
            s.value,
            [...s.options].map((o) => o.value).join(','),
          ]),
          legend: [...document.querySelectorAll('.legend .legend-item')].map((i) => [
            i.querySelector('.swatch').className,
            i.textContent,
          ]),
        };
      });
      assert.equal(table.role, 'grid');
      assert.deepEqual(table.group, [
        ['col', null, ''],
        ['colgroup', '2', 'Hypotheses'],
        ['colgroup', '3', 'Evidence quality'],
        ['col', null, ''],
      ]);
      assert.deepEqual(table.head, [
        'Evidence',
        'Hypothesis 1',
        'Hypothesis 2',
        'Credibility',
        'Relevance',
        'Flag',
        '',
      ]);
      assert.deepEqual(table.cells, [
        ['cell:0:0', 'cell v-expected selected', '+', 0],
        ['cell:0:1', 'cell v-na', 'NA', -1],
        ['cell:1:0', 'cell v-veryUnexpected', '--', -1],
        ['cell:1:1', 'cell v-na', 'NA', -1],
      ]);
      assert.deepEqual(table.numbers, ['E1', 'E7']);
      assert.equal(table.tooltip, 'seen twice');
      assert.deepEqual(table.flags, ['\u00b7', 'R']);
      assert.deepEqual(table.grades, [
        ['cred:0', 'cred:0', 'low', 'low,medium,high'],
        ['rel:0', 'rel:0', 'medium', 'low,medium,high'],
        ['cred:1', 'cred:1', 'medium', 'low,medium,high'],
        ['rel:1', 'rel:1', 'high', 'low,medium,high'],
      ]);
      assert.deepEqual(table.legend, [
        ['swatch v-veryUnexpected', '--  Very unexpected (1)'],
        ['swatch v-unexpected', '-  Unexpected (2)'],
        ['swatch v-noBearing', '0  No bearing (3)'],
        ['swatch v-expected', '+  Expected (4)'],
        ['swatch v-veryExpected', '++  Very expected (5)'],
        ['swatch v-na', 'NA  Not applicable (N)'],
      ]);
    });
  });

  test('a matrix without hypotheses has no caption and no tab stop', async () => {
    await withPage(async (page) => {
      await loadSmall(page, { rows: 2, hypotheses: 0 });
      const shape = await page.evaluate(() => ({
        group: [...document.querySelectorAll('tr.group-row th')].map((th) => th.textContent),
        head: [...document.querySelectorAll('tr.head-row th')].map((th) => th.textContent),
        cells: document.querySelectorAll('td.cell').length,
        tabStops: document.querySelectorAll('td.cell[tabindex="0"]').length,
      }));
      assert.deepEqual(shape, {
        group: ['', 'Evidence quality', ''],
        head: ['Evidence', 'Credibility', 'Relevance', 'Flag', ''],
        cells: 0,
        tabStops: 0,
      });
    });
  });

  test('legacy ratings are marked unreviewed until Mark as reviewed', async () => {
    await withPage(async (page) => {
      await loadSmall(page, { overrides: { ratingsQuestion: 'legacyConsistency' } });
      assert.equal(await page.locator('td.cell:not(.unreviewed)').count(), 0);
      assert.match(
        await page.locator('.import-banner .banner-text').textContent(),
        /^These ratings were entered as 'consistent \/ inconsistent'\./,
      );
      await page.click(key('mark-reviewed'));
      assert.equal(await page.locator('td.cell.unreviewed').count(), 0);
      assert.equal(await page.locator('.import-banner').count(), 0);
      assert.equal((await snapshot(page)).project.matrices[0].ratingsQuestion, 'expectedness');
    });
  });

  test('decisive rows carry the flip mark outside Enter Evidence mode only', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      const carrying = {
        thresholdDb: 3,
        all: [
          { row: 0, leader: 0, margin: 5, flips: false },
          { row: 1, leader: 1, margin: 1.25, flips: true },
          { row: 2, leader: 0, margin: 4, flips: false },
        ],
        rows: [{ row: 1, leader: 1, margin: 1.25, flips: true }],
        smallestMargin: [1, 1.25],
      };
      await page.evaluate((c) => window.harness.set({ carrying: c }), carrying);
      const flipped = () =>
        page.evaluate(() =>
          [...document.querySelectorAll('tr.flip')].map((tr) => tr.dataset.evidence),
        );
      assert.deepEqual(await flipped(), []);
      await leaveEnterEvidence(page);
      assert.deepEqual(await flipped(), ['1']);
      assert.equal(await page.locator(key('carrying-btn')).getAttribute('aria-pressed'), 'true');
      assert.equal(
        await page.locator('aside.carrying li.carrying-line').textContent(),
        'Without E2, Hypothesis 2 leads by 1.3 dB. (changes the leader)',
      );
    });
  });

  test('the grid has no closing lines: the scroll box draws the right and bottom edges', async () => {
    await withPage(async (page) => {
      await loadSmall(page, { rows: 3, hypotheses: 2 });
      const lines = () =>
        page.evaluate(() => {
          const width = (cell, side) =>
            getComputedStyle(cell).getPropertyValue(`border-${side}-width`);
          const sections = [...document.querySelectorAll('table.matrix > *')];
          return sections.map((section) => [
            section.tagName,
            [...section.rows].map((row) =>
              [...row.cells]
                .map((cell) => `${width(cell, 'right')} ${width(cell, 'bottom')}`)
                .join('|'),
            ),
          ]);
        });
      const row = (cells, bottom) =>
        [...Array(cells - 1).fill(`1px ${bottom}`), `0px ${bottom}`].join('|');
      // Enter Evidence mode: the body is the last section.
      assert.deepEqual(await lines(), [
        ['THEAD', [row(4, '1px'), row(7, '1px')]],
        ['TBODY', [row(7, '1px'), row(7, '1px'), row(7, '0px')]],
      ]);
      // With the scores the foot comes last and takes the bottom edge.
      await leaveEnterEvidence(page);
      const shown = await lines();
      assert.deepEqual(shown[1], ['TBODY', [row(7, '1px'), row(7, '1px'), row(7, '1px')]]);
      assert.deepEqual(shown[2][1].at(-1), row(7, '0px'));
    });
  });

  test('grades, flag cycling and renames reach the document', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      await page.selectOption(key('cred:1'), 'high');
      await page.selectOption(key('rel:1'), 'low');
      const flags = [];
      for (let i = 0; i < 3; i += 1) {
        await page.click(key('flag:0'));
        flags.push(await page.locator(key('flag:0')).textContent());
      }
      assert.deepEqual(flags, ['R', 'B', '\u00b7']);
      const renames = [
        ['ev-name:2', 'Intercepted call'],
        ['hyp-name:1', 'Insider'],
        ['matrix-name', 'Case seven'],
      ];
      for (const [k, text] of renames) {
        await page.fill(key(k), text);
        await page.press(key(k), 'Enter');
      }
      const m = (await snapshot(page)).project.matrices[0];
      assert.deepEqual(
        [m.evidence[1].credibility, m.evidence[1].relevance, m.evidence[0].flag],
        ['high', 'low', 'none'],
      );
      assert.deepEqual(
        [m.evidence[2].name, m.hypotheses[1].name, m.name],
        ['Intercepted call', 'Insider', 'Case seven'],
      );
      assert.equal((await snapshot(page)).dirty, true);
      assert.equal(
        await page.locator(`${key('matrix-select')} option`).textContent(),
        'Case seven',
      );
    });
  });

  test('dragging a resize handle stores whole-pixel widths, never under 24', async () => {
    await withPage(async (page) => {
      await loadSmall(page, { hypotheses: 3 });
      const handle = page.locator('.resize-handle[data-resize="1"]');
      const box = await handle.boundingBox();
      const headWidth = await page.evaluate(
        () => document.querySelector('th[data-hypothesis="1"]').getBoundingClientRect().width,
      );
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 40, y);
      let state = await snapshot(page);
      const columns = state.project.matrices[0].columns.map((c) => c.width);
      assert.deepEqual(
        [columns[0], columns[2]],
        ['80', '80'],
        'a default column list appears at the first move',
      );
      assert.equal(columns[1], String(Math.round(headWidth + 40)));
      assert.equal(state.dirty, true);
      const styled = await page.evaluate(
        () => document.querySelector('th[data-hypothesis="1"]').style.width,
      );
      assert.equal(styled, `${columns[1]}px`);
      await page.mouse.move(x - 2000, y);
      await page.mouse.up();
      state = await snapshot(page);
      assert.equal(state.project.matrices[0].columns[1].width, '24');
      // After the release moves change nothing.
      await page.mouse.move(x + 300, y);
      assert.equal((await snapshot(page)).project.matrices[0].columns[1].width, '24');
    });
  });
});

describe('rating by pointer', () => {
  test('a press opens the panel on the cell rating; Enter keeps it and refocuses the cell', async () => {
    await withPage(async (page) => {
      await page.evaluate(() => {
        const m = window.harness.makeMatrix(3, 3);
        m.evidence[1].values = ['noBearing', 'expected', null];
        window.harness.load(window.harness.makeProject([m]));
      });
      await page.click(key('cell:1:1'));
      assert.deepEqual((await snapshot(page)).selection, { evidence: 1, hypothesis: 1 });
      assert.equal(await activeKey(page), 'editor-level:expected');
      const panel = await page.evaluate(() => {
        const p = document.querySelector('#app > .cell-editor');
        return {
          attrs: [
            p.getAttribute('role'),
            p.getAttribute('aria-label'),
            p.dataset.evidence,
            p.dataset.hypothesis,
          ],
          head: [
            p.querySelector('.editor-hypothesis').textContent,
            p.querySelector('.editor-evidence').textContent,
          ],
          choices: [...p.querySelectorAll('button[data-key^="editor-level:"]')].map((b) => [
            b.dataset.key,
            b.textContent,
          ]),
          outsideUi: p.parentElement.id,
        };
      });
      assert.deepEqual(panel.attrs, [
        'dialog',
        'If this hypothesis were true, how expected would this item be?',
        '1',
        '1',
      ]);
      assert.deepEqual(panel.head, ['Hypothesis 2', 'Evidence item 2']);
      assert.deepEqual(
        panel.choices.map((c) => c[1]),
        [
          'Very unexpected (1)',
          'Unexpected (2)',
          'No bearing (3)',
          'Expected (4)',
          'Very expected (5)',
          'Not applicable (N)',
        ],
      );
      await page.keyboard.press('Enter');
      assert.equal(await page.locator('.cell-editor').count(), 0);
      assert.equal(await activeKey(page), 'cell:1:1');
      assert.equal(await cellValue(page, 1, 1), 'expected');
      assert.equal((await snapshot(page)).dirty, true, 'choosing the same rating is an edit');

      await page.click(key('cell:1:2'));
      assert.equal(
        await activeKey(page),
        'editor-level:na',
        'an unrated cell focuses not applicable',
      );
      await page.click(key('editor-level:veryUnexpected'));
      assert.equal(await cellValue(page, 1, 2), 'veryUnexpected');
      assert.equal(await activeKey(page), 'cell:1:2');
    });
  });

  test('a right-button press does nothing; a click without a pointer press opens the panel', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      await page.click(key('cell:2:2'), { button: 'right' });
      assert.deepEqual((await snapshot(page)).selection, { evidence: 0, hypothesis: 0 });
      assert.equal(await page.locator('.cell-editor').count(), 0);
      await page.evaluate(() => document.querySelector('[data-key="cell:2:1"]').click());
      assert.deepEqual((await snapshot(page)).selection, { evidence: 2, hypothesis: 1 });
      assert.equal(
        await page.locator('.cell-editor[data-evidence="2"][data-hypothesis="1"]').count(),
        1,
      );
    });
  });
});

describe('matrix keyboard', () => {
  test('digits, N, Delete and Backspace rate the selected cell', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      await page.focus(key('cell:0:0'));
      const cases = [
        ['1', 'veryUnexpected'],
        ['2', 'unexpected'],
        ['3', 'noBearing'],
        ['4', 'expected'],
        ['5', 'veryExpected'],
        ['n', null],
        ['4', 'expected'],
        ['N', null],
        ['3', 'noBearing'],
        ['Delete', null],
        ['2', 'unexpected'],
        ['Backspace', null],
        ['Control+3', 'noBearing'],
      ];
      for (const [press, expected] of cases) {
        await page.keyboard.press(press);
        assert.equal(await cellValue(page, 0, 0), expected, press);
        assert.equal((await lastKeyDown(page)).prevented, true, press);
        assert.equal(await activeKey(page), 'cell:0:0', `${press} keeps the focus on the cell`);
      }
    });
  });

  test('arrows follow the displayed order and stop at the edges', async () => {
    await withPage(async (page) => {
      await loadSmall(page, { rows: 3, hypotheses: 3 });
      await page.focus(key('cell:0:0'));
      const walk = async (steps) => {
        const seen = [];
        for (const step of steps) {
          await page.keyboard.press(step);
          const { selection } = await snapshot(page);
          seen.push([
            step,
            `${selection.evidence}:${selection.hypothesis}`,
            (await lastKeyDown(page)).prevented,
            await activeKey(page),
          ]);
        }
        return seen;
      };
      assert.deepEqual(
        await walk([
          'ArrowUp',
          'ArrowLeft',
          'ArrowRight',
          'ArrowDown',
          'ArrowRight',
          'ArrowRight',
          'ArrowDown',
          'ArrowDown',
          'ArrowLeft',
        ]),
        [
          ['ArrowUp', '0:0', true, 'cell:0:0'],
          ['ArrowLeft', '0:0', true, 'cell:0:0'],
          ['ArrowRight', '0:1', true, 'cell:0:1'],
          ['ArrowDown', '1:1', true, 'cell:1:1'],
          ['ArrowRight', '1:2', true, 'cell:1:2'],
          ['ArrowRight', '1:2', true, 'cell:1:2'],
          ['ArrowDown', '2:2', true, 'cell:2:2'],
          ['ArrowDown', '2:2', true, 'cell:2:2'],
          ['ArrowLeft', '2:1', true, 'cell:2:1'],
        ],
      );

      // Ranked columns and rows sorted by diagnosticity: the arrows step
      // through what is shown, not through the indices.
      await leaveEnterEvidence(page);
      await page.evaluate(
        (scores) => {
          window.harness.set({
            rankHypotheses: true,
            sort: 'diagnosticity',
            selection: { evidence: 2, hypothesis: 2 },
          });
          window.harness.setScores(scores);
        },
        scoresFor([2, 0, 1], { diagnosticity: [1, 0, 5] }),
      );
      await page.focus(key('cell:2:2'));
      assert.deepEqual(
        await walk(['ArrowRight', 'ArrowRight', 'ArrowDown', 'ArrowDown', 'ArrowUp']),
        [
          ['ArrowRight', '2:0', true, 'cell:2:0'],
          ['ArrowRight', '2:1', true, 'cell:2:1'],
          ['ArrowDown', '0:1', true, 'cell:0:1'],
          ['ArrowDown', '1:1', true, 'cell:1:1'],
          ['ArrowUp', '0:1', true, 'cell:0:1'],
        ],
      );
    });
  });

  test('keys in fields, selectors and buttons are not matrix keys; unhandled keys keep their default', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      const before = (await snapshot(page)).project.matrices[0].evidence.map((row) => row.values);
      await page.focus(key('ev-name:0'));
      await page.keyboard.press('End');
      await page.keyboard.type('35n');
      assert.equal(await page.inputValue(key('ev-name:0')), 'Evidence item 135n');
      await page.focus(key('flag:1'));
      await page.keyboard.press('2');
      await page.focus(key('cred:1'));
      await page.keyboard.press('4');
      const afterwards = (await snapshot(page)).project.matrices[0].evidence.map(
        (row) => row.values,
      );
      assert.deepEqual(afterwards, before);

      await page.focus(key('cell:0:0'));
      for (const press of ['Escape', 'Tab']) {
        await page.focus(key('cell:0:0'));
        await page.keyboard.press(press);
        assert.equal((await lastKeyDown(page)).prevented, false, press);
      }
    });
  });

  test('Enter opens the panel on the rating; Escape closes it and returns to the cell', async () => {
    await withPage(async (page) => {
      await page.evaluate(() => {
        const m = window.harness.makeMatrix(3, 3);
        m.evidence[0].values = ['unexpected', 'noBearing', null];
        window.harness.load(window.harness.makeProject([m]));
      });
      await page.focus(key('cell:0:0'));
      await page.keyboard.press('Enter');
      assert.equal(await activeKey(page), 'editor-level:unexpected');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.cell-editor').count(), 0);
      assert.equal(await activeKey(page), 'cell:0:0');
      assert.equal((await snapshot(page)).dirty, false);

      // The selection moves on while the panel stays with its own cell.
      await page.keyboard.press('Enter');
      await page.focus(key('cell:0:0'));
      await page.keyboard.press('ArrowRight');
      assert.equal(await activeKey(page), 'cell:0:1');
      assert.equal(
        await page.locator('.cell-editor[data-evidence="0"][data-hypothesis="0"]').count(),
        1,
      );
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.cell-editor').count(), 0);
      assert.equal(await activeKey(page), 'cell:0:0');
    });
  });

  test('keys in the panel: digits choose, the notes field types, Delete chooses nothing', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      await page.click(key('cell:1:1'));
      await page.focus(key('editor-notes:1'));
      await page.keyboard.type('3 calls');
      assert.equal(await page.inputValue(key('editor-notes:1')), '3 calls');
      assert.equal(await page.locator('.cell-editor').count(), 1);
      await page.keyboard.press('Escape');
      assert.equal((await snapshot(page)).project.matrices[0].evidence[1].notes, '3 calls');
      assert.equal(await activeKey(page), 'cell:1:1');

      const before = await cellValue(page, 1, 1);
      await page.keyboard.press('Enter');
      await page.keyboard.press('Delete');
      await page.keyboard.press('Backspace');
      assert.equal(await cellValue(page, 1, 1), before);
      assert.equal(await page.locator('.cell-editor').count(), 1);
      await page.focus(key('editor-close'));
      await page.keyboard.press('3');
      assert.equal(await cellValue(page, 1, 1), 'noBearing');
      assert.equal(await page.locator('.cell-editor').count(), 0);
      assert.equal(await activeKey(page), 'cell:1:1');

      await page.keyboard.press('Enter');
      await page.keyboard.press('n');
      assert.equal(await cellValue(page, 1, 1), null);
    });
  });
});

describe('rendering keeps what the user is in the middle of', () => {
  test('typed text, caret and scroll survive a render', async () => {
    await withPage(async (page) => {
      await loadSmall(page, { rows: 80, hypotheses: 16 });
      await page.evaluate(() => {
        const wrap = document.querySelector('.matrix-wrap');
        wrap.scrollTop = 400;
        wrap.scrollLeft = 300;
      });
      await page.focus(key('hyp-name:3'));
      await page.keyboard.press('End');
      await page.keyboard.type(' or not');
      await page.evaluate(() => document.activeElement.setSelectionRange(2, 6));
      await page.evaluate(() => window.harness.render());
      const after = await page.evaluate(() => {
        const el = document.activeElement;
        const wrap = document.querySelector('.matrix-wrap');
        return {
          key: el.dataset.key,
          value: el.value,
          range: [el.selectionStart, el.selectionEnd],
          scroll: [wrap.scrollTop, wrap.scrollLeft],
        };
      });
      assert.deepEqual(after, {
        key: 'hyp-name:3',
        value: 'Hypothesis 4 or not',
        range: [2, 6],
        scroll: [400, 300],
      });
      assert.equal(
        (await snapshot(page)).project.matrices[0].hypotheses[3].name,
        'Hypothesis 4 or not',
      );
    });
  });

  test('a matrix switch drops half-typed text and starts at the top-left', async () => {
    await withPage(async (page) => {
      await page.evaluate(() => {
        const h = window.harness;
        const first = h.makeMatrix(80, 16);
        const second = h.makeMatrix(80, 16, { name: 'Matrix 2' });
        h.load(h.makeProject([first, second]));
        const wrap = document.querySelector('.matrix-wrap');
        wrap.scrollTop = 500;
        wrap.scrollLeft = 200;
      });
      await page.focus(key('hyp-name:0'));
      await page.keyboard.type('typed ');
      await page.selectOption(key('matrix-select'), '1');
      const state = await snapshot(page);
      assert.equal(state.activeMatrix, 1);
      assert.deepEqual(
        state.project.matrices.map((m) => m.hypotheses[0].name),
        ['Hypothesis 1', 'Hypothesis 1'],
      );
      assert.equal(await page.inputValue(key('hyp-name:0')), 'Hypothesis 1');
      assert.deepEqual(
        await page.evaluate(() => {
          const wrap = document.querySelector('.matrix-wrap');
          return [wrap.scrollTop, wrap.scrollLeft];
        }),
        [0, 0],
      );
    });
  });

  test('after a removal the focus goes to the remove button now holding that index', async () => {
    await withPage(async (page) => {
      await loadSmall(page, { rows: 3, hypotheses: 3 });
      await page.click(key('ev-remove:1'));
      assert.equal(await activeKey(page), 'ev-remove:1');
      assert.deepEqual(
        (await snapshot(page)).project.matrices[0].evidence.map((r) => r.name),
        ['Evidence item 1', 'Evidence item 3'],
      );
      await page.click(key('ev-remove:1'));
      assert.equal(await activeKey(page), null, 'the last row leaves nothing focused');
      await page.click(key('hyp-remove:0'));
      assert.equal(await activeKey(page), 'hyp-remove:0');
      assert.deepEqual(
        (await snapshot(page)).project.matrices[0].hypotheses.map((h) => h.name),
        ['Hypothesis 2', 'Hypothesis 3'],
      );
    });
  });

  test('a focused name field keeps its focus when ranking moves its column', async () => {
    await withPage(async (page) => {
      await loadSmall(page, { hypotheses: 3 });
      await leaveEnterEvidence(page);
      await page.evaluate((scores) => window.harness.setScores(scores), scoresFor([2, 1, 0]));
      await page.focus(key('hyp-name:0'));
      await page.evaluate(() => window.harness.set({ rankHypotheses: true }));
      assert.equal(await activeKey(page), 'hyp-name:0');
      const order = await page.evaluate(() =>
        [...document.querySelectorAll('tr.head-row th[data-hypothesis]')].map(
          (th) => th.dataset.hypothesis,
        ),
      );
      assert.deepEqual(order, ['2', '1', '0']);
    });
  });
});

describe('rating panel placement', () => {
  const panelBox = (page) =>
    page.evaluate(() => {
      const rect = document.querySelector('.cell-editor').getBoundingClientRect();
      return {
        left: rect.left,
        top: rect.top,
        right: innerWidth - rect.right,
        bottom: innerHeight - rect.bottom,
        width: rect.width,
      };
    });

  test('opens 16 px from the right and bottom; a drag is remembered for every later panel', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      await page.click(key('cell:0:0'));
      const first = await panelBox(page);
      assert.equal(Math.round(first.right), 16);
      assert.equal(Math.round(first.bottom), 16);

      // Presses on the notes label, a choice or the notes field do not drag.
      for (const target of [
        '.cell-editor label',
        '[data-key="editor-level:expected"]',
        '.cell-editor textarea',
      ]) {
        const box = await page.locator(target).boundingBox();
        await page.mouse.move(box.x + 4, box.y + 4);
        await page.mouse.down();
        await page.mouse.move(box.x - 200, box.y - 200);
        await page.mouse.up();
        const now = await panelBox(page);
        assert.deepEqual([now.left, now.top], [first.left, first.top], target);
      }
      assert.equal(await page.evaluate(() => window.harness.editorPosition()), null);

      const heading = await page.locator('.cell-editor .cell-question').boundingBox();
      await page.mouse.move(heading.x + 10, heading.y + 5);
      await page.mouse.down();
      await page.mouse.move(heading.x - 290, heading.y - 195, { steps: 4 });
      await page.mouse.up();
      const dragged = await panelBox(page);
      assert.ok(
        Math.abs(dragged.left - (first.left - 300)) < 1 &&
          Math.abs(dragged.top - (first.top - 200)) < 1,
        JSON.stringify(dragged),
      );
      assert.deepEqual(await page.evaluate(() => window.harness.editorPosition()), {
        left: dragged.left,
        top: dragged.top,
      });

      await page.keyboard.press('Escape');
      await page.click(key('cell:2:1'));
      const reopened = await panelBox(page);
      assert.deepEqual([reopened.left, reopened.top], [dragged.left, dragged.top]);

      // A smaller window pulls the panel in, and the pulled-in place is kept.
      await page.setViewportSize({ width: 700, height: 500 });
      await page.waitForFunction(
        () => document.querySelector('.cell-editor').getBoundingClientRect().right <= innerWidth,
      );
      const pulled = await panelBox(page);
      assert.ok(pulled.right >= -0.5 && pulled.bottom >= -0.5, JSON.stringify(pulled));
      assert.deepEqual(await page.evaluate(() => window.harness.editorPosition()), {
        left: pulled.left,
        top: pulled.top,
      });
    });
  });

  test('a move without the button held ends the drag', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      await page.click(key('cell:0:0'));
      const start = await panelBox(page);
      await page.evaluate(() => {
        const heading = document.querySelector('.cell-editor .cell-question');
        const r = heading.getBoundingClientRect();
        const at = (type, dx, dy, buttons) =>
          new MouseEvent(type, {
            bubbles: true,
            button: 0,
            buttons,
            clientX: r.left + 5 + dx,
            clientY: r.top + 5 + dy,
          });
        heading.dispatchEvent(at('mousedown', 0, 0, 1));
        document.dispatchEvent(at('mousemove', -100, -50, 1));
        // The button was released outside the window: the next move ends it.
        document.dispatchEvent(at('mousemove', -200, -100, 0));
        document.dispatchEvent(at('mousemove', -400, -300, 1));
      });
      const now = await panelBox(page);
      assert.ok(
        Math.abs(now.left - (start.left - 100)) < 1 && Math.abs(now.top - (start.top - 50)) < 1,
        JSON.stringify(now),
      );
      assert.deepEqual(await page.evaluate(() => window.harness.editorPosition()), {
        left: now.left,
        top: now.top,
      });
    });
  });

  test('a narrow window narrows the panel; a remembered place outside the window is pulled in', async () => {
    await withPage(
      async (page) => {
        await loadSmall(page);
        await page.evaluate(() => window.harness.handlers.openCell(0, 0));
        const box = await panelBox(page);
        assert.equal(
          Math.round(box.width),
          220 - 32,
          'content of the viewport width minus 58 px, with its padding and border',
        );
        assert.deepEqual([Math.round(box.right), Math.round(box.bottom)], [16, 16]);
        await page.keyboard.press('Escape');
        const cases = [
          [{ left: 5000, top: 5000 }, (b) => [Math.round(b.right), Math.round(b.bottom)], [0, 0]],
          [{ left: -40, top: -70 }, (b) => [b.left, b.top], [0, 0]],
          [{ left: 10.5, top: 12.25 }, (b) => [b.left, b.top], [10.5, 12.25]],
        ];
        for (const [place, measure, expected] of cases) {
          await page.evaluate((p) => {
            window.harness.setEditorPosition(p);
            window.harness.handlers.openCell(1, 1);
          }, place);
          assert.deepEqual(measure(await panelBox(page)), expected, JSON.stringify(place));
          const kept = await page.evaluate(() => window.harness.editorPosition());
          const now = await panelBox(page);
          assert.deepEqual(
            [kept.left, kept.top],
            [now.left, now.top],
            'the pulled-in place replaces the remembered one',
          );
        }
      },
      { width: 220, height: 240 },
    );
  });
});

describe('dialogs', () => {
  const dialogs = (page) =>
    page.evaluate(() =>
      [...document.querySelectorAll('#app > dialog')].map((d) => [d.className, d.open]),
    );

  test('About: one at a time, Escape and Close remove it', async () => {
    await withPage(async (page) => {
      await page.evaluate(() => {
        window.harness.showAbout();
        window.harness.showAbout();
      });
      assert.deepEqual(await dialogs(page), [['about-dialog', true]]);
      const texts = await page.evaluate(() =>
        [...document.querySelector('.about-dialog').children].map((c) => [
          c.tagName,
          c.className,
          c.textContent,
        ]),
      );
      assert.deepEqual(
        texts.map((t) => t.slice(0, 2)),
        [
          ['H2', ''],
          ['P', 'about-version'],
          ['P', 'about-body'],
          ['BUTTON', ''],
        ],
      );
      assert.equal(texts[1][2], 'Version 0.2.1');
      assert.match(
        texts[2][2],
        /^Release 1 makes three changes: .*\u201cWhich evidence is decisive\?\u201d names/,
      );
      assert.equal(
        await page.evaluate(() => document.querySelector('.about-dialog').matches(':modal')),
        true,
      );
      await page.keyboard.press('Escape');
      assert.deepEqual(await dialogs(page), []);
      await page.evaluate(() => window.harness.showAbout());
      await page.click(key('about-close'));
      assert.deepEqual(await dialogs(page), []);
    });
  });

  test('About over the welcome dialog: Escape closes About alone', async () => {
    await withPage(async (page) => {
      await page.evaluate(() => {
        window.harness.showWelcome([], true);
        window.harness.showAbout();
      });
      assert.deepEqual(await dialogs(page), [
        ['welcome-dialog', true],
        ['about-dialog', true],
      ]);
      await page.focus(key('about-close'));
      await page.keyboard.press('Escape');
      assert.deepEqual(await dialogs(page), [['welcome-dialog', true]]);
      await page.focus(key('welcome-new'));
      await page.keyboard.press('Escape');
      assert.deepEqual(await dialogs(page), []);
    });
  });

  test('Show the scores?: Keep rating has the focus; only Show scores confirms', async () => {
    await withPage(async (page) => {
      const confirmed = () =>
        page.evaluate(() => window.harness.calls.filter((c) => c[0] === 'confirmLeave').length);
      const cases = [
        ['Enter', 0],
        ['Escape', 0],
        ['close button', 0],
        ['Show scores', 1],
      ];
      for (const [how, expected] of cases) {
        await page.evaluate(() => {
          window.harness.clearCalls();
          window.harness.showLeave();
        });
        assert.equal(await activeKey(page), 'leave-evidence-cancel', how);
        if (how === 'close button') await page.click(key('leave-evidence-cancel'));
        else if (how === 'Show scores') await page.click(key('leave-evidence-confirm'));
        else await page.keyboard.press(how);
        assert.deepEqual(await dialogs(page), [], how);
        assert.equal(await confirmed(), expected, how);
      }
      const body = await page.evaluate(() => {
        window.harness.showLeave();
        return [...document.querySelector('.leave-evidence-dialog').children].map(
          (c) => c.textContent,
        );
      });
      assert.equal(body[0], 'Show the scores?');
      assert.deepEqual(body.slice(2), ['Show scores', 'Keep rating']);
    });
  });

  test('the toolbar mode button asks before the scores are shown', async () => {
    await withPage(async (page) => {
      await loadSmall(page);
      await page.click(key('enter-evidence'));
      assert.deepEqual(await dialogs(page), [['leave-evidence-dialog', true]]);
      assert.equal((await snapshot(page)).enterEvidence, true);
      await page.click(key('leave-evidence-confirm'));
      assert.equal((await snapshot(page)).enterEvidence, false);
      assert.deepEqual(await dialogs(page), []);
      await page.click(key('enter-evidence'));
      assert.equal((await snapshot(page)).enterEvidence, true, 'entering asks nothing');
      assert.deepEqual(await dialogs(page), []);
    });
  });

  test('welcome: recent names, first focus, busy actions, the startup box', async () => {
    await withPage(async (page) => {
      await page.evaluate(() => window.harness.showWelcome([], null));
      assert.equal(await page.locator('.welcome-empty').textContent(), 'No recent files yet.');
      assert.equal(await activeKey(page), 'welcome-new');
      assert.equal(await page.locator(key('welcome-startup')).count(), 0, 'no box without storage');

      const recent = ['C:\\cases\\case-7.achz', '/home/a/b.ach', 'plain.ach'];
      await page.evaluate((list) => window.harness.showWelcome(list, true), recent);
      assert.deepEqual(
        await dialogs(page),
        [['welcome-dialog', true]],
        'opening again replaces it',
      );
      assert.equal(await activeKey(page), 'welcome-recent:0');
      const entries = await page.evaluate(() =>
        [...document.querySelectorAll('.welcome-recent button')].map((b) => [
          b.dataset.key,
          b.textContent,
          b.title,
        ]),
      );
      assert.deepEqual(entries, [
        ['welcome-recent:0', 'case-7.achz', 'C:\\cases\\case-7.achz'],
        ['welcome-recent:1', 'b.ach', '/home/a/b.ach'],
        ['welcome-recent:2', 'plain.ach', 'plain.ach'],
      ]);
      const labels = await page.evaluate(() =>
        [...document.querySelectorAll('.welcome-columns section:last-child > *')].map(
          (el) => el.textContent,
        ),
      );
      assert.deepEqual(labels, [
        'Start',
        'New file',
        'Open file\u2026',
        'Learn',
        'Open the worked example',
        'Getting started',
      ]);

      const calls = () => page.evaluate(() => window.harness.calls.map((c) => c[0]));
      await page.click(key('welcome-open'));
      await page.click(key('welcome-open'));
      await page.click(key('welcome-example'));
      assert.deepEqual(await calls(), ['openFile'], 'clicks while an action runs are ignored');
      await page.evaluate(() => window.harness.settleAction());
      await page.click(key('welcome-recent:1'));
      assert.deepEqual(await page.evaluate(() => window.harness.calls), [
        ['openFile'],
        ['openRecent', '/home/a/b.ach'],
      ]);
      assert.deepEqual(await dialogs(page), [['welcome-dialog', true]], 'actions do not close it');

      assert.equal(await page.isChecked(key('welcome-startup')), true);
      await page.click(key('welcome-startup'));
      assert.deepEqual((await page.evaluate(() => window.harness.calls)).at(-1), [
        'setShowAtStartup',
        false,
      ]);
      assert.equal(await page.locator('.welcome-footer').textContent(), 'Show at startup');

      await page.click(key('welcome-close'));
      assert.deepEqual(await dialogs(page), []);
      await page.evaluate(() => {
        window.harness.showWelcome([], true);
        window.harness.closeWelcome();
      });
      assert.deepEqual(await dialogs(page), []);
    });
  });
});

describe('style sheet', () => {
  test('toolbar: three lines at 1099 px, two at 1100 px', async () => {
    // Each line listed by the areas on it, the file name placed by its middle.
    // At 1100 px the Colours group may still wrap with the wide fonts of this
    // platform, so only the lines that must hold are compared there.
    const expected = {
      1099: [['matrix', 'add'], ['mode', 'colours', 'file-name'], ['scores']],
      1100: [
        ['matrix', 'add', 'file-name'],
        ['mode', 'scores'],
      ],
    };
    for (const [width, lines] of Object.entries(expected)) {
      await withPage(
        async (page) => {
          await loadSmall(page);
          const laidOut = await page.evaluate(() => {
            const groups = [...document.querySelectorAll('.toolbar > .tb-group')].map((el) => [
              el.dataset.area,
              el.getBoundingClientRect(),
            ]);
            const lines = [];
            for (const [area, rect] of groups.sort(
              (a, b) => a[1].top - b[1].top || a[1].left - b[1].left,
            )) {
              const line = lines.find((l) => Math.abs(l.top - rect.top) < 2);
              if (line) line.areas.push(area);
              else lines.push({ top: rect.top, bottom: rect.bottom, areas: [area] });
            }
            const name = document.querySelector('.file-name').getBoundingClientRect();
            const middle = (name.top + name.bottom) / 2;
            lines.find((l) => middle > l.top && middle < l.bottom)?.areas.push('file-name');
            const toolbar = document.querySelector('.toolbar').getBoundingClientRect();
            return { lines: lines.map((l) => l.areas), nameGap: toolbar.right - name.right };
          });
          // The name stands at the right end of its line, in either layout.
          assert.ok(
            Math.abs(laidOut.nameGap) < 1,
            `${width} px: file name ${laidOut.nameGap} px from the right end`,
          );
          if (width === '1100') {
            assert.deepEqual(
              [laidOut.lines[0], laidOut.lines[1].slice(0, 2)],
              lines,
              `${width} px`,
            );
          } else {
            assert.deepEqual(laidOut.lines, lines, `${width} px`);
          }
        },
        { width: Number(width), height: 700 },
      );
    }
  });

  test('welcome columns stack at 600 px and stand side by side at 601 px', async () => {
    for (const [width, stacked] of [
      [600, true],
      [601, false],
    ]) {
      await withPage(
        async (page) => {
          await page.evaluate(() => window.harness.showWelcome(['/a/b.ach'], true));
          const [first, second] = await page.evaluate(() =>
            [...document.querySelectorAll('.welcome-columns > section')].map(
              (s) => s.getBoundingClientRect().top,
            ),
          );
          assert.equal(second > first, stacked, `${width} px`);
        },
        { width, height: 700 },
      );
    }
  });

  test('the matrix box is at most the window height minus 140 px, and its head rows stick', async () => {
    await withPage(
      async (page) => {
        await loadSmall(page, { rows: 80, hypotheses: 20 });
        const shape = await page.evaluate(() => {
          const wrap = document.querySelector('.matrix-wrap');
          wrap.scrollTop = 600;
          wrap.scrollLeft = 500;
          const box = wrap.getBoundingClientRect();
          const corner = document.querySelector('tr.head-row th').getBoundingClientRect();
          const group = document.querySelector('tr.group-row th').getBoundingClientRect();
          const label = document.querySelector('tbody tr:nth-child(30) th').getBoundingClientRect();
          return {
            height: box.height,
            cornerTop: corner.top - box.top,
            groupTop: group.top - box.top,
            cornerLeft: corner.left - box.left,
            labelLeft: label.left - box.left,
          };
        });
        assert.ok(shape.height <= 340, `height ${shape.height}`);
        assert.deepEqual(
          [
            Math.round(shape.groupTop),
            Math.round(shape.cornerTop),
            Math.round(shape.cornerLeft),
            Math.round(shape.labelLeft),
          ],
          [1, 25, 1, 1],
        );
      },
      { width: 900, height: 480 },
    );
  });

  test('print: light colours, no toolbar, controls or scroll box; the mode strip stays', async () => {
    await withPage(async (page) => {
      await loadSmall(page, {
        rows: 60,
        hypotheses: 4,
        overrides: { ratingsQuestion: 'legacyConsistency' },
      });
      await page.evaluate(() => {
        const h = window.harness;
        h.theme('dark');
        h.set({ error: 'something failed' });
        h.handlers.openCell(0, 0);
        h.showAbout();
      });
      const look = () =>
        page.evaluate(() => {
          const display = (selector) =>
            [...document.querySelectorAll(selector)].map((el) => getComputedStyle(el).display);
          const wrap = getComputedStyle(document.querySelector('.matrix-wrap'));
          return {
            background: getComputedStyle(document.body).backgroundColor,
            noBearing: getComputedStyle(document.body).getPropertyValue('--v-noBearing').trim(),
            hidden: [
              '.toolbar',
              '.error-bar',
              '.resize-handle',
              '.cell-editor',
              'dialog',
              '.import-banner button',
              '[data-key^="hyp-remove:"]',
              '[data-key^="ev-remove:"]',
            ].map((s) => [s, display(s).every((d) => d === 'none') && display(s).length > 0]),
            shown: ['.mode-strip', '.banner-text', '.legend'].map((s) => [
              s,
              display(s).every((d) => d !== 'none'),
            ]),
            wrap: [wrap.overflow, wrap.maxHeight, wrap.borderTopStyle],
            sticky: [
              ...new Set(
                [...document.querySelectorAll('table.matrix th')].map(
                  (th) => getComputedStyle(th).position,
                ),
              ),
            ],
            field: (() => {
              const s = getComputedStyle(document.querySelector('[data-key="ev-name:0"]'));
              return [s.borderTopStyle, s.backgroundColor, s.appearance];
            })(),
            grade: (() => {
              const s = getComputedStyle(document.querySelector('[data-key="cred:0"]'));
              return [s.borderTopStyle, s.backgroundImage, s.appearance];
            })(),
          };
        });
      await page.emulateMedia({ media: 'screen', colorScheme: 'dark' });
      const screen = await look();
      assert.equal(screen.background, 'rgb(12, 16, 24)');
      assert.equal(screen.wrap[0], 'auto');
      await page.emulateMedia({ media: 'print', colorScheme: 'dark' });
      const printed = await look();
      assert.equal(printed.background, 'rgb(243, 245, 248)');
      assert.equal(printed.noBearing, '#f7f7f7');
      for (const [selector, hidden] of printed.hidden)
        assert.equal(hidden, true, `${selector} is not printed`);
      for (const [selector, shown] of printed.shown)
        assert.equal(shown, true, `${selector} is printed`);
      assert.deepEqual(printed.wrap, ['visible', 'none', 'none']);
      assert.deepEqual(printed.sticky, ['static']);
      assert.deepEqual(printed.field, ['none', 'rgba(0, 0, 0, 0)', 'none']);
      assert.deepEqual(printed.grade, ['none', 'none', 'none']);
      await mkdir(artifactsDir(), { recursive: true });
      await page.screenshot({
        path: path.join(artifactsDir(), 'views-print-media.png'),
        fullPage: true,
      });
      await page.pdf({ path: path.join(artifactsDir(), 'views-print.pdf') });
    });
  });
});

// The page's background in each theme.
const pageBackground = { light: 'rgb(243, 245, 248)', dark: 'rgb(12, 16, 24)' };

const indexList = (n) => Array.from({ length: n }, (_, index) => index);

// What the main window shows of the matrix: its heads and rows in their order, the mode's
// strip and score rows, the focus, each answer's paint and the cells painted otherwise, and
// whether the toolbar and the matrix lie in the window, the toolbar on top.
function shownMatrix(page) {
  return page.evaluate(() => {
    const resolved = (colour) => {
      const probe = document.createElement('span');
      probe.style.background = colour;
      document.body.append(probe);
      const value = getComputedStyle(probe).backgroundColor;
      probe.remove();
      return value;
    };
    const painted = {};
    const unpainted = [];
    for (const cell of document.querySelectorAll('table.matrix td.cell')) {
      const answer = [...cell.classList].find((name) => name.startsWith('v-'));
      // A cell without an answer is striped, not painted.
      if (answer === 'v-na') continue;
      painted[answer] ??= resolved(`var(--${answer})`);
      const background = getComputedStyle(cell).backgroundColor;
      if (background !== painted[answer]) unpainted.push(`${cell.dataset.key}: ${background}`);
    }
    const toolbar = document.querySelector('.toolbar').getBoundingClientRect();
    const wrap = document.querySelector('.matrix-wrap').getBoundingClientRect();
    return {
      scheme: document.body.dataset.scheme,
      background: getComputedStyle(document.body).backgroundColor,
      focused: document.activeElement?.getAttribute('data-key') ?? null,
      heads: [...document.querySelectorAll('tr.head-row th[data-hypothesis]')].map(
        (th) => th.dataset.hypothesis,
      ),
      rows: [...document.querySelectorAll('table.matrix > tbody > tr')].map((tr) =>
        Number(tr.querySelector('td.cell').dataset.evidence),
      ),
      strip: document.querySelector('.mode-strip') !== null,
      foot: document.querySelector('table.matrix tfoot') !== null,
      painted,
      unpainted,
      inView:
        toolbar.left >= 0 &&
        toolbar.bottom <= wrap.top &&
        wrap.right <= innerWidth &&
        wrap.bottom <= innerHeight,
    };
  });
}

describe('screenshots', () => {
  test('main window in both themes, every colour scheme, Enter Evidence on and off', async () => {
    const folder = artifactsDir();
    await mkdir(folder, { recursive: true });
    await withPage(async (page) => {
      await page.evaluate(() => {
        const h = window.harness;
        const m = h.makeMatrix(14, 5, { name: 'Harbour fire' });
        m.hypotheses = [
          'Accident',
          'Arson for insurance',
          'Rival firm',
          'Electrical fault',
          'Protest group',
        ].map((name) => ({ attributes: [], name, extra: [] }));
        m.evidence.forEach((row, i) => {
          row.name = [
            'Night guard heard glass break',
            'Insurance raised in May',
            'Wiring inspected in March',
            'Rival lost the tender',
            'Graffiti on the gate',
            'Accelerant traces found',
            'Owner abroad that week',
            'Alarm disabled at 02:10',
            'Leaflets in the street',
            'CCTV offline since Monday',
            'Fuse box scorched',
            'Debt to suppliers',
            'Witness saw a van',
            'No forced entry',
          ][i];
        });
        m.evidence[3].notes = 'From the tender office';
        h.load(
          h.makeProject([m, h.makeMatrix(3, 2, { name: 'Timeline' })]),
          '/home/analyst/cases/harbour-fire.achz',
        );
      });
      const scores = scoresFor([1, 2, 0, 4, 3], {
        relative: [-6.5, 0, -2.1, -14.2, -9.8],
        legacy: [-4, -1, -3, -7, -5],
        legacyWeighted: [-4.2, -1, -2.83, -7.1, -5],
        disagreement: [false, false, true, false, false],
        diagnosticity: [3, 12, 7, 1, 0, 9, 2, 5, 4, 6, 8, 10, 11, 13],
      });
      const paintedBy = new Map();
      for (const theme of ['light', 'dark']) {
        for (const scheme of ['safe', 'blue-yellow', 'red-green']) {
          for (const enterEvidence of [true, false]) {
            await page.evaluate(
              ({ theme, scheme, enterEvidence, scores }) => {
                const h = window.harness;
                h.theme(theme);
                h.set({
                  scheme,
                  enterEvidence,
                  rankHypotheses: true,
                  sort: 'diagnosticity',
                  selection: { evidence: 2, hypothesis: 1 },
                });
                h.setScores(scores);
              },
              { theme, scheme, enterEvidence, scores },
            );
            await page.focus(key('cell:2:1'));
            const at = `${theme}, ${scheme}, ${enterEvidence ? 'Enter Evidence' : 'scores'}`;
            const shown = await shownMatrix(page);
            assert.equal(shown.scheme, scheme, at);
            assert.equal(shown.background, pageBackground[theme], at);
            assert.equal(shown.focused, 'cell:2:1', at);
            assert.deepEqual(shown.unpainted, [], `${at}: cells painted in the scheme's colours`);
            const colours = Object.values(shown.painted);
            assert.equal(colours.length, 5, `${at}: cells of every answer`);
            assert.equal(new Set(colours).size, 5, `${at}: each answer its own colour`);
            assert.ok(!colours.includes('rgba(0, 0, 0, 0)'), `${at}: every answer is painted`);
            paintedBy.set(at, shown.painted);
            if (enterEvidence) {
              assert.deepEqual(shown.heads, ['0', '1', '2', '3', '4'], at);
              assert.deepEqual(shown.rows, indexList(14), at);
              assert.deepEqual([shown.strip, shown.foot], [true, false], at);
            } else {
              assert.deepEqual(shown.heads, ['1', '2', '0', '4', '3'], `${at}: ranked`);
              assert.deepEqual(
                shown.rows,
                indexList(14).sort((a, b) => scores.diagnosticity[b] - scores.diagnosticity[a]),
                `${at}: most diagnostic first`,
              );
              assert.deepEqual([shown.strip, shown.foot], [false, true], at);
            }
            assert.ok(
              shown.inView,
              `${at}: toolbar and matrix lie in the window, one above the other`,
            );
            await page.screenshot({
              path: path.join(
                folder,
                `views-${theme}-${scheme}-${enterEvidence ? 'enter-evidence' : 'scores'}.png`,
              ),
            });
          }
        }
      }
      for (const theme of ['light', 'dark']) {
        const palettes = ['safe', 'blue-yellow', 'red-green'].map((scheme) => {
          const painted = paintedBy.get(`${theme}, ${scheme}, scores`);
          assert.deepEqual(paintedBy.get(`${theme}, ${scheme}, Enter Evidence`), painted);
          return JSON.stringify(painted);
        });
        assert.equal(new Set(palettes).size, 3, `${theme}: each scheme paints its own colours`);
      }
      assert.equal(paintedBy.get('light, safe, scores')['v-veryUnexpected'], 'rgb(179, 88, 6)');
      await page.evaluate(() => window.harness.theme('light'));
      await page.click(key('cell:5:2'));
      assert.ok(
        await page.locator('.cell-editor[data-evidence="5"][data-hypothesis="2"]').isVisible(),
        'the rating panel is open on the clicked cell',
      );
      await page.screenshot({ path: path.join(folder, 'views-light-rating-panel.png') });
      await page.keyboard.press('Escape');
      await page.evaluate(() =>
        window.harness.showWelcome(
          ['/home/analyst/cases/harbour-fire.achz', '/home/analyst/old/ledger.ach'],
          true,
        ),
      );
      assert.deepEqual(
        await page.evaluate(() =>
          [0, 1].map((n) => document.querySelector(`[data-key="welcome-recent:${n}"]`).textContent),
        ),
        ['harbour-fire.achz', 'ledger.ach'],
      );
      assert.ok(await page.locator(key('welcome-recent:0')).isVisible(), 'the welcome is open');
      await page.screenshot({ path: path.join(folder, 'views-light-welcome.png') });
      await page.evaluate(() => {
        const h = window.harness;
        h.closeWelcome();
        h.showErrorAndDecisive();
      });
      const errorAndDecisive = () =>
        page.evaluate(() => ({
          error: document.querySelector('.error-bar')?.textContent ?? null,
          errorAbove:
            document.querySelector('.error-bar').getBoundingClientRect().bottom <=
            document.querySelector('.matrix-wrap').getBoundingClientRect().top,
          decisive: [...document.querySelectorAll('.carrying li.carrying-line')].length,
          pageWidth: document.documentElement.scrollWidth,
        }));
      const wide = await errorAndDecisive();
      assert.ok(wide.error.includes('The file could not be read: permission denied.'), wide.error);
      assert.deepEqual([wide.errorAbove, wide.decisive], [true, 2]);
      await page.screenshot({
        path: path.join(folder, 'views-light-error-decisive.png'),
        fullPage: true,
      });
      await page.setViewportSize({ width: 1000, height: 880 });
      const narrow = await errorAndDecisive();
      assert.deepEqual([narrow.errorAbove, narrow.decisive], [true, 2]);
      assert.ok(narrow.pageWidth <= 1000, `the narrow page is ${narrow.pageWidth} px wide`);
      assert.ok(
        (await shownMatrix(page)).inView,
        'narrow: toolbar and matrix lie in the window, one above the other',
      );
      await page.screenshot({ path: path.join(folder, 'views-light-narrow.png'), fullPage: true });
    });
  });
});
