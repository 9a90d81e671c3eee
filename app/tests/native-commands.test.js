// The page's calls against the commands of the native side: every command the page sends is one
// the native side has, with exactly the argument keys that command reads. The native side's
// commands and keys come from the program VELTRANE_COMMAND_TABLE names (the build's
// command_table_json, which CTest passes); without it that comparison is skipped.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it, vi } from 'vitest';

const sent = vi.hoisted(() => []);

vi.mock('../src/transport.js', () => ({
  invoke: (cmd, payload) => {
    sent.push({ cmd, payload });
    return Promise.resolve(null);
  },
  registerCallback: () => 1,
  unregisterCallback: () => {},
}));

const { nativeBackend } = await import('../src/bridge.js');

const srcDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'src');
const tableProgram = process.env.VELTRANE_COMMAND_TABLE;

// Calls every command member of the backend once, each argument a value of its own, and gives
// the keys each command was sent, sorted, by command.
function pageCommands() {
  const commands = {};
  for (const [member, call] of Object.entries(nativeBackend)) {
    if (member === 'onMenu') continue;
    const args = Array.from({ length: call.length }, (_, index) => `${member} #${index}`);
    sent.length = 0;
    call(...args);
    expect(sent, member).toHaveLength(1);
    const [{ cmd, payload }] = sent;
    expect(Object.getPrototypeOf(payload), member).toBe(Object.prototype);
    // Every argument reaches the native side, each under a key of its own.
    expect(Object.values(payload).sort(), member).toEqual([...args].sort());
    expect(commands, member).not.toHaveProperty(cmd);
    commands[cmd] = Object.keys(payload).sort();
  }
  return commands;
}

function nativeCommands() {
  const table = JSON.parse(execFileSync(tableProgram, { encoding: 'utf8' }));
  return Object.fromEntries(Object.entries(table).map(([cmd, keys]) => [cmd, [...keys].sort()]));
}

describe('the page calls the native side only through the backend', () => {
  it('has no module but the bridge reach the transport', () => {
    const reaching = readdirSync(srcDir).filter(
      (name) =>
        name.endsWith('.js') && readFileSync(join(srcDir, name), 'utf8').includes('./transport.js'),
    );
    expect(reaching).toEqual(['bridge.js']);
  });
});

describe.skipIf(!tableProgram)('the page against the native command table', () => {
  it('sends every native command and no other', () => {
    const native = nativeCommands();
    expect(Object.keys(native)).toHaveLength(20);
    expect(Object.keys(pageCommands()).sort()).toEqual(Object.keys(native).sort());
  });

  it('sends each command exactly the argument keys it reads', () => {
    expect(pageCommands()).toEqual(nativeCommands());
  });
});
