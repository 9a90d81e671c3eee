// Vite settings shared by the browser test pages: each builds its own folder,
// with the page's public files, unminified so failures point at real lines.
import { defineConfig } from 'vite';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const appPage = fileURLToPath(new URL('../src/index.html', import.meta.url));

// A test page is the app's own page (theme boot, body, ids) with the folder's entry.js as its
// script and a title of its own, so it cannot drift from what the app serves.
export function appPageWith(html, title) {
  const appTitle = '<title>Veltrane</title>';
  const appScript = 'src="./main.js"';
  if (!html.includes(appTitle) || !html.includes(appScript)) {
    throw new Error(`${appPage} no longer has the title and script a test page replaces`);
  }
  return html.replace(appTitle, `<title>${title}</title>`).replace(appScript, 'src="./entry.js"');
}

function testPageHtml(root, title) {
  const id = `${root}index.html`;
  return {
    name: 'veltrane-test-page-html',
    enforce: 'pre',
    resolveId(source) {
      return source === id ? id : null;
    },
    load(loaded) {
      if (loaded !== id) return null;
      return appPageWith(readFileSync(appPage, 'utf8'), title);
    },
  };
}

export function testPageConfig(rootUrl, title) {
  const root = fileURLToPath(rootUrl);
  return defineConfig({
    root,
    base: '/',
    publicDir: fileURLToPath(new URL('../src/public/', import.meta.url)),
    logLevel: 'warn',
    plugins: [testPageHtml(root, title)],
    build: {
      emptyOutDir: true,
      target: 'es2022',
      assetsInlineLimit: 0,
      modulePreload: { polyfill: false },
      minify: false,
      rollupOptions: { input: `${root}index.html` },
    },
  });
}
