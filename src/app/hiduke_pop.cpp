/*
 * Modal date picker. FormShow shows the calendar on the date parsed from in_hiduke, or on today.
 * Activating a day stores it in out_hiduke and accepts. out_hiduke is reset to a null QDate on
 * each show, so closing without a pick leaves it invalid.
 */
#include "hiduke_pop.h"

#include "application.h"
#include "core/shortdate.h"
#include "screens.h"

#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QShowEvent>
#include <QVBoxLayout>

// Week numbers are hidden, Saturday headers turn blue and Sunday headers red. Each change starts
// from the existing format, so its other attributes are kept.
void setJapaneseCalendarLook(QCalendarWidget *c)
{
    c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QTextCharFormat saturday = c->weekdayTextFormat(Qt::Saturday);
    saturday.setForeground(QColor(0, 0, 0xd0));
    c->setWeekdayTextFormat(Qt::Saturday, saturday);
    QTextCharFormat sunday = c->weekdayTextFormat(Qt::Sunday);
    sunday.setForeground(QColor(0xd0, 0, 0));
    c->setWeekdayTextFormat(Qt::Sunday, sunday);
}

Thiduke_pop::Thiduke_pop(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hiduke_pop"));
    setWindowTitle(QStringLiteral("日付選択"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setGridVisible(true);
    setJapaneseCalendarLook(MonthCalendar1);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(MonthCalendar1);
    // A double-click on a day (or Enter on it) picks it.
    connect(MonthCalendar1, &QCalendarWidget::activated, this, [this] { MonthCalendar1DblClick(); });
    // The dialog is fixed at the size of the finished layout.
    setFixedSize(sizeHint());
}

void Thiduke_pop::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        MeisiApplication::guarded([this] { FormShow(); });
}

void Thiduke_pop::FormShow()
{
    out_hiduke = QDate();
    QDate d = parseShortDate(in_hiduke);
    // Empty or unparseable text falls back to today.
    if (!d.isValid())
        d = QDate::currentDate();
    MonthCalendar1->setSelectedDate(d);
    // The page is set as well, so the month shown is the selected date's month.
    MonthCalendar1->setCurrentPage(d.year(), d.month());
    MonthCalendar1->setFocus();
}

void Thiduke_pop::MonthCalendar1DblClick()
{
    out_hiduke = MonthCalendar1->selectedDate();
    accept();
}

static const DialogRegistrar reg(QStringLiteral("Thiduke_pop"), [](QWidget *p) { return new Thiduke_pop(p); });
