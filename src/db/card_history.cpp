/*
 * Reads and edits the change history kept in a roster: entries in T_RIREKI with their changed
 * columns in T_RIREKI_KOUMOKU, copies of deleted cards in T_SAKUJYO_MEISI and their joint names in
 * T_SAKUJYO_RENMEI. ofCard merges entries and copies newest first, then walks back from the card's
 * current categories to produce category entries. versionsOf walks that same list back from the
 * current card to rebuild each earlier state. undeleteEntry brings a copy back through
 * CardStore::restore, marking the copy in the same transaction; purge, erase and the retention
 * setting bound or remove what is kept.
 */
#include "db/card_history.h"
#include "db/card_images.h"

#include "db/cardstore.h"
#include "db/renmei.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

namespace history {

namespace {

// Empty parts are skipped and each part is trimmed, so "3, 1,,2" gives [1, 2, 3]. A part that is
// not a number becomes 0, and duplicates are kept.
QList<int> parseCategories(const QString &list)
{
    QList<int> out;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << part.trimmed().toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// The categories a deleted card was filed under: KANREN, and those beyond
// its width in KANREN_ZOKU.
QList<int> keptCategories(const fb::Query &q)
{
    // Joined with a comma, so an empty KANREN_ZOKU adds no numbers.
    return parseCategories(q.text(q.columnIndex(QStringLiteral("KANREN"))) + QLatin1Char(',') +
                           q.text(q.columnIndex(QStringLiteral("KANREN_ZOKU"))));
}

// User and workstation are trimmed of the padding a fixed-width column may carry.
void readWho(const fb::Query &q, QDateTime &when, QString &user, QString &host)
{
    when = q.value(QStringLiteral("NITIJI")).toDateTime();
    user = q.value(QStringLiteral("RIYOSYA")).toString().trimmed();
    host = q.value(QStringLiteral("TANMATU")).toString().trimmed();
}

// Nothing of this transaction goes into the history (the erasure).
void historyOff(fb::Database &db, fb::Transaction &tx)
{
    // The context variable lives only for this transaction, so it must be set in the same
    // transaction as the deletes. The row is fetched so the select, and with it rdb$set_context,
    // actually runs.
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'MEISI_RIREKI', 'OFF') from rdb$database"));
    q.exec();
    q.next();
    q.close();
}

// Joint names of deleted cards are kept by rosters made or upgraded since.
bool keepsJointNames(fb::Database &db, fb::Transaction &tx)
{
    fb::Query q(db, tx);
    // Looks up the system table so that rosters without T_SAKUJYO_RENMEI are never queried for it.
    q.setSql(QStringLiteral("select first 1 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'T_SAKUJYO_RENMEI'"));
    q.exec();
    const bool there = q.next();
    q.close();
    return there;
}

// Joint names and changed columns are deleted first because their subqueries find them through the
// entries; deleting the entries first would leave them behind. Returns the count of copies plus
// entries, without the child rows.
int eraseHistoryIn(fb::Database &db, fb::Transaction &tx, int mNo)
{
    fb::Query q(db, tx);
    if (keepsJointNames(db, tx)) {
        q.setSql(QStringLiteral("delete from T_SAKUJYO_RENMEI k where exists "
                                "(select 1 from T_SAKUJYO_MEISI s where s.R_NO = k.R_NO and s.M_NO = :n)"));
        q.setParam(QStringLiteral("n"), mNo);
        q.exec();
        q.close();
    }
    q.setSql(QStringLiteral("delete from T_RIREKI_KOUMOKU k where exists "
                            "(select 1 from T_RIREKI r where r.R_NO = k.R_NO and r.M_NO = :n)"));
    q.setParam(QStringLiteral("n"), mNo);
    q.exec();
    q.close();
    // The deleted cards of the number (each its delete's entry).
    q.setSql(QStringLiteral("delete from T_SAKUJYO_MEISI where M_NO = :n"));
    q.setParam(QStringLiteral("n"), mNo);
    q.exec();
    int n = int(q.rowsAffected());
    q.close();
    q.setSql(QStringLiteral("delete from T_RIREKI where M_NO = :n"));
    q.setParam(QStringLiteral("n"), mNo);
    q.exec();
    n += int(q.rowsAffected());
    q.close();
    return n;
}

}  // namespace

// A kind not listed is shown as its own character.
QString kindName(QChar kind)
{
    switch (kind.unicode()) {
    case 'I':
        return QStringLiteral("追加");
    case 'U':
        return QStringLiteral("変更");
    case 'D':
        return QStringLiteral("削除");
    case 'R':
        return QStringLiteral("復元");
    case '+':
        return QStringLiteral("分類追加");
    case '-':
        return QStringLiteral("分類解除");
    }
    return QString(kind);
}

QString shownValue(const QString &column, const QString &value)
{
    // Hyphens in TOROKUBI become slashes; other columns are shown unchanged.
    if (column == QLatin1String("TOROKUBI"))
        return QString(value).replace(QLatin1Char('-'), QLatin1Char('/'));
    return value;
}

QString shownTime(const QDateTime &when) { return when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")); }

// True when T_SAKUJYO_MEISI exists without a NITIJI column, which is the earlier copy layout.
bool keepsEarlierDeletedCards(fb::Database &db)
{
    return fb::readScalar(db, QStringLiteral("select first 1 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'T_SAKUJYO_MEISI'"))
               .isValid() &&
           !fb::readScalar(db, QStringLiteral("select first 1 1 from RDB$RELATION_FIELDS "
                                              "where RDB$RELATION_NAME = 'T_SAKUJYO_MEISI' and RDB$FIELD_NAME = 'NITIJI'"))
                .isValid();
}

// Needs all four tables (the count must be 4) and a copy table that is not the earlier layout.
bool kept(fb::Database &db)
{
    // The readers read a delete's time from its copy.
    return fb::readScalar(db, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('T_RIREKI', "
                                             "'T_RIREKI_KOUMOKU', 'T_SAKUJYO_MEISI', 'T_RIREKI_SETTEI')"))
                   .toInt() == 4 &&
           !keepsEarlierDeletedCards(db);
}

QList<Entry> ofCard(fb::Database &db, int mNo)
{
    struct Read {
        Entry e;
        std::optional<QList<int>> kept;    // a D: the categories of the card it kept
        std::optional<QList<int>> before;  // a U: the categories before its transaction changed them
    };
    QList<Read> read;
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    // The entries, and the deletes: each is the copy it kept (a D entry in
    // T_RIREKI is of an older version whose copy is gone).
    const auto readEntries = [&](const QString &sql, bool deletes) {
        q.setSql(sql);
        q.setParam(QStringLiteral("n"), mNo);
        q.exec();
        while (q.next()) {
            Read r;
            r.e.id = q.value(QStringLiteral("R_NO")).toLongLong();
            r.e.mNo = q.value(QStringLiteral("M_NO")).toInt();
            readWho(q, r.e.when, r.e.user, r.e.host);
            if (deletes) {
                r.e.kind = QLatin1Char('D');
                r.kept = keptCategories(q);
            } else {
                // The first character of SOSA becomes the kind, which kindName and the walks below
                // switch on.
                r.e.kind = q.text(q.columnIndex(QStringLiteral("SOSA"))).at(0);
                r.e.catNo = q.value(QStringLiteral("CAT_NO")).toInt();
            }
            read << r;
        }
        q.close();
    };
    readEntries(QStringLiteral("select R_NO, M_NO, NITIJI, RIYOSYA, TANMATU, SOSA, CAT_NO from T_RIREKI where M_NO = :n"), false);
    readEntries(QStringLiteral("select R_NO, M_NO, NITIJI, RIYOSYA, TANMATU, KANREN, KANREN_ZOKU from T_SAKUJYO_MEISI where M_NO = :n"),
                true);
    // Newest first: the entries and the copies share one sequence.
    std::sort(read.begin(), read.end(), [](const Read &a, const Read &b) { return a.e.id > b.e.id; });
    // The changed columns of the changes, in column order; BUNRUI is not a
    // column but the categories the card had before.
    q.setSql(QStringLiteral("select KOUMOKU, MAE, ATO from T_RIREKI_KOUMOKU where R_NO = :r"));
    // Only U entries have changed columns.
    for (Read &r : read) {
        if (r.e.kind != QLatin1Char('U'))
            continue;
        q.setParam(QStringLiteral("r"), r.e.id);
        q.exec();
        while (q.next()) {
            const QString column = q.text(0).trimmed();
            // The BUNRUI row carries the categories before the change in MAE, not a column change.
            if (column == QLatin1String("BUNRUI"))
                r.before = parseCategories(q.text(1));
            else
                r.e.changes << Change{column, q.text(1), q.text(2), q.isNull(1), q.isNull(2)};
        }
        q.close();
        // Columns unknown to card::columnIndex give -1 and sort first.
        std::sort(r.e.changes.begin(), r.e.changes.end(),
                  [](const Change &a, const Change &b) { return card::columnIndex(a.column) < card::columnIndex(b.column); });
    }
    // The card's categories now. Walking back from them through the entries
    // gives the category changes that have no entries of their own: those a
    // card was added with, and those of a change recorded with the
    // categories before it. Each is listed after the entry it went with.
    std::optional<QSet<int>> cats = QSet<int>();
    // cats holds the categories as they stood at the point reached in the walk; nullopt means they
    // are unknown.
    q.setSql(QStringLiteral("select CAT_NO from T_KANREN where M_NO = :n"));
    q.setParam(QStringLiteral("n"), mNo);
    q.exec();
    while (q.next())
        cats->insert(q.value(0).toInt());
    q.close();
    // Everything is read, so the transaction is rolled back.
    tx.rollback();
    QList<Entry> out;
    // Emits one entry per category in descending number, copying e's number, time and author, with
    // the given kind and no column changes.
    auto changed = [&](const Entry &e, QList<int> cs, QChar kind) {
        std::sort(cs.begin(), cs.end(), std::greater<int>());
        for (int c : std::as_const(cs)) {
            Entry k = e;
            k.kind = kind;
            k.catNo = c;
            k.changes.clear();
            out << k;
        }
    };
    // Trace: a card now in {1,2} whose newest entry is + 2 stands at {1} before it. A U entry
    // before that with before {3} gives added {1} and gone {3}, so + 1 and - 3 are emitted, and
    // then cats becomes {3}.
    for (const Read &r : std::as_const(read)) {
        const Entry &e = r.e;
        switch (e.kind.unicode()) {
        case '+':
            if (cats)
                cats->remove(e.catNo);
            break;
        case '-':
            if (cats)
                cats->insert(e.catNo);
            break;
        case 'D':
            // As it stood when deleted; unknown when its copy is gone.
            cats.reset();
            if (r.kept)
                cats = QSet<int>(r.kept->begin(), r.kept->end());
            break;
        case 'U':
            if (r.before) {
                const QSet<int> before(r.before->begin(), r.before->end());
                if (cats) {
                    // Newest first, as a save writes them: the links taken
                    // out before those put in.
                    const QSet<int> added = *cats - before, gone = before - *cats;
                    changed(e, QList<int>(added.begin(), added.end()), QLatin1Char('+'));
                    changed(e, QList<int>(gone.begin(), gone.end()), QLatin1Char('-'));
                }
                cats = before;
            }
            break;
        // Before an add or restore the card did not exist, so its categories at that moment are
        // listed as + entries and the state becomes unknown.
        case 'I':
        case 'R':
            if (cats)
                changed(e, QList<int>(cats->begin(), cats->end()), QLatin1Char('+'));
            cats.reset();
            break;
        default:
            break;
        }
        out << e;
    }
    return out;
}

QVariant cardValue(const QString &column, const QString &text, bool isNull)
{
    // Null or unknown columns give an invalid QVariant. A date keeps only its first ten
    // characters, so timestamp text parses as ISO.
    const int i = card::columnIndex(column);
    if (isNull || i < 0)
        return QVariant();
    switch (card::columns()[i].type) {
    case card::ColumnType::Integer:
        return text.trimmed().toInt();
    case card::ColumnType::Date:
        return QDate::fromString(text.trimmed().left(10), Qt::ISODate);
    case card::ColumnType::Text:
        break;
    }
    return text;
}

Versions versionsOf(fb::Database &db, int mNo)
{
    Versions out;
    // The current card from CardStore is the state the walk starts from.
    out.current = CardStore(db).readCard(mNo);
    const QList<Entry> entries = ofCard(db, mNo);
    // The cards the deletes kept, by their entry.
    QHash<qint64, card::Record> kept;
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        q.setSql(QStringLiteral("select * from T_SAKUJYO_MEISI where M_NO = :n"));
        q.setParam(QStringLiteral("n"), mNo);
        q.exec();
        while (q.next())
            kept.insert(q.value(QStringLiteral("R_NO")).toLongLong(), readCardRecord(q));
        q.close();
        tx.rollback();
    }
    // Newest to oldest: each entry's version is the state reached so far;
    // then the state goes back to what it was before the entry.
    std::optional<card::Record> state = out.current;
    // Each version records the state reached so far, and then the state steps back over the entry:
    // a U restores the before values, and a D takes the copy or becomes unknown.
    for (const Entry &e : entries) {
        out.list << Version{e, state};
        switch (e.kind.unicode()) {
        case 'U':
            if (state)
                for (const Change &c : e.changes)
                    if (const int i = card::columnIndex(c.column); i >= 0)
                        state->values[i] = cardValue(c.column, c.before, c.beforeNull);
            break;
        case 'D':
            // The version at a delete has no card, since the card was gone after it.
            out.list.last().card.reset();
            state = kept.contains(e.id) ? std::optional<card::Record>(kept.value(e.id)) : std::nullopt;
            break;
        case 'I':
        case 'R':
            // Nothing existed before an add or a restore.
            state.reset();
            break;
        default:
            break;  // a category: the card's columns stay
        }
    }
    return out;
}

QList<Deleted> deletedCards(fb::Database &db)
{
    QList<Deleted> out;
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    // Only copies not yet restored (MODOSI_NO null), newest first.
    q.setSql(QStringLiteral("select * from T_SAKUJYO_MEISI where MODOSI_NO is null order by R_NO desc"));
    q.exec();
    while (q.next()) {
        Deleted d;
        d.id = q.value(QStringLiteral("R_NO")).toLongLong();
        readWho(q, d.when, d.user, d.host);
        d.card = readCardRecord(q);
        d.categories = keptCategories(q);
        out << d;
    }
    q.close();
    tx.rollback();
    return out;
}

QString Undeleted::message() const
{
    return sameNumber ? QStringLiteral("No %1 を元に戻しました。").arg(number)
                      : QStringLiteral("No %1 は他のカードが使っているため、新しい番号 No %2 で元に戻しました。").arg(oldNumber).arg(number);
}

Undeleted undelete(fb::Database &db, int mNo)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    // The newest unrestored copy of the number. The read transaction is rolled back before
    // undeleteEntry opens its own.
    q.setSql(QStringLiteral("select first 1 R_NO from T_SAKUJYO_MEISI where M_NO = :n and MODOSI_NO is null order by R_NO desc"));
    q.setParam(QStringLiteral("n"), mNo);
    q.exec();
    if (!q.next())
        throw AppError(QStringLiteral("No %1 の削除したカードはありません。").arg(mNo));
    const qint64 id = q.value(0).toLongLong();
    q.close();
    tx.rollback();
    return undeleteEntry(db, id);
}

