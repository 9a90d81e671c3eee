// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const script = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '../src/public/theme-boot.js'),
  'utf8',
);
const runBoot = () => new Function(script)();
const root = () => document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root().removeAttribute('data-theme');
});
afterEach(() => vi.restoreAllMocks());

describe('theme-boot.js', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', null],
    ['Dark', null],
    ['dark ', null],
    ['', null],
    [null, null],
  ])('stored %j puts data-theme %j on the page', (stored, expected) => {
    if (stored !== null) {
      localStorage.setItem('veltrane.theme', stored);
    }
    runBoot();
    expect(root().getAttribute('data-theme')).toBe(expected);
  });

  it('leaves the page following the system when storage is blocked', () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    expect(runBoot).not.toThrow();
    expect(root().hasAttribute('data-theme')).toBe(false);
  });

  it('is a classic script: no module syntax', () => {
    expect(script).not.toMatch(/^\s*(import|export)\b/m);
  });
});
