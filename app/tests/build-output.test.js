// Builds the page into a fresh folder and checks the file set the shell embeds and serves
// under a policy that forbids inline script and style.
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const appDir = join(dirname(fileURLToPath(import.meta.url)), '..');
let outDir;
let files;

function listFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? listFiles(path) : [path];
  });
}

const read = (name) => readFileSync(join(outDir, name), 'utf8');

function parse(name) {
  return new JSDOM(read(name)).window.document;
}

beforeAll(async () => {
  const { build } = await import('vite');
  outDir = mkdtempSync(join(tmpdir(), 'veltrane-page-'));
  await build({
    configFile: join(appDir, 'vite.config.js'),
    logLevel: 'silent',
    build: { outDir, emptyOutDir: true },
  });
  files = listFiles(outDir)
    .map((path) => `/${relative(outDir, path)}`)
    .sort();
}, 120_000);

afterAll(() => {
  if (outDir) {
    rmSync(outDir, { recursive: true, force: true });
  }
});

const assetPattern = /^\/assets\/(main|help|theme)-[A-Za-z0-9_-]{8}\.(js|css)$/;

describe('page build output', () => {
  it('holds exactly the nine files, with the served extensions', () => {
    const assets = files.filter((f) => f.startsWith('/assets/'));
    expect(files.filter((f) => !f.startsWith('/assets/'))).toEqual([
      '/help.html',
      '/index.html',
      '/theme-boot.js',
    ]);
    expect(assets).toHaveLength(6);
    for (const asset of assets) {
      expect(asset).toMatch(assetPattern);
    }
    const roles = assets.map((f) => f.replace(assetPattern, '$1.$2')).sort();
    expect(roles).toEqual(['help.css', 'help.js', 'main.css', 'main.js', 'theme.css', 'theme.js']);
    for (const file of files) {
      expect(file).toMatch(/\.(html|js|css)$/);
    }
  });

  it.each([
    ['/index.html', 'Veltrane', 'main', 'main'],
    ['/help.html', 'Veltrane Help', 'help', 'help'],
  ])(
    '%s loads its files in order and carries no inline script or style',
    (page, title, script, style) => {
      const doc = parse(page);
      expect(doc.documentElement.lang).toBe('en');
      expect(read(page)).toMatch(/<meta charset="UTF-8"/i);
      expect(doc.title).toBe(title);

      const head = [...doc.head.children].map((el) => {
        const tag = el.tagName.toLowerCase();
        if (tag === 'script') return `script:${el.type || 'classic'}:${el.getAttribute('src')}`;
        if (tag === 'link') return `${el.rel}:${el.getAttribute('href')}`;
        if (tag === 'meta') return el.getAttribute('charset') ? 'meta:charset' : `meta:${el.name}`;
        return tag;
      });
      const hashed = (role, ext) =>
        files.find((f) => f.startsWith(`/assets/${role}-`) && f.endsWith(ext));
      expect(head).toEqual([
        'meta:charset',
        'script:classic:/theme-boot.js',
        'meta:viewport',
        'title',
        `script:module:${hashed(script, '.js')}`,
        `modulepreload:${hashed('theme', '.js')}`,
        `stylesheet:${hashed('theme', '.css')}`,
        `stylesheet:${hashed(style, '.css')}`,
      ]);
      expect(doc.querySelector('meta[name=viewport]').content).toBe(
        'width=device-width, initial-scale=1.0',
      );

      for (const el of doc.querySelectorAll('script')) {
        expect(el.getAttribute('src')).toBeTruthy();
        expect(el.textContent.trim()).toBe('');
      }
      expect(doc.querySelectorAll('style')).toHaveLength(0);
      for (const el of doc.querySelectorAll('*')) {
        const inline = el.getAttributeNames().filter((n) => n === 'style' || n.startsWith('on'));
        expect(inline).toEqual([]);
      }
      // Every reference names a file of the build.
      for (const el of doc.querySelectorAll('[src], [href]')) {
        expect(files).toContain(el.getAttribute('src') ?? el.getAttribute('href'));
      }
    },
  );

  it('gives each page its own body', () => {
    const main = parse('/index.html');
    expect(main.body.dataset.scheme).toBe('safe');
    expect(
      [...main.body.children].map((el) => `${el.tagName}#${el.id}:${el.childNodes.length}`),
    ).toEqual(['DIV#app:0']);
    const help = parse('/help.html');
    expect(help.body.hasAttribute('data-scheme')).toBe(false);
    expect(
      [...help.body.children].map((el) => `${el.tagName}#${el.id}:${el.childNodes.length}`),
    ).toEqual(['MAIN#help:0']);
  });

  it('keeps the non-ASCII texts as UTF-8 and adds no fetching preload helper', () => {
    const shared = read(files.find((f) => f.startsWith('/assets/theme-') && f.endsWith('.js')));
    expect(shared).toContain('File \u2192 New');
    expect(shared).toContain('Open file\u2026');
    for (const script of files.filter((f) => f.endsWith('.js'))) {
      expect([script, /\bfetch\s*\(/.test(read(script))]).toEqual([script, false]);
    }
  });

  it('ships no script library at run time', () => {
    const manifest = JSON.parse(readFileSync(join(appDir, 'package.json'), 'utf8'));
    expect(manifest.dependencies ?? {}).toEqual({});
  });
});
