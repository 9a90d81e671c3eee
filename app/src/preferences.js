// The colour schemes of the rating cells and the preferences the main page keeps in local
// storage. Only the main page writes these keys; all values are texts.
import { readTheme } from './shared.js';

export const colourSchemes = Object.freeze(['safe', 'blue-yellow', 'red-green']);

export function isColourScheme(value) {
  return typeof value === 'string' && colourSchemes.includes(value);
}

export const preferenceKeys = Object.freeze({
  theme: 'veltrane.theme',
  scheme: 'veltrane.scheme',
  legacyWeighted: 'veltrane.legacyWeighted',
  rankHypotheses: 'veltrane.rankHypotheses',
  showWelcome: 'veltrane.showWelcome',
});

// The window's local storage, or null when merely reaching it raises an error (blocked).
export function defaultStorage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function readFlag(storage, key) {
  return storage !== null && storage.getItem(key) === 'true';
}

// Fills the four preference fields of the state, in this order; a null storage gives every
// default. A stored value that is not one of the expected texts reads as the default.
export function readPreferences(state, storage) {
  const scheme = storage === null ? null : storage.getItem(preferenceKeys.scheme);
  state.scheme = isColourScheme(scheme) ? scheme : 'safe';
  state.theme = readTheme(storage);
  state.showLegacyWeighted = readFlag(storage, preferenceKeys.legacyWeighted);
  state.rankHypotheses = readFlag(storage, preferenceKeys.rankHypotheses);
}

// Only exactly "false" switches the welcome dialog off.
export function welcomeAtStartup(storage) {
  return storage === null || storage.getItem(preferenceKeys.showWelcome) !== 'false';
}

// Writes a flag as "true" or "false". Failures are not caught: the caller decides whether a
// refused write shows in the error bar.
export function storeFlag(storage, key, flag) {
  if (storage !== null) {
    storage.setItem(key, flag ? 'true' : 'false');
  }
}

export function storeScheme(storage, scheme) {
  if (storage !== null) {
    storage.setItem(preferenceKeys.scheme, scheme);
  }
}
