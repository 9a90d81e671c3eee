// A stand-in for the desktop shell behind the page's bridge: the WebKit
// script message handler "ipc" answering the 20 commands and the event
// subscription, and `window.fakeShell` for the browser test to send menu ids
// and read back what the page asked for.

import { referenceCarrying, referenceScores, workedExample } from '../worked-example.js';
import { project, untitledMatrix } from '../fixtures.js';

const callbackEntry = '__veltraneCallback';

const shell = {
  calls: [],
  written: [],
  recent: [],
  subscriptions: new Map(),
  nextSubscription: 1,
  menu(id) {
    for (const [subscription, handler] of this.subscriptions) {
      window[callbackEntry](handler, { event: 'menu', id: subscription, payload: { id } });
    }
  },
  payloadsOf(cmd) {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.payload);
  },
};

const commands = {
  new_project: () => project([untitledMatrix()]),
  example_project: () => workedExample(),
  load_project: ({ path }) => {
    throw `i/o error: ${path}: No such file or directory`;
  },
  save_project: () => null,
  pick_open_path: () => null,
  pick_save_path: () => null,
  confirm_discard: () => true,
  score_matrix: ({ matrix }) => referenceScores(matrix),
  carrying_rows: ({ matrix, thresholdDb }) => referenceCarrying(matrix, thresholdDb),
  set_menu_state: () => null,
  set_unsaved: () => null,
  print_page: () => null,
  show_help: () => null,
  exit_app: () => null,
  recent_files: () => [...shell.recent],
  remember_recent: ({ path }) => {
    shell.recent = [path, ...shell.recent.filter((entry) => entry !== path)].slice(0, 10);
    return [...shell.recent];
  },
  forget_recent: ({ path }) => {
    shell.recent = shell.recent.filter((entry) => entry !== path);
    return [...shell.recent];
  },
  take_pending_open: () => null,
  pick_export_path: ({ suggested }) => `/out/${suggested}`,
  write_text_file: ({ path, contents }) => {
    shell.written.push({ path, contents });
    return null;
  },
  'event:listen': ({ event, handler }) => {
    const id = shell.nextSubscription;
    shell.nextSubscription += 1;
    if (event === 'menu') shell.subscriptions.set(id, handler);
    return id;
  },
  'event:unlisten': ({ eventId }) => {
    shell.subscriptions.delete(eventId);
    return null;
  },
};

// Answers come back a task later, as the shell's replies do.
function postMessage(message) {
  const { cmd, payload } = JSON.parse(message);
  shell.calls.push({ cmd, payload });
  return new Promise((resolve) => {
    setTimeout(() => {
      const command = commands[cmd];
      if (!command) {
        resolve(JSON.stringify({ err: `unknown command ${cmd}` }));
        return;
      }
      try {
        resolve(JSON.stringify({ ok: command(payload) ?? null }));
      } catch (failure) {
        resolve(JSON.stringify({ err: failure }));
      }
    }, 0);
  });
}

window.webkit = { messageHandlers: { ipc: { postMessage } } };
window.fakeShell = shell;
