import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

const src = fileURLToPath(new URL('./src/', import.meta.url));
const dist = fileURLToPath(new URL('./dist/', import.meta.url));

// Modules that make up the shared module, imported by both page scripts.
function isSharedModule(id) {
  return (
    id.startsWith(src) &&
    (id === `${src}shared.js` || id === `${src}theme.css` || id.startsWith(`${src}theme/`))
  );
}

// The shell serves exactly the files written here, under a policy that forbids inline script
// and style and any fetch but the native bridge's.
export default defineConfig({
  root: src,
  base: '/',
  publicDir: 'public',
  build: {
    outDir: dist,
    emptyOutDir: true,
    target: 'es2022',
    cssCodeSplit: true,
    assetsInlineLimit: 0,
    // The web views preload modules natively; the polyfill would fetch, which the policy blocks.
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        main: `${src}index.html`,
        help: `${src}help.html`,
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        manualChunks(id) {
          return isSharedModule(id) ? 'theme' : undefined;
        },
      },
    },
  },
  test: {
    root: fileURLToPath(new URL('./', import.meta.url)),
    include: ['tests/**/*.test.js'],
    environment: 'node',
    // Style sheets are blanked in tests, except one read as text, as the export reads the theme.
    css: { include: [/\.css\?raw$/] },
  },
});
