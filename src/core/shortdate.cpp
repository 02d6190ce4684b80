#include "shortdate.h"

#include <QLocale>

QString shortDateText(const QDate &date) { return QLocale().toString(date, QLocale::ShortFormat); }

QDate parseShortDate(const QString &text)
{
    const QLocale loc;
    const QString fmt = loc.dateFormat(QLocale::ShortFormat);
    QDate d = loc.toDate(text.trimmed(), fmt);
    if (!d.isValid())
        return {};
    // Qt puts a two-digit year in the 1900s; the usual window is 1930-2029.
    if (!fmt.contains(QLatin1String("yyyy")) && fmt.contains(QLatin1String("yy")) && d.year() < 1930)
        d = d.addYears(100);
    return d;
}
