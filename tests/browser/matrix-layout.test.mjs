// How the main window lays out the matrix and the toolbar in a real browser:
// the columns' drawn widths against their stored widths, the evidence column
// taking the free width so that names read whole, and the toolbar's line
// counts at the widths where its layout changes, with no control wrapping.
// Screenshots of both matrices go to the artifacts folder.
// Run from app/: node --test ../tests/browser/matrix-layout.test.mjs

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { artifactsDir, openHarness, pageSession } from '../../app/tests/browser-views/support.mjs';
import { workedExample } from '../../app/tests/worked-example.js';

const session = pageSession();

async function withPage(width, body, height = 880) {
  const errors = [];
  const page = await openHarness(session.browser.context, errors);
  try {
    await page.setViewportSize({ width, height });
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
  return page
    .evaluate((names) => {
      const h = window.harness;
      const matrix = h.makeMatrix(names.length, 4, { name: 'Harbour fire' });
      matrix.evidence.forEach((row, index) => {
        row.name = names[index];
      });
      h.load(h.makeProject([matrix]), '/home/analyst/cases/harbour-fire.achz');
      h.leaveEnterEvidence();
    }, evidenceNames)
    .then(() => namesOf(page));
}

function loadWorkedExample(page) {
  return page
    .evaluate((project) => {
      window.harness.load(project, '/home/analyst/worked-example.achz');
      window.harness.leaveEnterEvidence();
    }, workedExample())
    .then(() => namesOf(page));
}

// The loaded matrix's name and its hypotheses' and evidence rows' names, in their stored order.
function namesOf(page) {
  return page.evaluate(() => {
    const matrix = window.harness.snapshot().project.matrices[0];
    return {
      name: matrix.name,
      hypotheses: matrix.hypotheses.map((hypothesis) => hypothesis.name),
      evidence: matrix.evidence.map((row) => row.name),
    };
  });
}

// What the window shows: the matrix's name and its hypothesis and evidence names, the
// document's scroll size, and where the toolbar, the matrix's box, its head and its first row lie.
function shownFrame(page) {
  return page.evaluate(() => {
    const box = (selector) => document.querySelector(selector).getBoundingClientRect();
    const values = (prefix) =>
      [...document.querySelectorAll(`[data-key^="${prefix}"]`)].map((field) => field.value);
    const toolbar = box('.toolbar');
    const wrap = box('.matrix-wrap');
    const head = box('tr.head-row');
    const firstRow = box('table.matrix > tbody > tr');
    return {
      title: document.querySelector('[data-key="matrix-name"]').value,
      hypotheses: values('hyp-name:'),
      evidence: values('ev-name:'),
      page: {
        width: document.documentElement.scrollWidth,
        height: document.documentElement.scrollHeight,
      },
      toolbarAbove: toolbar.bottom <= wrap.top,
      matrixInWindow:
        wrap.left >= 0 && wrap.right <= innerWidth && wrap.bottom <= innerHeight && wrap.height > 0,
      headsInBox:
        head.top >= wrap.top && head.bottom <= firstRow.top && firstRow.bottom <= wrap.bottom,
    };
  });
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
      quality: heads
        .slice(-4)
        .map((th) => ({ width: width(th), whole: th.scrollWidth <= th.clientWidth })),
      hypothesisNames: [...document.querySelectorAll('[data-key^="hyp-name:"]')].map(whole),
      evidenceNames: [...document.querySelectorAll('[data-key^="ev-name:"]')].map((field) => ({
        name: field.value,
        whole: whole(field),
      })),
      // Every cell of a row is as tall as the row, so the grid lines meet.
      flush: [...document.querySelectorAll('table.matrix tr')].every((row) =>
        [...row.children].every(
          (cell) =>
            Math.abs(cell.getBoundingClientRect().height - row.getBoundingClientRect().height) <
            0.5,
        ),
      ),
      // Rating cells stand under their heads in every row.
      aligned: [...document.querySelectorAll('tbody tr')].every((row) =>
        [...row.querySelectorAll('td.cell')].every((cell) => {
          const head = document.querySelector(
            `tr.head-row > th[data-hypothesis="${cell.dataset.hypothesis}"]`,
          );
          return (
            Math.abs(cell.getBoundingClientRect().left - head.getBoundingClientRect().left) < 0.5 &&
            Math.abs(width(cell) - width(head)) < 0.5
          );
        }),
      ),
    };
  });
}

const shortestNames = (measured, count) =>
  [...measured.evidenceNames].sort((a, b) => a.name.length - b.name.length).slice(0, count);

