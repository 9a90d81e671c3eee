// How the main window lays out the matrix and the toolbar in a real browser:
// the columns' drawn widths against their stored widths, the evidence column
// taking the free width so that names read whole, and the toolbar's line
// counts at the widths where its layout changes, with no control wrapping.
// Screenshots of both matrices go to the artifacts folder.
// Run from app/: node --test ../tests/browser/matrix-layout.test.mjs

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { artifactsDir, buildTestPage, launchBrowser, openHarness } from '../../app/tests/browser-views/support.mjs';
import { workedExample } from '../../app/tests/worked-example.js';

let pageDir;
let browser;

before(async () => {
  pageDir = await buildTestPage();
  browser = await launchBrowser(pageDir);
});

after(async () => {
  if (browser) await browser.close();
  if (pageDir) await rm(pageDir, { recursive: true, force: true });
});

async function withPage(width, body) {
  const errors = [];
  const page = await openHarness(browser.context, errors);
  try {
    await page.setViewportSize({ width, height: 880 });
    await body(page);
    assert.deepEqual(errors, [], 'no script errors on the page');
  } finally {
    await page.close();
  }
}

// Evidence names of every length up to what a wide window shows whole.
const evidenceNames = [
  'Night guard heard glass break',
  'Insurance cover raised in May, two weeks before',
  'Wiring inspected in March and passed by the fire office',
  'CCTV offline since Monday',
  'Fuse box scorched',
  'Debt to suppliers',
];

// A new matrix as File → New gives it: four hypotheses, no stored widths.
function loadNewMatrix(page) {
  return page.evaluate((names) => {
    const h = window.harness;
    const matrix = h.makeMatrix(names.length, 4, { name: 'Harbour fire' });
    matrix.evidence.forEach((row, index) => { row.name = names[index]; });
    h.load(h.makeProject([matrix]), '/home/analyst/cases/harbour-fire.achz');
    h.leaveEnterEvidence();
  }, evidenceNames);
}

function loadWorkedExample(page) {
  return page.evaluate((project) => {
    window.harness.load(project, '/home/analyst/worked-example.achz');
    window.harness.leaveEnterEvidence();
  }, workedExample());
}

// The drawn head cells, and whether each name field shows its whole text.
function measureMatrix(page) {
  return page.evaluate(() => {
    const width = (element) => element.getBoundingClientRect().width;
    const whole = (field) => field.scrollWidth <= field.clientWidth;
    const heads = [...document.querySelectorAll('tr.head-row > th')];
    const wrap = document.querySelector('.matrix-wrap');
    const table = document.querySelector('table.matrix');
    return {
      em: parseFloat(getComputedStyle(table).fontSize),
      wrapInner: wrap.clientWidth,
      table: width(table),
      evidence: width(heads[0]),
      hypotheses: heads.filter((th) => th.hasAttribute('data-hypothesis')).map(width),
      quality: heads.slice(-4).map((th) => ({ width: width(th), whole: th.scrollWidth <= th.clientWidth })),
      hypothesisNames: [...document.querySelectorAll('[data-key^="hyp-name:"]')].map(whole),
      evidenceNames: [...document.querySelectorAll('[data-key^="ev-name:"]')].map((field) => ({ name: field.value, whole: whole(field) })),
      // Every cell of a row is as tall as the row, so the grid lines meet.
      flush: [...document.querySelectorAll('table.matrix tr')].every((row) => [...row.children].every((cell) => Math.abs(cell.getBoundingClientRect().height - row.getBoundingClientRect().height) < 0.5)),
      // Rating cells stand under their heads in every row.
      aligned: [...document.querySelectorAll('tbody tr')].every((row) => [...row.querySelectorAll('td.cell')].every((cell) => {
        const head = document.querySelector(`tr.head-row > th[data-hypothesis="${cell.dataset.hypothesis}"]`);
        return Math.abs(cell.getBoundingClientRect().left - head.getBoundingClientRect().left) < 0.5
          && Math.abs(width(cell) - width(head)) < 0.5;
      })),
    };
  });
}

const shortestNames = (measured, count) => [...measured.evidenceNames]
  .sort((a, b) => a.name.length - b.name.length)
  .slice(0, count);

