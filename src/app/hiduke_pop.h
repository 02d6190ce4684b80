#pragma once
// 日付選択: a month calendar; a double-click picks the date.
#include <QDate>
#include <QDialog>

class QCalendarWidget;

// A calendar as Japanese calendars look: no week numbers, Saturday in blue,
// Sunday in red.
void setJapaneseCalendarLook(QCalendarWidget *c);

class Thiduke_pop : public QDialog {
    Q_OBJECT
public:
    explicit Thiduke_pop(QWidget *parent = nullptr);

    // Set by the caller before showing: a date in the short date format, or
    // anything else (then the calendar opens on today).
    QString in_hiduke;
    // Read by the caller after the popup has closed: the picked date, or a
    // null QDate (isNull()) when the popup was closed without a pick.
    QDate out_hiduke;

    QCalendarWidget *MonthCalendar1;

    void FormShow();
    void MonthCalendar1DblClick();

protected:
    void showEvent(QShowEvent *e) override;
};
