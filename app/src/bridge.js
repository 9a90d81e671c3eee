// The page's only way to the native side: one wrapper per native command and the menu
// subscription. The wrappers add nothing of their own: no time-out, retry, caching or error
// translation. Any object with the same members can stand in for nativeBackend.
import { invoke, registerCallback, unregisterCallback } from './transport.js';

export function invokeCommand(cmd, args = {}) {
  return invoke(cmd, args);
}

// Subscribes a persistent handler to the event from any target and resolves to a remover bound
// to the event name and the subscription id.
export function listenEvent(event, handler) {
  const handlerId = registerCallback(handler, false);
  return invokeCommand('event:listen', { event, handler: handlerId }).then(
    (eventId) => {
      handlerIds.set(subscriptionKey(event, eventId), handlerId);
      return () => unlistenEvent(event, eventId);
    },
    (failure) => {
      unregisterCallback(handlerId);
      throw failure;
    },
  );
}

const handlerIds = new Map();

function subscriptionKey(event, eventId) {
  return `${event}\u0000${eventId}`;
}

// The page-side handler goes first, before anything yields, so no delivery reaches it once the
// removal has started.
export function unlistenEvent(event, eventId) {
  const key = subscriptionKey(event, eventId);
  const handlerId = handlerIds.get(key);
  if (handlerId !== undefined) {
    unregisterCallback(handlerId);
    handlerIds.delete(key);
  }
  return invokeCommand('event:unlisten', { event, eventId }).then(() => undefined);
}

function onMenu(callback) {
  const subscription = listenEvent('menu', (record) => {
    callback(record.payload.id);
  });
  let removalRequested = false;
  let remover = null;
  subscription.then(
    (remove) => {
      remover = remove;
      if (removalRequested) {
        callRemover(remover);
      }
    },
    () => {},
  );
  return {
    ready: subscription.then(() => undefined),
    unlisten() {
      removalRequested = true;
      if (remover) {
        callRemover(remover);
      }
    },
  };
}

// A failed removal is not reported.
function callRemover(remover) {
  remover().catch(() => {});
}

export const nativeBackend = {
  newProject: () => invokeCommand('new_project', {}),
  exampleProject: () => invokeCommand('example_project', {}),
  loadProject: (path) => invokeCommand('load_project', { path }),
  saveProject: (path, project, emitMarker) =>
    invokeCommand('save_project', { path, project, emitMarker }),
  pickOpenPath: () => invokeCommand('pick_open_path', {}),
  pickSavePath: (suggested) => invokeCommand('pick_save_path', { suggested }),
  confirmDiscard: (message) => invokeCommand('confirm_discard', { message }),
  scoreMatrix: (matrix) => invokeCommand('score_matrix', { matrix }),
  carryingRows: (matrix, thresholdDb) => invokeCommand('carrying_rows', { matrix, thresholdDb }),
  setMenuState: (scheme, legacyWeighted, enterEvidence, hasMatrix, theme) =>
    invokeCommand('set_menu_state', { scheme, legacyWeighted, enterEvidence, hasMatrix, theme }),
  setUnsaved: (unsaved) => invokeCommand('set_unsaved', { unsaved }),
  printPage: () => invokeCommand('print_page', {}),
  showHelp: () => invokeCommand('show_help', {}),
  exitApp: () => invokeCommand('exit_app', {}),
  recentFiles: () => invokeCommand('recent_files', {}),
  rememberRecent: (path) => invokeCommand('remember_recent', { path }),
  forgetRecent: (path) => invokeCommand('forget_recent', { path }),
  takePendingOpen: () => invokeCommand('take_pending_open', {}),
  pickExportPath: (suggested, kind) => invokeCommand('pick_export_path', { suggested, kind }),
  writeTextFile: (path, contents) => invokeCommand('write_text_file', { path, contents }),
  onMenu,
};

export function defaultBackend() {
  return nativeBackend;
}
