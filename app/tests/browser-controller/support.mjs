// Builds the whole-page test entry; lives beside the page's packages so that
// a browser test elsewhere in the tree reaches Vite and playwright-core.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

import { origin, pageSession } from '../browser-views/support.mjs';

export { origin };

const here = path.dirname(fileURLToPath(import.meta.url));

async function buildControllerPage() {
  const outDir = await mkdtemp(path.join(tmpdir(), 'veltrane-controller-page-'));
  await build({ configFile: path.join(here, 'vite.config.js'), build: { outDir } });
  return outDir;
}

// Builds the page and starts a browser on it before a test file's tests, and ends both after
// them. The tests open their pages in the record's `browser`.
export const controllerPageSession = () => pageSession(buildControllerPage);

// Runs `body` on a fresh page with the worked example open (Enter Evidence mode on); a script
// error on the page fails the test.
export async function withWorkedExample(session, body) {
  const errors = [];
  const page = await session.browser.context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  try {
    await page.goto(`${origin}/index.html`);
    await page.click('[data-key="welcome-example"]');
    await page.waitForFunction(
      () => document.querySelector('[data-key="matrix-name"]')?.value === 'Border build-up',
    );
    await body(page);
    assert.deepEqual(errors, [], 'no script errors on the page');
  } finally {
    await page.close();
  }
}
