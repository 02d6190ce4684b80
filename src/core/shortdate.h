#pragma once
// Dates as the screens show and read them: the system's short date format.
#include <QDate>
#include <QString>

// The date in the short date format of the current locale.
QString shortDateText(const QDate &date);

// The text read as a date in the short date format of the current locale;
// a null QDate when it is not one. A two-digit year is taken as 1930-2029.
QDate parseShortDate(const QString &text);
