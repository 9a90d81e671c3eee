// The only page code that knows how the shell carries calls, callbacks and events.
//
// Invoke: one message to the WebKit script message handler "ipc" (registered with reply), a
// JSON text {"cmd": name, "payload": object}. The reply is {"ok": value} or {"err": value},
// as a JSON text or as the decoded object. A shell-side failure that WebKit turns into a
// rejected promise with an Error is mapped back to its plain message text.
//
// Callbacks: registered functions live in a table keyed by a number. The shell calls
// window.__veltraneCallback(number, value) with the value as a script literal; a one-shot
// callback is dropped before it runs.
//
// Events: "event:listen" with {"event": name, "handler": number} answers a subscription id;
// "event:unlisten" with {"event": name, "eventId": id} drops it. A delivery calls the handler
// with {"event": name, "id": subscription id, "payload": value}.

export const callbackEntryName = '__veltraneCallback';

const callbacks = new Map();
let nextCallbackId = 1;

function messageHandler() {
  const handler = globalThis.window?.webkit?.messageHandlers?.ipc;
  if (!handler || typeof handler.postMessage !== 'function') {
    throw 'the native bridge is not available';
  }
  return handler;
}

const malformedReply = 'the native bridge sent a malformed reply';

function decodeReply(reply) {
  let answer = reply;
  if (typeof reply === 'string') {
    try {
      answer = JSON.parse(reply);
    } catch {
      throw malformedReply;
    }
  }
  if (answer !== null && typeof answer === 'object') {
    if (Object.hasOwn(answer, 'err')) {
      throw answer.err;
    }
    if (Object.hasOwn(answer, 'ok')) {
      return answer.ok;
    }
  }
  throw malformedReply;
}

function plainError(failure) {
  throw failure instanceof Error ? failure.message : failure;
}

// The payload is encoded here, at the call, so later changes the page makes to the objects it
// passed do not travel.
export function invoke(cmd, payload) {
  let message;
  try {
    message = JSON.stringify({ cmd, payload });
  } catch (failure) {
    return Promise.reject(failure instanceof Error ? failure.message : failure);
  }
  let sent;
  try {
    sent = messageHandler().postMessage(message);
  } catch (failure) {
    return Promise.reject(failure instanceof Error ? failure.message : failure);
  }
  return Promise.resolve(sent).then(
    (reply) => inTaskOfItsOwn(() => decodeReply(reply)),
    (failure) => inTaskOfItsOwn(() => plainError(failure)),
  );
}

// WebKit can settle a reply's promise while it dispatches the next input event to the page,
// as when the reply and a press reach a busy page together: what the page does with the answer
// then runs among that event's listeners, before the browser's default action, and a render
// there replaces the element the input is aimed at. Answers are taken in a task of their own
// instead, in the order in which they arrived: one timer takes all that came before it runs.
const arrived = [];

function inTaskOfItsOwn(settle) {
  return new Promise((resolve) => {
    arrived.push(resolve);
    if (arrived.length === 1) setTimeout(takeArrived, 0);
  }).then(settle);
}

function takeArrived() {
  for (const resolve of arrived.splice(0)) resolve();
}

export function registerCallback(callback, once = false) {
  const id = nextCallbackId;
  nextCallbackId += 1;
  callbacks.set(id, { callback, once });
  return id;
}

export function unregisterCallback(id) {
  callbacks.delete(id);
}

function runCallback(id, value) {
  const entry = callbacks.get(id);
  if (!entry) {
    return;
  }
  if (entry.once) {
    callbacks.delete(id);
  }
  entry.callback(value);
}

if (globalThis.window) {
  Object.defineProperty(window, callbackEntryName, {
    value: runCallback,
    writable: false,
    configurable: true,
    enumerable: false,
  });
}
