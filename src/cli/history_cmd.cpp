// history, deleted, undelete: the history of the cards that the roster keeps.
#include "cli.h"
#include "commands.h"

#include "core/card.h"
#include "core/error.h"
#include "db/card_history.h"
#include "db/firebird.h"

#include <QHash>

namespace cli {

namespace {

void needHistory(fb::Database &db)
{
    // Every history command calls this first, so a roster without history fails before anything is
    // read or changed.
    if (!history::kept(db))
        throw AppError(QStringLiteral("この名簿には変更履歴がありません。「meisi-cli upgrade」で作成できます。"));
}

int cardNumber(const QString &command, const QStringList &args, qsizetype at)
{
    // The card number must be the last argument. For "history --erase 7", at is 1 and args has
    // size 2. A missing number, a second number or one that is not positive all give the same
    // usage error.
    const auto n = at < args.size() ? parseNumber(args.at(at)) : std::nullopt;
    if (!n || args.size() != at + 1)
        throw UsageError{QStringLiteral("%1 にはカード番号を一つ指定して下さい。").arg(command)};
    return *n;
}

QHash<int, QString> categoryNames(fb::Database &db)
{
    QHash<int, QString> names;
    // The query only reads, so the transaction is rolled back after the rows are taken.
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select CAT_NO, CAT_NAME from T_CATG_SIMP"));
    q.exec();
    while (q.next())
        names.insert(q.value(0).toInt(), q.text(1));
    q.close();
    tx.rollback();
    return names;
}

// 日時 利用者 端末 操作 項目 前 後, one line per changed column.
int printHistory(fb::Database &db, int mNo)
{
    needHistory(db);
    // Each entry gets its date and time, user, host and kind. Only the last three columns change
    // with the kind of entry.
    const QList<history::Entry> entries = history::ofCard(db, mNo);
    const QHash<int, QString> categories = categoryNames(db);
    QString out;
    for (const history::Entry &e : entries) {
        const QString head = QStringList{history::shownTime(e.when), cell(e.user), cell(e.host), history::kindName(e.kind)}.join(
            QLatin1Char('\t'));
        // For an update ('U') there is one line per changed column. The column's caption is
        // followed by its before and after values, each shown as history::shownValue formats them.
        if (e.kind == QLatin1Char('U')) {
            for (const history::Change &c : e.changes)
                out += head + QLatin1Char('\t') + card::caption(c.column.toLatin1().constData()) + QLatin1Char('\t') +
                       cell(history::shownValue(c.column, c.before)) + QLatin1Char('\t') +
                       cell(history::shownValue(c.column, c.after)) + QLatin1Char('\n');
        } else if (e.kind == QLatin1Char('+') || e.kind == QLatin1Char('-')) {
            // The category shows as its number and its name. The name is empty for a number
            // missing from T_CATG_SIMP, and trimmed() then leaves just the number.
            const QString cat = cell(QStringLiteral("%1 %2").arg(e.catNo).arg(categories.value(e.catNo)).trimmed());
            // A removed category ('-') fills the before column and an added one ('+') fills the
            // after column, so the column count matches update lines.
            out += head + QStringLiteral("\t分類\t") + (e.kind == QLatin1Char('-') ? cat + QLatin1Char('\t')
                                                                                    : QLatin1Char('\t') + cat) +
                   QLatin1Char('\n');
        } else {
            // Any other kind still prints three tabs, so every line has seven columns.
            out += head + QStringLiteral("\t\t\t\n");
        }
    }
    // The note for a card with no history goes to standard error, so standard output stays empty
    // for a script.
    if (entries.isEmpty())
        writeErr(QStringLiteral("No %1 の変更履歴はありません。\n").arg(mNo));
    writeOut(out.toUtf8());
    return 0;
}

// 番号 日時 利用者 姓 名 会社名
int printDeleted(fb::Database &db)
{
    needHistory(db);
    QString out;
    // Each deleted card prints as one line: its card number, when it was deleted, the user,
    // surname, given name and company. Text fields go through cell.
    for (const history::Deleted &d : history::deletedCards(db))
        out += QStringList{QString::number(d.card.value("M_NO").toInt()), history::shownTime(d.when), cell(d.user),
                           cell(d.card.text("SIMEI_MAE")), cell(d.card.text("SIMEI_ATO")), cell(d.card.text("KAISYA_NAME"))}
                   .join(QLatin1Char('\t')) +
               QLatin1Char('\n');
    writeOut(out.toUtf8());
    return 0;
}

}  // namespace

// Turns the command name and its arguments into roster work. Argument mistakes are found here,
// before any roster is opened. A name that is not one of the three gives nullopt.
static std::optional<RosterWork> historyWork(const QString &name, const QStringList &args)
{
    if (name == QLatin1String("deleted")) {
        if (!args.isEmpty())
            throw UsageError{QStringLiteral("deleted には引数を指定できません。")};
        return RosterWork(printDeleted);
    }
    if (name == QLatin1String("undelete")) {
        const int mNo = cardNumber(name, args, 0);
        // The restored card's number goes to standard output for scripts. As the usage says, it
        // may be a new number if the old one is taken. The explanation goes to standard error.
        return RosterWork([mNo](fb::Database &db) {
            needHistory(db);
            const history::Undeleted u = history::undelete(db, mNo);
            writeOut(QByteArray::number(u.number) + '\n');
            writeErr(u.message() + QLatin1Char('\n'));
            return 0;
        });
    }
    if (name != QLatin1String("history"))
        return std::nullopt;
    const QString first = args.value(0);
    if (first == QLatin1String("--purge")) {
        std::optional<int> days;
        if (args.size() == 2) {
            const QString d = args.at(1);
            // "0" is taken on its own because parseNumber rejects zero, so "--purge 0" is a valid
            // request.
            days = d == QLatin1String("0") ? std::optional<int>(0) : parseNumber(d);
        }
        // Without a day count, days stays empty and the roster's own retention period is used.
        // More than one argument, or a count that is not a number, is a usage error.
        if (args.size() > 2 || (args.size() == 2 && !days))
            throw UsageError{QStringLiteral("history --purge には日数を指定して下さい（省略時は名簿の保存日数）。")};
        return RosterWork([days](fb::Database &db) {
            needHistory(db);
            const int keep = days ? *days : history::retentionDays(db);
            const int n = history::purge(db, keep);
            writeOut(QStringLiteral("%1日より前の変更履歴を%2件削除しました。\n").arg(keep).arg(n).toUtf8());
            return 0;
        });
    }
    if (first == QLatin1String("--erase")) {
        // The card number comes after --erase, so it is read at position 1.
        const int mNo = cardNumber(QStringLiteral("history --erase"), args, 1);
        return RosterWork([mNo](fb::Database &db) {
            needHistory(db);
            const int n = history::erase(db, mNo);
            writeOut(QStringLiteral("No %1 のカードと変更履歴（%2件）を完全に削除しました。\n").arg(mNo).arg(n).toUtf8());
            return 0;
        });
    }
    if (first == QLatin1String("--retention")) {
        // With no value, --retention only prints the current period. Given a value, it sets the
        // period, and there zero is refused because only parseNumber is used.
        if (args.size() == 1)
            return RosterWork([](fb::Database &db) {
                needHistory(db);
                writeOut(QStringLiteral("%1\n").arg(history::retentionDays(db)).toUtf8());
                return 0;
            });
        const auto days = args.size() == 2 ? parseNumber(args.at(1)) : std::nullopt;
        if (!days)
            throw UsageError{QStringLiteral("history --retention には日数を指定して下さい。")};
        return RosterWork([d = *days](fb::Database &db) {
            needHistory(db);
            history::setRetentionDays(db, d);
            writeOut(QStringLiteral("変更履歴の保存日数を%1日にしました。\n").arg(d).toUtf8());
            return 0;
        });
    }
    // Anything else is read as "history <number>". So an unknown option such as "--x" fails here
    // as a card number, not as an option.
    const int mNo = cardNumber(name, args, 0);
    return RosterWork([mNo](fb::Database &db) { return printHistory(db, mNo); });
}

Command historyCommand()
{
    return {{QStringLiteral("history"), QStringLiteral("deleted"), QStringLiteral("undelete")},
            "  history 番号           カードの変更履歴（日時、利用者、端末、操作、項目、前、後）\n"
            "  history --purge [日数]  日数（省略時は名簿の保存日数）より前の変更履歴を削除します\n"
            "  history --erase 番号   カードとその変更履歴をすべて完全に削除します\n"
            "  history --retention [日数]  変更履歴の保存日数を表示・設定します（既定 1095日）\n"
            "  deleted                削除したカード（番号、日時、利用者、姓、名、会社名）\n"
            "  undelete 番号          削除したカードを元に戻し、その番号を出力します（番号が使われていれば新しい番号）\n",
            [](const QString &name, const QStringList &args, const Globals &) { return onRoster(*historyWork(name, args)); }};
}

}  // namespace cli
