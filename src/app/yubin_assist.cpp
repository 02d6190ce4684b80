/*
 * Adds postal-code lookups to one address block's edits through an event filter and a 〒 action in
 * 県. A typed seven-digit code fills 県 / 市郡 / 町村 (and, for an office entry, 番地 and the name) when
 * the user leaves 〒 or presses Enter. F4 or the action finds the code of the typed address.
 * m_typed keeps a loaded card from being looked up again, m_busy stops a lookup from starting
 * while another is still open, and editable stops both for read-only or disabled blocks. When
 * several dictionary entries match, the user picks one from a list.
 */
#include "yubin_assist.h"

#include "app/address_block_widget.h"
#include "app/prompter.h"
#include "core/error.h"
#include "db/yubin_dict.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QWidget>

namespace {

const QString kTitle = QStringLiteral("郵便番号");

// The dictionary, or nullptr after telling the user once why there is none.
yubin::Dictionary *dictionary()
{
    // The message is shown once per process, but each call tries again, so a dictionary that opens
    // later is still used.
    static bool told = false;
    try {
        return &yubin::Dictionary::shared();
    } catch (const AppError &e) {
        if (!told) {
            told = true;
            Prompter::instance().info(e.message());
        }
        return nullptr;
    }
}

QString listLine(const yubin::Entry &e)
{
    QString code = e.code;
    // The code is stored as seven digits and shown with a hyphen after the third: 1000001 becomes
    // 100-0001.
    code.insert(3, QLatin1Char('-'));
    QString line = code + QStringLiteral("  ") + e.address();
    if (e.isOffice())
        line += QStringLiteral("  ") + e.office;
    return line;
}

QIcon yubinIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = p.font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xc0, 0x00, 0x00));
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("〒"));
    return QIcon(pm);
}

// The only entry, or the one the user picks from the list; -1 when none is picked.
int pickEntry(const QList<yubin::Entry> &found, const QString &question)
{
    if (found.size() == 1)
        return 0;
    QStringList lines;
    for (const yubin::Entry &e : found)
        lines << listLine(e);
    const int pick = Prompter::instance().pickLine(kTitle, question, lines);
    // A cancelled pick or an index outside the list both come back as -1.
    return pick >= 0 && pick < found.size() ? pick : -1;
}

}  // namespace

YubinAssist *YubinAssist::attach(AddressBlockWidget *block) { return new YubinAssist(block); }

