// Leaving an edited text field by pointer or Tab, on the whole main page with
// its real controller (a stand-in shell behind the bridge): the typed text is
// committed, and the press or key that left the field still acts on the
// control the user aimed at, with the focus where the user sent it.
// Run from app/: node --test ../tests/browser/field-commit.test.mjs

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  controllerPageSession,
  withWorkedExample,
} from '../../app/tests/browser-controller/support.mjs';

const session = controllerPageSession();

const key = (k) => `[data-key="${k}"]`;
const activeKey = (page) =>
  page.evaluate(() => document.activeElement?.getAttribute('data-key') ?? null);
const rowCount = (page) => page.locator('table.matrix tbody tr').count();
const valueOf = (page, k) => page.locator(key(k)).inputValue();

const withExample = (body) => withWorkedExample(session, body);

// Types one letter at the end of a text field, leaving the focus in it.
async function typeInto(page, fieldKey, letter = 'X') {
  await page.click(key(fieldKey));
  await page.keyboard.press('End');
  await page.keyboard.type(letter);
}

// Lets every timer and render that the gesture scheduled run.
const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));

// A person holds the button for a moment; timers run between press and release.
const humanClick = (page, selector) => page.click(selector, { delay: 120 });

async function assertCommitted(page, fieldKey, before) {
  assert.equal(await valueOf(page, fieldKey), `${before}X`, `${fieldKey} keeps the typed letter`);
  assert.match(await page.textContent('.file-name'), /\u2022$/, 'the document is marked edited');
}

describe('a click right after editing a text field', () => {
  const cases = [
    {
      name: 'the toolbar\'s "Evidence" adds one row and focuses its name',
      field: 'hyp-name:0',
      before: 'H1 Attack',
      target: 'add-evidence',
      check: async (page) => {
        assert.equal(await rowCount(page), 6);
        assert.equal(await activeKey(page), 'ev-name:5');
      },
    },
    {
      name: 'a flag button steps the flag and keeps the focus',
      field: 'ev-name:0',
      before: 'Troops moved to border',
      target: 'flag:1',
      check: async (page) => {
        assert.equal(await page.textContent(key('flag:1')), 'R');
        assert.equal(await activeKey(page), 'flag:1');
      },
    },
    {
      name: "a row's remove button removes that row",
      field: 'hyp-name:1',
      before: 'H2 Bluff',
      target: 'ev-remove:1',
      check: async (page) => {
        assert.equal(await rowCount(page), 4);
        assert.equal(await valueOf(page, 'ev-name:1'), 'Leader publicly denies intent');
        assert.equal(await activeKey(page), 'ev-remove:1');
      },
    },
    {
      name: '"Show scores" asks whether to show the scores',
      field: 'matrix-name',
      before: 'Border build-up',
      target: 'enter-evidence',
      check: async (page) => {
        await page.waitForSelector('dialog.leave-evidence-dialog');
        assert.equal(await activeKey(page), 'leave-evidence-cancel');
      },
    },
    {
      // The press opened the list; the page is drawn anew once a level is
      // chosen (or the drop-down is left), not while the list is open.
      name: 'a grade drop-down takes the focus and then the chosen level',
      field: 'ev-name:2',
      before: 'Leader publicly denies intent',
      target: 'cred:0',
      check: async (page) => {
        assert.equal(await activeKey(page), 'cred:0');
        await page.keyboard.press('Escape');
        await page.keyboard.press('ArrowUp');
        await settle(page);
        assert.equal(await valueOf(page, 'cred:0'), 'medium');
        assert.equal(await activeKey(page), 'cred:0');
      },
    },
    {
      name: 'leaving a drop-down opened by the press draws the page',
      field: 'hyp-name:0',
      before: 'H1 Attack',
      target: 'rel:3',
      check: async (page) => {
        assert.equal(await activeKey(page), 'rel:3');
        assert.equal(
          await page.evaluate(() => document.activeElement.marked),
          true,
          'the pressed drop-down itself',
        );
        assert.doesNotMatch(await page.textContent('.file-name'), /\u2022/);
        await page.keyboard.press('Escape');
        await page.keyboard.press('Tab');
        await settle(page);
        assert.equal(await valueOf(page, 'rel:3'), 'high');
        assert.equal(await activeKey(page), 'flag:3');
      },
    },
    {
      name: 'another name field takes the focus',
      field: 'hyp-name:0',
      before: 'H1 Attack',
      target: 'hyp-name:2',
      check: async (page) => {
        // The caret stays where the press put it, in the middle of the name.
        assert.equal(await activeKey(page), 'hyp-name:2');
        const caret = await page.evaluate(() => document.activeElement.selectionStart);
        assert.ok(caret > 0 && caret < 'H3 Exercise'.length, `caret at ${caret}`);
        await page.keyboard.type('Y');
        const name = 'H3 Exercise';
        assert.equal(
          await valueOf(page, 'hyp-name:2'),
          `${name.slice(0, caret)}Y${name.slice(caret)}`,
        );
      },
    },
  ];
  test("the rating panel's notes are kept and the click reaches the toolbar", async () => {
    await withExample(async (page) => {
      await page.click(key('cell:1:0'));
      await page.waitForSelector('.cell-editor');
      await typeInto(page, 'editor-notes:1');
      await humanClick(page, key('add-evidence'));
      await settle(page);
      assert.equal(await rowCount(page), 6);
      assert.equal(await activeKey(page), 'ev-name:5');
      assert.equal(await page.getAttribute(key('ev-name:1'), 'title'), 'X');
      assert.equal(await valueOf(page, 'editor-notes:1'), 'X');
    });
  });

  for (const { name, field, before, target, check } of cases) {
    test(name, async () => {
      await withExample(async (page) => {
        await typeInto(page, field);
        await page.$eval(key(target), (element) => {
          element.marked = true;
        });
        await humanClick(page, key(target));
        await settle(page);
        await check(page);
        await assertCommitted(page, field, before);
      });
    });
  }
});

describe('Tab and Shift+Tab out of an edited name field', () => {
  const cases = [
    ['matrix-name', 'Border build-up', 'Tab', 'duplicate-matrix'],
    ['hyp-name:0', 'H1 Attack', 'Tab', 'hyp-remove:0'],
    ['hyp-name:1', 'H2 Bluff', 'Shift+Tab', 'hyp-remove:0'],
    ['ev-name:1', 'All leave cancelled, one regiment', 'Tab', 'cred:1'],
    ['ev-name:1', 'All leave cancelled, one regiment', 'Shift+Tab', 'ev-remove:0'],
  ];
  for (const [field, before, press, expected] of cases) {
    test(`${press} from ${field} moves the focus to ${expected}`, async () => {
      await withExample(async (page) => {
        // Without an edit the key lands on the same control.
        await page.focus(key(field));
        await page.keyboard.press(press);
        assert.equal(await activeKey(page), expected, 'without an edit');

        await typeInto(page, field);
        await page.keyboard.press(press);
        await settle(page);
        await assertCommitted(page, field, before);
        assert.equal(await activeKey(page), expected, 'after an edit');
      });
    });
  }

  // Tab into a text field selects its whole text, so the letter replaces it.
  test('two Tabs after an edit reach the next name field, which takes typing', async () => {
    await withExample(async (page) => {
      await typeInto(page, 'hyp-name:0');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      await page.keyboard.type('Z');
      await settle(page);
      assert.equal(await activeKey(page), 'hyp-name:1');
      assert.equal(await valueOf(page, 'hyp-name:0'), 'H1 AttackX');
      assert.equal(await valueOf(page, 'hyp-name:1'), 'Z');
    });
  });
});
