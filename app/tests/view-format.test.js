import { describe, expect, test } from 'vitest';
import { baseName, flagSymbol, formatDb, formatPlain } from '../src/elements.js';
import { escapeSelectorValue } from '../src/view.js';

describe('formatDb', () => {
  test.each([
    [-3.04, '-3.0 dB'],
    [12, '12.0 dB'],
    [0, '0.0 dB'],
    [-0.04, '-0.0 dB'],
    [-0.05, '-0.1 dB'],
    [0.25, '0.3 dB'],
    [-0.25, '-0.3 dB'],
    [-12.25, '-12.3 dB'],
    [1.24999, '1.2 dB'],
    [-100.96, '-101.0 dB'],
  ])('%s gives %s', (value, text) => {
    expect(formatDb(value)).toBe(text);
  });
});

describe('formatPlain', () => {
  test.each([
    [3, '3'],
    [-3, '-3'],
    [2.5, '2.5'],
    [0, '0'],
    [-1.414, '-1.414'],
    [0.1 + 0.2, '0.30000000000000004'],
    [-0, '0'],
    // No exponent, at either end of the range.
    [1e-7, '0.0000001'],
    [-1.5e-7, '-0.00000015'],
    [1.25e-10, '0.000000000125'],
    [1e21, '1000000000000000000000'],
    [-1.2345e22, '-12345000000000000000000'],
  ])('%s gives %s', (value, text) => {
    expect(formatPlain(value)).toBe(text);
    expect(Number(formatPlain(value))).toBe(value === 0 ? 0 : value);
  });
});

describe('baseName', () => {
  test.each([
    ['/home/a/b.ach', 'b.ach'],
    ['C:\\cases\\case-7.achz', 'case-7.achz'],
    ['C:\\cases/mixed\\last.ach', 'last.ach'],
    ['/a\\b/c.ach', 'c.ach'],
    ['plain.ach', 'plain.ach'],
    ['/folder/', ''],
    ['', null],
    [null, null],
    [undefined, null],
  ])('%j gives %j', (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});

test('selector values escape double quotes and backslashes', () => {
  expect(escapeSelectorValue('a"b\\c')).toBe('a\\"b\\\\c');
  expect(escapeSelectorValue('cell:1:2')).toBe('cell:1:2');
});

test('flag symbols, with the middle dot for anything unknown', () => {
  expect(['none', 'red', 'blue', 'purple', 'constructor', undefined].map(flagSymbol)).toEqual([
    '\u00b7',
    'R',
    'B',
    '\u00b7',
    '\u00b7',
    '\u00b7',
  ]);
});
