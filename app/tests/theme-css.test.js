// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { colourSchemes } from '../src/preferences.js';
import { ratingOrder } from '../src/shared.js';

const css = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../src/theme.css'), 'utf8');

function sheet() {
  const style = document.createElement('style');
  style.textContent = css;
  document.head.append(style);
  const rules = [...style.sheet.cssRules];
  style.remove();
  return rules;
}

function declarations(rule) {
  const result = {};
  for (let i = 0; i < rule.style.length; i += 1) {
    const name = rule.style[i];
    result[name] = rule.style.getPropertyValue(name).trim();
  }
  return result;
}

const rules = sheet();
const topLevel = rules.filter((r) => r.selectorText !== undefined);
const mediaRules = rules.filter((r) => r.media !== undefined);
const light = declarations(topLevel.find((r) => r.selectorText === ':root'));

describe('theme style sheet', () => {
  it('declares the light set on the root unconditionally', () => {
    expect(light['color-scheme']).toBe('light');
    expect(light['--bg']).toBe('#f3f5f8');
    expect(light['--backdrop']).toBe('#0f172259');
    expect(light['--radius']).toBe('6px');
    expect(light['--group-h']).toBe('24px');
  });

  it('declares the dark set twice, on screen only, with the same values', () => {
    expect(mediaRules.map((r) => r.media.mediaText)).toEqual([
      'screen and (prefers-color-scheme: dark)',
      'screen',
    ]);
    const [bySystem, byChoice] = mediaRules.map((media) => [...media.cssRules]);
    expect(bySystem[0].selectorText).toBe(':root:not([data-theme="light"])');
    expect(byChoice[0].selectorText).toBe(':root[data-theme="dark"]');
    const dark = declarations(bySystem[0]);
    expect(declarations(byChoice[0])).toEqual(dark);
    expect(dark['color-scheme']).toBe('dark');
    expect(dark['--bg']).toBe('#0c1018');
    // Every light colour has its dark counterpart; the two sizes hold in both themes.
    const colourNames = Object.keys(light).filter((n) => n !== '--radius' && n !== '--group-h');
    expect(Object.keys(dark).sort()).toEqual(colourNames.sort());
    for (const media of [bySystem, byChoice]) {
      const noBearing = media.slice(1).map(declarations);
      expect(noBearing).toEqual([{ '--v-noBearing': '#1c232f', '--v-noBearing-fg': '#d4d8e0' }]);
      for (const scheme of colourSchemes) {
        expect(media[1].selectorText).toContain(`body[data-scheme="${scheme}"]`);
      }
    }
  });

  it('gives each colour scheme a background and a text colour for every answer', () => {
    const expectedNames = ratingOrder.flatMap((r) => [`--v-${r}`, `--v-${r}-fg`]).sort();
    const palettes = {};
    for (const scheme of colourSchemes) {
      const rule = topLevel.find((r) => r.selectorText === `body[data-scheme="${scheme}"]`);
      palettes[scheme] = declarations(rule);
      expect(Object.keys(palettes[scheme]).sort()).toEqual(expectedNames);
      expect(palettes[scheme]['--v-noBearing']).toBe('#f7f7f7');
    }
    expect(palettes.safe['--v-veryUnexpected']).toBe('#b35806');
    expect(palettes['blue-yellow']['--v-veryExpected-fg']).toBe('#0f1722');
    expect(palettes['red-green']['--v-veryExpected']).toBe('#008837');
  });
});
