// Display orders of evidence rows. The document itself is never reordered: every list of rows
// is computed here from entry order, so the table, the keyboard and the export agree.

export const sortKeys = Object.freeze([
  'order',
  'diagnosticity',
  'weight',
  'type',
  'date',
  'flag',
  'code',
]);

export const sortKeyLabels = Object.freeze({
  order: 'Entry order',
  diagnosticity: 'Diagnosticity',
  weight: 'Weight',
  type: 'Type',
  date: 'Date',
  flag: 'Flag',
  code: 'Code',
});

export const gradeRank = Object.freeze({ low: 0, medium: 1, high: 2 });

export const flagRank = Object.freeze({ red: 0, blue: 1, none: 2 });

// Ties fall back on the position in the given list, so the result never depends on the
// platform's sorting routine.
export function stableSortBy(list, comparator) {
  const paired = list.map((value, position) => ({ value, position }));
  paired.sort((a, b) => {
    const order = comparator(a.value, b.value);
    if (typeof order === 'number' && order !== 0 && !Number.isNaN(order)) {
      return order;
    }
    return a.position - b.position;
  });
  return paired.map((pair) => pair.value);
}

// The web view's default locale and options. Made at the first sort by text: making a collator
// loads the locale's collation data, which would otherwise hold up the page's start.
let collator = null;

function compareCollated(a, b) {
  collator ??= new Intl.Collator();
  return collator.compare(a, b);
}

function compareCodeUnits(a, b) {
  if (a < b) {
    return -1;
  }
  return a > b ? 1 : 0;
}

function text(value) {
  return typeof value === 'string' ? value : '';
}

function rowWeight(row) {
  return (gradeRank[row.credibility] ?? 0) + (gradeRank[row.relevance] ?? 0);
}

function rowFlagRank(row) {
  return Object.hasOwn(flagRank, row.flag) ? flagRank[row.flag] : flagRank.none;
}

function diagnosticityOf(scores, index) {
  const value = scores.diagnosticity?.[index];
  return typeof value === 'number' && !Number.isNaN(value) ? value : 0;
}

export function sortEvidence(matrix, scores, key) {
  const rows = matrix.evidence;
  const entryOrder = rows.map((_, index) => index);
  switch (key) {
    case 'order':
      return entryOrder;
    case 'diagnosticity':
      if (!scores) {
        return entryOrder;
      }
      return stableSortBy(
        entryOrder,
        (a, b) => diagnosticityOf(scores, b) - diagnosticityOf(scores, a),
      );
    case 'weight':
      return stableSortBy(entryOrder, (a, b) => rowWeight(rows[b]) - rowWeight(rows[a]));
    case 'flag':
      return stableSortBy(entryOrder, (a, b) => rowFlagRank(rows[a]) - rowFlagRank(rows[b]));
    case 'date':
      return stableSortBy(entryOrder, (a, b) =>
        compareCodeUnits(text(rows[a].date), text(rows[b].date)),
      );
    case 'type':
      return stableSortBy(entryOrder, (a, b) =>
        compareCollated(text(rows[a].type), text(rows[b].type)),
      );
    default:
      return stableSortBy(entryOrder, (a, b) =>
        compareCollated(text(rows[a].code), text(rows[b].code)),
      );
  }
}
