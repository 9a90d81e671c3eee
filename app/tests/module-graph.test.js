// The page's modules import one another one way: a module that imports
// itself back through others runs with half-initialised bindings, depending
// on which of them is loaded first.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const srcDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'src');

function importGraph() {
  const graph = new Map();
  for (const name of readdirSync(srcDir).filter((file) => file.endsWith('.js'))) {
    const text = readFileSync(join(srcDir, name), 'utf8');
    const imports = [
      ...text.matchAll(/\bfrom\s+'\.\/([^']+\.js)'|\bimport\s+'\.\/([^']+\.js)'/g),
    ].map((match) => match[1] ?? match[2]);
    graph.set(name, imports);
  }
  return graph;
}

function cycles(graph) {
  const found = [];
  const done = new Set();
  const path = [];
  const visit = (name) => {
    const at = path.indexOf(name);
    if (at >= 0) {
      found.push([...path.slice(at), name].join(' -> '));
      return;
    }
    if (done.has(name)) return;
    path.push(name);
    for (const next of graph.get(name) ?? []) visit(next);
    path.pop();
    done.add(name);
  };
  for (const name of graph.keys()) visit(name);
  return found;
}

describe('page module imports', () => {
  it('form no cycle', () => {
    expect(cycles(importGraph())).toEqual([]);
  });

  it('finds a cycle when there is one', () => {
    const graph = new Map([
      ['view.js', ['matrix-table.js', 'elements.js']],
      ['matrix-table.js', ['score-rows.js']],
      ['score-rows.js', ['view.js']],
      ['elements.js', []],
    ]);
    expect(cycles(graph)).toEqual(['view.js -> matrix-table.js -> score-rows.js -> view.js']);
  });

  it('sees the view and the element builders apart', () => {
    const graph = importGraph();
    expect(graph.get('matrix-table.js')).not.toContain('view.js');
    expect(graph.get('view.js')).toEqual(
      expect.arrayContaining(['matrix-table.js', 'elements.js']),
    );
  });
});