Undeleted undeleteEntry(fb::Database &db, qint64 id)
{
    int mNo = 0;
    card::Record record;
    QList<int> categories;
    QList<renmei::Name> names;
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        // The copy, its joint names and the existing categories are read in one transaction;
        // categories removed since the delete are dropped.
        q.setSql(QStringLiteral("select * from T_SAKUJYO_MEISI where R_NO = :r and MODOSI_NO is null"));
        q.setParam(QStringLiteral("r"), id);
        q.exec();
        if (!q.next())
            throw AppError(QStringLiteral("この削除したカードは、他の端末で既に元に戻されたか、消去されています。"));
        mNo = q.value(QStringLiteral("M_NO")).toInt();
        record = readCardRecord(q);
        const QList<int> had = keptCategories(q);
        q.close();
        if (keepsJointNames(db, tx)) {
            q.setSql(QStringLiteral("select SIMEI, KEISYO from T_SAKUJYO_RENMEI where R_NO = :r order by JUN"));
            q.setParam(QStringLiteral("r"), id);
            q.exec();
            while (q.next())
                names.append({q.text(0), q.text(1)});
            q.close();
        }
        // Only the categories that still exist.
        q.setSql(QStringLiteral("select CAT_NO from T_CATG_SIMP"));
        q.exec();
        QSet<int> existing;
        while (q.next())
            existing.insert(q.value(0).toInt());
        q.close();
        tx.rollback();
        for (int c : had)
            if (existing.contains(c))
                categories << c;
    }
    CardStore store(db);
    // The callback runs in restore's transaction with the number given to the card, which may
    // differ from mNo.
    const CardStore::Saved s = store.restore(mNo, record, categories, [&](fb::Transaction &tx, int number) {
        fb::Query q(db, tx);
        // The "MODOSI_NO is null" condition finds no row once another workstation has marked the
        // copy, and the throw below follows.
        q.setSql(QStringLiteral("update T_SAKUJYO_MEISI set MODOSI_NO = :m where R_NO = :r and MODOSI_NO is null"));
        q.setParam(QStringLiteral("m"), number);
        q.setParam(QStringLiteral("r"), id);
        q.exec();
        if (q.rowsAffected() == 0)
            throw AppError(QStringLiteral("No %1 の削除したカードは、他の端末で既に元に戻されています。").arg(mNo));
        q.close();
        // Turns any entry of this number from this transaction with SOSA 'I' into 'R', so the
        // history shows a restore.
        q.setSql(QStringLiteral("update T_RIREKI set SOSA = 'R' where M_NO = :m and TX_NO = current_transaction and SOSA = 'I'"));
        q.setParam(QStringLiteral("m"), number);
        q.exec();
        q.close();
        if (!names.isEmpty())
            renmei::writeIn(db, tx, number, names);
        cardimage::giveBack(db, tx, id, number);
    });
    // sameNumber is true when the card came back under its old number.
    return {mNo, s.number, s.number == mNo};
}

