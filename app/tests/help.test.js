// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cellQuestionText, notApplicableLabel, ratingLabels, ratingOrder } from '../src/shared.js';

// The Help script builds the page when it loads, so every case loads it afresh into the
// document it sets up.
async function loadHelp(body = '<main id="help"><p>stale</p></main>') {
  document.body.innerHTML = body;
  vi.resetModules();
  return import('../src/help.js');
}

const sectionTable = [
  ['start', 'Getting started', 7],
  ['rating', 'Rating a cell', 2],
  ['question', 'The cell question', 3],
  ['weight', 'The weight of evidence row', 6],
  ['reading', 'Reading the numbers', 1],
  ['legacy', 'Why the Inconsistency Score is still shown', 2],
  ['carrying', 'Which evidence is decisive?', 2],
  ['flags', 'Flags', 2],
  ['enter-evidence', 'Enter Evidence mode', 2],
  ['not', 'What this program is not', 1],
  ['sources', 'Sources', 5],
];

const texts = (elements) => [...elements].map((element) => element.textContent);

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
});

afterEach(() => {
  vi.doUnmock('../src/shared.js');
});

describe('Help page structure', () => {
  it('replaces the content of main with the title, the section list and the sections in order', async () => {
    await loadHelp();
    const main = document.getElementById('help');
    expect([...main.children].map((el) => el.tagName)).toEqual([
      'H1',
      'NAV',
      ...sectionTable.map(() => 'SECTION'),
    ]);
    expect(main.querySelector('h1').textContent).toBe('Veltrane Help');
    expect(main.textContent).not.toContain('stale');

    const nav = main.querySelector('nav');
    expect(nav.getAttribute('aria-label')).toBe('Sections');
    const links = [...nav.querySelectorAll('ul > li > a')];
    expect(links.map((a) => [a.getAttribute('href'), a.textContent])).toEqual(
      sectionTable.map(([id, heading]) => [`#help-${id}`, heading]),
    );
    // Every link lands on its own section.
    for (const link of links) {
      const target = document.querySelector(link.getAttribute('href'));
      expect(target?.querySelector('h2').textContent).toBe(link.textContent);
    }
  });

  it.each(sectionTable)(
    'section %s: heading %s and %i plain paragraphs',
    async (id, heading, count) => {
      await loadHelp();
      const section = document.getElementById(`help-${id}`);
      expect(section.tagName).toBe('SECTION');
      expect(section.dataset.help).toBe(id);
      expect(section.firstElementChild.tagName).toBe('H2');
      expect(section.firstElementChild.textContent).toBe(heading);
      const paragraphs = section.querySelectorAll(':scope > p');
      expect(paragraphs).toHaveLength(count);
      // Texts are never read as markup: no paragraph holds an element.
      for (const paragraph of paragraphs) {
        expect(paragraph.children).toHaveLength(0);
        expect(paragraph.textContent.trim()).not.toBe('');
      }
    },
  );

  it('matches its section data, so the data is what the page shows', async () => {
    const help = await loadHelp();
    expect(help.helpSections.map((s) => [s.id, s.heading, s.paragraphs.length])).toEqual(
      sectionTable,
    );
    for (const section of help.helpSections) {
      expect(texts(document.querySelectorAll(`#help-${section.id} > p`))).toEqual([
        ...section.paragraphs,
      ]);
    }
  });

  it('shows the odds table once, right after the last paragraph of the weight section', async () => {
    await loadHelp();
    const tables = document.querySelectorAll('table');
    expect(tables).toHaveLength(1);
    const [table] = tables;
    expect(table.className).toBe('db-odds');
    const weight = document.getElementById('help-weight');
    expect(table.parentElement).toBe(weight);
    expect(weight.lastElementChild).toBe(table);
    expect(table.previousElementSibling.tagName).toBe('P');

    const rows = [...table.rows];
    const header = [...rows[0].cells];
    expect(
      header.map((cell) => [cell.tagName, cell.getAttribute('scope'), cell.textContent]),
    ).toEqual([
      ['TH', 'col', 'Behind by'],
      ['TH', 'col', 'Odds against'],
    ]);
    expect(
      rows
        .slice(1)
        .map((row) => [...row.cells].map((cell) => `${cell.tagName}:${cell.textContent}`)),
    ).toEqual([
      ['TD:0 dB', 'TD:even'],
      ['TD:1 dB', 'TD:1.25 to 1 (just perceptible)'],
      ['TD:3 dB', 'TD:2 to 1'],
      ['TD:5 dB', 'TD:about 3 to 1'],
      ['TD:10 dB', 'TD:10 to 1'],
      ['TD:20 dB', 'TD:100 to 1'],
      ['TD:30 dB', 'TD:1000 to 1'],
    ]);
  });

  it('without a main element "help" builds nothing and fails nothing, but applies the theme', async () => {
    localStorage.setItem('veltrane.theme', 'dark');
    await loadHelp('<main id="other"></main>');
    expect(document.body.innerHTML).toBe('<main id="other"></main>');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });
});

