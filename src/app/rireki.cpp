/*
 * Shows the history of one card. reload() reads the card's versions through history::versionsOf
 * and fills the grid with one row per version, newest first. It then selects the first row and
 * calls showVersion, which puts that version into the read-only form and marks what differs from
 * the next row, the version before it. Button_modosuClick writes the selected version back through
 * CardStore::update over m_versions.current, the card as this dialog last read it. It then
 * reloads, so the grid, the labels and the base of any later write match the roster again.
 */
#include "rireki.h"

#include "card_form_widget.h"
#include "core/card.h"
#include "db/cardstore.h"
#include "list_dialog.h"
#include "prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Returns column i of a version as a field shows it: empty for a missing version or a null value,
// a date as yyyy/MM/dd, anything else through QVariant::toString. Callers keep i below
// card::kColumnCount, because values is indexed without a check.
QString shown(const std::optional<card::Record> &c, int i)
{
    if (!c)
        return QString();
    const QVariant v = c->values[i];
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    return v.toString();
}

}  // namespace

// The grid sits above the version area (label plus form) in a vertical splitter, and the action
// and close buttons follow. The reload() at the end fills everything, so the dialog opens with the
// newest version shown.
Trireki::Trireki(fb::Database &db, int mNo, QWidget *parent) : QDialog(parent), m_db(db), m_no(mNo)
{
    setObjectName(QStringLiteral("rireki"));
    setWindowTitle(QStringLiteral("履歴"));
    auto *outer = new QVBoxLayout(this);
    Label_card = new QLabel(this);
    Label_card->setObjectName(QStringLiteral("Label_card"));
    outer->addWidget(Label_card);
    auto *split = new QSplitter(Qt::Vertical, this);
    Grid_rireki = listdialog::grid(QStringLiteral("Grid_rireki"),
                       {QStringLiteral("日時"), QStringLiteral("利用者"), QStringLiteral("端末"), QStringLiteral("操作"),
                        QStringLiteral("変更した項目")},
                       split);
    auto *versionArea = new QWidget(split);
    auto *va = new QVBoxLayout(versionArea);
    va->setContentsMargins(0, 0, 0, 0);
    Label_version = new QLabel(versionArea);
    Label_version->setObjectName(QStringLiteral("Label_version"));
    va->addWidget(Label_version);
    Form_version = new CardFormWidget(cardfields::Screen::Syokai, versionArea);
    Form_version->setObjectName(QStringLiteral("Form_version"));
    Form_version->setJointNamesShown(false);  // the history keeps no joint names
    Form_version->applyMode(true, false, palette().color(QPalette::Window));
    va->addWidget(Form_version, 1);
    split->addWidget(Grid_rireki);
    split->addWidget(versionArea);
    // Stretch factors 1 and 3 give the version area three times the grid's share of the splitter's
    // spare height.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    outer->addWidget(split, 1);
    const listdialog::Buttons b = listdialog::buttons(outer, this, QStringLiteral("この版に戻す"));
    Button_modosu = b.action;
    Button_tojiru = b.close;
    connect(Button_modosu, &QPushButton::clicked, this, &Trireki::Button_modosuClick);
    // The slot uses only the new row from currentCellChanged; moving through the grid is all that
    // changes the lower half.
    connect(Grid_rireki, &QTableWidget::currentCellChanged, this, [this](int row) { showVersion(row); });
    resize(900, 640);
    reload();
}

