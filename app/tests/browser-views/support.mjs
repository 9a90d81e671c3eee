// Shared by the views' browser tests and the render benchmark: builds the
// test page with Vite, starts Debian's Chromium through playwright-core and
// serves the built files to it from a private origin (no port is opened).

import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { chromium } from 'playwright-core';
import { after, before } from 'node:test';

const here = path.dirname(fileURLToPath(import.meta.url));
export const origin = 'http://veltrane.test';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

// The views' test page by default; the render benchmark builds its own page
// on top of it.
export async function buildTestPage(configFile = path.join(here, 'vite.config.js')) {
  const outDir = await mkdtemp(path.join(tmpdir(), 'veltrane-views-page-'));
  await build({ configFile, build: { outDir } });
  return outDir;
}

// Debian's Chromium, headless, on a profile of its own that is removed on close, with nothing
// that reaches out of the machine; the browser's requests are answered from `pageDir` (see
// serveFolder).
export async function launchBrowser(
  pageDir,
  { viewport = { width: 1360, height: 880 }, ...serving } = {},
) {
  const profile = await mkdtemp(path.join(tmpdir(), 'veltrane-browser-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  await serveFolder(context, pageDir, serving);
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Answers every request of `context` for `origin` with a file below `dir` (404 when there is
// none) and aborts the rest and those `refuse` names; `headersFor` adds headers to a file.
async function serveFolder(context, dir, { refuse = () => false, headersFor = () => ({}) }) {
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    const file = path.resolve(dir, url.pathname === '/' ? 'index.html' : url.pathname.slice(1));
    if (url.origin !== origin || !file.startsWith(dir + path.sep) || refuse(url)) {
      await route.abort();
      return;
    }
    try {
      const body = await readFile(file);
      await route.fulfill({
        status: 200,
        body,
        headers: {
          'content-type': contentTypes[path.extname(file)] ?? 'application/octet-stream',
          ...headersFor(file),
        },
      });
    } catch {
      await route.fulfill({ status: 404, body: '' });
    }
  });
}

// Builds a test page before a test file's tests and starts a browser on it, and ends both after
// them. The tests open their pages in the record's `browser`.
export function pageSession(buildPage = buildTestPage) {
  const session = { browser: null, pageDir: null };
  before(async () => {
    session.pageDir = await buildPage();
    session.browser = await launchBrowser(session.pageDir);
  });
  after(async () => {
    await session.browser?.close();
    if (session.pageDir) await rm(session.pageDir, { recursive: true, force: true });
  });
  return session;
}

// A fresh page with the harness ready; page errors fail the caller's test.
export async function openHarness(context, errors = []) {
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => window.harness !== undefined);
  return page;
}

export function artifactsDir() {
  return (
    process.env.VELTRANE_ARTIFACTS || path.resolve(here, '..', '..', '..', 'build', 'artifacts')
  );
}
