// The benchmark runner behind `make bench`, run from a copy of the runner in a
// scratch tree whose benchmarks only report how they were called: compiled
// ones and shell scripts get the build tree, the page's .mjs scripts none of
// it as an argument (their argument is a run count), and a failing benchmark
// fails the run without stopping the ones after it.
import { spawnSync } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

const runner = join(
  dirname(fileURLToPath(import.meta.url)),
  '..',
  '..',
  'scripts',
  'run-benchmarks.sh',
);
let scratch;

function write(path, text, executable = false) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  if (executable) chmodSync(path, 0o755);
}

// Every stand-in benchmark appends one JSON line: its name, arguments, working
// folder and the tree it was told of.
function lines() {
  return readFileSync(join(scratch, 'calls.log'), 'utf8')
    .trim()
    .split('\n')
    .map((line) => JSON.parse(line));
}

function runBench(args, cwd = scratch) {
  return spawnSync('bash', [join(scratch, 'scripts', 'run-benchmarks.sh'), ...args], {
    cwd,
    encoding: 'utf8',
  });
}

beforeEach(() => {
  scratch = mkdtempSync(join(tmpdir(), 'veltrane-run-bench-'));
  mkdirSync(join(scratch, 'scripts'));
  copyFileSync(runner, join(scratch, 'scripts', 'run-benchmarks.sh'));
  const log = join(scratch, 'calls.log');
  const shellProbe = (name, status) => `#!/usr/bin/env bash
printf '{"name":"%s","args":"%s","cwd":"%s","tree":"%s"}\\n' ${name} "$*" "$PWD" "$VELTRANE_BUILD_TREE" >> ${log}
exit ${status}
`;
  write(join(scratch, 'build-x', 'bench', 'fast_bench'), shellProbe('fast_bench', 0), true);
  write(join(scratch, 'build-x', 'bench', 'broken_bench'), shellProbe('broken_bench', 3), true);
  write(join(scratch, 'bench', 'startup.sh'), shellProbe('startup.sh', 0));
  write(
    join(scratch, 'bench', 'render.mjs'),
    `import { appendFileSync } from 'node:fs';
appendFileSync(${JSON.stringify(log)}, JSON.stringify({
  name: 'render.mjs', args: process.argv.slice(2).join(' '), cwd: process.cwd(), tree: process.env.VELTRANE_BUILD_TREE,
}) + '\\n');
`,
  );
  mkdirSync(join(scratch, 'app'));
});

afterEach(() => {
  rmSync(scratch, { recursive: true, force: true });
});

// Each case starts bash and node, which a loaded machine can take seconds for.
describe('run-benchmarks.sh', { timeout: 60_000 }, () => {
  it('runs every benchmark with the arguments it expects and fails at the end for a failed one', () => {
    const result = runBench(['build-x']);
    const tree = join(scratch, 'build-x');
    expect(lines()).toEqual([
      { name: 'broken_bench', args: '', cwd: scratch, tree },
      { name: 'fast_bench', args: '', cwd: scratch, tree },
      { name: 'startup.sh', args: tree, cwd: scratch, tree },
      { name: 'render.mjs', args: '', cwd: join(scratch, 'app'), tree },
    ]);
    expect(result.status).toBe(1);
    expect(result.stderr).toContain('failed: broken_bench');
  });

  it('succeeds when every benchmark does', () => {
    rmSync(join(scratch, 'build-x', 'bench', 'broken_bench'));
    expect(runBench(['build-x']).status).toBe(0);
    expect(lines().map((line) => line.name)).toEqual(['fast_bench', 'startup.sh', 'render.mjs']);
  });

  it('refuses a build tree that does not exist', () => {
    const result = runBench(['build-missing']);
    expect(result.status).toBe(1);
    expect(result.stderr).toContain('build-missing');
  });
});
