// Builds the render benchmark's page: the views' test page with the
// measuring loop on top.
import { testPageConfig } from '../../app/tests/test-page-vite.js';

export default testPageConfig(new URL('./', import.meta.url), 'Veltrane render benchmark');