int purge(fb::Database &db, int days)
{
    // 0 days is accepted and removes everything older than now.
    if (days < 0)
        throw AppError(QStringLiteral("保存日数は 0 以上で指定して下さい。"));
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    // The cast gives the parameter a type inside dateadd. The alias r is shared by every statement
    // that uses this condition.
    const QString older = QStringLiteral("r.NITIJI < dateadd(day, -cast(:d as integer), current_timestamp)");
    // Child rows go first, because their subqueries find them through the entries and copies
    // deleted afterwards.
    q.setSql(QStringLiteral("delete from T_RIREKI_KOUMOKU k where exists (select 1 from T_RIREKI r where r.R_NO = k.R_NO and %1)")
                 .arg(older));
    q.setParam(QStringLiteral("d"), days);
    q.exec();
    q.close();
    if (keepsJointNames(db, tx)) {
        q.setSql(QStringLiteral("delete from T_SAKUJYO_RENMEI k where exists "
                                "(select 1 from T_SAKUJYO_MEISI r where r.R_NO = k.R_NO and %1)")
                     .arg(older));
        q.setParam(QStringLiteral("d"), days);
        q.exec();
        q.close();
    }
    // The deleted cards: each is its delete's entry.
    q.setSql(QStringLiteral("delete from T_SAKUJYO_MEISI r where %1").arg(older));
    q.setParam(QStringLiteral("d"), days);
    q.exec();
    // The returned count covers copies and entries, not changed columns or joint names.
    int n = int(q.rowsAffected());
    q.close();
    q.setSql(QStringLiteral("delete from T_RIREKI r where %1").arg(older));
    q.setParam(QStringLiteral("d"), days);
    q.exec();
    n += int(q.rowsAffected());
    q.close();
    tx.commit();
    return n;
}

