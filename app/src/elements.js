// Element builders and formatters shared by the page's views, the dialogs
// and the export: they know nothing of the page's state or its layout.

export const ratingSymbols = Object.freeze({
  veryUnexpected: '--',
  unexpected: '-',
  noBearing: '0',
  expected: '+',
  veryExpected: '++',
});

export const flagSymbols = Object.freeze({
  none: '\u00b7',
  red: 'R',
  blue: 'B',
});

export function makeElement(tag, attributes, text) {
  const element = document.createElement(tag);
  if (attributes) {
    for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  }
  if (text !== undefined && text !== null) element.textContent = text;
  return element;
}

export function makeButton(label, key, onClick, disabled = false) {
  const button = makeElement('button', { type: 'button', 'data-key': key }, label);
  if (disabled) button.disabled = true;
  if (onClick) button.addEventListener('click', onClick);
  return button;
}

export function makeRemoveButton(label, key, onClick) {
  const button = makeButton('\u00d7', key, onClick);
  button.className = 'remove';
  button.setAttribute('aria-label', label);
  button.setAttribute('title', label);
  return button;
}

export function formatDb(value) {
  const magnitude = Math.abs(value).toFixed(1);
  return `${value < 0 ? '-' : ''}${magnitude} dB`;
}

// The shortest text that reads back as the same number, written out without
// an exponent (String gives one below 1e-6 and from 1e21 on); -0 gives 0.
export function formatPlain(value) {
  const text = String(value);
  const exponentAt = text.indexOf('e');
  if (exponentAt < 0) return text;
  const sign = text.startsWith('-') ? '-' : '';
  const [whole, fraction = ''] = text.slice(sign.length, exponentAt).split('.');
  const digits = whole + fraction;
  const point = whole.length + Number(text.slice(exponentAt + 1));
  if (point <= 0) return `${sign}0.${'0'.repeat(-point)}${digits}`;
  if (point >= digits.length) return sign + digits + '0'.repeat(point - digits.length);
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}

export function baseName(path) {
  if (path === undefined || path === null || path === '') return null;
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? path : path.slice(cut + 1);
}

export function flagSymbol(flag) {
  return Object.hasOwn(flagSymbols, flag) ? flagSymbols[flag] : flagSymbols.none;
}

// Input types that take no typed text; every other input, and a textarea, is a text field.
export const nonTextInputTypes = Object.freeze([
  'checkbox',
  'radio',
  'button',
  'submit',
  'reset',
  'image',
  'file',
  'range',
  'color',
  'hidden',
]);

export function isTextField(element) {
  if (!element || typeof element.tagName !== 'string') return false;
  const tag = element.tagName.toLowerCase();
  if (tag === 'textarea') return true;
  if (tag !== 'input') return false;
  return !nonTextInputTypes.includes(String(element.type).toLowerCase());
}
