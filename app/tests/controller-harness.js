// Mounts a controller on a fresh page root with a stand-in backend whose
// housekeeping calls (menu state, unsaved flag, recent list, pending open,
// new project) answer at once unless a test says otherwise.

import { createAppController } from '../src/controller.js';
import { createStandIn, flush } from './stand-in-backend.js';
import { project } from './fixtures.js';

const mounted = [];

export async function mount({
  auto = {},
  menu = 'stands',
  storage = null,
  boot = true,
  settle = true,
} = {}) {
  document.body.innerHTML = '<div id="app"></div>';
  const root = document.getElementById('app');
  const standIn = createStandIn({
    auto: {
      setMenuState: null,
      setUnsaved: null,
      takePendingOpen: null,
      recentFiles: [],
      newProject: () => project(),
      rememberRecent: (path) => [path],
      forgetRecent: () => [],
      ...auto,
    },
    menu,
  });
  const controller = createAppController({ root, backend: standIn.backend, storage, boot });
  mounted.push(controller);
  if (settle) await flush();
  return { root, standIn, controller, state: controller.state };
}

export function disposeAll() {
  while (mounted.length > 0) mounted.pop().dispose();
}

// The page's visible texts that the tests look at.
export function errorText(root) {
  return root.querySelector('.error-bar .error-text')?.textContent ?? null;
}

export function scoreRowTexts(root, className) {
  const row = root.querySelector(`tfoot tr.${className}`);
  return row ? [...row.querySelectorAll('td[data-hypothesis]')].map((td) => td.textContent) : null;
}
