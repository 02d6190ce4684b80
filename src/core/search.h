#pragma once
// Statement builders of the card searches (inquiry and registration screens).
//
// Statements keep the line structure the screens have always had (one line per
// part, each line ended by CR LF), but every text the user typed goes in as a
// bound parameter: the prefix pattern is the trimmed text plus "%", so a quote
// matches itself and a typed "%" or "_" acts as a wildcard. Category numbers
// come from the program's own tables and stand in the text as digits.
//
// Usage (db side): cardlist::bind(q, s) from src/db/cardlist.h, then the
// rows through CardListModel (which applies s.checks).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace search {

// A condition the engine cannot decide by itself: its LIKE takes every
// character outside JIS X 0208 (① ㈱ 髙 﨑 ...) for every other, so a pattern
// holding one is decided again on each row's bytes by likeMatch(). The
// statement selects a superset of the cards; whoever reads its rows keeps
// those that pass every check (cardlist does).
struct ExactCheck {
    QString column;      // as the select names it (SIMEI_MAE ...)
    QByteArray pattern;  // the LIKE pattern as the roster holds text
    bool operator==(const ExactCheck &o) const { return column == o.column && pattern == o.pattern; }
};

struct Statement {
    QString sql;
    QList<QPair<QString, QVariant>> params;  // name (without ':') and value
    QList<ExactCheck> checks;                // every one must hold for a row to count
    bool operator==(const Statement &o) const { return sql == o.sql && params == o.params && checks == o.checks; }
};

// A search: the list statement and the statement that counts the same cards.
struct Search {
    Statement list;
    Statement count;  // one integer column KENSU
};

// The column list of the list statements, one blank before and after.
inline const QString kItiranKoumoku =
    QStringLiteral(" m_no,simei_mae,simei_ato,c_jyusyo_si,c_jyusyo_tyo,kaisya_name,gyosyu_name,c_tel,yomi ");

// The eight condition edits in their order (姓, 名, 市郡(会社), 町村(会社),
// 会社名, 業種, 会社TEL, 名前読み): column searched and parameter name.
struct ConditionColumn {
    const char *column;  // SIMEI_MAE ...
    const char *param;   // prm_simei_mae ...
};
inline constexpr int kConditionCount = 8;
const ConditionColumn &conditionColumn(int i);

// LIKE on code page 932 bytes that keeps character boundaries: '%' stands
// for any run of characters, '_' for exactly one character (one or two
// bytes), every other character for itself, byte for byte. No escape
// character. value and pattern are roster bytes (cp932::encodeForRoster).
bool likeMatch(QByteArrayView value, QByteArrayView pattern);

// True when text holds a character outside JIS X 0208 (NEC row 13, the
// NEC-selected IBM extensions, user-defined characters): the engine's
// SJIS_0208 comparisons cannot tell such characters apart.
bool outsideJis0208(const QString &text);

// Removes every character with a code of 32 or less at both ends; a
// full-width blank (U+3000) stays.
QString trimControl(const QString &text);

// ---- inquiry screen (Tmeisi_syokai) ----

// 全て表示 and the opening of the screen.
Search allCards();

// 検索開始: texts are the eight condition edits as typed, in the order above
// (missing entries count as empty). An edit takes part when its text is not
// empty; one holding only blanks takes part with the bare pattern "%".
Search conditionSearch(const QStringList &texts);

enum class CategoryMode { And, Or };
// 検索開始(and) / 検索開始(or) over the ticked category numbers in checklist
// order. And: cards filed under every number; or: under at least one.
// Each card once, by card number. catNos must not be empty. The subquery
// is joined as a derived table (K_NO) rather than "M_NO = any(...)", which
// Firebird 3 would evaluate once per card. The derived table gives the card
// numbers in order and the list keeps that order without a sort of its own,
// so its first rows come at once. The and-search starts from the ticked
// category with the fewest links (categoryAndLeadSubquery).
Search categorySearch(const QList<int> &catNos, CategoryMode mode);

// The same cards by grouping every link of the ticked categories
// (categoryAndSubquery / categoryOrSubquery joined as above, then sorted):
// the earlier statements, kept for comparison in tests and benchmarks.
Search categorySearchGrouped(const QList<int> &catNos, CategoryMode mode);

// The subqueries of the category search (card numbers, one per card).
QString categoryOrSubquery(const QList<int> &catNos);
QString categoryAndSubquery(const QList<int> &catNos);
// The and-search's subquery: the links of the category chosen by
// categoryLeadSubquery in card order, kept when the card has a link to every
// number.
QString categoryAndLeadSubquery(const QList<int> &catNos);
// One number: of catNos, the one with the fewest links as far as its first
// 1,000 links in card order tell (one with fewer first; ties: the lower).
QString categoryLeadSubquery(const QList<int> &catNos);

// ---- registration screen (Tmeisi_toroku) ----

// 全て表示 and the opening: "select " + kItiranKoumoku + " from T_MEISI order by M_NO;".
Statement torokuAllCards();
// 条件検索: "select * from T_MEISI ..." with the same conditions and
// parameters as conditionSearch (its own line layout; no count).
Statement torokuConditionSearch(const QStringList &texts);

// The count as Label_kensu shows it (",#0": 1234 -> "1,234").
QString formatCount(qint64 n);

}  // namespace search
