/*
 * Records an input-method mode on a widget as an int in its "imeMode" property and applies what
 * the platform allows; imeMode() reads the recorded value back.
 */
#include "imemode.h"

#include <QVariant>

void setImeMode(QWidget *w, ImeMode mode)
{
    w->setProperty("imeMode", int(mode));
    switch (mode) {
    case ImeMode::Off:
    case ImeMode::Closed:
        w->setAttribute(Qt::WA_InputMethodEnabled, false);
        w->setInputMethodHints(w->inputMethodHints() | Qt::ImhLatinOnly | Qt::ImhPreferLatin);
        break;
    case ImeMode::Hiragana:
    case ImeMode::HalfKatakana:
        w->setAttribute(Qt::WA_InputMethodEnabled, true);
        w->setInputMethodHints(w->inputMethodHints() & ~(Qt::ImhLatinOnly | Qt::ImhPreferLatin));
        break;
    // Default only records itself and leaves the widget's earlier attribute and hints as they
    // were.
    case ImeMode::Default:
        break;
    }
}

ImeMode imeMode(const QWidget *w)
{
    const QVariant v = w->property("imeMode");
    // A widget never given a mode has no such property and reads as Default.
    return v.isValid() ? ImeMode(v.toInt()) : ImeMode::Default;
}
