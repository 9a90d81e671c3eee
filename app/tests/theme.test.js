// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applyTheme,
  followThemeChanges,
  initTheme,
  isTheme,
  readTheme,
  storeTheme,
} from '../src/shared.js';
import { memoryStorage } from './memory-storage.js';

// A storage whose every access fails, as a blocked one does.
const throwingStorage = {
  getItem() {
    throw new Error('SecurityError');
  },
  setItem() {
    throw new Error('QuotaExceededError');
  },
};

function blockLocalStorage() {
  return vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
    throw new Error('SecurityError');
  });
}

const root = () => document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root().removeAttribute('data-theme');
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('isTheme', () => {
  it.each([
    ['system', true],
    ['light', true],
    ['dark', true],
    ['Dark', false],
    [' dark', false],
    ['', false],
    [null, false],
    [undefined, false],
    [1, false],
    [['dark'], false],
    [{ toString: () => 'dark' }, false],
  ])('%j is a theme: %s', (value, expected) => {
    expect(isTheme(value)).toBe(expected);
  });
});

describe('readTheme', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['DARK', 'system'],
    ['dark ', 'system'],
    ['', 'system'],
    [null, 'system'],
  ])('reads %j as %s', (stored, expected) => {
    const storage = memoryStorage(stored === null ? {} : { 'veltrane.theme': stored });
    expect(readTheme(storage)).toBe(expected);
    if (stored !== null) {
      localStorage.setItem('veltrane.theme', stored);
    }
    expect(readTheme()).toBe(expected);
  });

  it('gives system for a null storage, a failing storage and blocked local storage', () => {
    localStorage.setItem('veltrane.theme', 'dark');
    expect(readTheme(null)).toBe('system');
    expect(readTheme(throwingStorage)).toBe('system');
    blockLocalStorage();
    expect(readTheme()).toBe('system');
  });
});

describe('storeTheme', () => {
  it('writes the text, system included, to the given or the local storage', () => {
    const storage = memoryStorage();
    storeTheme('dark', storage);
    expect(storage.values.get('veltrane.theme')).toBe('dark');
    storeTheme('system');
    expect(localStorage.getItem('veltrane.theme')).toBe('system');
    expect(localStorage.length).toBe(1);
  });

  it('ignores a null storage, a refused write and blocked local storage', () => {
    expect(() => storeTheme('dark', null)).not.toThrow();
    expect(() => storeTheme('dark', throwingStorage)).not.toThrow();
    blockLocalStorage();
    expect(() => storeTheme('dark')).not.toThrow();
  });
});

describe('applyTheme', () => {
  it('sets data-theme for light and dark and removes it for system', () => {
    applyTheme('dark');
    expect(root().getAttribute('data-theme')).toBe('dark');
    applyTheme('light');
    expect(root().getAttribute('data-theme')).toBe('light');
    applyTheme('system');
    expect(root().hasAttribute('data-theme')).toBe(false);
  });
});

function storageEvent(key) {
  window.dispatchEvent(new StorageEvent('storage', { key }));
}

describe('following other windows', () => {
  it('re-applies the stored theme for its own key and for a cleared storage only', () => {
    const stop = followThemeChanges();
    try {
      localStorage.setItem('veltrane.theme', 'dark');
      storageEvent('veltrane.scheme');
      expect(root().hasAttribute('data-theme')).toBe(false);
      storageEvent('veltrane.theme');
      expect(root().getAttribute('data-theme')).toBe('dark');
      localStorage.clear();
      storageEvent(null);
      expect(root().hasAttribute('data-theme')).toBe(false);
    } finally {
      stop();
    }
    localStorage.setItem('veltrane.theme', 'light');
    storageEvent('veltrane.theme');
    expect(root().hasAttribute('data-theme')).toBe(false);
  });

  it('initTheme applies the stored theme and keeps following', () => {
    localStorage.setItem('veltrane.theme', 'light');
    root().setAttribute('data-theme', 'dark');
    const listen = vi.spyOn(window, 'addEventListener');
    initTheme();
    expect(root().getAttribute('data-theme')).toBe('light');
    expect(listen).toHaveBeenCalledWith('storage', expect.any(Function));
    localStorage.setItem('veltrane.theme', 'Dark');
    storageEvent('veltrane.theme');
    expect(root().hasAttribute('data-theme')).toBe(false);
    window.removeEventListener('storage', listen.mock.calls[0][1]);
  });
});
