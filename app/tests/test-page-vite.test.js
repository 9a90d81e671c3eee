import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

import { appPageWith } from './test-page-vite.js';

const appPage = readFileSync(new URL('../src/index.html', import.meta.url), 'utf8');

describe('test pages made from the app page', () => {
  it('swap only the title and the entry script', () => {
    const page = appPageWith(appPage, 'Veltrane views');
    expect(page).toContain('<title>Veltrane views</title>');
    expect(page).toContain('<script type="module" src="./entry.js"></script>');
    expect(page).not.toContain('main.js');
    expect(page.replace('Veltrane views', 'Veltrane').replace('./entry.js', './main.js')).toBe(
      appPage,
    );
  });

  it.each([
    ['a renamed title', appPage.replace('<title>Veltrane</title>', '<title>Other</title>')],
    ['a renamed script', appPage.replace('./main.js', './app.js')],
  ])('refuse an app page with %s', (_, html) => {
    expect(() => appPageWith(html, 'Veltrane views')).toThrow(/no longer has the title/);
  });
});
