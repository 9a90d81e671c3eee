// Render benchmark of the main window's page: the median time of one full
// render (the whole view rebuilt from the state, outside Enter Evidence mode,
// with score rows) for three matrix sizes, alone and with the layout it
// causes (a forced layout, then the next frame's style, layout and paint of
// what is on screen), in Debian's Chromium and in WebKitGTK, the real
// program's engine.
// Each engine also lays out a bare 300 x 12 table of one-letter cells in the
// same rounds: the yardstick of how fast that engine and machine are.
// Goals: the 300 x 12 render with its layout at most one yardstick (and so
// within a 16 ms frame where the yardstick is), time growing linearly with
// the number of cells up to 1000 x 20.
// Run from app/: node ../bench/render-bench.mjs [runs]. WebKitGTK is timed
// through a small harness built here with pkg-config and run under xvfb-run.

import { spawnSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildTestPage, launchBrowser, openHarness } from '../app/tests/browser-views/support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 30);
const frameBudgetMs = 16;
const growthLimit = 1.3;

async function measureChromium(pageDir) {
  const browser = await launchBrowser(pageDir);
  try {
    const errors = [];
    const page = await openHarness(browser.context, errors);
    await page.waitForFunction(() => window.renderBench !== undefined);
    const figures = await page.evaluate((n) => window.renderBench.measure(n), runs);
    if (errors.length > 0) throw new Error(`page errors: ${errors.join('; ')}`);
    return figures;
  } finally {
    await browser.close();
  }
}

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (result.error) return { ok: false, why: `${command}: ${result.error.message}` };
  if (result.status !== 0) {
    return {
      ok: false,
      why: `${command} ended with ${result.status}: ${(result.stderr || '').trim().split('\n').slice(-3).join(' / ')}`,
    };
  }
  return { ok: true, stdout: result.stdout };
}

// Gives the figures, or the reason why WebKitGTK could not be timed here.
async function measureWebKit(pageDir) {
  const scratch = await mkdtemp(path.join(tmpdir(), 'veltrane-webkit-bench-'));
  try {
    const flags = run('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1', 'gtk+-3.0']);
    if (!flags.ok) return { why: flags.why };
    const binary = path.join(scratch, 'webkit-render-harness');
    // The program's own choice of how its web views draw, so that the page is timed as it runs there.
    const shellSources = path.join(here, '..', 'app', 'native', 'src');
    const compiled = run('c++', [
      '-std=c++20',
      '-O2',
      '-Wall',
      '-Wextra',
      '-o',
      binary,
      path.join(here, 'webkit-render-harness.cpp'),
      path.join(shellSources, 'shell', 'web_view_drawing.cpp'),
      `-I${shellSources}`,
      ...flags.stdout.trim().split(/\s+/),
    ]);
    if (!compiled.ok) return { why: compiled.why };
    const timed = run('xvfb-run', [
      '-a',
      '-s',
      '-screen 0 1360x880x24',
      binary,
      pageDir,
      `runs=${runs}`,
    ]);
    if (!timed.ok) return { why: timed.why };
    const line = timed.stdout.split('\n').find((l) => l.startsWith('bench-result '));
    if (!line) return { why: 'the harness printed no result' };
    const figures = JSON.parse(line.slice('bench-result '.length));
    return figures.error ? { why: `page error: ${figures.error}` } : { figures };
  } finally {
    await rm(scratch, { recursive: true, force: true });
  }
}

const figure = (value, width) => (value === undefined ? '-' : value.toFixed(1)).padStart(width);

function report(engines) {
  console.log(
    `full render, median of ${runs} rounds (ms): the render call; with a forced layout (timed as`,
  );
  console.log(
    'the yardstick is); with the next frame too (style, layout and paint of the rows on screen)',
  );
  // Timings on a busy machine say little; the load shows how busy it was.
  console.log(
    `machine load (1, 5, 15 min): ${loadavg()
      .map((l) => l.toFixed(1))
      .join(', ')}`,
  );
  console.log(`${''.padEnd(17)}${engines.map((e) => e.name.padStart(26)).join('  ')}`);
  console.log(
    `${'size'.padEnd(11)}${'cells'.padStart(6)}${engines.map(() => `${'render'.padStart(8)}${'layout'.padStart(9)}${'frame'.padStart(9)}`).join('  ')}`,
  );
  const sizes = engines.find((e) => e.figures)?.figures.sizes ?? [];
  sizes.forEach(({ rows, hypotheses }, index) => {
    const columns = engines.map((e) => {
      const size = e.figures?.sizes[index];
      return `${figure(size?.render, 8)}${figure(size?.withLayout, 9)}${figure(size?.withFrame, 9)}`;
    });
    console.log(
      `${`${rows} x ${hypotheses}`.padEnd(11)}${String(rows * hypotheses).padStart(6)}${columns.join('  ')}`,
    );
  });
  let allMet = true;
  for (const engine of engines) {
    if (!engine.figures) {
      console.log(`${engine.name}: not timed (${engine.why})`);
      allMet = false;
      continue;
    }
    const { sizes: timed, yardstick, bareWithFrame } = engine.figures;
    const target = timed.find((s) => s.rows === 300 && s.hypotheses === 12);
    // Each side is timed alike: the forced layout against the bare table's,
    // and, because the forced layout skips the rows that content-visibility
    // leaves for later, the render with its next frame against the bare table
    // with its next frame, which is when the user sees the rows.
    const layoutRatio = target.withLayout / yardstick;
    const frameRatio = target.withFrame / bareWithFrame;
    const perCell = timed.map((s) => s.withFrame / (s.rows * s.hypotheses));
    const growth = perCell[perCell.length - 1] / perCell[1];
    const frameGoal = yardstick >= frameBudgetMs || target.withFrame < frameBudgetMs;
    const met = layoutRatio <= 1 && frameRatio <= 1 && growth <= growthLimit && frameGoal;
    allMet &&= met;
    console.log(
      `${engine.name}: yardstick (forced layout of a bare 300 x 12 table) ${yardstick.toFixed(1)} ms; ` +
        `with its next frame ${bareWithFrame.toFixed(1)} ms`,
    );
    console.log(
      `${engine.name}: 300 x 12 over the yardstick: with forced layout ${layoutRatio.toFixed(2)}, ` +
        `with the frame ${frameRatio.toFixed(2)} (goal <= 1.00 for both)`,
    );
    console.log(
      `${engine.name}: time per cell with the frame, 1000 x 20 over 300 x 12 = ${growth.toFixed(2)} (linear: <= ${growthLimit})`,
    );
    console.log(
      `${engine.name}: 300 x 12 with the frame ${target.withFrame.toFixed(1)} ms` +
        `${yardstick < frameBudgetMs ? ` (goal < ${frameBudgetMs} ms, the yardstick being under it)` : ''}: ${met ? 'met' : 'NOT met'}`,
    );
  }
  console.log(`render goals: ${allMet ? 'met' : 'NOT met'}`);
}

const pageDir = await buildTestPage(path.join(here, 'render-page', 'vite.config.js'));
try {
  const chromium = { name: 'Chromium', figures: await measureChromium(pageDir) };
  const webkit = { name: 'WebKitGTK', ...(await measureWebKit(pageDir)) };
  report([chromium, webkit]);
} finally {
  await rm(pageDir, { recursive: true, force: true });
}