YubinAssist::YubinAssist(AddressBlockWidget *block)
    : QObject(block),
      m_yubin(block->edit(cardfields::Yubin)),
      m_ken(block->edit(cardfields::Ken)),
      m_si(block->edit(cardfields::Si)),
      m_tyo(block->edit(cardfields::Tyo)),
      m_banti(block->edit(cardfields::Banti)),
      m_name(block->nameEdit())
{
    setObjectName(m_yubin->objectName() + QStringLiteral("_assist"));
    m_yubin->installEventFilter(this);
    // F4 only works in 県, 市郡 and 町村; 〒 is watched as well, for focus-out and Enter.
    for (QLineEdit *e : {m_ken.data(), m_si.data(), m_tyo.data()})
        e->installEventFilter(this);
    // Only a code the user typed is looked up: a card loaded into the form
    // keeps its address however often the focus passes 〒.
    connect(m_yubin, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    QAction *find = m_ken->addAction(yubinIcon(), QLineEdit::TrailingPosition);
    find->setObjectName(m_ken->objectName() + QStringLiteral("_yubin_kensaku"));
    find->setToolTip(QStringLiteral("入力した住所から〒を探します (F4)"));
    connect(find, &QAction::triggered, this, &YubinAssist::findCode);
    m_yubin->setToolTip(QStringLiteral("7桁の〒を入力すると住所を入れます"));
}

bool YubinAssist::editable() const
{
    // QPointer turns null when its edit is deleted, so a block torn down half-way also counts as
    // not editable.
    for (const QLineEdit *e : {m_yubin.data(), m_ken.data(), m_si.data(), m_tyo.data()})
        if (!e || e->isReadOnly() || !e->isEnabled())
            return false;
    return true;
}

bool YubinAssist::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_yubin && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Not when a window of its own (a question, the pick list) takes the focus.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            fillFromCode();
    } else if (event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        if (watched == m_yubin && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // Enter is not consumed here, so the edit still receives it.
            fillFromCode();
        } else if (k->key() == Qt::Key_F4 && k->modifiers() == Qt::NoModifier && watched != m_yubin) {
            findCode();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void YubinAssist::fillFromCode()
{
    if (m_busy || !editable())
        return;
    const QString code = yubin::normalizeCode(m_yubin->text());
    // A code the user has not typed into since the last lookup is left alone, so a loaded card
    // keeps its address.
    if (code.isEmpty() || !m_typed)
        return;
    m_busy = true;
    // m_typed is cleared before the lookup, so even a code that is not in the dictionary is asked
    // about only once until it is edited again.
    m_typed = false;
    // m_busy is reset on every return and on an exception, so the flag cannot stay set after a
    // failed lookup.
    const auto guard = qScopeGuard([this] { m_busy = false; });
    yubin::Dictionary *dict = dictionary();
    if (!dict)
        return;
    const QList<yubin::Entry> found = dict->byCode(code);
    if (found.isEmpty()) {
        Prompter::instance().info(QStringLiteral("〒%1 は郵便番号辞書にありません。").arg(m_yubin->text().trimmed()));
        return;
    }
    const int pick = pickEntry(found, QStringLiteral("〒%1 の住所を選んで下さい").arg(m_yubin->text().trimmed()));
    if (pick < 0)
        return;
    apply(found[pick]);
}

void YubinAssist::apply(const yubin::Entry &e)
{
    struct Put {
        QLineEdit *edit;
        QString value;
    };
    QList<Put> puts = {{m_ken, e.ken}, {m_si, e.si}, {m_tyo, e.tyo}};
    // 番地 and the name are filled only for an office entry, and only when the block has those
    // edits.
    if (e.isOffice()) {
        if (m_banti)
            puts << Put{m_banti, e.banti};
        if (m_name)
            puts << Put{m_name, e.office};
    }
    QList<Put> empty, differing;
    for (const Put &p : puts) {
        if (p.edit->text().isEmpty())
            empty << p;
        else if (!p.value.isEmpty() && !p.edit->text().startsWith(p.value))  // 町村 may go on with the 番地
            differing << p;
    }
    for (const Put &p : empty) {
        p.edit->setText(p.value);
        p.edit->setCursorPosition(0);
    }
    // Empty fields are filled without asking; differing fields are replaced together after a
    // single question.
    if (differing.isEmpty())
        return;
    QStringList changes;
    for (const Put &p : differing)
        changes << QStringLiteral("「%1」→「%2」").arg(p.edit->text(), p.value);
    if (!Prompter::instance().ask(QStringLiteral("入力済みの住所を〒%1 の住所に置き換えますか？\n%2")
                                      .arg(m_yubin->text().trimmed(), changes.join(QLatin1Char('\n')))))
        return;
    for (const Put &p : differing) {
        p.edit->setText(p.value);
        p.edit->setCursorPosition(0);
    }
}

void YubinAssist::findCode()
{
    if (m_busy || !editable())
        return;
    // At least one of 県, 市郡 and 町村 must hold text before there is anything to search for.
    if (m_ken->text().trimmed().isEmpty() && m_si->text().trimmed().isEmpty() && m_tyo->text().trimmed().isEmpty()) {
        Prompter::instance().info(QStringLiteral("〒を探す住所（県・市郡・町村）を入力して下さい"));
        return;
    }
    m_busy = true;
    const auto guard = qScopeGuard([this] { m_busy = false; });
    yubin::Dictionary *dict = dictionary();
    if (!dict)
        return;
    const QList<yubin::Entry> found = dict->fromAddress(m_ken->text(), m_si->text(), m_tyo->text());
    if (found.isEmpty()) {
        Prompter::instance().info(QStringLiteral("入力された住所の〒は郵便番号辞書にありません。"));
        return;
    }
    const int pick = pickEntry(found, QStringLiteral("住所に合う〒を選んで下さい"));
    if (pick < 0)
        return;
    const yubin::Entry &e = found[pick];
    QString code = e.code;
    code.insert(3, QLatin1Char('-'));
    const QString now = m_yubin->text().trimmed();
    // A 〒 that is already filled and different is replaced only after the user agrees.
    if (!now.isEmpty() && yubin::normalizeCode(now) != e.code
        && !Prompter::instance().ask(QStringLiteral("〒%1 を %2 に置き換えますか？").arg(now, code)))
        return;
    if (yubin::normalizeCode(now) != e.code)
        m_yubin->setText(code);
    // Cleared so that leaving 〒 afterwards does not look up the code again.
    m_typed = false;
    // An address typed whole into one field is put into its fields (the
    // characters as typed, the prefecture added when missing), so that it
    // is not printed twice; else what the user left empty is completed and
    // nothing typed is replaced.
    QString whole = m_ken->text().trimmed() + m_si->text().trimmed() + m_tyo->text().trimmed();
    if (!whole.startsWith(e.ken))
        whole.prepend(e.ken);
    // Example: "B市C町1-2" typed into one field for an entry A県 / B市 gets A県 prefixed, then splits
    // into A県, B市 and C町1-2; when nothing follows B市, the entry's 町村 is used.
    if (!e.si.isEmpty() && whole.startsWith(e.ken + e.si)) {
        const QString rest = whole.mid(e.ken.size() + e.si.size());
        for (auto [edit, value] : {std::pair{m_ken.data(), e.ken}, {m_si.data(), e.si}, {m_tyo.data(), rest.isEmpty() ? e.tyo : rest}})
            if (edit->text() != value)
                edit->setText(value);
        return;
    }
    for (auto [edit, value] : {std::pair{m_ken.data(), e.ken}, {m_si.data(), e.si}, {m_tyo.data(), e.tyo}})
        if (edit->text().trimmed().isEmpty() && !value.isEmpty())
            edit->setText(value);
}
