// The real page build, served to Debian's Chromium from a private origin under the content
// security policy (no port is opened), for the browser tests of the built pages.

import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

// The page's tools live in app/node_modules, beside the page, not beside this file.
const appDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../app');
const requireFromApp = createRequire(path.join(appDir, 'package.json'));
const { chromium } = requireFromApp('playwright-core');
const viteCli = path.join(
  path.dirname(requireFromApp.resolve('vite/package.json')),
  'bin',
  'vite.js',
);
export const origin = 'http://veltrane.test';
const policy =
  "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src ipc:; object-src 'none'; base-uri 'none'; form-action 'none'";
const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

// Builds the pages into a fresh folder and opens a browser that sees only them; requests for
// paths starting with an entry of `blocked` are refused.
export async function serveBuiltPages(name, blocked = new Set()) {
  const distDir = await mkdtemp(path.join(tmpdir(), `veltrane-${name}-page-`));
  execFileSync(process.execPath, [viteCli, 'build', '--outDir', distDir, '--logLevel', 'error'], {
    cwd: appDir,
    stdio: 'inherit',
  });
  const profileDir = await mkdtemp(path.join(tmpdir(), `veltrane-${name}-profile-`));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    const file = path.resolve(distDir, url.pathname === '/' ? 'index.html' : url.pathname.slice(1));
    if (
      url.origin !== origin ||
      !file.startsWith(distDir + path.sep) ||
      [...blocked].some((p) => url.pathname.startsWith(p))
    ) {
      await route.abort();
      return;
    }
    try {
      const body = await readFile(file);
      const headers = {
        'content-type': contentTypes[path.extname(file)] ?? 'application/octet-stream',
      };
      if (file.endsWith('.html')) {
        headers['content-security-policy'] = policy;
      }
      await route.fulfill({ status: 200, body, headers });
    } catch {
      await route.fulfill({ status: 404, body: '' });
    }
  });
  return {
    context,
    async close() {
      await context.close();
      for (const dir of [profileDir, distDir]) {
        await rm(dir, { recursive: true, force: true });
      }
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
