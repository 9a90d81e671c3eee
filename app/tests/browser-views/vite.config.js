// Builds the views' test page: the real style sheets and view modules, driven
// by a stand-in handler record instead of the controller.
import { testPageConfig } from '../test-page-vite.js';

export default testPageConfig(new URL('./', import.meta.url), 'Veltrane views');
