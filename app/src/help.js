// The Help page: fixed text in eleven sections with a list of links to them. It calls no native
// command and reads no document; its only live behaviour is following the main page's theme.
import './help.css';
import {
  cellQuestionText,
  initTheme,
  notApplicableLabel,
  ratingLabels,
  ratingOrder,
} from './shared.js';

export const helpTitle = 'Veltrane Help';

// How far behind, in decibans, as odds against.
export const oddsTableHeader = Object.freeze(['Behind by', 'Odds against']);
export const oddsTable = Object.freeze([
  ['0 dB', 'even'],
  ['1 dB', '1.25 to 1 (just perceptible)'],
  ['3 dB', '2 to 1'],
  ['5 dB', 'about 3 to 1'],
  ['10 dB', '10 to 1'],
  ['20 dB', '100 to 1'],
  ['30 dB', '1000 to 1'],
]);

// Built from the shared labels, so both windows word the answers identically.
export function ratingScaleParagraph() {
  return `${ratingOrder.map((rating) => ratingLabels[rating]).join('; ')}; ${notApplicableLabel}.`;
}

export const helpSections = Object.freeze(
  [
    {
      id: 'start',
      heading: 'Getting started',
      paragraphs: [
        'The quickest way in is the worked example: choose “Open the worked example” in the welcome window, or Help → Open the worked example. It is a finished analysis of troops gathering at a border, with three hypotheses: an attack, a bluff or an exercise. It opens as an untitled copy, so nothing you change is saved unless you choose File → Save As.',
        '1. The columns are the hypotheses, the competing explanations. Keep them mutually exclusive, and include the unlikely ones.',
        '2. The rows are the evidence, numbered E1, E2 and so on. Credibility and relevance, after the rating cells, say how far you trust the item and how much it matters.',
        '3. Each cell answers one question: if this hypothesis were true, how expected would this item be? A click on a cell answers it. A document opens in Enter Evidence mode, which hides the scores while you rate, so that they cannot steer your answers.',
        '4. Click “Show scores” and confirm. The Weight of evidence row shows how far each hypothesis is behind the leader, in decibans. In the example H2 Bluff leads, H3 Exercise is about 5 dB behind and H1 Attack is far behind. The section “The weight of evidence row” has a table that turns decibans into odds.',
        '5. Click “Which evidence is decisive?” to see the rows the lead depends on: in the example, E4 and E5. Without E4, the absence of forward fuel stockpiles, H1 Attack would lead. E4 carries a red flag, and its note, shown when the pointer rests on the row’s name, says to check the imagery date before relying on it.',
        '6. To start an analysis of your own, choose File → New, name the hypotheses, add rows with the Evidence button in the toolbar’s Add group, and rate every cell before you look at the scores.',
      ],
    },
    {
      id: 'rating',
      heading: 'Rating a cell',
      paragraphs: [
        'A click on a cell opens the rating panel for it, with one button per answer and a notes field. A click on another cell moves the panel there. The arrow keys move between cells, Enter opens the panel for the selected cell, and Escape or the × button closes it.',
        'With a cell selected you can type the answer: 1 very unexpected, 2 unexpected, 3 no bearing, 4 expected, 5 very expected; N, Delete or Backspace set it back to not applicable; the arrow keys move the selection. Credibility and relevance are the two drop-downs at the end of the row, and the button after them cycles the row’s flag.',
      ],
    },
    {
      id: 'question',
      heading: 'The cell question',
      paragraphs: [
        cellQuestionText,
        ratingScaleParagraph(),
        'Every cell asks the same question about the item given the hypothesis, never the reverse. Very unexpected and very expected are the strong answers. No bearing means the item says nothing about this hypothesis; not applicable is for an item that does not touch it at all. Ratings taken over from an old file were entered under the old consistent / inconsistent question, and they are underlined until the matrix is marked as reviewed.',
      ],
    },
    {
      id: 'weight',
      heading: 'The weight of evidence row',
      paragraphs: [
        'Each answer carries a likelihood: 0.05, 0.25, 0.5, 0.75 and 0.95, from very unexpected to very expected. A hypothesis’s score is the sum down its column of 10 × log10 of those likelihoods, in decibans (dB), each row multiplied by its credibility-and-relevance factor (0.5 to 2). The row shows the leading hypothesis as 0 and every other one as how far behind it is.',
        'The deciban is the unit of evidence defined in the 1941 paper on probability in cryptography: an item is worth one deciban when it raises the odds in the ratio 10^(1/10) : 1 (Turing 1941/2015, 4). Ten decibans multiply the odds by ten, twenty by a hundred. Decibans add: two independent items worth 3 dB and 5 dB are together worth 8 dB, and 8 dB is odds of about 6 to 1 (10^0.8 = 6.3).',
        'As a decibel is about the smallest perceptible difference of loudness, the deciban is about the smallest weight of evidence that human judgment perceives (Good 1985, 253). So a gap under 1 dB between two hypotheses is a tie for practical purposes; 3 dB is 2 to 1; 10 dB is 10 to 1.',
        '“Behind by 10 dB” means that on this evidence, starting from equal odds, the leader is ten times as probable as this hypothesis. It compares two columns and is not the probability of either. It says nothing about whether the leader itself is likely, because the true answer may be a hypothesis that is not in the matrix.',
        'Why refuting counts more than confirming: relative to no bearing, a very unexpected item takes 10 dB off a hypothesis and an unexpected one 3 dB, while an expected item adds 1.8 dB and a very expected one 2.8 dB. This follows the rule of the analysis of competing hypotheses: it seeks evidence that refutes; the most probable hypothesis is usually the one with the least evidence against it; and an item consistent with all hypotheses may have no diagnostic value (Heuer 1999, 108, 102).',
        'Diagnosticity is the spread of a row’s decibans across the hypotheses: a row that says the same about every hypothesis scores zero, whatever it says.',
      ],
      oddsTable: true,
    },
    {
      id: 'reading',
      heading: 'Reading the numbers',
      paragraphs: [
        'Odds of 3 to 1 mean that the leader is expected to be right three times for every one time this hypothesis is, on this evidence alone. The numbers are relative and additive, so the question to ask of a large gap is which rows produce it, and “Which evidence is decisive?” answers that. Adding evidence moves the numbers but never reaches certainty, which would need infinite evidence (“Thinking in Decibans” 2013).',
      ],
    },
    {
      id: 'legacy',
      heading: 'Why the Inconsistency Score is still shown',
      paragraphs: [
        'The Inconsistency Score is computed exactly as the classic ACH tool computed it, so an old file reproduces its old numbers. It counts only refuting cells, one for unexpected and two for very unexpected, and ignores confirming evidence.',
        'Where the two score rows disagree about the order of the hypotheses, the cell is outlined. That is the first place to look, and the evidence that decides the lead usually explains it.',
      ],
    },
    {
      id: 'carrying',
      heading: 'Which evidence is decisive?',
      paragraphs: [
        'The button removes each evidence row in turn, rescores the matrix and lists the rows without which the leading hypothesis loses the lead or leads by less than 3 dB (odds of 2 to 1). Rows that change the leader are marked in the matrix.',
        'Nothing is edited: read the list and decide whether each decisive item is as credible as you rated it.',
      ],
    },
    {
      id: 'flags',
      heading: 'Flags',
      paragraphs: [
        'The last column carries a flag for each evidence row: none (·), red (R) or blue (B); the button cycles through the three. A flag is a mark for you: it is saved in the file, printed and exported, and changes no score and no sort.',
        'The two colours serve whatever you need to remember, for example red for an item whose credibility is still to be verified and blue for one to raise with colleagues.',
      ],
    },
    {
      id: 'enter-evidence',
      heading: 'Enter Evidence mode',
      paragraphs: [
        'The program starts in Enter Evidence mode, and every new or opened file starts in it. While it is on, both score rows and the decisive evidence panel are hidden and the rows are shown in entry order, so the numbers cannot pull your ratings toward the leading hypothesis. Rate every cell first.',
        'Turning the mode off asks for confirmation once; after that the scores stay visible until you turn the mode on again.',
      ],
    },
    {
      id: 'not',
      heading: 'What this program is not',
      paragraphs: [
        'The score is not a probability. No percentage is shown, because a percentage assumes that the hypotheses are exclusive and exhaustive, and sets of hypotheses often fail that test. The program is not a debiasing device either: it makes an argument’s dependence on its evidence visible, and the judgment stays yours.',
      ],
    },
    {
      id: 'sources',
      heading: 'Sources',
      paragraphs: [
        'Good, I. J. 1979. “Studies in the History of Probability and Statistics. XXXVII A. M. Turing’s Statistical Work in World War II.” Biometrika 66 (2): 393–96.',
        'Good, I. J. 1985. “Weight of Evidence: A Brief Survey.” In Bayesian Statistics 2, edited by J. M. Bernardo et al., 249–70. Amsterdam: North-Holland.',
        'Heuer, Richards J., Jr. 1999. Psychology of Intelligence Analysis. Washington, DC: Center for the Study of Intelligence, Central Intelligence Agency. Chapter 8.',
        '“Thinking in Decibans.” 2013. Blog post, August 19, 2013.',
        'Turing, A. M. 1941/2015. “The Applications of Probability to Cryptography.” 1941; typeset edition 2015, edited by Ian Taylor. arXiv:1505.04714.',
      ],
    },
  ].map((section) => Object.freeze({ ...section, paragraphs: Object.freeze(section.paragraphs) })),
);

