// The theme in a real browser: the built pages under the content security policy, the light and
// dark sets chosen by the stored theme and the system preference, printing always light, the
// pre-paint script, and a theme change followed by another open page.
// Run from app/: node --test ../tests/browser/theme.test.mjs

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { origin, serveBuiltPages, watchedPage } from './built-pages.mjs';

let served;
let context;
// Paths whose requests are refused, to see what a page does without them.
const blocked = new Set();

before(async () => {
  served = await serveBuiltPages('theme', blocked);
  context = served.context;
});

after(async () => {
  await served?.close();
});

async function openPage(name) {
  const { page, problems } = await watchedPage(context);
  await page.goto(`${origin}/${name}`);
  await page.waitForFunction(() => document.readyState === 'complete');
  return { page, problems };
}

const rootVar = (page, name) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
const bodyVar = (page, name) =>
  page.evaluate((n) => getComputedStyle(document.body).getPropertyValue(n).trim(), name);
const dataTheme = (page) =>
  page.evaluate(() => document.documentElement.getAttribute('data-theme'));

describe('pages under the policy', () => {
  test('the Help page loads every file with no refusal and no script error', async () => {
    const { page, problems } = await openPage('help.html');
    try {
      assert.equal(await rootVar(page, '--bg'), '#f3f5f8', 'the theme style sheet applies');
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  test('the main page is refused nothing by the policy', async () => {
    const { page, problems } = await openPage('index.html');
    try {
      assert.deepEqual(
        problems.filter((p) => p.startsWith('policy')),
        [],
      );
      assert.equal(await page.evaluate(() => document.body.dataset.scheme), 'safe');
    } finally {
      await page.close();
    }
  });
});

describe('light and dark sets', () => {
  const light = { bg: '#f3f5f8', fg: '#1c2533', noBearing: '#f7f7f7', scheme: 'light' };
  const dark = { bg: '#0c1018', fg: '#d4d8e0', noBearing: '#1c232f', scheme: 'dark' };
  const cases = [
    [null, 'light', 'screen', light],
    [null, 'dark', 'screen', dark],
    ['light', 'dark', 'screen', light],
    ['light', 'light', 'screen', light],
    ['dark', 'light', 'screen', dark],
    ['dark', 'dark', 'screen', dark],
    [null, 'dark', 'print', light],
    ['dark', 'light', 'print', light],
    ['dark', 'dark', 'print', light],
  ];

  test('follow data-theme, the system preference and the print medium', async () => {
    const { page } = await openPage('help.html');
    try {
      for (const [theme, system, media, expected] of cases) {
        await page.emulateMedia({ colorScheme: system, media });
        await page.evaluate((t) => {
          if (t === null) document.documentElement.removeAttribute('data-theme');
          else document.documentElement.setAttribute('data-theme', t);
          document.body.dataset.scheme = 'blue-yellow';
        }, theme);
        const seen = {
          bg: await rootVar(page, '--bg'),
          fg: await rootVar(page, '--fg'),
          noBearing: await bodyVar(page, '--v-noBearing'),
          scheme: await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme),
        };
        assert.deepEqual(seen, expected, `theme ${theme}, system ${system}, ${media}`);
        assert.equal(
          await bodyVar(page, '--v-veryExpected'),
          '#e66101',
          'other palette colours never change',
        );
      }
    } finally {
      await page.close();
    }
  });
});

describe('stored theme', () => {
  test('the pre-paint script alone puts light or dark on the page, and nothing else', async () => {
    const cases = [
      ['dark', 'dark'],
      ['light', 'light'],
      ['Dark', null],
      ['system', null],
    ];
    const { page: writer } = await openPage('help.html');
    blocked.add('/assets/');
    try {
      for (const [stored, expected] of cases) {
        await writer.evaluate((value) => localStorage.setItem('veltrane.theme', value), stored);
        const { page } = await openPage('help.html');
        try {
          assert.equal(
            await page.evaluate(() =>
              getComputedStyle(document.documentElement).getPropertyValue('--bg').trim(),
            ),
            '',
            'no style sheet loaded',
          );
          assert.equal(await dataTheme(page), expected, `stored ${stored}`);
        } finally {
          await page.close();
        }
      }
    } finally {
      blocked.delete('/assets/');
      await writer.evaluate(() => localStorage.clear());
      await writer.close();
    }
  });

  test('an open page follows a change made in another page, and a cleared storage', async () => {
    const { page: writer } = await openPage('help.html');
    const { page: follower } = await openPage('help.html');
    try {
      await follower.emulateMedia({ colorScheme: 'light' });
      await writer.evaluate(() => localStorage.setItem('veltrane.theme', 'dark'));
      await follower.waitForFunction(
        () => document.documentElement.getAttribute('data-theme') === 'dark',
      );
      assert.equal(await rootVar(follower, '--bg'), '#0c1018');

      await writer.evaluate(() => localStorage.setItem('veltrane.scheme', 'red-green'));
      await writer.evaluate(() => localStorage.clear());
      await follower.waitForFunction(() => !document.documentElement.hasAttribute('data-theme'));
      assert.equal(await rootVar(follower, '--bg'), '#f3f5f8');
      assert.equal(await dataTheme(writer), null, 'the writing page gets no event of its own');
    } finally {
      await writer.close();
      await follower.close();
    }
  });
});
