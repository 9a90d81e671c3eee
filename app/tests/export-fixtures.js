// Parts of the export model (as export-model.js builds it) that the CSV and HTML export tests share.

// The score texts of two hypotheses, the weighted score among them.
export const twoHypothesisScores = {
  db: ['0.0 dB', '-4.8 dB'],
  legacy: ['0', '-3'],
  weighted: ['0', '-1.414'],
};
