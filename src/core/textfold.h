#pragma once
// Texts compared as a person reads them: the duplicate check, and later the
// any-field find and the lookups from typed addresses, all fold through here.
#include <QHash>
#include <QString>

namespace textfold {

struct Options {
    bool kanjiVariants = false;  // 髙 as 高, 﨑 as 崎 (through the table set below)
    bool dropBlanks = false;     // "山田 太郎" as "山田太郎"
};

// The text as it is stored (the JIS twins as their code page 932 twins),
// then: width (full-width letters and digits as ASCII, half-width kana as
// full-width), voiced and semi-voiced marks joined to their kana, case,
// katakana as hiragana, every dash and long vowel mark as '-'.
QString fold(const QString &text, Options options = {});

// The kanji variant table fold() uses when asked: variant -> standard form.
// Empty until a table is set.
void setKanjiVariants(QHash<char32_t, char32_t> table);
QHash<char32_t, char32_t> kanjiVariants();

// Reads a table as mkitaiji writes it ("variant<TAB>standard" lines, '#'
// comments) and sets it; false when the file cannot be read.
bool loadKanjiVariants(const QString &path);
// The table delivered beside the programs (itaiji.txt), read at the first
// call; later calls do nothing. False when it is not there.
bool loadDeliveredKanjiVariants();

}  // namespace textfold