describe('Help page wording', () => {
  it('asks the cell question and lists the answers from the shared texts', async () => {
    await loadHelp();
    const [question, scale] = texts(document.querySelectorAll('#help-question > p'));
    expect(question).toBe(cellQuestionText);
    expect(scale).toBe(
      'Very unexpected (1); Unexpected (2); No bearing (3); Expected (4); Very expected (5); Not applicable (N).',
    );
    expect(scale).toBe(
      `${ratingOrder.map((r) => ratingLabels[r]).join('; ')}; ${notApplicableLabel}.`,
    );
  });

  it('words the answers anew when the shared labels change', async () => {
    vi.doMock('../src/shared.js', async (importOriginal) => ({
      ...(await importOriginal()),
      ratingOrder: ['expected', 'unexpected'],
      ratingLabels: { expected: 'Yes', unexpected: 'No' },
      notApplicableLabel: 'Skip',
      cellQuestionText: 'Asked?',
    }));
    await loadHelp();
    expect(texts(document.querySelectorAll('#help-question > p')).slice(0, 2)).toEqual([
      'Asked?',
      'Yes; No; Skip.',
    ]);
  });

  it('numbers the six steps of Getting started in their own paragraphs', async () => {
    await loadHelp();
    const steps = texts(document.querySelectorAll('#help-start > p')).slice(1);
    expect(steps.map((text) => text.slice(0, 3))).toEqual([
      '1. ',
      '2. ',
      '3. ',
      '4. ',
      '5. ',
      '6. ',
    ]);
    expect(document.querySelector('#help-start ol, #help-start ul')).toBeNull();
  });

  it('uses typographic quotation marks and arrows in menu paths', async () => {
    const help = await loadHelp();
    const all = help.helpSections.flatMap((s) => [s.heading, ...s.paragraphs]);
    for (const text of all) {
      expect(text).not.toMatch(/["']/);
      expect(text).not.toMatch(/->/);
    }
    const start = help.helpSections[0].paragraphs.join(' ');
    expect(start).toContain('File → Save As');
    expect(start).toContain('Help → Open the worked example');
    expect(help.helpSections[1].paragraphs[0]).toContain('×');
  });

  it.each([
    [
      'weight',
      [
        '0.05, 0.25, 0.5, 0.75 and 0.95',
        '10 × log10',
        '0.5 to 2',
        '10^(1/10) : 1',
        '8 dB',
        '10^0.8 = 6.3',
        '10 dB off',
        '3 dB',
        '1.8 dB',
        '2.8 dB',
      ],
    ],
    ['carrying', ['3 dB', '2 to 1']],
    ['flags', ['(·)', '(R)', '(B)']],
    ['start', ['H2 Bluff', 'H3 Exercise', 'about 5 dB', 'H1 Attack', 'E4 and E5']],
  ])('section %s states its numbers', async (id, fragments) => {
    const help = await loadHelp();
    const text = help.helpSections.find((s) => s.id === id).paragraphs.join(' ');
    for (const fragment of fragments) expect(text).toContain(fragment);
  });

  it('cites in the text only works listed in the Sources, by author and year', async () => {
    const help = await loadHelp();
    const sources = help.helpSections.find((s) => s.id === 'sources').paragraphs;
    expect(sources.map((entry) => entry.match(/\b(19|20)\d\d\b/)[0])).toEqual([
      '1979',
      '1985',
      '1999',
      '2013',
      '1941',
    ]);
    const body = help.helpSections
      .filter((s) => s.id !== 'sources')
      .flatMap((s) => s.paragraphs)
      .join(' ');
    const citations = [...body.matchAll(/\(([^()]*?) (\d{4}(?:\/\d{4})?)(?:, [\d, ]+)?\)/g)]
      .map(([, author, year]) => [author, year])
      .filter(([author]) => /^[A-Z“]/.test(author));
    expect(citations).toEqual([
      ['Turing', '1941/2015'],
      ['Good', '1985'],
      ['Heuer', '1999'],
      ['“Thinking in Decibans”', '2013'],
    ]);
    for (const [author, year] of citations) {
      const name = author.replace(/[“”]/g, '');
      expect(
        sources.some(
          (entry) =>
            entry.startsWith(author.startsWith('“') ? `“${name}.”` : `${name},`) &&
            entry.includes(year),
        ),
      ).toBe(true);
    }
    expect(body).toContain('(Turing 1941/2015, 4)');
    expect(body).toContain('(Good 1985, 253)');
    expect(body).toContain('(Heuer 1999, 108, 102)');
  });

  it('keeps a web address in the Sources as plain text, not a link', async () => {
    await loadHelp();
    expect(document.querySelectorAll('section a')).toHaveLength(0);
  });
});

describe('Help page theme', () => {
  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['system', null],
    ['bogus', null],
  ])('starts in the stored theme %s', async (stored, attribute) => {
    localStorage.setItem('veltrane.theme', stored);
    await loadHelp();
    expect(document.documentElement.getAttribute('data-theme')).toBe(attribute);
  });

  it('follows a theme change the main window stores', async () => {
    await loadHelp();
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    localStorage.setItem('veltrane.theme', 'dark');
    window.dispatchEvent(new StorageEvent('storage', { key: 'veltrane.theme', newValue: 'dark' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    localStorage.setItem('veltrane.theme', 'light');
    window.dispatchEvent(new StorageEvent('storage', { key: 'veltrane.theme', newValue: 'light' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    // Another key leaves the theme alone.
    localStorage.setItem('veltrane.theme', 'dark');
    window.dispatchEvent(new StorageEvent('storage', { key: 'veltrane.scheme', newValue: 'safe' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });
});
