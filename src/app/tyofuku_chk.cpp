#include "tyofuku_chk.h"

#include "app/prompter.h"
#include "core/duplicates.h"
#include "db/card_transfer.h"

namespace tyofuku {

Answer ask(fb::Database &db, const card::Record &r, bool offerOpen)
{
    // The roster as it stands now (other workstations may have added
    // cards), but only the cards that can match: never the whole roster.
    nayose::Index index;
    transfer::loadCandidateIndex(db, r, index);
    const QList<nayose::Match> matches = index.find(r);
    if (matches.isEmpty())
        return {};
    QList<QStringList> rows;
    for (const nayose::Match &m : matches) {
        const nayose::Index::Display d = index.display(m.id);
        rows << QStringList{QString::number(m.id), d.name, d.company, nayose::reasonText(m.reasons)};
    }
    QStringList buttons{QStringLiteral("このまま登録する"), QStringLiteral("キャンセル")};
    if (offerOpen)
        buttons << QStringLiteral("登録済みのカードを開く");
    const Prompter::Choice c = Prompter::instance().choose(
        QStringLiteral("同じ人と思われるカードが登録されています。"),
        {QStringLiteral("No"), QStringLiteral("氏名"), QStringLiteral("会社名"), QStringLiteral("一致")}, rows, buttons, 1);
    if (c.button == 0)
        return {};
    if (c.button == 2)
        return {Answer::Open, matches.value(c.row < 0 ? 0 : c.row).id};
    return {Answer::Cancel, 0};
}

}  // namespace tyofuku
