// The render benchmark's page: the views' test page (the real style sheets
// and view modules behind stand-in handlers), plus a loop that times full
// renders of generated matrices against a yardstick measured in the same
// rounds, so that a machine busy with other work slows both alike.
// Chromium calls `renderBench.measure`; in WebKitGTK the page measures on its
// own when its address asks for runs and posts the figures to the harness.

import '../../app/tests/browser-views/entry.js';

const sizes = [
  [50, 5],
  [300, 12],
  [1000, 20],
];
const yardstickSize = [300, 12];

// Two frames, so that work an engine puts off until after a paint (rows
// found on screen by content-visibility) is done before the next timing.
const settle = () =>
  new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)));
  });

const afterFrame = () =>
  new Promise((resolve) => {
    requestAnimationFrame(() => resolve(performance.now()));
  });

const nextTask = () =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(performance.now());
    channel.port2.postMessage(null);
  });

// One timed render of the loaded matrix, outside Enter Evidence mode: the
// render call alone; with a forced layout, as the yardstick is timed; and
// with the next frame's work too. The forced layout skips the rows that
// content-visibility leaves for later; the engine lays out the rows it finds
// on screen in the next frame, so the work of that frame (from its callbacks
// to the next task: style, layout and paint) belongs to the render's cost.
async function timeRender() {
  const { harness } = window;
  const start = performance.now();
  harness.render();
  const rendered = performance.now();
  void document.body.offsetHeight;
  const laidOut = performance.now();
  const frameStart = await afterFrame();
  const frameEnd = await nextTask();
  return {
    render: rendered - start,
    withLayout: laidOut - start,
    withFrame: laidOut - start + (frameEnd - frameStart),
  };
}

// The yardstick's table at the top of the page, laid out and then drawn in
// the next frame, timed as a render with its frame is: a frame costs even a
// page that builds nothing but a bare table, so this sets the render's
// figure with the frame beside a like one.
async function bareTableWithFrame(rows, columns) {
  const holder = window.harness.bareTable(rows, columns);
  const start = performance.now();
  document.body.prepend(holder);
  void holder.offsetHeight;
  const laidOut = performance.now();
  const frameStart = await afterFrame();
  const frameEnd = await nextTask();
  holder.remove();
  return laidOut - start + (frameEnd - frameStart);
}

async function measure(runs) {
  const { harness } = window;
  const samples = sizes.map(() => ({ render: [], withLayout: [], withFrame: [] }));
  const yardstick = [];
  const bareWithFrame = [];
  for (let round = 0; round < runs; round += 1) {
    for (let step = 0; step < sizes.length; step += 1) {
      // The order turns every round, so no size always runs first.
      const which = (round + step) % sizes.length;
      const [rows, hypotheses] = sizes[which];
      harness.loadMatrix(rows, hypotheses);
      harness.leaveEnterEvidence();
      // Unmeasured renders, so the engine has compiled the code paths.
      harness.render();
      await settle();
      const timing = await timeRender();
      for (const [figure, value] of Object.entries(timing)) samples[which][figure].push(value);
      await settle();
    }
    // The yardstick is timed on a page in one fixed, nearly empty state: a
    // table laid out beside a large matrix costs an engine more (WebKitGTK
    // about four times), and the matrix left on the page changes every round.
    // The median of three layouts: the first one of a round also pays for
    // collecting the large view just dropped, which the render's warm-up
    // render pays outside its timing.
    harness.loadMatrix(1, 1);
    harness.render();
    await settle();
    yardstick.push(harness.bareTableLayout(yardstickSize[0], yardstickSize[1], 3));
    await settle();
    bareWithFrame.push(await bareTableWithFrame(yardstickSize[0], yardstickSize[1]));
    await settle();
  }
  const median = (list) => {
    const sorted = [...list].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  };
  return {
    runs,
    sizes: sizes.map(([rows, hypotheses], index) => ({
      rows,
      hypotheses,
      render: median(samples[index].render),
      withLayout: median(samples[index].withLayout),
      withFrame: median(samples[index].withFrame),
    })),
    yardstick: median(yardstick),
    bareWithFrame: median(bareWithFrame),
  };
}

window.renderBench = { measure };

const asked = Number(new URLSearchParams(location.search).get('runs'));
const harnessChannel = window.webkit?.messageHandlers?.bench;
if (asked > 0 && harnessChannel) {
  const report = (figures) => harnessChannel.postMessage(JSON.stringify(figures));
  measure(asked).then(report, (error) => report({ error: String(error) }));
}