describe('matrix columns', () => {
  test('hypothesis columns are drawn at their stored widths; the evidence column takes the free width', async () => {
    // A wide window shows every evidence name whole, a narrow one the shortest.
    for (const [windowWidth, shortest] of [
      [1360, 5],
      [760, 2],
    ]) {
      await withPage(windowWidth, async (page) => {
        await loadWorkedExample(page);
        const m = await measureMatrix(page);
        const at = `${windowWidth} px`;
        for (const drawn of m.hypotheses)
          assert.ok(Math.abs(drawn - 80) < 0.5, `${at}: stored 80 px, drawn ${drawn}`);
        assert.ok(m.aligned, `${at}: rating cells stand under their heads`);
        assert.ok(m.flush, `${at}: every cell is as tall as its row`);
        for (const head of m.quality) assert.ok(head.whole, `${at}: quality heads read whole`);
        // Credibility, Relevance, Flag and the remove column take what they need, not the free width.
        assert.ok(
          m.quality[0].width < 8 * m.em && m.quality[1].width < 8 * m.em,
          `${at}: grade columns ${m.quality[0].width}, ${m.quality[1].width}`,
        );
        assert.ok(m.evidence >= 14 * m.em - 0.5, `${at}: evidence column at least 14em`);
        const others =
          m.hypotheses.reduce((a, b) => a + b, 0) + m.quality.reduce((a, b) => a + b.width, 0);
        assert.ok(
          Math.abs(m.table - Math.max(m.wrapInner, 14 * m.em + others)) < 1,
          `${at}: the table fills its box or is as narrow as it can be`,
        );
        assert.ok(
          Math.abs(m.evidence - (m.table - others)) < 1,
          `${at}: the free width goes to the evidence column`,
        );
        for (const row of shortestNames(m, shortest))
          assert.ok(row.whole, `${at}: "${row.name}" reads whole`);
      });
    }
  });

  test('a new matrix shows hypothesis names and evidence names whole where they fit', async () => {
    // The shortest names fit a 14em evidence column; a wide window shows every name.
    const cases = [
      [1360, evidenceNames.length],
      [760, 2],
    ];
    for (const [windowWidth, shortest] of cases) {
      await withPage(windowWidth, async (page) => {
        await loadNewMatrix(page);
        const m = await measureMatrix(page);
        const at = `${windowWidth} px`;
        assert.deepEqual(
          m.hypothesisNames,
          [true, true, true, true],
          `${at}: hypothesis names read whole`,
        );
        assert.ok(m.aligned, `${at}: rating cells stand under their heads`);
        for (const row of shortestNames(m, shortest))
          assert.ok(row.whole, `${at}: "${row.name}" reads whole`);
      });
    }
  });

  test("a dragged column stores its width down to the 24 px stop and is drawn at it, but never under a rating cell's 44 px", async () => {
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
          return {
            stored,
            head: head.getBoundingClientRect().width,
            cell: cell.getBoundingClientRect().width,
          };
        });
      };
      for (const [dx, stored, width] of [
        [40, '120', 120],
        [-2000, '24', 44],
      ]) {
        const drawn = await drawnAfter(dx);
        assert.equal(drawn.stored, stored);
        assert.ok(Math.abs(drawn.head - width) < 0.5, `stored ${stored}, head drawn ${drawn.head}`);
        assert.ok(
          Math.abs(drawn.cell - width) < 0.5,
          `stored ${stored}, cells drawn ${drawn.cell}`,
        );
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
      const shown = () =>
        page.evaluate(() => {
          const rows = document.querySelectorAll('table.matrix > tbody > tr');
          return [rows[0], rows[rows.length - 1]].map((row) =>
            row.querySelector('td.cell').checkVisibility({ contentVisibilityAuto: true }),
          );
        });
      assert.deepEqual(
        await shown(),
        [true, false],
        'on screen: the first row is laid out, the last is not',
      );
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
      const topRow = () =>
        page.evaluate(() => {
          const wrap = document.querySelector('.matrix-wrap');
          const head = wrap.querySelector('thead').getBoundingClientRect();
          const box = wrap.getBoundingClientRect();
          const hit = document.elementFromPoint(box.left + 20, head.bottom + 5);
          return (
            hit.closest('tr').querySelector('th[scope="row"]').dataset.key ??
            hit.closest('tr').rowIndex
          );
        });
      const frame = () =>
        page.evaluate(
          () =>
            new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
        );
      for (const offset of [1500, 4000, 7000]) {
        await page.evaluate((y) => {
          document.querySelector('.matrix-wrap').scrollTop = y;
        }, offset);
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
      for (const [name, load] of [
        ['new-matrix', loadNewMatrix],
        ['worked-example', loadWorkedExample],
      ]) {
        await withPage(windowWidth, async (page) => {
          const matrix = await load(page);
          const shown = await shownFrame(page);
          const at = `${name} at ${windowWidth} px`;
          assert.deepEqual(shown.hypotheses, matrix.hypotheses, `${at}: hypothesis names`);
          assert.deepEqual(shown.evidence, matrix.evidence, `${at}: evidence names`);
          assert.equal(shown.title, matrix.name, `${at}: the matrix's name`);
          assert.deepEqual(
            shown.page,
            { width: windowWidth, height: 880 },
            `${at}: no page scroll`,
          );
          assert.ok(shown.toolbarAbove, `${at}: the toolbar sits above the matrix`);
          assert.ok(shown.matrixInWindow, `${at}: the matrix's box lies in the window`);
          assert.ok(shown.headsInBox, `${at}: the heads and the first row show in the box`);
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
      if (line) line.bottom = Math.max(line.bottom, box.bottom);
      else lines.push({ top: box.top, bottom: box.bottom });
    }
    const controls = [
      ...document.querySelectorAll('.toolbar button, .toolbar select, .toolbar input'),
    ];
    const below = document.querySelector('.mode-strip, .matrix-wrap').getBoundingClientRect().top;
    return {
      lines: lines.length,
      tall: controls
        .filter((c) => c.getBoundingClientRect().height > 28.5)
        .map((c) => c.textContent || c.dataset.key),
      clipped: controls
        .filter((c) => c.tagName === 'BUTTON' && c.scrollWidth > c.clientWidth)
        .map((c) => c.textContent),
      spills: document.querySelector('.toolbar').getBoundingClientRect().bottom > below,
    };
  });
}

describe('toolbar', () => {
  test('two lines above 1099 px, three at 1099 px and at the 720 px minimum, in both modes; no control wraps', async () => {
    for (const [windowWidth, lines] of [
      [1100, 2],
      [1099, 3],
      [720, 3],
    ]) {
      for (const enterEvidence of [true, false]) {
        await withPage(windowWidth, async (page) => {
          await page.evaluate((on) => {
            window.harness.loadMatrix(
              6,
              4,
              { name: 'Harbour fire' },
              '/home/analyst/cases/harbour-fire.achz',
            );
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

// A large matrix read from a classic file (its ratings answer the consistency
// question, so the import banner shows): in Enter Evidence mode with the mode
// strip, or out of it with an error and the decisive-evidence panel shown.
function loadLargeMatrix(page, enterEvidence) {
  return page.evaluate((on) => {
    const h = window.harness;
    h.loadMatrix(
      60,
      8,
      { ratingsQuestion: 'legacyConsistency' },
      '/home/analyst/cases/harbour-fire.ach',
    );
    if (on) return;
    h.leaveEnterEvidence();
    h.showErrorAndDecisive();
  }, enterEvidence);
}

describe('window height', () => {
  test('the page never scrolls as a whole: the matrix box takes the height the other sections leave', async () => {
    for (const [width, height] of [
      [1360, 880],
      [1099, 600],
      [720, 480],
    ]) {
      for (const enterEvidence of [true, false]) {
        await withPage(
          width,
          async (page) => {
            await loadLargeMatrix(page, enterEvidence);
            // Selecting the last cell scrolls it into view, inside the box.
            await page.evaluate(() => window.harness.handlers.selectCell(59, 7));
            const m = await page.evaluate(() => {
              const wrap = document.querySelector('.matrix-wrap');
              const sections = [...document.querySelector('.ui').children];
              return {
                pageScroll: window.scrollY,
                pageOverflow: document.documentElement.scrollHeight - innerHeight,
                toolbarTop: document.querySelector('.toolbar').getBoundingClientRect().top,
                box: wrap.getBoundingClientRect().height,
                boxScroll: wrap.scrollTop,
                below: innerHeight - sections.at(-1).getBoundingClientRect().bottom,
              };
            });
            const at = `${width} × ${height}, Enter Evidence ${enterEvidence ? 'on' : 'off'}`;
            assert.equal(m.pageScroll, 0, `${at}: the page scrolled`);
            assert.ok(
              m.pageOverflow <= 0,
              `${at}: the page is ${m.pageOverflow} px taller than the window`,
            );
            assert.ok(m.toolbarTop >= 0, `${at}: the toolbar starts at ${m.toolbarTop}`);
            assert.ok(m.boxScroll > 0, `${at}: the matrix scrolled inside its box`);
            // The last section ends above the root's 16 px padding and its own margin, at most 8 px.
            assert.ok(
              m.below >= 0 && m.below <= 16 + 8 + 1,
              `${at}: ${m.below} px left below the page`,
            );
            assert.ok(m.box >= 60 && m.box <= height - 140, `${at}: matrix box ${m.box} px tall`);
          },
          height,
        );
      }
    }
  });
});

describe('keyboard reach', () => {
  // From the bottom right corner up past what the box shows, left past the
  // row heads, back right, and down.
  test('the cell the keyboard moves to is always whole in view, clear of the sticky head rows and row heads', async () => {
    for (const [width, height] of [
      [1360, 880],
      [720, 480],
    ]) {
      await withPage(
        width,
        async (page) => {
          await loadLargeMatrix(page, true);
          await page.evaluate(() => window.harness.handlers.selectCell(59, 7));
          const inView = () =>
            page.evaluate(() => {
              const cell = document.activeElement;
              const wrap = document.querySelector('.matrix-wrap');
              const box = wrap.getBoundingClientRect();
              const top = wrap.querySelector('thead').getBoundingClientRect().bottom;
              const left = wrap
                .querySelector('tbody th[scope="row"]')
                .getBoundingClientRect().right;
              const bottom = box.top + wrap.clientTop + wrap.clientHeight;
              const right = box.left + wrap.clientLeft + wrap.clientWidth;
              const c = cell.getBoundingClientRect();
              const whole =
                c.top >= top - 0.5 &&
                c.left >= left - 0.5 &&
                c.bottom <= bottom + 0.5 &&
                c.right <= right + 0.5;
              return whole
                ? null
                : `${cell.dataset.key} at ${Math.round(c.left)},${Math.round(c.top)}; free area ${Math.round(left)},${Math.round(top)} to ${Math.round(right)},${Math.round(bottom)}`;
            });
          const hidden = [];
          for (const [key, presses] of [
            ['ArrowUp', 12],
            ['ArrowLeft', 8],
            ['ArrowRight', 8],
            ['ArrowDown', 4],
          ]) {
            for (let press = 0; press < presses; press += 1) {
              await page.keyboard.press(key);
              const where = await inView();
              if (where) hidden.push(`${key}: ${where}`);
            }
          }
          assert.deepEqual(hidden, [], `${width} × ${height}`);
          assert.deepEqual(await page.evaluate(() => window.harness.snapshot().selection), {
            evidence: 51,
            hypothesis: 7,
          });
        },
        height,
      );
    }
  });
});

describe('stored widths', () => {
  test('no hypothesis column is drawn narrower than a rating cell; wider stored widths are drawn exactly', async () => {
    const stored = ['0', '3', '24', '43.5', '44', '45', '120', 'wide'];
    await withPage(1360, async (page) => {
      await page.evaluate((widths) => {
        const h = window.harness;
        const columns = widths.map((width) => ({ attributes: [], width, extra: [] }));
        h.load(h.makeProject([h.makeMatrix(5, widths.length, { columns })]));
      }, stored);
      // Rows are laid out once the next frame has found them on screen.
      await page.evaluate(
        () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
      );
      const m = await page.evaluate(() => {
        const row = [...document.querySelectorAll('tbody tr')][2];
        const cells = [...row.querySelectorAll('td.cell')];
        return {
          heads: [...document.querySelectorAll('tr.head-row > th[data-hypothesis]')].map(
            (th) => th.getBoundingClientRect().width,
          ),
          cells: cells.map((cell) => cell.getBoundingClientRect().width),
          // Each cell is the element at its own centre, so it can be seen and clicked.
          reachable: cells.map((cell) => {
            const c = cell.getBoundingClientRect();
            return document.elementFromPoint(c.left + c.width / 2, c.top + c.height / 2) === cell;
          }),
          overlaps: cells
            .slice(1)
            .filter(
              (cell, i) =>
                cell.getBoundingClientRect().left < cells[i].getBoundingClientRect().right - 0.5,
            ).length,
        };
      });
      const expected = [44, 44, 44, 44, 44, 45, 120];
      expected.forEach((width, i) => {
        assert.ok(
          Math.abs(m.heads[i] - width) < 0.5,
          `stored ${stored[i]}: head drawn ${m.heads[i]}`,
        );
        assert.ok(
          Math.abs(m.cells[i] - width) < 0.5,
          `stored ${stored[i]}: cells drawn ${m.cells[i]}`,
        );
      });
      // A width that is not a number leaves the column as wide as its head needs.
      assert.ok(
        m.cells[7] >= 44 && Math.abs(m.cells[7] - m.heads[7]) < 0.5,
        `stored "wide": drawn ${m.cells[7]}`,
      );
      assert.deepEqual(
        m.reachable,
        stored.map(() => true),
      );
      assert.equal(m.overlaps, 0);
    });
  });
});

describe('print', () => {
  // A page's printable width at 96 px to the inch: A4 less 1.5 cm margins.
  const pageWidth = 737;

  test('the whole matrix fits the page, every name prints whole and wraps, and no focus ring or selection outline prints', async () => {
    await withPage(1360, async (page) => {
      await page.evaluate(() => {
        const h = window.harness;
        const matrix = h.makeMatrix(60, 8, {
          columns: Array.from({ length: 8 }, () => ({ attributes: [], width: '160', extra: [] })),
        });
        matrix.evidence.forEach((row, index) => {
          row.name = `Evidence item ${index + 1} seen by the night guard at the harbour gate, an hour before the fire was reported`;
        });
        matrix.hypotheses[3].name =
          'Arson by the owner, for the insurance money that fell due in May';
        h.load(h.makeProject([matrix]), '/home/analyst/cases/harbour-fire.achz');
        h.leaveEnterEvidence();
        h.handlers.selectCell(4, 3);
      });
      // The keyboard focus on a control of another row.
      await page.focus('[data-key="flag:7"]');
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Tab');
      await page.setViewportSize({ width: pageWidth, height: 1000 });
      await page.emulateMedia({ media: 'print' });
      const m = await page.evaluate(() => {
        const table = document.querySelector('table.matrix');
        const printedName = (th) => {
          const content = getComputedStyle(th, '::after').content;
          return content.startsWith('"') ? JSON.parse(content) : content;
        };
        const line = parseFloat(getComputedStyle(table).lineHeight);
        const rowHeads = [...table.querySelectorAll('tbody th[scope="row"]')];
        const heads = [...table.querySelectorAll('thead th[data-hypothesis]')];
        const named = (th, name) => printedName(th) === name && th.scrollWidth <= th.clientWidth;
        const matrix = window.harness.snapshot().project.matrices[0];
        return {
          right: Math.max(
            ...[...table.querySelectorAll('th, td')].map(
              (cell) => cell.getBoundingClientRect().right,
            ),
          ),
          flagRight: table.querySelector('thead th.flag').getBoundingClientRect().right,
          width: document.documentElement.clientWidth,
          evidenceNames: rowHeads.filter(
            (th, i) => !named(th, matrix.evidence[Number(th.parentElement.dataset.evidence)].name),
          ).length,
          hypothesisNames: heads.filter(
            (th) => !named(th, matrix.hypotheses[Number(th.dataset.hypothesis)].name),
          ).length,
          wrapped: rowHeads[0].getBoundingClientRect().height > 1.5 * line,
          fields: [...table.querySelectorAll('input[type="text"]')].filter(
            (input) => input.getBoundingClientRect().width > 0,
          ).length,
          focused: document.activeElement.dataset.key,
          outlines: [document.activeElement, table.querySelector('td.selected')].map((element) => {
            const style = getComputedStyle(element);
            return [style.outlineStyle, style.boxShadow];
          }),
        };
      });
      assert.ok(
        m.right <= m.width + 0.5 && m.flagRight <= m.width,
        `the table reaches ${m.right} px (Flag ${m.flagRight}) on a ${m.width} px page`,
      );
      assert.equal(m.evidenceNames, 0, 'evidence names not printed whole');
      assert.equal(m.hypothesisNames, 0, 'hypothesis names not printed whole');
      assert.ok(m.wrapped, 'a long evidence name wraps onto more lines');
      assert.equal(m.fields, 0, 'text fields printed beside the names');
      assert.equal(m.focused, 'flag:7');
      assert.deepEqual(m.outlines, [
        ['none', 'none'],
        ['none', 'none'],
      ]);
      // Nor while the selected cell has the keyboard focus.
      const selected = await page.evaluate(() => {
        const cell = document.querySelector('td.selected');
        cell.focus();
        const style = getComputedStyle(cell);
        return [cell.matches(':focus-visible'), style.outlineStyle, style.boxShadow];
      });
      assert.deepEqual(selected, [true, 'none', 'none']);
      await mkdir(artifactsDir(), { recursive: true });
      await page.pdf({
        path: path.join(artifactsDir(), 'matrix-print-60x8.pdf'),
        format: 'A4',
        margin: { top: '1.5cm', bottom: '1.5cm', left: '0.75cm', right: '0.75cm' },
      });
      await page.emulateMedia({ media: 'screen' });
    });
  });
});