describe('matrix columns', () => {
  test('hypothesis columns are drawn at their stored widths; the evidence column takes the free width', async () => {
    // A wide window shows every evidence name whole, a narrow one the shortest.
    for (const [windowWidth, shortest] of [[1360, 5], [760, 2]]) {
      await withPage(windowWidth, async (page) => {
        await loadWorkedExample(page);
        const m = await measureMatrix(page);
        const at = `${windowWidth} px`;
        for (const drawn of m.hypotheses) assert.ok(Math.abs(drawn - 80) < 0.5, `${at}: stored 80 px, drawn ${drawn}`);
        assert.ok(m.aligned, `${at}: rating cells stand under their heads`);
        assert.ok(m.flush, `${at}: every cell is as tall as its row`);
        for (const head of m.quality) assert.ok(head.whole, `${at}: quality heads read whole`);
        // Credibility, Relevance, Flag and the remove column take what they need, not the free width.
        assert.ok(m.quality[0].width < 8 * m.em && m.quality[1].width < 8 * m.em, `${at}: grade columns ${m.quality[0].width}, ${m.quality[1].width}`);
        assert.ok(m.evidence >= 14 * m.em - 0.5, `${at}: evidence column at least 14em`);
        const others = m.hypotheses.reduce((a, b) => a + b, 0) + m.quality.reduce((a, b) => a + b.width, 0);
        assert.ok(Math.abs(m.table - Math.max(m.wrapInner, 14 * m.em + others)) < 1, `${at}: the table fills its box or is as narrow as it can be`);
        assert.ok(Math.abs(m.evidence - (m.table - others)) < 1, `${at}: the free width goes to the evidence column`);
        for (const row of shortestNames(m, shortest)) assert.ok(row.whole, `${at}: "${row.name}" reads whole`);
      });
    }
  });

  test('a new matrix shows hypothesis names and evidence names whole where they fit', async () => {
    // The shortest names fit a 14em evidence column; a wide window shows every name.
    const cases = [[1360, evidenceNames.length], [760, 2]];
    for (const [windowWidth, shortest] of cases) {
      await withPage(windowWidth, async (page) => {
        await loadNewMatrix(page);
        const m = await measureMatrix(page);
        const at = `${windowWidth} px`;
        assert.deepEqual(m.hypothesisNames, [true, true, true, true], `${at}: hypothesis names read whole`);
        assert.ok(m.aligned, `${at}: rating cells stand under their heads`);
        for (const row of shortestNames(m, shortest)) assert.ok(row.whole, `${at}: "${row.name}" reads whole`);
      });
    }
  });

  test('a dragged column is drawn at the stored width, down to the 24 px stop', async () => {
    await withPage(1360, async (page) => {
      await loadWorkedExample(page);
      const handle = page.locator('.resize-handle[data-resize="1"]');
      const box = await handle.boundingBox();
      const y = box.y + box.height / 2;
      await page.mouse.move(box.x + box.width / 2, y);
      await page.mouse.down();
      const drawnAfter = async (dx) => {
        await page.mouse.move(box.x + box.width / 2 + dx, y);
        return page.evaluate(() => {
          const stored = window.harness.snapshot().project.matrices[0].columns[2].width;
          const head = document.querySelector('tr.head-row > th[data-hypothesis="1"]');
          const cell = document.querySelector('td[data-hypothesis="1"]');
          return { stored, head: head.getBoundingClientRect().width, cell: cell.getBoundingClientRect().width };
        });
      };
      for (const [dx, stored] of [[40, '120'], [-2000, '24']]) {
        const drawn = await drawnAfter(dx);
        assert.equal(drawn.stored, stored);
        assert.ok(Math.abs(drawn.head - Number(stored)) < 0.5, `stored ${stored}, head drawn ${drawn.head}`);
        assert.ok(Math.abs(drawn.cell - Number(stored)) < 0.5, `stored ${stored}, cells drawn ${drawn.cell}`);
      }
      await page.mouse.up();
    });
  });

  test('rows out of view are left unlaid on screen, and every row is laid out for print', async () => {
    await withPage(1360, async (page) => {
      await page.evaluate(() => {
        window.harness.loadMatrix(300, 12);
        window.harness.leaveEnterEvidence();
      });
      // A row skipped by content-visibility reports its contents as not visible.
      const shown = () => page.evaluate(() => {
        const rows = document.querySelectorAll('table.matrix > tbody > tr');
        return [rows[0], rows[rows.length - 1]].map((row) => row.querySelector('td.cell').checkVisibility({ contentVisibilityAuto: true }));
      });
      assert.deepEqual(await shown(), [true, false], 'on screen: the first row is laid out, the last is not');
      await page.emulateMedia({ media: 'print' });
      assert.deepEqual(await shown(), [true, true], 'printed: every row is laid out');
      await page.emulateMedia({ media: 'screen' });
    });
  });

  // Rows above the scrolled-to place are skipped at their estimated height, so
  // an estimate that differs from a row's real height moves the view on every
  // render that rebuilds the rows.
  test('a render while scrolled keeps the same row in view', async () => {
    await withPage(1360, async (page) => {
      await page.evaluate(() => {
        window.harness.loadMatrix(300, 12);
        window.harness.leaveEnterEvidence();
      });
      const topRow = () => page.evaluate(() => {
        const wrap = document.querySelector('.matrix-wrap');
        const head = wrap.querySelector('thead').getBoundingClientRect();
        const box = wrap.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + 20, head.bottom + 5);
        return hit.closest('tr').querySelector('th[scope="row"]').dataset.key ?? hit.closest('tr').rowIndex;
      });
      const frame = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      for (const offset of [1500, 4000, 7000]) {
        await page.evaluate((y) => { document.querySelector('.matrix-wrap').scrollTop = y; }, offset);
        await frame();
        const before = await topRow();
        await page.evaluate(() => window.harness.render());
        await frame();
        assert.equal(await topRow(), before, `scrolled to ${offset} px`);
      }
    });
  });

  test('screenshots of a new matrix and the worked example, wide and narrow', async () => {
    const folder = artifactsDir();
    await mkdir(folder, { recursive: true });
    for (const windowWidth of [1360, 760]) {
      for (const [name, load] of [['new-matrix', loadNewMatrix], ['worked-example', loadWorkedExample]]) {
        await withPage(windowWidth, async (page) => {
          await load(page);
          await page.screenshot({ path: path.join(folder, `matrix-${name}-${windowWidth}.png`) });
        });
      }
    }
  });
});

