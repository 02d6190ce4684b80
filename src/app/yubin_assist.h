#pragma once
// The postal code lookups of one address block of a card form: leaving 〒
// (or Enter) with a seven-digit code fills 県 / 市郡 / 町村 from the postal
// dictionary, and F4 or the 〒 button in 県 finds the code of the typed
// address. It works on the block's edits by their object names, so that it
// stays out of the form's layout.
#include "core/yubin.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;
class QWidget;

class YubinAssist : public QObject {
    Q_OBJECT
public:
    struct Names {
        const char *yubin, *ken, *si, *tyo, *banti;
        const char *name;  // where an office's name goes; nullptr for none
    };
    // Attaches to the edits of root named so; nullptr when one is missing.
    static YubinAssist *attach(QWidget *root, const Names &names);

    // 〒 -> the address (what leaving 〒 does).
    void fillFromCode();
    // The typed address -> 〒 (F4, the button in 県).
    void findCode();

    QLineEdit *yubinEdit() const { return m_yubin; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    YubinAssist(QWidget *root, QLineEdit *yubin, QLineEdit *ken, QLineEdit *si, QLineEdit *tyo, QLineEdit *banti,
                QLineEdit *name);
    bool editable() const;
    // Writes an entry into the block: empty fields at once, the others after
    // one question. False when the user declined.
    void apply(const yubin::Entry &e);

    QPointer<QLineEdit> m_yubin, m_ken, m_si, m_tyo, m_banti, m_name;
    bool m_typed = false;  // 〒 typed into since the last lookup
    bool m_busy = false;
};

// Both card forms: the three address blocks of the registration screen and
// of the inquiry screen's detail.
void attachYubinRegistration(QWidget *screen);
void attachYubinInquiry(QWidget *screen);
