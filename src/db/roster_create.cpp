/*
 * Builds a roster from its creation scripts and brings an older roster up to the current set of
 * tables, triggers and indexes. additions() lists what newer versions add, in the order it must
 * run. missingAdditions asks each addition which of its scripts db still needs, either through the
 * addition's own function or by looking up the object that each script's name denotes. addMissing
 * then runs those scripts through the addition's make or through runScript. runScript reads a file
 * with readScript and commits it in a transaction of its own, so a failure leaves in place
 * everything made before it.
 */
#include "db/roster_create.h"

#include "core/duplicates.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"
#include "db/card_history.h"
#include "db/card_keys.h"
#include "db/card_transfer.h"
#include "db/firebird.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace roster {

const QStringList &creationScripts()
{
    static const QStringList names = {
        QStringLiteral("CreateTbl_T_MEISI.sql"),       QStringLiteral("CreateTbl_T_CATG_SIMP.sql"),
        QStringLiteral("CreateTbl_T_KANREN.sql"),      QStringLiteral("CreateTbl_T_GYOSYU.sql"),
        QStringLiteral("CreateTbl_T_KENSAKU_TEL.sql"), QStringLiteral("CreateTbl_T_BUNRUI_MEMO.sql"),
        QStringLiteral("CreateTbl_T_KAISYA_SYURUI.sql"), QStringLiteral("CreateTbl_T_SAKUJYO_NO.sql"),
        QStringLiteral("CreateTbl_T_YUBIN_NO.sql"),    QStringLiteral("ProcCatg_Itiran.sql"),
        QStringLiteral("ProcKanren_Itiran.sql"),
    };
    // The full list is built once: the base tables and procedures, then every addition's scripts
    // in registry order. Creating a roster therefore makes all additions too.
    static const QStringList all = [] {
        QStringList l = names;
        for (const Addition &a : additions())
            l << a.scripts;
        return l;
    }();
    return all;
}

