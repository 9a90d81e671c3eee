// Reading, storing and applying the light/dark choice. The stored key and the list of theme
// values stay private to this module; pages go through the functions below.

const themeKey = 'veltrane.theme';
const themes = ['system', 'light', 'dark'];

export function isTheme(value) {
  return typeof value === 'string' && themes.includes(value);
}

// Without a storage the window's local storage is used; null means no storage at all. Merely
// touching window.localStorage can throw when storage is blocked, so it is reached inside the try.
function resolveStorage(storage) {
  return storage === undefined ? window.localStorage : storage;
}

export function readTheme(storage) {
  try {
    const chosen = resolveStorage(storage);
    if (chosen === null) {
      return 'system';
    }
    const value = chosen.getItem(themeKey);
    return isTheme(value) ? value : 'system';
  } catch {
    return 'system';
  }
}

export function storeTheme(theme, storage) {
  try {
    const chosen = resolveStorage(storage);
    if (chosen === null) {
      return;
    }
    chosen.setItem(themeKey, String(theme));
  } catch {
    // A refused or blocked write leaves the theme applied for this page only.
  }
}

export function applyTheme(theme) {
  const root = document.documentElement;
  if (theme === 'system') {
    root.removeAttribute('data-theme');
  } else {
    root.setAttribute('data-theme', theme);
  }
}

// A null key means another page cleared the whole storage.
export function followThemeChanges() {
  const listener = (event) => {
    if (event.key === themeKey || event.key === null) {
      applyTheme(readTheme());
    }
  };
  window.addEventListener('storage', listener);
  return () => window.removeEventListener('storage', listener);
}

export function initTheme() {
  applyTheme(readTheme());
  followThemeChanges();
}