void Trireki::reload()
{
    // m_versions is replaced whole, and grid rows index m_versions.list, so the grid must be
    // rebuilt before any row is read again.
    m_versions = history::versionsOf(m_db, m_no);
    const std::optional<card::Record> &now = m_versions.current;
    // With no current record the card is deleted now: the label shows only the number and the
    // deleted note, while its versions are still listed.
    Label_card->setText(now ? QStringLiteral("No %1　%2 %3　%4")
                                  .arg(m_no)
                                  .arg(now->text("SIMEI_MAE"), now->text("SIMEI_ATO"), now->text("KAISYA_NAME"))
                            : QStringLiteral("No %1（削除されています）").arg(m_no));
    // The blocker lasts to the end of reload, so filling rows and setting the current cell fire no
    // currentCellChanged; showVersion is called once, explicitly, at the end.
    QSignalBlocker block(Grid_rireki);
    Grid_rireki->setRowCount(int(m_versions.list.size()));
    for (int row = 0; row < m_versions.list.size(); ++row) {
        const history::Entry &e = m_versions.list[row].entry;
        QStringList what;
        // Each changed column shows as its caption. An entry with a nonzero catNo adds 分類 and that
        // number, so a change of categories alone still shows in the last column.
        for (const history::Change &c : e.changes)
            what << card::caption(card::columnIndex(c.column));
        if (e.catNo)
            what << QStringLiteral("分類 %1").arg(e.catNo);
        const QStringList cells{history::shownTime(e.when), e.user, e.host, history::kindName(e.kind), what.join(QStringLiteral("、"))};
        for (int c = 0; c < cells.size(); ++c)
            Grid_rireki->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    Grid_rireki->resizeColumnsToContents();
    // Row 0, the newest version, is selected. An empty list sets the current cell to -1, and
    // showVersion(-1) then clears the form and the label.
    Grid_rireki->setCurrentCell(m_versions.list.isEmpty() ? -1 : 0, 0);
    showVersion(Grid_rireki->currentRow());
}

void Trireki::showVersion(int row)
{
    const bool valid = row >= 0 && row < m_versions.list.size();
    const std::optional<card::Record> mine = valid ? m_versions.list[row].card : std::nullopt;
    // row + 1 is the version before the selected one. The last row has none, and an out-of-range
    // row has neither.
    const std::optional<card::Record> before =
        valid && row + 1 < m_versions.list.size() ? m_versions.list[row + 1].card : std::nullopt;
    // A version without a record (the card was deleted) clears the form's texts so no values from
    // an earlier selection stay on screen.
    if (mine)
        Form_version->showRecord(*mine);
    else
        Form_version->clearTexts();
    // Marked: what differs from the version before (all of it after an add,
    // a brought-back card or a delete).
    QHash<int, QString> changed;
    int firstChanged = -1;
    for (int i = 0; valid && i < card::kColumnCount; ++i) {
        // A column counts as changed when exactly one of the two versions exists (then every
        // column counts), or when both exist and the values differ. For example, SIMEI_MAE "A" now
        // and "B" before inserts column i with "B", the value before.
        if (!(mine.has_value() != before.has_value() || (mine && before && mine->values[i] != before->values[i])))
            continue;
        changed.insert(i, shown(before, i));
        // firstChanged is the first changed column with visible text in either version, so a
        // column that went from null to an empty string doesn't pick the page shown. With no
        // record of its own, any changed column qualifies.
        if (firstChanged < 0 && (!mine || !shown(mine, i).isEmpty() || !shown(before, i).isEmpty()))
            firstChanged = i;
    }
    // markChanged gets the collected columns only when both versions exist; otherwise it gets an
    // empty set.
    if (mine && before)
        Form_version->markChanged(changed);
    else
        Form_version->markChanged({});
    // e is dereferenced only in the label branches where valid holds.
    const history::Entry *e = valid ? &m_versions.list[row].entry : nullptr;
    Label_version->setText(!valid  ? QString()
                           : !mine ? QStringLiteral("%1 %2：カードは削除されていました。").arg(history::shownTime(e->when), history::kindName(e->kind))
                           : !before
                               ? QStringLiteral("%1 %2 の版").arg(history::shownTime(e->when), history::kindName(e->kind))
                               : QStringLiteral("%1 %2 の版（黄色の項目が前の版から変わった項目です。前の版の値は項目にマウスを重ねると表示されます）")
                                     .arg(history::shownTime(e->when), history::kindName(e->kind)));
    // The page of the first changed field in view.
    if (firstChanged >= 0 && mine && before)
        Form_version->showPageOf(firstChanged);
    // Writing back needs a record in the selected version, so a deleted state disables the button.
    Button_modosu->setEnabled(mine.has_value());
}

// Checks run in order: a selected row, a record in that version, a current card, and a real
// difference from the current card. Each failing check only informs and returns, and a deleted
// card is sent to the deleted-cards dialog.
void Trireki::Button_modosuClick()
{
    const int row = Grid_rireki->currentRow();
    if (row < 0 || row >= m_versions.list.size()) {
        Prompter::instance().info(QStringLiteral("戻す版を選択して下さい。"));
        return;
    }
    const history::Version &v = m_versions.list[row];
    if (!v.card) {
        Prompter::instance().info(QStringLiteral("この版はカードが削除された状態です。戻す版を選択して下さい。"));
        return;
    }
    if (!m_versions.current) {
        Prompter::instance().info(QStringLiteral("このカードは削除されています。ファイル → 削除したカード… から元に戻して下さい。"));
        return;
    }
    // The copy gets this dialog's card number before the comparison and the write, so r targets
    // this card whatever M_NO the stored version holds.
    card::Record r = *v.card;
    r.set("M_NO", m_no);
    if (card::sameValues(r, *m_versions.current)) {
        Prompter::instance().info(QStringLiteral("この版は今のカードと同じ内容です。"));
        return;
    }
    if (!Prompter::instance().ask(QStringLiteral("No %1 のカードを %2（%3）の版に戻しますか？")
                                      .arg(m_no)
                                      .arg(history::shownTime(v.entry.when), history::kindName(v.entry.kind))))
        return;
    try {
        // The update is based on the current card as this dialog read it. CardChanged means the
        // stored card differs from it; the user's answer to the reload offer decides whether the
        // dialog re-reads, and nothing is marked restored.
        CardStore(m_db).update(r, *m_versions.current, nullptr);
    } catch (const CardChanged &e) {
        if (askReloadChangedCard(e.message()))
            reload();
        return;
    }
    // m_restored is set only after a successful write. reload then re-reads, so m_versions.current
    // matches the written card before any further write.
    m_restored = true;
    reload();
    Prompter::instance().info(QStringLiteral("この版に戻しました。"));
}
