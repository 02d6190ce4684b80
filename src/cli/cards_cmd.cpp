// cards add: cards from standard input, one line each, saved as the
// registration screen saves them.
#include "cli.h"
#include "commands.h"
#include "session.h"
#include "stopping.h"

#include "core/card.h"
#include "core/cardform.h"
#include "core/error.h"
#include "db/cardstore.h"
#include "db/renmei.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

#include <cstdio>

namespace cli {

namespace {

// One card per line: TOROKUBI as YYYY-MM-DD or empty, then the other 45
// columns after it, as the registration form holds them.
QList<card::Record> readCards(const QByteArray &input, QList<int> *lineNumbers = nullptr)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(input);
    if (utf8.hasError())
        throw AppError(QStringLiteral("標準入力がUTF-8ではありません。"));
    // The pattern asks for exactly four, two and two digits. isValid then asks for a real day. A
    // well-formed but impossible day, such as month 02 day 30, passes the pattern and fails
    // isValid.
    static const QRegularExpression isoDate(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    // One fewer than the record's columns, because M_NO is not given on the line; it is prepended
    // below. A line with any other number of tab-separated values is rejected.
    constexpr int fields = card::kColumnCount - 1;
    QList<card::Record> records;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // A carriage return before the line break is dropped, so input with CRLF line endings
        // reads the same.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Blank lines are skipped, but i still counts them. Error messages and lineNumbers
        // therefore give the line's place in the input itself.
        if (line.isEmpty())
            continue;
        const QString where = QStringLiteral("%1行目: ").arg(i + 1);
        QStringList values = line.split(QLatin1Char('\t'));
        if (values.size() != fields)
            throw AppError(where + QStringLiteral("項目の数が%1ではありません（%2項目）。").arg(fields).arg(values.size()));
        const QString dateText = values[0];
        QDate date;
        if (!dateText.isEmpty()) {
            date = QDate::fromString(dateText, Qt::ISODate);
            if (!isoDate.match(dateText).hasMatch() || !date.isValid())
                throw AppError(where + QStringLiteral("登録日「%1」は日付ではありません（YYYY-MM-DD）。").arg(dateText));
        }
        values[0].clear();  // the date goes in below, not in the screen's date format
        values.prepend(QString());  // M_NO: chosen by the save
        try {
            // toRecord gets the same list of values the registration screen would hold, with an
            // empty M_NO and an empty date.
            card::Record r = cardform::toRecord(values, 0);
            r.set("TOROKUBI", date.isValid() ? QVariant(date) : QVariant());
            records.append(r);
            // lineNumbers grows in step with records, so lineNumbers[k] is the input line of
            // records[k], blank lines included.
            if (lineNumbers)
                lineNumbers->append(int(i + 1));
        } catch (const AppError &e) {
            // An error from the form keeps its message and details, with the line number added in
            // front.
            throw AppError(where + e.message(), e.details());
        }
    }
    return records;
}

void runCardsAdd(Session &s, const QList<renmei::Name> &jointNames)
{
    QFile in;
    // Standard input is opened read-only through QFile and read to the end in one call.
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw AppError(QStringLiteral("標準入力を読めません。"));
    // Every line is checked before the first card is saved.
    QList<int> lines;
    const QList<card::Record> records = readCards(in.readAll(), &lines);
    // The joint-name table is checked before any card is saved, so a roster without it fails with
    // nothing written.
    if (!jointNames.isEmpty() && !renmei::available(s.db()))
        throw AppError(QStringLiteral("この名簿には連名の表がありません。meisi-cli upgrade で追加して下さい。"));
    CardStore store(s.db());
    stopping::begin();
    // The scope guard calls stopping::end() whether the loop finishes or throws, so each begin()
    // has its end().
    const auto ended = qScopeGuard([] { stopping::end(); });
    for (qsizetype i = 0; i < records.size(); ++i) {
        CardStore::Saved saved;
        try {
            saved = store.add(records[i], {});
            // The same joint names are written for every card, under the number the save gave it.
            if (!jointNames.isEmpty())
                renmei::write(s.db(), saved.number, jointNames);
        } catch (const AppError &) {
            // lines.value(i) gives the input line of the card that failed, not its place among the
            // parsed records.
            const AppError e = stopping::savingStopped(QStringLiteral("%1行目: ").arg(lines.value(i)));
            // i is the number of cards already saved. If the third card fails, i is 2, and the
            // message says two cards were registered before it.
            throw AppError(e.message() + QStringLiteral("\n（それより前の%1件は登録済みです。）").arg(i), e.details());
        }
        // Each number is printed and flushed as soon as its card is saved, so a script still sees
        // every saved card if a later one fails.
        writeOut(QByteArray::number(saved.number) + '\n');
        std::fflush(stdout);
        stopping::cardSaved();
    }
}

}  // namespace

Command cardsCommand()
{
    return {{QStringLiteral("cards")},
            "  cards add [--renmei 名前[:敬称],...]\n"
            "                         標準入力の1行を1枚のカードとして登録します（M_NO の後の T_MEISI の46項目を\n"
            "                         タブ区切りで。登録日は YYYY-MM-DD か空）。--renmei: 各カードの連名（4名まで、\n"
            "                         敬称を省くと様。例: 花子:様,一郎:様）\n",
            [](const QString &, const QStringList &args, const Globals &) {
                // Any first argument other than "add", none included, is a usage error.
                if (args.value(0) != QLatin1String("add"))
                    throw UsageError{QStringLiteral("cards: 使えるのは cards add だけです。")};
                std::optional<QList<renmei::Name>> jointNames;
                Options add(args.mid(1));
                while (!add.atEnd()) {
                    const QString name = add.next();
                    // Any option other than --renmei is refused, and so is a second --renmei,
                    // since jointNames is already set by then.
                    if (name != QLatin1String("--renmei") || jointNames)
                        throw UsageError{QStringLiteral("cards add: 使えるオプションは --renmei だけです（「%1」）。").arg(name)};
                    try {
                        // value() takes both "--renmei=..." and "--renmei ..." forms.
                        jointNames = renmei::parse(add.value(name));
                    } catch (const AppError &e) {
                        // A bad joint-name list counts as a command-line mistake, so the run exits
                        // with status 2 and prints the usage.
                        throw UsageError{QStringLiteral("--renmei: ") + e.message()};
                    }
                }
                // Without --renmei the list is empty, and runCardsAdd then skips both the
                // joint-name table check and the writes.
                return onSession([names = jointNames.value_or(QList<renmei::Name>{})](Session &s) {
                    runCardsAdd(s, names);
                    return 0;
                });
            }};
}

}  // namespace cli
