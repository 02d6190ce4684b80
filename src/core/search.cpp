#include "search.h"

#include "core/card.h"
#include "core/error.h"
#include "core/text.h"

#include <cstring>

namespace search {

namespace {

const ConditionColumn kConditions[kConditionCount] = {
    {"SIMEI_MAE", "prm_simei_mae"},     {"SIMEI_ATO", "prm_simei_ato"},     {"C_JYUSYO_SI", "prm_c_jyusyo_si"},
    {"C_JYUSYO_TYO", "prm_c_jyusyo_tyo"}, {"KAISYA_NAME", "prm_kaisya_name"}, {"GYOSYU_NAME", "prm_gyosyu_name"},
    {"C_TEL", "prm_c_tel"},             {"YOMI", "prm_yomi"},
};

// The captions of the condition edits, for messages.
const char *const kCaptions[kConditionCount] = {"姓", "名", "市郡(会社)", "町村(会社)", "会社名", "業種(※)", "会社TEL(※)", "名前読み"};

const QString kCrLf = QStringLiteral("\r\n");

QString joinLines(const QStringList &lines)
{
    QString s;
    for (const QString &l : lines)
        s += l + kCrLf;
    return s;
}

// The part of a LIKE pattern before its first wildcard.
QString literalPrefix(const QString &pattern)
{
    qsizetype i = 0;
    while (i < pattern.size() && pattern.at(i) != QLatin1Char('%') && pattern.at(i) != QLatin1Char('_'))
        ++i;
    return pattern.left(i);
}

// The condition lines (with " and " between them) and their parameters.
// width: the column name is padded with blanks to this many characters.
void conditionLines(const QStringList &texts, int width, QStringList &lines, QList<QPair<QString, QVariant>> &params,
                    QList<ExactCheck> &checks)
{
    for (int i = 0; i < kConditionCount; ++i) {
        const QString text = i < texts.size() ? texts.at(i) : QString();
        if (text.isEmpty())
            continue;
        // Nothing stored can hold a character without a code page 932 form.
        QString bad;
        if (!cp932::canEncode(text, &bad))
            throw EncodeError(QStringLiteral("検索条件「%1」の文字「%2」は%3ため検索できません。")
                                  .arg(QString::fromUtf8(kCaptions[i]), bad,
                                       cp932::isGaiji(bad) ? QStringLiteral("外字の") : QStringLiteral(" Shift-JIS にない")));
        if (!lines.isEmpty())
            lines << QStringLiteral(" and ");
        const ConditionColumn &c = kConditions[i];
        const QString column = QString::fromLatin1(c.column);
        const QString param = QString::fromLatin1(c.param);
        const QString pattern = trimControl(text) + QLatin1Char('%');
        // LIKE with a parameter never uses the column's index; "starting with"
        // on the literal part before the first wildcard does, and selects no
        // other cards.
        const QString prefix = literalPrefix(pattern);
        QString line = column.leftJustified(width, QLatin1Char(' ')) + QStringLiteral("LIKE :") + param;
        if (!prefix.isEmpty())
            line += QStringLiteral(" and ") + column + QStringLiteral(" starting with :") + param + QStringLiteral("_pre");
        // The engine cannot tell characters outside JIS X 0208 apart (in LIKE,
        // and in "starting with" unless an index answers it), so such a
        // condition is decided again on each row's bytes (ExactCheck). A byte
        // LIKE narrows the rows first: it holds for every card that matches,
        // and for some that do not ('_' widened to '%', a match across two
        // characters), which the check drops.
        const int bytes = card::columns().value(card::columnIndex(column)).bytes;
        const bool exact = outsideJis0208(pattern);
        if (exact)
            line += QStringLiteral(" and cast(%1 as varchar(%2) character set none) like :%3_oct").arg(column).arg(bytes).arg(param);
        lines << line;
        // The server takes a pattern no longer than its column; say so
        // rather than pass on the engine's truncation error.
        const qsizetype len = cp932::byteLength(pattern);
        if (bytes > 0 && len > bytes)
            throw AppError(QStringLiteral("検索条件") + cp932::tooLongMessage(QString::fromUtf8(kCaptions[i]), bytes - 1, len - 1));
        params.append({param, pattern});
        if (!prefix.isEmpty())
            params.append({param + QStringLiteral("_pre"), prefix});
        if (exact) {
            params.append({param + QStringLiteral("_oct"), QString(pattern).replace(QLatin1Char('_'), QLatin1Char('%'))});
            checks.append({column, cp932::encodeForRoster(pattern)});
        }
    }
}

QString numbers(const QList<int> &catNos, const QString &sep)
{
    QStringList parts;
    for (int n : catNos)
        parts << QStringLiteral(" CAT_NO =") + QString::number(n);
    return parts.join(sep);
}

}  // namespace

const ConditionColumn &conditionColumn(int i) { return kConditions[i]; }

bool outsideJis0208(const QString &text)
{
    const QByteArray b = cp932::encodeForRoster(text);
    for (qsizetype i = 0; i < b.size(); ++i) {
        const auto lead = uchar(b[i]);
        if (!cp932::isLeadByte(lead))
            continue;
        // JIS X 0208 rows 1-8 (0x81-0x84) and 16-84 (0x88-0x9F, 0xE0-0xEA).
        if ((lead >= 0x85 && lead <= 0x87) || lead >= 0xEB)
            return true;
        ++i;
    }
    return false;
}

namespace {
// Bytes of the character that starts at p (1 or 2; a lead byte at the end
// stands alone).
inline qsizetype charLength(const char *p, const char *end)
{
    return cp932::isLeadByte(uchar(*p)) && p + 1 < end ? 2 : 1;
}
}  // namespace

bool likeMatch(QByteArrayView value, QByteArrayView pattern)
{
    // Backtracking to the last '%' only (as glob matchers do): each '%'
    // restarts from one character further on in the value, so the work
    // is at most the product of the two lengths.
    const char *v = value.data(), *vEnd = v + value.size();
    const char *p = pattern.data(), *pEnd = p + pattern.size();
    const char *starP = nullptr, *starV = nullptr;
    while (v < vEnd) {
        if (p < pEnd && *p == '%') {
            starP = ++p;
            starV = v;
            continue;
        }
        if (p < pEnd) {
            const qsizetype vl = charLength(v, vEnd);
            if (*p == '_') {
                ++p;
                v += vl;
                continue;
            }
            const qsizetype pl = charLength(p, pEnd);
            if (pl == vl && std::memcmp(p, v, size_t(pl)) == 0) {
                p += pl;
                v += vl;
                continue;
            }
        }
        if (!starP)
            return false;
        starV += charLength(starV, vEnd);
        v = starV;
        p = starP;
    }
    while (p < pEnd && *p == '%')
        ++p;
    return p == pEnd;
}

QString trimControl(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

Search allCards()
{
    Search s;
    s.list.sql = QStringLiteral("select ") + kItiranKoumoku + QStringLiteral(" from T_MEISI order by M_NO;");
    s.count.sql = QStringLiteral("select count(m_no) as kensu from T_meisi;");
    return s;
}

Search conditionSearch(const QStringList &texts)
{
    QStringList cond;
    QList<QPair<QString, QVariant>> params;
    QList<ExactCheck> checks;
    conditionLines(texts, 14, cond, params, checks);

    const bool any = !cond.isEmpty();
    QStringList list{QStringLiteral("select "), kItiranKoumoku,
                     any ? QStringLiteral(" from T_MEISI where") : QStringLiteral(" from T_MEISI")};
    QStringList count{any ? QStringLiteral("select count(M_NO) as KENSU from T_MEISI where")
                          : QStringLiteral("select count(M_NO) as KENSU from T_MEISI")};
    list << cond << QStringLiteral(" order by M_NO") << QStringLiteral(" ; ");
    count << cond << QStringLiteral(" ; ");

    Search s;
    s.list = {joinLines(list), params, checks};
    s.count = {joinLines(count), params, checks};
    return s;
}

QString categoryOrSubquery(const QList<int> &catNos)
{
    QStringList lines{QStringLiteral("select M_NO from T_KANREN where (")};
    bool first = true;
    for (int n : catNos) {
        if (!first)
            lines << QStringLiteral(" or ");
        first = false;
        lines << QStringLiteral("CAT_NO =") << QString::number(n);
    }
    lines << QStringLiteral(")") << QStringLiteral(" group by M_NO order by M_NO");
    return joinLines(lines);
}

QString categoryAndSubquery(const QList<int> &catNos)
{
    return QStringLiteral("select M_NO from T_kanren where ") + QStringLiteral("(") + numbers(catNos, QStringLiteral(" or ")) +
           QStringLiteral(")") + QStringLiteral(" group by M_NO ") + QStringLiteral(" having count(*) =") +
           QString::number(catNos.size());
}

QString categoryLeadSubquery(const QList<int> &catNos)
{
    // Of the ticked categories, the one whose 1,000th link (in card order,
    // through IX_T_KANREN_CAT_NO_M_NO) lies furthest on: the links of a
    // sparse category thin out first. One with fewer links has no 1,000th
    // and comes first (nulls first); ties: the lower number. A few thousand
    // index entries at most, whatever the roster's size.
    QString s = QStringLiteral("select first 1 C from (");
    bool first = true;
    for (int n : catNos) {
        if (!first)
            s += QStringLiteral(" union all ");
        first = false;
        const QString no = QString::number(n);
        s += QStringLiteral("select ") + no + QStringLiteral(", (select first 1 skip 999 M_NO from T_KANREN where CAT_NO = ") + no +
             QStringLiteral(" order by CAT_NO, M_NO) from RDB$DATABASE");
    }
    s += QStringLiteral(") N (C, P) order by P desc nulls first, C");
    return s;
}

QString categoryAndLeadSubquery(const QList<int> &catNos)
{
    // The links of the chosen category in card order (IX_T_KANREN_CAT_NO_M_NO
    // walked from its first entry for that category: no sort, so the first
    // cards come at once), each card kept when it has a link to every ticked
    // category (a probe of the primary key).
    QString s = QStringLiteral("select L.M_NO from T_KANREN L where L.CAT_NO = (") + categoryLeadSubquery(catNos) +
                QStringLiteral(")");
    for (qsizetype i = 0; i < catNos.size(); ++i) {
        const QString k = QStringLiteral("K%1").arg(i + 1);
        s += QStringLiteral(" and exists (select 1 from T_KANREN %1 where %1.M_NO = L.M_NO and %1.CAT_NO = %2)")
                 .arg(k)
                 .arg(catNos.at(i));
    }
    s += QStringLiteral(" order by L.CAT_NO, L.M_NO");
    return s;
}

namespace {
// The cards whose numbers a subquery gives, joined as a derived table.
Search joinedSearch(const QString &sub, const QString &orderBy)
{
    const QString join = QStringLiteral(" from (") + sub + QStringLiteral(") K (K_NO) join T_MEISI on T_MEISI.M_NO = K.K_NO");
    Search s;
    s.list.sql = QStringLiteral("select ") + kItiranKoumoku + join + orderBy + QStringLiteral(";");
    s.count.sql = QStringLiteral("select count(M_NO) as KENSU") + join + QStringLiteral(";");
    return s;
}
}  // namespace

Search categorySearch(const QList<int> &catNos, CategoryMode mode)
{
    // Joined as a derived table: Firebird 3 runs "M_NO = any(...)" once per
    // card (14 s on a million cards), the join once. The derived table
    // yields its card numbers in order (and: the links of the rarest ticked
    // category through the (CAT_NO, M_NO) index; or: the primary key of
    // T_KANREN walked over the links the CAT_NO index finds) and the join
    // reads each card by its number in that order, so the list needs no
    // sort of its own: its first rows come while the rest is still read
    // (an outer "order by" would sort every card before the first).
    return joinedSearch(mode == CategoryMode::And ? categoryAndLeadSubquery(catNos) : categoryOrSubquery(catNos), QString());
}

Search categorySearchGrouped(const QList<int> &catNos, CategoryMode mode)
{
    return joinedSearch(mode == CategoryMode::And ? categoryAndSubquery(catNos) : categoryOrSubquery(catNos),
                        QStringLiteral(" order by M_NO"));
}

Statement torokuAllCards()
{
    return {QStringLiteral("select ") + kItiranKoumoku + QStringLiteral(" from T_MEISI order by M_NO;"), {}, {}};
}

Statement torokuConditionSearch(const QStringList &texts)
{
    QStringList cond;
    QList<QPair<QString, QVariant>> params;
    QList<ExactCheck> checks;
    conditionLines(texts, 13, cond, params, checks);
    QStringList lines{cond.isEmpty() ? QStringLiteral("select * from T_MEISI").leftJustified(33, QLatin1Char(' '))
                                     : QStringLiteral("select * from T_MEISI where").leftJustified(33, QLatin1Char(' '))};
    lines << cond << QStringLiteral(" order by M_NO") << QStringLiteral(" ; ");
    return {joinLines(lines), params, checks};
}

QString formatCount(qint64 n)
{
    const bool neg = n < 0;
    QString digits = QString::number(neg ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return neg ? QLatin1Char('-') + digits : digits;
}

}  // namespace search
