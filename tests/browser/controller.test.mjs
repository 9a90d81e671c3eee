// The whole main page in Chromium with a stand-in shell behind its bridge:
// open the worked example from the welcome dialog, leave Enter Evidence mode
// through "Show the scores?", read the score rows and the decisive rows, and
// export. Run from app/ (node --test).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { controllerPageSession, origin } from '../../app/tests/browser-controller/support.mjs';

const session = controllerPageSession();
let page;
const errors = [];

const cellTexts = (selector) =>
  page.$$eval(selector, (cells) => cells.map((cell) => cell.textContent));

test('the worked example from welcome to export', async () => {
  page = await session.browser.context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${origin}/index.html`);
  // Boot: no handed-over file, so a new project and the welcome dialog.
  await page.waitForSelector('dialog.welcome-dialog');
  assert.deepEqual(
    await page.evaluate(() =>
      window.fakeShell.calls
        .map((call) => call.cmd)
        .filter(
          (cmd) => cmd.startsWith('take') || cmd.endsWith('project') || cmd === 'recent_files',
        ),
    ),
    ['take_pending_open', 'new_project', 'recent_files'],
  );

  await page.click('[data-key="welcome-example"]');
  await page.waitForSelector('dialog.welcome-dialog', { state: 'detached' });
  await page.waitForFunction(
    () => document.querySelector('[data-key="matrix-name"]')?.value === 'Border build-up',
  );
  assert.equal(await page.textContent('.file-name'), 'untitled.achz');
  assert.equal(await page.locator('.mode-strip').count(), 1);
  assert.equal(await page.locator('table.matrix tfoot').count(), 0);
  assert.deepEqual(await cellTexts('table.matrix tbody .ev-number'), [
    'E1',
    'E2',
    'E3',
    'E4',
    'E5',
  ]);
  // Scores are asked for while the mode hides them.
  await page.waitForFunction(() =>
    window.fakeShell.calls.some((call) => call.cmd === 'score_matrix'),
  );

  // Leaving Enter Evidence mode asks first; "Keep rating" has the focus.
  await page.click('[data-key="enter-evidence"]');
  await page.waitForSelector('dialog.leave-evidence-dialog');
  assert.equal(await page.textContent('dialog.leave-evidence-dialog h2'), 'Show the scores?');
  assert.equal(
    await page.evaluate(() => document.activeElement.getAttribute('data-key')),
    'leave-evidence-cancel',
  );
  await page.click('[data-key="leave-evidence-confirm"]');
  await page.waitForSelector('table.matrix tfoot tr.score-db');
  assert.equal(await page.locator('.mode-strip').count(), 0);
  assert.equal(await page.textContent('[data-key="enter-evidence"]'), 'Enter Evidence');
  assert.deepEqual(await cellTexts('tfoot tr.score-db td[data-hypothesis]'), [
    '-23.0 dB',
    '0.0 dB',
    '-5.4 dB',
  ]);
  assert.deepEqual(await cellTexts('tfoot tr.score-legacy td[data-hypothesis]'), ['-2', '0', '-1']);
  assert.equal(
    await page.textContent('p.db-explanation'),
    'Decibans: 3 dB behind is odds of 2 to 1 against, 10 dB is 10 to 1, 20 dB is 100 to 1; under 1 dB is a tie. Help explains the unit.',
  );
  const menuState = await page.evaluate(() => window.fakeShell.payloadsOf('set_menu_state').at(-1));
  assert.deepEqual(menuState, {
    scheme: 'safe',
    legacyWeighted: false,
    enterEvidence: false,
    hasMatrix: true,
    theme: 'system',
  });

  // The decisive rows: E4 hands the lead to H1, E5 leaves H2 ahead by under 3 dB.
  await page.click('[data-key="carrying-btn"]');
  await page.waitForSelector('aside.carrying li');
  assert.deepEqual(await cellTexts('aside.carrying li.carrying-line'), [
    'Without E4, H1 Attack leads by 0.5 dB. (changes the leader)',
    'Without E5, H2 Bluff leads by 2.1 dB.',
  ]);
  assert.deepEqual(
    await page.$$eval('aside.carrying li', (items) => items.map((item) => item.title)),
    ['No forward fuel stockpiles seen', 'Reservists called up'],
  );
  assert.deepEqual(
    await page.$$eval('tbody tr.flip', (rows) => rows.map((row) => row.dataset.evidence)),
    ['3'],
  );
  assert.equal(await page.getAttribute('[data-key="carrying-btn"]', 'aria-pressed'), 'true');

  // Exports from the native menu.
  await page.evaluate(() => window.fakeShell.menu('export-csv'));
  await page.waitForFunction(() => window.fakeShell.written.length === 1);
  const csv = await page.evaluate(() => window.fakeShell.written[0]);
  assert.equal(csv.path, '/out/untitled.csv');
  assert.equal(
    csv.contents,
    'Evidence,H1 Attack,H2 Bluff,H3 Exercise,Credibility,Relevance,Flag\r\n' +
      'E1 Troops moved to border,++,++,+,high,high,\u00b7\r\n' +
      '"E2 All leave cancelled, one regiment",++,+,+,medium,medium,\u00b7\r\n' +
      'E3 Leader publicly denies intent,0,+,+,low,medium,\u00b7\r\n' +
      'E4 No forward fuel stockpiles seen,--,+,+,high,high,R\r\n' +
      'E5 Reservists called up,++,+,-,medium,low,\u00b7\r\n' +
      'Weight of evidence,-23.0 dB,0.0 dB,-5.4 dB,,,\r\n' +
      'Inconsistency Score,-2,0,-1,,,\r\n',
  );

  await page.evaluate(() => window.fakeShell.menu('export-html'));
  await page.waitForFunction(() => window.fakeShell.written.length === 2);
  const html = await page.evaluate(() => window.fakeShell.written[1]);
  assert.equal(html.path, '/out/untitled.html');
  assert.match(
    html.contents,
    /^<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Border build-up \u2014 Veltrane<\/title>/,
  );
  assert.ok(
    html.contents.includes('<p class="classification">UNCLASSIFIED</p><h1>Border build-up</h1>'),
  );
  assert.ok(
    html.contents.includes(
      '<tr class="score-db"><th scope="row">Weight of evidence</th><td>-23.0 dB</td><td>0.0 dB</td><td>-5.4 dB</td><td></td><td></td><td></td></tr>',
    ),
  );
  assert.ok(
    html.contents.includes(
      '<h2>Which evidence is decisive?</h2><ul><li>Without E4, H1 Attack leads by 0.5 dB. (changes the leader)</li><li>Without E5, H2 Bluff leads by 2.1 dB.</li></ul>',
    ),
  );
  assert.ok(html.contents.endsWith('<p class="classification">UNCLASSIFIED</p></body></html>'));

  // A rating from the keyboard makes the document unsaved and the scores stale until the answer.
  await page.click('td[data-key="cell:4:2"]');
  await page.waitForSelector('.cell-editor');
  await page.keyboard.press('Escape');
  await page.keyboard.press('5');
  await page.waitForFunction(
    () => window.fakeShell.payloadsOf('set_unsaved').at(-1)?.unsaved === true,
  );
  assert.equal(await page.textContent('.file-name'), 'untitled.achz \u2022');
  await page.waitForSelector('tfoot tr.score-db:not(.stale)');
  assert.deepEqual(await cellTexts('tfoot tr.score-legacy td[data-hypothesis]'), ['-2', '0', '0']);
  assert.equal(await page.locator('aside.carrying').count(), 0);

  assert.deepEqual(errors, []);
});
