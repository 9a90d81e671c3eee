import { describe, expect, it } from 'vitest';
import {
  colourSchemes,
  isColourScheme,
  preferenceKeys,
  readPreferences,
  storeFlag,
  storeScheme,
  welcomeAtStartup,
} from '../src/preferences.js';
import { createAppState } from '../src/state.js';
import { memoryStorage } from './memory-storage.js';

describe('stored preferences', () => {
  it('uses exactly the five keys', () => {
    expect(Object.values(preferenceKeys)).toEqual([
      'veltrane.theme',
      'veltrane.scheme',
      'veltrane.legacyWeighted',
      'veltrane.rankHypotheses',
      'veltrane.showWelcome',
    ]);
  });

  it('offers the colour schemes in toolbar order', () => {
    expect(colourSchemes).toEqual(['safe', 'blue-yellow', 'red-green']);
    expect(colourSchemes.every(isColourScheme)).toBe(true);
    expect(['Safe', '', 'blue_yellow', null, 3].some(isColourScheme)).toBe(false);
  });

  it.each([
    [
      'every stored value valid',
      {
        'veltrane.scheme': 'red-green',
        'veltrane.theme': 'dark',
        'veltrane.legacyWeighted': 'true',
        'veltrane.rankHypotheses': 'true',
      },
      { scheme: 'red-green', theme: 'dark', showLegacyWeighted: true, rankHypotheses: true },
    ],
    [
      'values off by letter case',
      {
        'veltrane.scheme': 'Safe',
        'veltrane.theme': 'Light',
        'veltrane.legacyWeighted': 'True',
        'veltrane.rankHypotheses': 'TRUE',
      },
      { scheme: 'safe', theme: 'system', showLegacyWeighted: false, rankHypotheses: false },
    ],
    [
      'other texts',
      {
        'veltrane.scheme': '',
        'veltrane.theme': 'night',
        'veltrane.legacyWeighted': '1',
        'veltrane.rankHypotheses': 'yes',
      },
      { scheme: 'safe', theme: 'system', showLegacyWeighted: false, rankHypotheses: false },
    ],
    [
      'nothing stored',
      {},
      { scheme: 'safe', theme: 'system', showLegacyWeighted: false, rankHypotheses: false },
    ],
  ])('readPreferences with %s', (_, stored, expected) => {
    const state = createAppState();
    state.scheme = 'blue-yellow';
    state.showLegacyWeighted = true;
    readPreferences(state, memoryStorage(stored));
    expect(state).toMatchObject(expected);
  });

  it('takes every default with a null storage', () => {
    const state = createAppState();
    Object.assign(state, {
      scheme: 'red-green',
      theme: 'dark',
      showLegacyWeighted: true,
      rankHypotheses: true,
    });
    readPreferences(state, null);
    expect(state).toMatchObject({
      scheme: 'safe',
      theme: 'system',
      showLegacyWeighted: false,
      rankHypotheses: false,
    });
  });

  it.each([
    [{}, true],
    [{ 'veltrane.showWelcome': 'false' }, false],
    [{ 'veltrane.showWelcome': 'False' }, true],
    [{ 'veltrane.showWelcome': 'true' }, true],
    [{ 'veltrane.showWelcome': '' }, true],
  ])('welcomeAtStartup with %j is %s', (stored, expected) => {
    expect(welcomeAtStartup(memoryStorage(stored))).toBe(expected);
  });

  it('shows the welcome with a null storage', () => {
    expect(welcomeAtStartup(null)).toBe(true);
  });

  it('writes flags and schemes as texts and lets a refused write through', () => {
    const storage = memoryStorage();
    storeFlag(storage, preferenceKeys.rankHypotheses, true);
    storeFlag(storage, preferenceKeys.legacyWeighted, false);
    storeScheme(storage, 'blue-yellow');
    expect(Object.fromEntries(storage.values)).toEqual({
      'veltrane.rankHypotheses': 'true',
      'veltrane.legacyWeighted': 'false',
      'veltrane.scheme': 'blue-yellow',
    });
    expect(() => storeFlag(null, preferenceKeys.rankHypotheses, true)).not.toThrow();
    const refusing = {
      setItem() {
        throw new Error('QuotaExceededError');
      },
    };
    expect(() => storeFlag(refusing, preferenceKeys.rankHypotheses, true)).toThrow(
      'QuotaExceededError',
    );
    expect(() => storeScheme(refusing, 'safe')).toThrow('QuotaExceededError');
  });
});
