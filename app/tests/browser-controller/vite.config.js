// Builds the whole main page with a stand-in shell in front of it: the real
// page script and style sheets, the native side replaced by fake-shell.js.
import { testPageConfig } from '../test-page-vite.js';

export default testPageConfig(new URL('./', import.meta.url), 'Veltrane');