namespace {

// The object a creation script makes, found in the system tables.
bool hasObjectOf(fb::Query &q, const QString &script)
{
    // The script's prefix picks the system table to search, and the rest of the name, less ".sql",
    // is the object's name. For example, "CreateIdx_IX_T_MEISI_YOMI.sql" looks for the index
    // IX_T_MEISI_YOMI in RDB$INDICES.
    static const struct {
        const char *prefix, *sql;
    } kinds[] = {
        {"CreateTbl_", "select first 1 1 from RDB$RELATIONS where RDB$RELATION_NAME = :n"},
        {"CreateIdx_", "select first 1 1 from RDB$INDICES where RDB$INDEX_NAME = :n"},
        {"CreateTrg_", "select first 1 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME = :n"},
        {"CreateSeq_", "select first 1 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = :n"},
    };
    for (const auto &k : kinds) {
        const QLatin1String prefix(k.prefix);
        if (!script.startsWith(prefix))
            continue;
        QString name = script.mid(prefix.size());
        name.chop(4);  // .sql
        q.setSql(QLatin1String(k.sql));
        q.setParam(QStringLiteral("n"), name);
        q.exec();
        // A returned row means the object exists.
        const bool there = q.next();
        q.close();
        return there;
    }
    // A script whose name has none of the four prefixes, such as a procedure's, cannot be checked
    // this way and stops the whole check with AppError.
    throw AppError(QStringLiteral("作成スクリプト %1 の作るものが分かりません。").arg(script));
}

QStringList scriptsOf(const QList<IndexDef> &indexes)
{
    QStringList l;
    for (const IndexDef &ix : indexes)
        l << ix.script();
    return l;
}

// Empty means the folder delivered beside the program; setDeliveredScriptFolder replaces it.
QString g_scriptFolder;

// The scripts whose objects the roster lacks.
QStringList missingScripts(fb::Database &db, const QStringList &scripts)
{
    QStringList out;
    // All probes share one transaction, which only reads and is rolled back.
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    for (const QString &s : scripts)
        if (!hasObjectOf(q, s))
            out << s;
    tx.rollback();
    return out;
}

// Looks the column up in RDB$RELATION_FIELDS; convertDeletedCards uses the answers to tell which
// of its steps are still to do.
bool keptCardsHave(fb::Database &db, const char *column)
{
    return fb::readScalar(db, QStringLiteral("select first 1 1 from RDB$RELATION_FIELDS "
                                             "where RDB$RELATION_NAME = 'T_SAKUJYO_MEISI' and RDB$FIELD_NAME = :c"),
                          {{QStringLiteral("c"), QString::fromLatin1(column)}})
        .isValid();
}

// The deleted cards of an earlier version brought to this one: the columns
// added, the triggers that write them made again (the earlier one depends
// on BUNRUI, and the pictures' one found the copy through the entry), the
// categories moved to the narrow columns, the deletes' entries onto their
// copies, and last the index by number, which tells the roster done. Each
// step is committed and may run again.
void convertDeletedCards(fb::Database &db, const QString &sqlFolder)
{
    // The missing column groups are gathered so that a single alter table adds them. Each group is
    // added only when its marker column is absent, so a rerun adds nothing.
    QStringList add;
    if (!keptCardsHave(db, "KANREN"))
        add << QStringLiteral("add KANREN varchar(512) character set ascii, add KANREN_ZOKU blob sub_type text character set ascii");
    if (!keptCardsHave(db, "NITIJI"))
        add << QStringLiteral("add NITIJI timestamp, add RIYOSYA varchar(64) character set utf8, "
                              "add TANMATU varchar(64) character set utf8, add TX_NO bigint");
    if (!add.isEmpty())
        fb::runCommitted(db, QStringLiteral("alter table T_SAKUJYO_MEISI ") + add.join(QStringLiteral(", ")));
    // This has to come before BUNRUI is dropped below, because the earlier trigger's body refers
    // to that column.
    runScript(db, sqlFolder, QStringLiteral("CreateTrg_T_MEISI_RIREKI.sql"));
    // The pictures' trigger is remade only where it already exists; a roster without it gets it
    // later from its own addition.
    if (fb::readScalar(db, QStringLiteral("select first 1 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'T_SAKUJYO_GAZOU'")).isValid())
        runScript(db, sqlFolder, QStringLiteral("CreateTrg_T_SAKUJYO_GAZOU.sql"));
    if (keptCardsHave(db, "BUNRUI")) {
        // The split is at 500 characters: a BUNRUI of 300 characters goes to KANREN, one of 800
        // goes to KANREN_ZOKU, and the other column is set to null. Exactly 500 still goes to
        // KANREN.
        fb::runCommitted(db, QStringLiteral("update T_SAKUJYO_MEISI set KANREN = iif(char_length(BUNRUI) <= 500, BUNRUI, null), "
                                            "KANREN_ZOKU = iif(char_length(BUNRUI) > 500, BUNRUI, null) where BUNRUI is not null"));
        // The drop comes only after the copy is committed. A rerun finds no BUNRUI and skips both
        // statements.
        fb::runCommitted(db, QStringLiteral("alter table T_SAKUJYO_MEISI drop BUNRUI"));
    }
    // Each 'D' history entry gives its time, user, terminal and transaction to the deleted card
    // with the same R_NO. Only cards whose NITIJI is still null are filled, so a rerun overwrites
    // nothing. User and terminal are cut to the 64 characters the new columns hold.
    fb::runCommitted(db, QStringLiteral("merge into T_SAKUJYO_MEISI s "
                                        "using (select R_NO, NITIJI, RIYOSYA, TANMATU, TX_NO from T_RIREKI where SOSA = 'D') r "
                                        "on s.R_NO = r.R_NO and s.NITIJI is null "
                                        "when matched then update set s.NITIJI = r.NITIJI, s.RIYOSYA = left(r.RIYOSYA, 64), "
                                        "s.TANMATU = left(r.TANMATU, 64), s.TX_NO = r.TX_NO"));
    // Only entries whose copy now carries NITIJI are removed, so an entry that found no copy stays
    // in T_RIREKI.
    fb::runCommitted(db, QStringLiteral("delete from T_RIREKI r where r.SOSA = 'D' and exists "
                                        "(select 1 from T_SAKUJYO_MEISI s where s.R_NO = r.R_NO and s.NITIJI is not null)"));
    // hasObjectOf looks for this index to decide whether the deleted-cards table is there. Until
    // this last step runs, an interrupted conversion is therefore offered again.
    runScript(db, sqlFolder, QStringLiteral("CreateIdx_IX_T_SAKUJYO_MEISI_M_NO.sql"));
}

const QStringList &historyScripts()
{
    // The order in which the history scripts run: the sequence and tables come before the triggers
    // that write to them. The sort in the history addition's missing function restores this order.
    static const QStringList l = {
        QStringLiteral("CreateSeq_G_RIREKI.sql"),        QStringLiteral("CreateTbl_T_RIREKI.sql"),
        QStringLiteral("CreateIdx_IX_T_RIREKI_M_NO.sql"), QStringLiteral("CreateTbl_T_RIREKI_KOUMOKU.sql"),
        QStringLiteral("CreateTbl_T_SAKUJYO_MEISI.sql"), QStringLiteral("CreateIdx_IX_T_SAKUJYO_MEISI_M_NO.sql"),
        QStringLiteral("CreateTbl_T_SAKUJYO_RENMEI.sql"),
        QStringLiteral("CreateTbl_T_RIREKI_SETTEI.sql"),
        QStringLiteral("CreateTrg_T_MEISI_RIREKI.sql"),  QStringLiteral("CreateTrg_T_KANREN_RIREKI.sql"),
    };
    return l;
}

}  // namespace

