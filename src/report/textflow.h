#pragma once
// Where a long line of a postcard (an address, a name, a sender line) may
// end. Japanese text has no spaces to break at, so the places are ranked:
// a blank or a bracket first, then the joints of an address (after 丁目,
// 番地, 号, before or after a block number, after 市 区 郡), then a middle
// dot, then any place that splits no word of Latin letters or digits and
// starts no line with a small kana, a long-vowel mark or closing
// punctuation.
#include <QString>

namespace textflow {

// The end (exclusive) of the line that starts at `start` when at most `fit`
// characters fit on it (fit >= 1). Prefers the best-ranked place that keeps
// at least 40 % of the line filled, the latest of equals. Never returns
// start; returns text.size() when the rest fits.
qsizetype lineEnd(const QString &text, qsizetype start, qsizetype fit);

// The same for a name: the line ends at the last blank that fits; atBlank
// is false when no blank fits and lineEnd() had to choose.
qsizetype wordEnd(const QString &text, qsizetype start, qsizetype fit, bool *atBlank);

// Index of the first character after start that is no blank.
qsizetype skipBlanks(const QString &text, qsizetype start);

}  // namespace textflow
