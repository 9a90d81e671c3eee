// A render asked for between a press and its release, on the whole main page
// with its real controller (a stand-in shell behind the bridge): the page is
// drawn once the release has delivered its click, so the click still reaches
// the button that was pressed.
// Run from app/: node --test ../tests/browser/press-render.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  controllerPageSession,
  withWorkedExample,
} from '../../app/tests/browser-controller/support.mjs';

const session = controllerPageSession();

const key = (k) => `[data-key="${k}"]`;

// A fresh page with the worked example open and its scores shown.
function withScoredExample(body) {
  return withWorkedExample(session, async (page) => {
    await page.click(key('enter-evidence'));
    await page.click(key('leave-evidence-confirm'));
    await page.waitForSelector('table.matrix tfoot tr.score-db');
    await body(page);
  });
}

// Holds the button down on an element, runs `during`, and lets go.
async function pressAround(page, selector, during) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.$eval(selector, (element) => {
    element.pressed = true;
  });
  await during();
  await page.mouse.up();
}

// Whether the button under the pointer when it went down is still on the
// page: a render in between would have replaced it.
const pressedStillThere = (page) =>
  page.evaluate(() => [...document.querySelectorAll('button')].some((b) => b.pressed));
const redrawn = (page) =>
  page.waitForFunction(() => ![...document.querySelectorAll('button')].some((b) => b.pressed));

const cases = [
  {
    name: 'the decisive-evidence answer',
    ask: (page) => page.evaluate(() => window.fakeShell.menu('carrying-rows')),
    answered: (page) =>
      page.waitForFunction(() =>
        window.fakeShell.calls.some((call) => call.cmd === 'carrying_rows'),
      ),
    drawn: async (page) => assert.equal(await page.locator('aside.carrying li').count(), 2),
  },
  {
    name: 'a menu action',
    ask: (page) => page.evaluate(() => window.fakeShell.menu('toggle-legacy-weighted')),
    answered: async () => {},
    drawn: async (page) =>
      assert.equal(await page.locator('tfoot tr.score-legacy-weighted').count(), 1),
  },
];

for (const { name, ask, answered, drawn } of cases) {
  test(`${name} during a press on a flag button waits for the click, which steps the flag`, async () => {
    await withScoredExample(async (page) => {
      assert.equal(await page.textContent(key('flag:1')), '\u00b7');
      await pressAround(page, key('flag:1'), async () => {
        await ask(page);
        await answered(page);
        // Timers and answers run while the button is held.
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
        assert.equal(
          await pressedStillThere(page),
          true,
          'the pressed button is not replaced while held',
        );
      });
      await redrawn(page);
      assert.equal(await page.textContent(key('flag:1')), 'R');
      await drawn(page);
    });
  });
}

// "l" in a row's credibility drop-down, then a click on the row's flag
// button: the drop-down's render, put off to a later task, and the scores
// that follow the new grade come while the button is held.
test("a grade typed into its drop-down just before a click on the row's flag button lets the click step the flag", async () => {
  await withScoredExample(async (page) => {
    await page.focus(key('cred:0'));
    // The tasks that the change puts work off to come late, as on a page
    // busy with a large matrix: the press is in by then.
    await page.evaluate(() => {
      const schedule = window.setTimeout;
      window.addEventListener(
        'change',
        () => {
          window.setTimeout = (callback, delay, ...rest) =>
            schedule(callback, (delay ?? 0) + 150, ...rest);
        },
        { capture: true, once: true },
      );
      window.addEventListener(
        'change',
        () => {
          window.setTimeout = schedule;
        },
        { once: true },
      );
    });
    await page.keyboard.press('l');
    await pressAround(page, key('flag:0'), async () => {
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
      assert.equal(
        await pressedStillThere(page),
        true,
        'the pressed button is not replaced while held',
      );
    });
    await redrawn(page);
    assert.equal(await page.inputValue(key('cred:0')), 'low');
    assert.equal(await page.textContent(key('flag:0')), 'R');
  });
});

// WebKit now and then settles an answer from the shell while it dispatches the
// next press to the page, so that what the page does with the answer runs among
// the press's own listeners: here the scores that a new grade asked for, and
// the render they ask for, which would replace the pressed button at once.
test('scores the shell answers as the press on a flag button comes let the click step the flag', async () => {
  await withScoredExample(async (page) => {
    await page.evaluate(() => {
      const ipc = window.webkit.messageHandlers.ipc;
      const answer = ipc.postMessage;
      ipc.postMessage = (message) => {
        const reply = answer(message);
        if (JSON.parse(message).cmd !== 'score_matrix') return reply;
        return new Promise((resolve) => {
          window.addEventListener('pointerdown', () => resolve(reply), {
            capture: true,
            once: true,
          });
        });
      };
    });
    const asked = await page.evaluate(() => window.fakeShell.payloadsOf('score_matrix').length);
    await page.focus(key('cred:0'));
    await page.keyboard.press('l');
    await page.waitForFunction(
      (before) => window.fakeShell.payloadsOf('score_matrix').length > before,
      asked,
    );
    await page.click(key('flag:0'));
    await page.waitForFunction(
      () => document.querySelector('[data-key="flag:0"]')?.textContent === 'R',
    );
    assert.equal(await page.inputValue(key('cred:0')), 'low');
  });
});
