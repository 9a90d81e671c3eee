// Shared by the views' browser tests and the render benchmark: builds the
// test page with Vite, starts Debian's Chromium through playwright-core and
// serves the built files to it from a private origin (no port is opened).

import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { chromium } from 'playwright-core';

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

export async function launchBrowser(pageDir, { width = 1360, height = 880 } = {}) {
  const profile = await mkdtemp(path.join(tmpdir(), 'veltrane-views-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width, height },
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
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== origin) {
      await route.abort();
      return;
    }
    const relative = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
    const file = path.resolve(pageDir, relative);
    if (!file.startsWith(pageDir + path.sep)) {
      await route.fulfill({ status: 404, body: '' });
      return;
    }
    try {
      const body = await readFile(file);
      await route.fulfill({
        status: 200,
        body,
        contentType: contentTypes[path.extname(file)] ?? 'application/octet-stream',
      });
    } catch {
      await route.fulfill({ status: 404, body: '' });
    }
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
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