const QList<Addition> &additions()
{
    // Registry order is both the order in which additions run and the order in which they are
    // listed to the user. The comments inside the list give the dependencies that fix it.
    static const QList<Addition> list = {
        {QStringLiteral("検索用の索引"), scriptsOf(rosterIndexes()),
         [](fb::Database &db) { return scriptsOf(missingIndexes(db)); },
         [](fb::Database &db, const QStringList &scripts, const QString &) {
             // Only the indexes whose scripts were passed are built, in rosterIndexes order.
             QList<IndexDef> l;
             for (const IndexDef &ix : rosterIndexes())
                 if (scripts.contains(ix.script()))
                     l << ix;
             addIndexes(db, l);
         }},
        // Before the history: its delete keeps the joint names.
        {QStringLiteral("連名"), {QStringLiteral("CreateTbl_T_RENMEI.sql"), QStringLiteral("CreateTrg_T_MEISI_RENMEI.sql")}, {}, {}},
        {QStringLiteral("変更履歴"),
         historyScripts(),
         [](fb::Database &db) {
             // Triggers of an earlier version are made again (their scripts
             // create or alter): each is known by words of its body, one
             // for each thing an earlier version did not do.
             static const struct {
                 const char *script, *word;
             } current[] = {{"CreateTrg_T_MEISI_RIREKI.sql", "T_SAKUJYO_RENMEI"},
                            {"CreateTrg_T_MEISI_RIREKI.sql", "MEISI_RIREKI_SINKI"},
                            {"CreateTrg_T_MEISI_RIREKI.sql", "KANREN_ZOKU"},
                            {"CreateTrg_T_KANREN_RIREKI.sql", "MEISI_RIREKI_KAIJO"},
                            {"CreateTrg_T_KANREN_RIREKI.sql", "MEISI_RIREKI_SINKI"},
                            {"CreateTrg_T_MEISI_RIREKI.sql", "IF (INSERTING OR N > 0)"},
                            {"CreateTrg_T_KANREN_RIREKI.sql", "(K = -OLD.M_NO)"}};
             // Starts from the scripts whose objects the roster lacks; triggers that exist but are
             // out of date are added below.
             QStringList out = missingScripts(db, historyScripts());
             // The deleted cards' table of an earlier version is converted.
             const QString deleted = QStringLiteral("CreateTbl_T_SAKUJYO_MEISI.sql");
             // A deleted-cards table kept from an earlier version exists, but it is still listed
             // so that make converts it.
             if (!out.contains(deleted) && history::keepsEarlierDeletedCards(db))
                 out << deleted;
             fb::Transaction tx(db);
             fb::Query q(db, tx);
             // The query returns a row when the named trigger exists but its source lacks the
             // word, because position() gives 0 when the word is absent.
             q.setSql(QStringLiteral("select first 1 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME = :n "
                                     "and position(cast(:w as varchar(31)) in RDB$TRIGGER_SOURCE) = 0"));
             // A script already listed is skipped. If T_MEISI_RIREKI lacks "T_SAKUJYO_RENMEI", its
             // script is added once, and the later entries for the same trigger are not queried at
             // all.
             for (const auto &c : current) {
                 const QString script = QLatin1String(c.script);
                 if (out.contains(script))
                     continue;
                 // mid(10) drops the ten characters of "CreateTrg_" and chopped(4) drops ".sql",
                 // so "CreateTrg_T_MEISI_RIREKI.sql" gives the trigger name T_MEISI_RIREKI.
                 q.setParam(QStringLiteral("n"), script.mid(10).chopped(4));
                 q.setParam(QStringLiteral("w"), QLatin1String(c.word));
                 q.exec();
                 if (q.next())
                     out << script;
                 q.close();
             }
             tx.rollback();
             // In the order they run.
             std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
                 // Scripts appended after the first lookup, such as the deleted-cards table and
                 // the triggers, go back to their position in historyScripts().
                 return historyScripts().indexOf(a) < historyScripts().indexOf(b);
             });
             return out;
         },
         [](fb::Database &db, const QStringList &scripts, const QString &sqlFolder) {
             // Conversion replaces creation only when the table script is asked for and an earlier
             // table is kept.
             const bool convert =
                 scripts.contains(QStringLiteral("CreateTbl_T_SAKUJYO_MEISI.sql")) && history::keepsEarlierDeletedCards(db);
             for (const QString &s : scripts) {
                 // convertDeletedCards takes the table script's place and itself remakes the card
                 // trigger and the number index, so those two scripts are skipped when converting.
                 if (convert && s == QLatin1String("CreateTbl_T_SAKUJYO_MEISI.sql"))
                     convertDeletedCards(db, sqlFolder);
                 else if (!(convert && (s == QLatin1String("CreateTrg_T_MEISI_RIREKI.sql") ||
                                        s == QLatin1String("CreateIdx_IX_T_SAKUJYO_MEISI_M_NO.sql"))))
                     runScript(db, sqlFolder, s);
             }
         }},
        {QStringLiteral("名刺の画像"),
         {QStringLiteral("CreateTbl_T_MEISI_GAZOU.sql"), QStringLiteral("CreateTrg_T_MEISI_GAZOU_DEL.sql")},
         {},
         {}},
        // After both the history and the pictures: it keeps the pictures of
        // the history's deleted cards.
        {QStringLiteral("削除したカードの画像"),
         {QStringLiteral("CreateTbl_T_SAKUJYO_GAZOU.sql"), QStringLiteral("CreateTrg_T_SAKUJYO_GAZOU.sql"),
          QStringLiteral("CreateTrg_T_SAKUJYO_GAZOU_DEL.sql")},
         {},
         {}},
        {QStringLiteral("重複チェックの索引"),
         {QStringLiteral("CreateTbl_T_MEISI_KEY.sql"), QStringLiteral("CreateIdx_IX_T_MEISI_KEY_HASH.sql"),
          QStringLiteral("CreateIdx_IX_T_MEISI_KEY_M_NO.sql"), QStringLiteral("CreateTbl_T_MEISI_KEY_MATI.sql"),
          QStringLiteral("CreateIdx_IX_T_MEISI_KEY_MATI_M_NO.sql"), QStringLiteral("CreateTrg_T_MEISI_KEY.sql")},
         {},
         [](fb::Database &db, const QStringList &scripts, const QString &sqlFolder) {
             // Each script commits on its own before the keys are made, so the key tables exist by
             // then.
             for (const QString &s : scripts)
                 runScript(db, sqlFolder, s);
             // The cards already there wait for their keys; making them
             // now spares the first 登録 the wait.
             if (scripts.contains(QStringLiteral("CreateTbl_T_MEISI_KEY_MATI.sql")) ||
                 scripts.contains(QStringLiteral("CreateTbl_T_MEISI_KEY.sql"))) {
                 // Runs only when a key table was just created in this call; otherwise the
                 // existing cards already have their keys or their queue.
                 cardkeys::enqueueAll(db);
                 nayose::Index keys;
                 keys.setCompanyTypes(transfer::companyTypeWords(db));
                 cardkeys::catchUp(db, keys);
             }
         }},
        {QStringLiteral("検索データの変更記録"),
         {QStringLiteral("CreateTbl_T_MEISI_HENKO.sql"), QStringLiteral("CreateIdx_IX_T_MEISI_HENKO_M_NO.sql"),
          QStringLiteral("CreateIdx_IX_T_MEISI_HENKO_TX.sql"), QStringLiteral("CreateTrg_T_MEISI_HENKO.sql")},
         {},
         {}},
    };
    return list;
}

