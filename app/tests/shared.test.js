import { describe, expect, it } from 'vitest';
import * as shared from '../src/shared.js';

describe('shared module', () => {
  it('lists the five answers and three grades, none for not applicable', () => {
    expect(shared.ratingOrder).toEqual([
      'veryUnexpected',
      'unexpected',
      'noBearing',
      'expected',
      'veryExpected',
    ]);
    expect(shared.levelOrder).toEqual(['low', 'medium', 'high']);
    for (const list of [shared.ratingOrder, shared.levelOrder]) {
      expect(list).not.toContain(null);
      expect(list).not.toContain('notApplicable');
    }
  });

  it('labels every answer with its key digit, 1 to 5 in order', () => {
    expect(Object.keys(shared.ratingLabels)).toEqual([...shared.ratingOrder]);
    expect(shared.ratingOrder.map((r) => shared.ratingLabels[r].at(-2))).toEqual([
      '1',
      '2',
      '3',
      '4',
      '5',
    ]);
    expect(shared.ratingLabels.noBearing).toBe('No bearing (3)');
    expect(shared.notApplicableLabel).toBe('Not applicable (N)');
  });

  it('keeps its constants read-only', () => {
    expect(Object.isFrozen(shared.ratingOrder)).toBe(true);
    expect(Object.isFrozen(shared.levelOrder)).toBe(true);
    expect(Object.isFrozen(shared.ratingLabels)).toBe(true);
  });

  it('builds the welcome title from the product name', () => {
    expect(shared.productName).toBe('Veltrane');
    expect(shared.welcomeTitle).toBe(`Welcome to ${shared.productName}`);
  });

  it.each([
    ['noMatrixHint', '\u2192', 2],
    ['openFileLabel', '\u2026', 1],
    ['releaseNotes', '\u201C', 1],
    ['releaseNotes', '\u201D', 1],
  ])('%s carries %s exactly %i time(s)', (name, character, times) => {
    expect(shared[name].split(character)).toHaveLength(times + 1);
  });

  it('keeps plain apostrophes in the import notice and plain ASCII where no other character is asked for', () => {
    expect(shared.legacyRatingsNotice).toContain("'consistent / inconsistent'");
    const special = new Set(['noMatrixHint', 'openFileLabel', 'releaseNotes']);
    const texts = Object.entries(shared).filter(
      ([name, value]) => typeof value === 'string' && !special.has(name),
    );
    for (const [name, value] of texts) {
      expect([name, /^[\x20-\x7e]*$/.test(value)]).toEqual([name, true]);
    }
  });

  it('exports the texts, the enumerations and the theme functions, but not the theme key', () => {
    const names = Object.keys(shared);
    for (const name of [
      'isTheme',
      'readTheme',
      'storeTheme',
      'applyTheme',
      'followThemeChanges',
      'initTheme',
    ]) {
      expect(typeof shared[name]).toBe('function');
    }
    expect(names.filter((n) => typeof shared[n] === 'string').sort()).toEqual([
      'cellQuestionText',
      'decibanExplanation',
      'decisiveQuestion',
      'disagreementHint',
      'discardQuestion',
      'enterEvidenceLabel',
      'enterEvidenceStrip',
      'evidenceQualityHeading',
      'exportScoresFailedText',
      'gettingStartedLabel',
      'hypothesesHeading',
      'learnHeading',
      'leaveEnterEvidenceText',
      'legacyRatingsNotice',
      'loadRaceText',
      'newFileLabel',
      'noMatrixHint',
      'noMatrixText',
      'noMatrixToExportText',
      'noRecentText',
      'notApplicableLabel',
      'openExampleLabel',
      'openFileLabel',
      'openRecentHeading',
      'productName',
      'releaseNotes',
      'showAtStartupLabel',
      'showScoresLabel',
      'showScoresQuestion',
      'startHeading',
      'welcomeTitle',
    ]);
    expect(names.some((n) => /key|themes$/i.test(n))).toBe(false);
  });
});
