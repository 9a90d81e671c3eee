// The Help page in a real browser: built and served under the content security policy, the
// text column in a narrow and a wide window, the section links, the style sheet's measures.
// Run from app/: node --test ../tests/browser/help.test.mjs

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { origin, serveBuiltPages, watchedPage } from './built-pages.mjs';

let served;
let context;

before(async () => {
  served = await serveBuiltPages('help');
  context = served.context;
});

after(async () => {
  await served?.close();
});

async function openHelp(width, height = 760) {
  const { page, problems } = await watchedPage(context);
  await page.setViewportSize({ width, height });
  await page.goto(`${origin}/help.html`);
  await page.waitForFunction(() => document.querySelectorAll('#help > section').length === 11);
  return { page, problems };
}

describe('Help page in a browser', () => {
  test('builds under the policy without a refused script or style', async () => {
    const { page, problems } = await openHelp(640);
    assert.deepEqual(problems, []);
    assert.equal(await page.title(), 'Veltrane Help');
    const styles = await page.evaluate(() => {
      const cs = (selector) => getComputedStyle(document.querySelector(selector));
      return {
        font: [cs('body').fontSize, cs('body').lineHeight, cs('body').marginTop],
        h1: cs('h1').fontSize,
        h2: [cs('h2').fontSize, cs('h2').marginTop, cs('h2').marginBottom, cs('h2').marginLeft],
        cell: [
          cs('.db-odds td').textAlign,
          cs('.db-odds td').paddingLeft,
          cs('.db-odds td').paddingRight,
          cs('.db-odds th').paddingTop,
        ],
        navList: [cs('nav ul').marginTop, cs('nav ul').marginBottom, cs('nav ul').paddingLeft],
        scroll: cs('html').scrollBehavior,
        linkIsAccent: cs('nav a').color === cs('a').color,
      };
    });
    assert.deepEqual(styles, {
      font: ['13px', '18.2px', '0px'],
      h1: '16.9px',
      h2: ['13.65px', '18px', '4px', '0px'],
      cell: ['left', '0px', '10px', '1px'],
      navList: ['0px', '8px', '15.6px'],
      scroll: 'smooth',
      linkIsAccent: true,
    });
    await page.close();
  });

  for (const width of [360, 640, 1200]) {
    test(`keeps the text column inside a window ${width} pixels wide`, async () => {
      const { page } = await openHelp(width);
      const layout = await page.evaluate(() => {
        const main = document.getElementById('help').getBoundingClientRect();
        const widest = Math.max(
          ...[...document.querySelectorAll('#help p, #help table, #help h2')].map(
            (el) => el.getBoundingClientRect().right,
          ),
        );
        return {
          scrollWidth: document.documentElement.scrollWidth,
          left: main.left,
          right: main.right,
          contentWidth: main.width - 40,
          widest,
        };
      });
      assert.ok(
        layout.scrollWidth <= width,
        `no sideways scrolling at ${width}: ${layout.scrollWidth}`,
      );
      assert.ok(layout.widest <= width, `text ends inside the window: ${layout.widest}`);
      // At most 40em (13px type: 520 pixels) of text, centred.
      assert.ok(layout.contentWidth <= 520.5, `column ${layout.contentWidth}`);
      assert.ok(
        Math.abs(layout.left - (width - layout.right)) <= 1,
        `centred: ${layout.left} ${layout.right}`,
      );
      if (width >= 600) assert.ok(Math.abs(layout.contentWidth - 520) <= 0.5);
      await page.close();
    });
  }

  test('a link of the section list brings its section to the top', async () => {
    const { page } = await openHelp(640, 400);
    for (const id of ['sources', 'flags', 'start']) {
      await page.click(`nav a[href="#help-${id}"]`);
      await page.waitForFunction((target) => {
        const top = document.getElementById(target).getBoundingClientRect().top;
        const atBottom =
          window.innerHeight + window.scrollY >= document.documentElement.scrollHeight - 1;
        return Math.abs(top) <= 1 || (atBottom && top >= 0);
      }, `help-${id}`);
      assert.equal(await page.evaluate(() => location.hash), `#help-${id}`);
    }
    await page.close();
  });
});
