// The real page build, served to Debian's Chromium from a private origin under the content
// security policy (no port is opened), for the browser tests of the built pages.

import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { launchBrowser, origin } from '../../app/tests/browser-views/support.mjs';

export { origin };

// The page's tools live in app/node_modules, beside the page, not beside this file.
const appDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../app');
const requireFromApp = createRequire(path.join(appDir, 'package.json'));
const viteCli = path.join(
  path.dirname(requireFromApp.resolve('vite/package.json')),
  'bin',
  'vite.js',
);
const policy =
  "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src ipc:; object-src 'none'; base-uri 'none'; form-action 'none'";

// Builds the pages into a fresh folder and opens a browser that sees only them; requests for
// paths starting with an entry of `blocked` are refused.
export async function serveBuiltPages(name, blocked = new Set()) {
  const distDir = await mkdtemp(path.join(tmpdir(), `veltrane-${name}-page-`));
  execFileSync(process.execPath, [viteCli, 'build', '--outDir', distDir, '--logLevel', 'error'], {
    cwd: appDir,
    stdio: 'inherit',
  });
  const browser = await launchBrowser(distDir, {
    // Playwright's default size, the one the built pages' tests were written at.
    viewport: { width: 1280, height: 720 },
    refuse: (url) => [...blocked].some((p) => url.pathname.startsWith(p)),
    headersFor: (file) => (file.endsWith('.html') ? { 'content-security-policy': policy } : {}),
  });
  return {
    context: browser.context,
    async close() {
      await browser.close();
      await rm(distDir, { recursive: true, force: true });
    },
  };
}

// A new page of `context` whose script errors and policy refusals are gathered in `problems`.
export async function watchedPage(context) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`error: ${error.message}`));
  page.on('console', (message) => {
    if (/Content Security Policy|Refused to/i.test(message.text()))
      problems.push(`policy: ${message.text()}`);
  });
  return { page, problems };
}
