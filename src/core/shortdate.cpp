/*
 * Writes dates in the locale's short form and reads them back from many typed forms.
 * parseShortDate() first tries the locale's short format (widened to a four-digit year when the
 * format has only two). It then tries western forms with a repeated separator or 年月日, then eight
 * compact digits, then era forms named in full or by letter, with 元 for year one. Every failure
 * goes through fail(), which returns a null QDate and, when asked, a message. Two-digit years pass
 * through widenYear().
 */
#include "shortdate.h"

#include <QLocale>
#include <QRegularExpression>

QString shortDateText(const QDate &date) { return QLocale().toString(date, QLocale::ShortFormat); }

namespace {

struct Era {
    const char16_t *name;
    char16_t letter;
    QDate first;  // the era's first day
    QDate last;   // its last day (null: still running)
};

// First days as the Japanese calendar of the desktop counts them.
const Era kEras[] = {
    {u"明治", u'M', QDate(1868, 9, 8), QDate(1912, 7, 29)},
    {u"大正", u'T', QDate(1912, 7, 30), QDate(1926, 12, 24)},
    {u"昭和", u'S', QDate(1926, 12, 25), QDate(1989, 1, 7)},
    {u"平成", u'H', QDate(1989, 1, 8), QDate(2019, 4, 30)},
    {u"令和", u'R', QDate(2019, 5, 1), QDate()},
};

// Matches the full era name exactly or its letter in either case: "h", "H" and "平成" all find the
// same era.
const Era *eraOf(const QString &tag)
{
    for (const Era &e : kEras)
        if (tag == QString::fromUtf16(e.name) || (tag.size() == 1 && tag.at(0).toUpper() == QChar(e.letter)))
            return &e;
    return nullptr;
}

// A two-digit year: this century up to twenty years ahead, else the last.
int widenYear(int y)
{
    // When the current year is 2024: 44 gives 2044 (not past 2044), 45 gives 1945.
    return 2000 + y <= QDate::currentDate().year() + 20 ? 2000 + y : 1900 + y;
}

// Returns a null QDate so callers can return it directly; why may be null, and an empty reason
// selects the generic message.
QDate fail(QString *why, const QString &text, const QString &reason = QString())
{
    if (why)
        *why = reason.isEmpty() ? QStringLiteral("「%1」は日付として読めません。2024/01/05、2024/1/5、20240105、令和6年1月5日、R6.1.5 のように入力して下さい。").arg(text)
                                : reason;
    return {};
}

}  // namespace

QDate parseShortDate(const QString &text, QString *why)
{
    // Full-width digits, letters and signs, and the era ligatures (㍻), as
    // their plain forms; spaces anywhere are dropped.
    const QString plain = text.normalized(QString::NormalizationForm_KC).simplified();
    // Empty or blank input fails with the generic message.
    if (plain.isEmpty())
        return fail(why, text);
    QString t = plain;
    // The patterns below run on t with no spaces; the locale parse uses plain, which keeps single
    // spaces.
    t.remove(QLatin1Char(' '));

    const QLocale loc;
    const QString fmt = loc.dateFormat(QLocale::ShortFormat);
    // The system's short form, with a four-digit year (as the screens write
    // it) or with two.
    if (!fmt.contains(QLatin1String("yyyy")) && fmt.contains(QLatin1String("yy"))) {
        QString wide = fmt;
        wide.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        if (const QDate d = loc.toDate(plain, wide); d.isValid() && d.year() >= 1000)
            return d;
        if (const QDate d = loc.toDate(plain, fmt); d.isValid())
            return QDate(widenYear(d.year() % 100), d.month(), d.day());
    } else if (const QDate d = loc.toDate(plain, fmt); d.isValid()) {
        return d;
    }

    // The backreference \2 demands the same separator twice, so "2024/1-5" fails; in the 年月 form
    // the closing 日 is optional.
    static const QRegularExpression western(QStringLiteral("^(\\d{4}|\\d{2})(?:([/.\\-])(\\d{1,2})\\2(\\d{1,2})|年(\\d{1,2})月(\\d{1,2})日?)$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression era(QStringLiteral("^(明治|大正|昭和|平成|令和|[MTSHRmtshr])(\\d{1,2}|元)(?:([/.\\-])(\\d{1,2})\\3(\\d{1,2})|年(\\d{1,2})月(\\d{1,2})日?)$"));

    if (const auto m = western.match(t); m.hasMatch()) {
        int y = m.captured(1).toInt();
        if (m.capturedLength(1) == 2)
            y = widenYear(y);
        const bool sep = m.capturedLength(2) > 0;
        // sep tells which alternative matched, and so which groups hold month and day.
        const QDate d(y, (sep ? m.captured(3) : m.captured(5)).toInt(), (sep ? m.captured(4) : m.captured(6)).toInt());
        // Out-of-range parts make the QDate invalid: "2024/2/30" fails.
        return d.isValid() ? d : fail(why, text);
    }
    if (const auto m = compact.match(t); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return d.isValid() ? d : fail(why, text);
    }
    if (const auto m = era.match(t); m.hasMatch()) {
        const Era *e = eraOf(m.captured(1));
        const int ey = m.captured(2) == QStringLiteral("元") ? 1 : m.captured(2).toInt();
        // A year of 0 fails here: "平成0年1月1日".
        if (!e || ey < 1)
            return fail(why, text);
        const bool sep = m.capturedLength(3) > 0;
        // Era year n is the era's first year plus n − 1: 令和6 gives 2019 + 5 = 2024. 平成31/5/1 gives
        // 2019/5/1, past 平成's last day 2019/4/30, so the range message below is given.
        const QDate d(e->first.year() + ey - 1, (sep ? m.captured(4) : m.captured(6)).toInt(),
                      (sep ? m.captured(5) : m.captured(7)).toInt());
        if (!d.isValid())
            return fail(why, text);
        if (d < e->first || (e->last.isValid() && d > e->last)) {
            const QString name = QString::fromUtf16(e->name);
            const QString range = e->last.isValid()
                ? QStringLiteral("%1/%2/%3～%4/%5/%6").arg(e->first.year()).arg(e->first.month()).arg(e->first.day())
                      .arg(e->last.year()).arg(e->last.month()).arg(e->last.day())
                : QStringLiteral("%1/%2/%3～").arg(e->first.year()).arg(e->first.month()).arg(e->first.day());
            return fail(why, text, QStringLiteral("「%1」は%2の期間（%3）にない日付です。").arg(text, name, range));
        }
        return d;
    }
    return fail(why, text);
}
