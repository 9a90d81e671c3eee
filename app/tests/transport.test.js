// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import {
  callbackEntryName,
  invoke,
  registerCallback,
  unregisterCallback,
} from '../src/transport.js';

// Stands in for WebKit's script message handler with reply.
function installHandler(reply) {
  const posted = [];
  window.webkit = {
    messageHandlers: {
      ipc: {
        postMessage(message) {
          posted.push(message);
          return reply(JSON.parse(message));
        },
      },
    },
  };
  return posted;
}

afterEach(() => {
  delete window.webkit;
});

describe('invoke', () => {
  it('posts one JSON text with the command and its payload', async () => {
    const posted = installHandler(() => Promise.resolve('{"ok":null}'));
    await invoke('set_unsaved', { unsaved: true });
    expect(posted).toEqual(['{"cmd":"set_unsaved","payload":{"unsaved":true}}']);
  });

  it('encodes the payload at the call, so later changes do not travel', async () => {
    let answer;
    const posted = installHandler(
      () =>
        new Promise((resolve) => {
          answer = resolve;
        }),
    );
    const project = { title: 'before' };
    const call = invoke('save_project', { path: '/a.ach', project, emitMarker: true });
    project.title = 'after';
    answer('{"ok":null}');
    await call;
    expect(JSON.parse(posted[0]).payload.project.title).toBe('before');
  });

  it.each([
    ['an ok text', '{"ok":{"path":"/a.ach","project":{}}}', { path: '/a.ach', project: {} }],
    ['an ok object', { ok: ['/a.ach', '/b.achz'] }, ['/a.ach', '/b.achz']],
    ['an ok null', '{"ok":null}', null],
    ['an ok false', { ok: false }, false],
  ])('resolves with the value of %s', async (_, reply, value) => {
    installHandler(() => Promise.resolve(reply));
    await expect(invoke('any', {})).resolves.toEqual(value);
  });

  it.each([
    ['an err text', '{"err":"/x.ach: not a file name"}', '/x.ach: not a file name'],
    [
      'an err object',
      { err: 'matrix "M", evidence "E": expected 2 value(s), found 1' },
      'matrix "M", evidence "E": expected 2 value(s), found 1',
    ],
    ['an err with non-ASCII text', '{"err":"i/o error: “ä” → nope"}', 'i/o error: “ä” → nope'],
  ])('rejects with the value of %s', async (_, reply, failure) => {
    installHandler(() => Promise.resolve(reply));
    await expect(invoke('any', {})).rejects.toBe(failure);
  });

  it('maps an Error from a shell-side refusal back to its plain message', async () => {
    installHandler(() =>
      Promise.reject(new Error('invalid args `path` for command `load_project`')),
    );
    await expect(invoke('load_project', {})).rejects.toBe(
      'invalid args `path` for command `load_project`',
    );
  });

  it.each([
    ['an empty object', {}],
    ['a number', 7],
    ['a text that is no JSON', 'not json'],
  ])('rejects a malformed reply (%s) instead of resolving', async (_, reply) => {
    installHandler(() => Promise.resolve(reply));
    await expect(invoke('any', {})).rejects.toBeTypeOf('string');
  });

  // WebKit settles the reply outside the page's tasks: what the page does with it must not run
  // among the reactions already due, which the next input's first listener would run.
  it.each([
    ['an answer', () => Promise.resolve('{"ok":1}')],
    ['a refusal', () => Promise.reject(new Error('refused'))],
  ])('takes %s in a task of its own', async (_, reply) => {
    installHandler(reply);
    let taken = false;
    invoke('any', {}).then(
      () => {
        taken = true;
      },
      () => {
        taken = true;
      },
    );
    for (let step = 0; step < 20; step += 1) await Promise.resolve();
    expect(taken).toBe(false);
    await new Promise((resolve) => {
      setTimeout(resolve, 0);
    });
    expect(taken).toBe(true);
  });

  it('rejects with a text when no bridge is there', async () => {
    await expect(invoke('new_project', {})).rejects.toBeTypeOf('string');
  });
});

describe('callbacks', () => {
  it('the entry function on window calls registered callbacks by number', () => {
    const seen = [];
    const persistent = registerCallback((value) => seen.push(['p', value]));
    const once = registerCallback((value) => seen.push(['o', value]), true);
    expect(persistent).not.toBe(once);
    const entry = window[callbackEntryName];
    entry(persistent, { payload: { id: 'open' } });
    entry(once, 1);
    entry(once, 2);
    entry(persistent, 'again');
    unregisterCallback(persistent);
    entry(persistent, 'gone');
    entry(12345, 'unknown number');
    expect(seen).toEqual([
      ['p', { payload: { id: 'open' } }],
      ['o', 1],
      ['p', 'again'],
    ]);
  });
});
