#pragma once
// Texts shown whole: an edit without the focus shows its text from the
// start (a loaded e-mail keeps its first letters, a phone its area code),
// and a text cut by its field or list cell shows whole in a tooltip.
// Installed once on the application; every screen and dialog gets it.
#include <QObject>

class ShowWhole : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The text a tooltip at pos of w would show for a cut text; empty when
    // nothing is cut there.
    static QString cutTextAt(QWidget *w, const QPoint &pos);
};
