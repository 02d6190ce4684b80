#pragma once
// Dates as the screens show and read them: the system's short date format
// for output; for input also the forms Japanese users type.
#include <QDate>
#include <QString>

// The date in the short date format of the current locale.
QString shortDateText(const QDate &date);

// The text read as a date; a null QDate when it is not one (then *why, when
// given, says why in Japanese). Read are the short date format of the
// current locale, y/m/d with '/', '-' or '.', yyyymmdd, 2024年1月5日, and
// era dates: 令和6年1月5日, R6.1.5, R6/1/5, H31.4.30, 平成元年1月8日 (Meiji to
// Reiwa; 元 for year 1). An era date outside its era is refused. Full-width
// digits and letters count as their half-width forms. A two-digit year is
// taken as this century up to twenty years ahead, else the last.
QDate parseShortDate(const QString &text, QString *why = nullptr);