QList<MissingAddition> missingAdditions(fb::Database &db)
{
    QList<MissingAddition> out;
    for (const Addition &a : additions()) {
        // An addition's own missing function wins; otherwise the lookup is by the object each
        // script's name denotes.
        const QStringList scripts = a.missing ? a.missing(db) : missingScripts(db, a.scripts);
        // Additions with nothing missing are left out of the result.
        if (!scripts.isEmpty())
            out.append({&a, scripts});
    }
    return out;
}

void addMissing(fb::Database &db, const QList<MissingAddition> &missing, const QString &sqlFolder)
{
    for (const MissingAddition &m : missing) {
        // make handles every missing script of that addition. Otherwise each script runs and
        // commits alone. An exception from either path leaves this loop, and the earlier additions
        // stay made.
        if (m.addition->make) {
            m.addition->make(db, m.scripts, sqlFolder);
            continue;
        }
        for (const QString &s : m.scripts)
            runScript(db, sqlFolder, s);
    }
}

QString describe(const MissingAddition &m)
{
    // Everything missing shows the title alone. When 3 of the 10 index scripts are missing, the
    // line reads the title followed by （足りない3個）.
    if (m.scripts.size() == m.addition->scripts.size())
        return m.addition->title;
    return QStringLiteral("%1（足りない%2個）").arg(m.addition->title).arg(m.scripts.size());
}

