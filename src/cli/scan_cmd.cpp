// scan: cards read from pictures of them (IMAGE[,BACK]...): the fields each
// gave, and with --add each card registered with its pictures.
#include "cli.h"
#include "commands.h"

#include "core/error.h"
#include "db/card_images.h"
#include "db/cardstore.h"
#include "db/firebird.h"
#include "ocr/card_ocr.h"
#include "ocr/card_scan.h"
#include "stopping.h"

#include <QScopeGuard>

#include <cstdio>

namespace cli {

namespace {

// Arguments are read directly rather than through Options. --duplicates takes the next argument,
// and anything not starting with "--" is a picture given as "front" or "front,back". The pictures
// are validated before the roster is opened.
Run parseScan(const QStringList &args)
{
    bool add = false, addDuplicates = false;
    QStringList pictures;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--add")) {
            add = true;
        } else if (a == QLatin1String("--duplicates")) {
            // At the end of the list, value() gives an empty string, so a trailing --duplicates
            // fails as not being skip or add. Without --add, the setting has no effect.
            const QString v = args.value(++i);
            if (v == QLatin1String("skip"))
                addDuplicates = false;
            else if (v == QLatin1String("add"))
                addDuplicates = true;
            else
                throw UsageError{QStringLiteral("--duplicates: 「%1」は skip（登録しない）、add（登録する）のどちらでもありません。").arg(v)};
        } else if (a.startsWith(QLatin1String("--"))) {
            throw UsageError{QStringLiteral("scan: 「%1」というオプションはありません。").arg(a)};
        } else {
            pictures << a;
        }
    }
    if (pictures.isEmpty())
        throw UsageError{QStringLiteral("scan: 画像ファイルを指定して下さい。")};
    // "a.png,b.png" is accepted. "a,b,c", ",b" and "a," are all refused.
    for (const QString &p : pictures)
        if (p.count(u',') > 1 || p.startsWith(u',') || p.endsWith(u','))
            throw UsageError{QStringLiteral("scan: 「%1」: 表と裏はコンマ1つで区切って下さい（表,裏）。").arg(p)};
    return onRoster([=](fb::Database &db) {
        // --add needs the roster's card image table, and this is checked before any picture is
        // read.
        if (add && !cardimage::available(db))
            throw AppError(QStringLiteral("この名簿には名刺の画像の表がありません。meisi-cli upgrade（または名簿の選択）で追加して下さい。"));
        const scan::Knowledge k = scan::knowledgeOf(db);
        scan::CardOcr ocr;
        CardStore store(db);
        int failed = 0, added = 0, skipped = 0;
        stopping::begin();
        // The guard ends the saving run even when an exception leaves the loop, so a later signal
        // is no longer held for a card boundary.
        const auto ended = qScopeGuard([] { stopping::end(); });
        for (const QString &p : pictures) {
            // With no comma, section 1 is empty, so the card is read with no back picture.
            const QString front = p.section(u',', 0, 0), back = p.section(u',', 1, 1);
            QList<scan::ScannedCard> cards;
            // A picture that cannot be read is reported to stderr and counted, and the remaining
            // pictures still run. Any such failure makes the exit code 1.
            try {
                cards = scan::readCards(ocr, k, front, back);
            } catch (const AppError &e) {
                writeErr(QStringLiteral("%1: %2\n").arg(p, e.message()));
                ++failed;
                continue;
            }
            for (const scan::ScannedCard &c : cards) {
                QString out = QStringLiteral("画像: %1\n").arg(cell(c.source));
                for (const scan::Field &f : c.fields)
                    out += f.column + u'\t' + cell(f.value) + u'\n';
                if (add) {
                    const card::Record r = scan::recordOf(c.fields);
                    // When duplicates are to be added, the duplicate lookup is skipped entirely.
                    const std::optional<int> dup = addDuplicates ? std::nullopt : scan::duplicateOf(db, r);
                    if (dup) {
                        out += QStringLiteral("重複: %1\n").arg(*dup);
                        ++skipped;
                    } else {
                        const cardimage::Images images = scan::imagesOf(c);
                        // The images are written by a callback inside the same transaction that
                        // saves the card, using its new number.
                        const CardStore::Saved s = store.add(r, {}, [&](fb::Transaction &tx, int number) {
                            cardimage::write(db, tx, number, images);
                        });
                        out += QStringLiteral("登録: %1\n").arg(s.number);
                        ++added;
                        // This is called after each committed card, so an interrupt stops the run
                        // here and reports an exact count.
                        stopping::cardSaved();
                    }
                }
                // Each card's block is flushed at once, so results appear while later pictures are
                // still being read.
                writeOut((out + u'\n').toUtf8());
                std::fflush(stdout);
            }
        }
        if (add)
            writeErr(QStringLiteral("登録：%1 件　重複：%2 件　読めなかった画像：%3 件\n").arg(added).arg(skipped).arg(failed));
        return failed > 0 ? 1 : 0;
    });
}

}  // namespace

Command scanCommand()
{
    return {{QStringLiteral("scan")},
            "  scan [--add] [--duplicates skip|add] 画像[,裏の画像]...\n"
            "                         名刺の画像（PNG・JPEG・TIFF・PDF）を読み取り、項目ごとに「列名<タブ>値」を\n"
            "                         出力します。--add: 画像とともに登録（重複は登録せず「重複: 番号」。\n"
            "                         --duplicates add で重複も登録）。読めない画像があれば終了コード 1\n",
            [](const QString &, const QStringList &args, const Globals &) { return parseScan(args); }};
}

}  // namespace cli