function oddsTableElement(doc) {
  const table = doc.createElement('table');
  table.className = 'db-odds';
  const header = table.insertRow();
  for (const text of oddsTableHeader) {
    const cell = doc.createElement('th');
    cell.scope = 'col';
    cell.textContent = text;
    header.append(cell);
  }
  for (const row of oddsTable) {
    const line = table.insertRow();
    for (const text of row) {
      line.insertCell().textContent = text;
    }
  }
  return table;
}

// Replaces the content of `main` with the page. Every text goes in as text, never as markup.
export function buildHelpPage(main) {
  const doc = main.ownerDocument;
  main.replaceChildren();
  const title = doc.createElement('h1');
  title.textContent = helpTitle;
  const nav = doc.createElement('nav');
  nav.setAttribute('aria-label', 'Sections');
  const list = doc.createElement('ul');
  for (const section of helpSections) {
    const item = doc.createElement('li');
    const link = doc.createElement('a');
    link.href = `#help-${section.id}`;
    link.textContent = section.heading;
    item.append(link);
    list.append(item);
  }
  nav.append(list);
  main.append(title, nav);
  for (const section of helpSections) {
    const element = doc.createElement('section');
    element.id = `help-${section.id}`;
    element.dataset.help = section.id;
    const heading = doc.createElement('h2');
    heading.textContent = section.heading;
    element.append(heading);
    for (const text of section.paragraphs) {
      const paragraph = doc.createElement('p');
      paragraph.textContent = text;
      element.append(paragraph);
    }
    if (section.oddsTable) element.append(oddsTableElement(doc));
    main.append(element);
  }
}

initTheme();
const helpRoot = document.getElementById('help');
if (helpRoot) buildHelpPage(helpRoot);