QString deliveredScriptFolder()
{
    // cleanPath folds the ".." step, so the default is db/sql beside the program's own folder.
    return g_scriptFolder.isEmpty() ? QDir::cleanPath(paths::programFolder() + QStringLiteral("../db/sql")) : g_scriptFolder;
}

void setDeliveredScriptFolder(const QString &folder) { g_scriptFolder = folder; }

const QList<IndexDef> &rosterIndexes()
{
    static const QList<IndexDef> defs = {
        {"IX_T_MEISI_SIMEI_MAE", "T_MEISI", "SIMEI_MAE", false},
        {"IX_T_MEISI_SIMEI_ATO", "T_MEISI", "SIMEI_ATO", false},
        {"IX_T_MEISI_YOMI", "T_MEISI", "YOMI", false},
        {"IX_T_MEISI_C_JYUSYO_SI", "T_MEISI", "C_JYUSYO_SI", false},
        {"IX_T_MEISI_C_JYUSYO_TYO", "T_MEISI", "C_JYUSYO_TYO", false},
        {"IX_T_MEISI_KAISYA_NAME", "T_MEISI", "KAISYA_NAME", false},
        {"IX_T_MEISI_GYOSYU_NAME", "T_MEISI", "GYOSYU_NAME", false},
        {"IX_T_MEISI_C_TEL", "T_MEISI", "C_TEL", false},
        {"IX_T_KANREN_CAT_NO_M_NO", "T_KANREN", "CAT_NO, M_NO", false},
        {"IX_T_MEISI_M_NO_DESC", "T_MEISI", "M_NO", true},
    };
    return defs;
}

QString IndexDef::script() const { return QStringLiteral("CreateIdx_%1.sql").arg(QLatin1String(name)); }

QString IndexDef::statement() const
{
    // The descending entry, for example, gives "CREATE DESCENDING INDEX IX_T_MEISI_M_NO_DESC ON
    // T_MEISI (M_NO)".
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(descending ? QStringLiteral("DESCENDING ") : QString(), QLatin1String(name), QLatin1String(table),
             QLatin1String(columns));
}

// The columns are split on ", " exactly as they are written in rosterIndexes, so "CAT_NO, M_NO"
// gives two names.
QStringList IndexDef::columnList() const { return QString::fromLatin1(columns).split(QStringLiteral(", ")); }

QList<IndexDef> missingIndexes(fb::Database &db)
{
    // An index of any name serves when its leading columns are the columns
    // and its direction is the one wanted (a roster of the older program may
    // have its own; an index on CAT_NO alone does not give the links of a
    // category in card order).
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    // The subquery counts segments that match the wanted column at position 0 and at position 1. A
    // count equal to n means the leading columns match, even when the index has more columns.
    // Inactive indexes never count. For CAT_NO, M_NO, n is 2, so an index on CAT_NO alone counts 1
    // and the definition is reported missing.
    q.setSql(QStringLiteral(
        "select first 1 1 from RDB$INDICES i where i.RDB$RELATION_NAME = :t"
        " and coalesce(i.RDB$INDEX_TYPE, 0) = :d and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0"
        " and (select count(*) from RDB$INDEX_SEGMENTS s where s.RDB$INDEX_NAME = i.RDB$INDEX_NAME"
        " and ((s.RDB$FIELD_POSITION = 0 and s.RDB$FIELD_NAME = :c0) or (s.RDB$FIELD_POSITION = 1 and s.RDB$FIELD_NAME = :c1))) = :n"));
    QList<IndexDef> out;
    for (const IndexDef &ix : rosterIndexes()) {
        const QStringList cols = ix.columnList();
        q.setParam(QStringLiteral("t"), QLatin1String(ix.table));
        q.setParam(QStringLiteral("c0"), cols.value(0));
        q.setParam(QStringLiteral("c1"), cols.value(1));
        // For a one-column definition n is 1, so only the match at position 0 is needed.
        q.setParam(QStringLiteral("n"), int(cols.size()));
        // A null RDB$INDEX_TYPE reads as 0, that is ascending; in Firebird 1 means descending.
        q.setParam(QStringLiteral("d"), ix.descending ? 1 : 0);
        q.exec();
        if (!q.next())
            out << ix;
        q.close();
    }
    tx.rollback();
    return out;
}