// Toolbar lines, each a set of items whose boxes overlap vertically (the file
// name is centred on its line, so tops alone would count it apart).
function toolbarShape(page) {
  return page.evaluate(() => {
    const items = [...document.querySelectorAll('.toolbar > :not(.tb-break)')]
      .map((element) => element.getBoundingClientRect())
      .sort((a, b) => a.top - b.top);
    const lines = [];
    for (const box of items) {
      const line = lines.find((l) => box.top < l.bottom && box.bottom > l.top);
      if (line) line.bottom = Math.max(line.bottom, box.bottom); else lines.push({ top: box.top, bottom: box.bottom });
    }
    const controls = [...document.querySelectorAll('.toolbar button, .toolbar select, .toolbar input')];
    const below = document.querySelector('.mode-strip, .matrix-wrap').getBoundingClientRect().top;
    return {
      lines: lines.length,
      tall: controls.filter((c) => c.getBoundingClientRect().height > 28.5).map((c) => c.textContent || c.dataset.key),
      clipped: controls.filter((c) => c.tagName === 'BUTTON' && c.scrollWidth > c.clientWidth).map((c) => c.textContent),
      spills: document.querySelector('.toolbar').getBoundingClientRect().bottom > below,
    };
  });
}

describe('toolbar', () => {
  test('two lines above 1099 px, three at 1099 px and at the 720 px minimum, in both modes; no control wraps', async () => {
    for (const [windowWidth, lines] of [[1100, 2], [1099, 3], [720, 3]]) {
      for (const enterEvidence of [true, false]) {
        await withPage(windowWidth, async (page) => {
          await page.evaluate((on) => {
            window.harness.loadMatrix(6, 4, { name: 'Harbour fire' }, '/home/analyst/cases/harbour-fire.achz');
            if (!on) window.harness.leaveEnterEvidence();
          }, enterEvidence);
          const shape = await toolbarShape(page);
          const at = `${windowWidth} px, Enter Evidence ${enterEvidence ? 'on' : 'off'}`;
          assert.equal(shape.lines, lines, `${at}: toolbar lines`);
          assert.deepEqual(shape.tall, [], `${at}: controls taller than one line`);
          assert.deepEqual(shape.clipped, [], `${at}: buttons whose text overflows`);
          assert.equal(shape.spills, false, `${at}: the toolbar runs into what follows it`);
        });
      }
    }
  });
});
