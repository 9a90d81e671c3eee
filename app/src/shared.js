// The shared module: wording that more than one place shows, the ordered enumerations the
// views iterate, and the theme functions. Both page scripts import it; nothing here changes
// at run time.
import './theme.css';

export {
  isTheme,
  readTheme,
  storeTheme,
  applyTheme,
  followThemeChanges,
  initTheme,
} from './theme/theme.js';

// The five answers of a cell, from very unexpected to very expected. Not applicable is null
// in a cell and is deliberately not a member.
export const ratingOrder = Object.freeze([
  'veryUnexpected',
  'unexpected',
  'noBearing',
  'expected',
  'veryExpected',
]);

// Grades of credibility and relevance, in the order the selectors offer them.
export const levelOrder = Object.freeze(['low', 'medium', 'high']);

// The digit in each label is the key that chooses the answer.
export const ratingLabels = Object.freeze({
  veryUnexpected: 'Very unexpected (1)',
  unexpected: 'Unexpected (2)',
  noBearing: 'No bearing (3)',
  expected: 'Expected (4)',
  veryExpected: 'Very expected (5)',
});

export const cellQuestionText = 'If this hypothesis were true, how expected would this item be?';
export const legacyRatingsNotice =
  "These ratings were entered as 'consistent / inconsistent'. The cell now asks how expected each item is if the hypothesis were true. Ratings may deserve a second look.";
export const decibanExplanation =
  'Decibans: 3 dB behind is odds of 2 to 1 against, 10 dB is 10 to 1, 20 dB is 100 to 1; under 1 dB is a tie. Help explains the unit.';
export const disagreementHint =
  'The count and the weight of evidence disagree here. Look at the evidence that decides the lead.';
export const noMatrixText = 'This project has no matrix.';
export const noMatrixHint =
  'Use File → New to start one, or File → Open to load an .ach or .achz file.';
export const productName = 'Veltrane';
export const welcomeTitle = `Welcome to ${productName}`;
export const openExampleLabel = 'Open the worked example';
export const gettingStartedLabel = 'Getting started';
export const openRecentHeading = 'Open recent';
export const noRecentText = 'No recent files yet.';
export const newFileLabel = 'New file';
export const openFileLabel = 'Open file…';
export const startHeading = 'Start';
export const learnHeading = 'Learn';
export const showAtStartupLabel = 'Show at startup';
export const noMatrixToExportText = 'This project has no matrix to export.';
export const exportScoresFailedText =
  'The scores could not be computed, so the export was cancelled. Fix the error and try again.';
export const enterEvidenceLabel = 'Enter Evidence';
export const showScoresLabel = 'Show scores';
export const decisiveQuestion = 'Which evidence is decisive?';
export const enterEvidenceStrip =
  'Enter Evidence mode: scores are hidden and rows are in entry order while you rate.';
export const notApplicableLabel = 'Not applicable (N)';
export const hypothesesHeading = 'Hypotheses';
export const evidenceQualityHeading = 'Evidence quality';
export const loadRaceText = 'The project changed while loading; try again.';
export const discardQuestion = 'Discard unsaved changes?';
export const releaseNotes =
  'Release 1 makes three changes: the cell asks how expected an item would be if the hypothesis were true; the weight of evidence is shown in decibans beside the legacy inconsistency count; and “Which evidence is decisive?” names the rows the leading hypothesis depends on.';
export const showScoresQuestion = 'Show the scores?';
export const leaveEnterEvidenceText =
  'Leaving Enter Evidence mode shows the weight of evidence and the inconsistency count. Ratings made while the scores are visible tend to drift toward the leading hypothesis, so rate every cell first if you can.';