int retentionDays(fb::Database &db)
{
    const QVariant days = fb::readScalar(db, QStringLiteral("select HOZON_NISSU from T_RIREKI_SETTEI where BANGO = 1"));
    // A missing row or a null value gives kDefaultRetentionDays.
    return days.isNull() ? kDefaultRetentionDays : days.toInt();
}

void setRetentionDays(fb::Database &db, int days)
{
    if (days < 1)
        throw AppError(QStringLiteral("保存日数は 1 以上で指定して下さい。"));
    // update or insert keeps a single settings row, BANGO 1.
    fb::runCommitted(db, QStringLiteral("update or insert into T_RIREKI_SETTEI (BANGO, HOZON_NISSU) values (1, :d) matching (BANGO)"),
                     {{QStringLiteral("d"), days}});
}

int erase(fb::Database &db, int mNo)
{
    int removed = 0;
    CardStore store(db);
    // A card that still exists is deleted with history switched off in the delete's own
    // transaction, so the delete leaves no new entry or copy; otherwise only the history is
    // erased.
    if (store.readCard(mNo)) {
        store.deleteCard(mNo, [&](fb::Transaction &tx, int) {
            historyOff(db, tx);
            removed = eraseHistoryIn(db, tx, mNo);
        });
        return removed;
    }
    fb::Transaction tx(db);
    historyOff(db, tx);
    removed = eraseHistoryIn(db, tx, mNo);
    tx.commit();
    return removed;
}

}  // namespace history