void addIndexes(fb::Database &db, const QList<IndexDef> &indexes)
{
    for (const IndexDef &ix : indexes) {
        // Looks the name up in its own read before the transaction that builds the index.
        const bool named = fb::readScalar(db, QStringLiteral("select first 1 1 from RDB$INDICES where RDB$INDEX_NAME = :n"),
                                          {{QStringLiteral("n"), QLatin1String(ix.name)}})
                               .isValid();
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        // Parameter checking is off so the DDL text is sent as it is.
        q.setParamCheck(false);
        // Ours, switched off (a bulk load leaves it so): switched on again.
        q.setSql(named ? QStringLiteral("ALTER INDEX %1 ACTIVE").arg(QLatin1String(ix.name)) : ix.statement());
        q.exec();
        // Each index is committed alone, so a failure on a later index keeps the earlier ones.
        tx.commit();
    }
}

QString readScript(const QString &folder, const QString &fileName)
{
    // shown serves only the error message, written with a backslash as the user sees paths; the
    // file itself is opened through paths::resolve.
    const QString shown = folder + QLatin1Char('\\') + fileName;
    // The drive map and the file system read the doubled separator as one.
    QString native = paths::resolve(folder);
    if (!native.endsWith(QLatin1Char('/')))
        native += QLatin1Char('/');
    native += fileName;
    QFile f(native);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(shown + QStringLiteral("のエラー。"));
    // Script files are decoded as CP932.
    const QString content = cp932::decode(f.readAll());
    QString text;
    text.reserve(content.size() + 64);
    qsizetype start = 0;
    // Each line loses a trailing CR and then gains CR LF, so LF and CR LF files give the same
    // text. For example, "a\nb" gives "a\r\nb\r\n". A final line end adds no empty line, because
    // start then reaches the end of the text.
    while (start < content.size()) {
        qsizetype nl = content.indexOf(QLatin1Char('\n'), start);
        qsizetype end = nl < 0 ? content.size() : nl;
        qsizetype lineEnd = end;
        if (lineEnd > start && content.at(lineEnd - 1) == QLatin1Char('\r'))
            --lineEnd;
        text += QStringView(content).mid(start, lineEnd - start);
        text += QLatin1String("\r\n");
        start = nl < 0 ? content.size() : nl + 1;
    }
    return text;
}

void runScript(fb::Database &db, const QString &folder, const QString &fileName)
{
    const QString sql = readScript(folder, fileName);
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    // The whole file goes as one statement, so procedure and trigger bodies keep their inner
    // semicolons and colons.
    q.setParamCheck(false);
    q.setSql(sql);
    q.exec();
    if (tx.isActive())
        tx.commit();
}

void createFromScripts(fb::Database &db, const QString &dbName, const QString &sqlFolder,
                       const QString &user, const QString &password)
{
    // The file is created first; db is then closed and reattached to the new file with the same
    // credentials.
    fb::Database::create(dbName, user, password, 4096, QStringLiteral("SJIS_0208"));
    db.close();
    db.setDatabaseName(dbName);
    db.setCredentials(user, password);
    db.open();
    // Each script commits on its own, so on a failure the file keeps the scripts that ran before
    // it.
    for (const QString &name : creationScripts())
        runScript(db, sqlFolder, name);
}

void createRosterFromScripts(const QString &dbName, const QString &sqlFolder, const QString &user,
                             const QString &password)
{
    // A connection of its own, closed here once the scripts have run.
    fb::Database db;
    createFromScripts(db, dbName, sqlFolder, user, password);
    db.close();
}

}  // namespace roster
