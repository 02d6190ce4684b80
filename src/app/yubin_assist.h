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

class AddressBlockWidget;
class QLineEdit;

class YubinAssist : public QObject {
    Q_OBJECT
public:
    // Attaches to the block's edits (and its name edit, where an office's
    // name goes).
    static YubinAssist *attach(AddressBlockWidget *block);

    // 〒 -> the address (what leaving 〒 does).
    void fillFromCode();
    // The typed address -> 〒 (F4, the button in 県).
    void findCode();

    QLineEdit *yubinEdit() const { return m_yubin; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit YubinAssist(AddressBlockWidget *block);
    bool editable() const;
    // Writes an entry into the block: empty fields at once, the others after
    // one question. False when the user declined.
    void apply(const yubin::Entry &e);

    QPointer<QLineEdit> m_yubin, m_ken, m_si, m_tyo, m_banti, m_name;
    bool m_typed = false;  // 〒 typed into since the last lookup
    bool m_busy = false;
};

