import { beforeEach, describe, expect, it, vi } from 'vitest';

// A stand-in for the shell's side of the bridge: it records every call and lets the test
// decide when and how each answer comes.
const shell = vi.hoisted(() => {
  const state = {
    calls: [],
    callbacks: new Map(),
    nextId: 1,
    answer: null,
    reset() {
      state.calls = [];
      state.callbacks = new Map();
      state.nextId = 1;
      state.answer = () => Promise.resolve(null);
    },
    deliver(handlerId, record) {
      state.callbacks.get(handlerId)?.(record);
    },
  };
  return state;
});

vi.mock('../src/transport.js', () => ({
  invoke: (cmd, payload) => {
    shell.calls.push({ cmd, payload, encoded: JSON.stringify(payload) });
    return shell.answer(cmd, payload);
  },
  registerCallback: (callback) => {
    const id = shell.nextId++;
    shell.callbacks.set(id, callback);
    return id;
  },
  unregisterCallback: (id) => {
    shell.callbacks.delete(id);
  },
}));

const { invokeCommand, listenEvent, nativeBackend, unlistenEvent } =
  await import('../src/bridge.js');

// A promise the test settles by hand.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => shell.reset());

describe('command wrappers', () => {
  it.each([
    ['a message text', 'matrix "M", evidence "E": unknown rating token "Q"'],
    [
      'a text with non-ASCII characters',
      '/tmp/ä “x”.ach: an ACH project must be saved as .ach or .achz',
    ],
    ['an empty text', ''],
    ['a non-text value', { code: 7 }],
  ])('passes a rejection with %s through unchanged', async (_, failure) => {
    shell.answer = () => Promise.reject(failure);
    await expect(nativeBackend.loadProject('/x')).rejects.toBe(failure);
    await expect(invokeCommand('load_project', { path: '/x' })).rejects.toBe(failure);
  });

  it('invokeCommand defaults to an empty object', async () => {
    await invokeCommand('recent_files');
    expect(shell.calls[0].payload).toEqual({});
  });

  it('lets calls overlap and answers them in the order the shell completes them', async () => {
    const first = deferred();
    const second = deferred();
    const pending = [first, second];
    shell.answer = () => pending.shift().promise;
    const order = [];
    const a = nativeBackend.pickOpenPath().then((v) => order.push(v));
    const b = nativeBackend.recentFiles().then((v) => order.push(v));
    second.resolve('second');
    await flush();
    first.resolve('first');
    await Promise.all([a, b]);
    expect(order).toEqual(['second', 'first']);
  });
});

describe('event subscription', () => {
  function answering(eventId) {
    shell.answer = (cmd) => Promise.resolve(cmd === 'event:listen' ? eventId : null);
  }

  it('listenEvent subscribes a handler and resolves to a remover bound to the id', async () => {
    answering(41);
    const seen = [];
    const remove = await listenEvent('menu', (record) => seen.push(record));
    const [listen] = shell.calls;
    expect(listen.cmd).toBe('event:listen');
    expect(listen.payload.event).toBe('menu');
    shell.deliver(listen.payload.handler, { event: 'menu', id: 41, payload: { id: 'open' } });
    expect(seen).toEqual([{ event: 'menu', id: 41, payload: { id: 'open' } }]);

    await remove();
    expect(shell.calls[1]).toMatchObject({
      cmd: 'event:unlisten',
      payload: { event: 'menu', eventId: 41 },
    });
    shell.deliver(listen.payload.handler, { event: 'menu', id: 41, payload: { id: 'late' } });
    expect(seen).toHaveLength(1);
  });

  it('unlistenEvent drops the page-side handler before the shell answers', async () => {
    answering(5);
    const seen = [];
    await listenEvent('menu', (record) => seen.push(record.payload.id));
    const handler = shell.calls[0].payload.handler;
    const answer = deferred();
    shell.answer = () => answer.promise;
    const done = unlistenEvent('menu', 5);
    shell.deliver(handler, { payload: { id: 'during removal' } });
    expect(seen).toEqual([]);
    answer.resolve(null);
    await expect(done).resolves.toBeUndefined();
  });
});

describe('onMenu', () => {
  it('passes on the id of every delivery and nothing else', async () => {
    const listen = deferred();
    shell.answer = () => listen.promise;
    const seen = [];
    const subscription = nativeBackend.onMenu((...args) => {
      seen.push(args);
      return 'ignored';
    });
    const handler = shell.calls[0].payload.handler;
    // A delivery before the subscription's answer still reaches the callback.
    shell.deliver(handler, { event: 'menu', id: 1, payload: { id: 'open-path:/early.ach' } });
    listen.resolve(1);
    await expect(subscription.ready).resolves.toBeUndefined();
    shell.deliver(handler, { event: 'menu', id: 1, payload: { id: 'save' } });
    expect(seen).toEqual([['open-path:/early.ach'], ['save']]);
  });

  it('unlisten before the subscription stands removes it in the same turn as the answer', async () => {
    const listen = deferred();
    shell.answer = (cmd) => (cmd === 'event:listen' ? listen.promise : Promise.resolve(null));
    const seen = [];
    const subscription = nativeBackend.onMenu((id) => seen.push(id));
    const handler = shell.calls[0].payload.handler;
    expect(subscription.unlisten()).toBeUndefined();
    expect(shell.calls.map((c) => c.cmd)).toEqual(['event:listen']);

    // The delivery still reaches the callback: the handler never looks at the removal request.
    shell.deliver(handler, { payload: { id: 'before answer' } });
    expect(seen).toEqual(['before answer']);

    listen.resolve(9);
    let removedWhenReady = null;
    await subscription.ready.then(() => {
      removedWhenReady = shell.calls.map((c) => c.cmd);
    });
    expect(removedWhenReady).toEqual(['event:listen', 'event:unlisten']);
    expect(shell.calls[1].payload).toEqual({ event: 'menu', eventId: 9 });
    shell.deliver(handler, { payload: { id: 'after removal' } });
    expect(seen).toEqual(['before answer']);
  });

  it('unlisten twice after the subscription stands calls the remover twice', async () => {
    shell.answer = (cmd) => Promise.resolve(cmd === 'event:listen' ? 3 : null);
    const subscription = nativeBackend.onMenu(() => {});
    await subscription.ready;
    subscription.unlisten();
    subscription.unlisten();
    expect(shell.calls.map((c) => c.cmd)).toEqual([
      'event:listen',
      'event:unlisten',
      'event:unlisten',
    ]);
  });

  it('a failed subscription rejects ready with the same failure and unlisten only sets the flag', async () => {
    const failure = 'event:listen is not allowed';
    shell.answer = () => Promise.reject(failure);
    const seen = [];
    const subscription = nativeBackend.onMenu((id) => seen.push(id));
    await expect(subscription.ready).rejects.toBe(failure);
    subscription.unlisten();
    await flush();
    expect(shell.calls.map((c) => c.cmd)).toEqual(['event:listen']);
    expect(seen).toEqual([]);
  });

  it('does not report a failed removal', async () => {
    const unhandled = [];
    const onUnhandled = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      shell.answer = (cmd) =>
        cmd === 'event:listen' ? Promise.resolve(2) : Promise.reject('gone');
      const subscription = nativeBackend.onMenu(() => {});
      await subscription.ready;
      subscription.unlisten();
      await flush();
      await flush();
      expect(unhandled).toEqual([]);
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
  });
});
