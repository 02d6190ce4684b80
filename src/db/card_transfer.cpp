#include "db/card_transfer.h"

#include "core/error.h"
#include "core/list_export.h"
#include "core/text.h"
#include "db/card_export.h"
#include "db/cardstore.h"
#include "db/firebird.h"

#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>

namespace transfer {

namespace {

QHash<int, QStringList> cardCategories(fb::Database &db)
{
    QHash<int, QStringList> out;
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select K.M_NO, C.CAT_NAME from T_KANREN K join T_CATG_SIMP C on C.CAT_NO = K.CAT_NO "
                            "order by K.M_NO, C.CAT_NO"));
    q.exec();
    while (q.next())
        if (!q.isNull(1))
            out[q.value(0).toInt()].append(q.text(1));
    q.close();
    tx.rollback();
    return out;
}

QString cardText(const QString &name, const QString &company)
{
    QString s = name.isEmpty() ? QStringLiteral("（氏名なし）") : name;
    if (!company.isEmpty())
        s += QStringLiteral("（%1）").arg(company);
    return s;
}

}  // namespace

QString exportFileName(const QString &chosen, cardio::Format format)
{
    if (format == cardio::Format::Xls)
        return listExportFileName(chosen);
    const QString base = QFileInfo(chosen).fileName();
    if (base.contains(QLatin1Char('.')))
        return chosen;
    return chosen + (format == cardio::Format::Csv ? QStringLiteral(".csv") : QStringLiteral(".vcf"));
}

QString exportCards(fb::Database &db, const QString &chosen, cardio::Format format, textfile::Encoding encoding)
{
    if (format == cardio::Format::Xls) {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        const QString written = cardexport::exportAllCards(q, chosen);
        tx.rollback();
        return written;
    }
    const QString target = exportFileName(chosen, format);
    const QHash<int, QStringList> categories = cardCategories(db);

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(target, file.errorString()));
    const bool cp932 = encoding == textfile::Encoding::Cp932;
    QByteArray buf;
    auto flush = [&] {
        if (file.write(buf) != buf.size())
            throw AppError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(target, file.errorString()));
        buf.clear();
    };
    auto put = [&](const QString &text) { buf += cp932 ? cp932::encode(text) : text.toUtf8(); };

    if (format == cardio::Format::Csv) {
        if (!cp932)
            buf += "\xEF\xBB\xBF";
        put(csv::record(cardio::csvHeader()));
    }
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select * from T_MEISI order by M_NO"));
    q.exec();
    auto end = qScopeGuard([&] {
        q.close();
        tx.rollback();
    });
    while (q.next()) {
        const card::Record r = readCardRecord(q);
        const QStringList cats = categories.value(r.value("M_NO").toInt());
        if (format == cardio::Format::Csv) {
            try {
                put(csv::record(cardio::csvValues(r, cats)));
            } catch (const EncodeError &e) {
                throw AppError(QStringLiteral("No %1: %2").arg(r.value("M_NO").toInt()).arg(e.message()));
            }
        } else {
            buf += cardio::vcardOf(r, cats);
        }
        if (buf.size() > (1 << 20))
            flush();
    }
    flush();
    if (!file.commit())
        throw AppError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(target, file.errorString()));
    return target;
}

QList<cardio::CompanyType> companyTypes(fb::Database &db)
{
    QList<cardio::CompanyType> out;
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select KAISYA_SYURUI, ZENGO_KBN from T_KAISYA_SYURUI"));
    q.exec();
    while (q.next())
        out.append({q.text(0).trimmed(), q.value(1).toInt()});
    q.close();
    tx.rollback();
    // Longer words first, so that 株式会社 is tried before 会社.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.word.size() > b.word.size(); });
    return out;
}

void loadRosterIndex(fb::Database &db, nayose::Index &index)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select * from T_MEISI"));
    q.exec();
    while (q.next()) {
        const card::Record r = readCardRecord(q);
        index.add(r.value("M_NO").toInt(), r);
    }
    q.close();
    tx.rollback();
    index.seal();
}

namespace {

QChar kataOf(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x3041 && u <= 0x3096 ? QChar(char16_t(u + 0x60)) : c;
}

// Only what the roster's code page can hold can be stored (or bound).
QStringList storable(QStringList forms)
{
    forms.removeDuplicates();
    QStringList kept;
    for (const QString &f : std::as_const(forms)) {
        try {
            cp932::encode(f);
            kept << f;
        } catch (const EncodeError &) {
        }
    }
    return kept;
}

// Every form of c that folds as c does: full and half width, upper and lower
// case, hiragana and katakana, half-width katakana (ｶ for ガ as well: a
// prefix of ｶﾞ).
QStringList formsOf(QChar c)
{
    QStringList base{QString(c)};
    const QString n = QString(c).normalized(QString::NormalizationForm_KC);
    if (n.size() == 1)
        base << n;
    QStringList out;
    for (const QString &b : std::as_const(base)) {
        const QChar x = b.at(0);
        const QChar kata = kataOf(x);
        const QChar hira = kata.unicode() >= 0x30A1 && kata.unicode() <= 0x30F6 ? QChar(char16_t(kata.unicode() - 0x60)) : x;
        for (const QChar y : {x, kata, hira, x.toUpper(), x.toLower()}) {
            out << QString(y);
            if (y.unicode() >= 0x21 && y.unicode() <= 0x7E)
                out << QString(QChar(char16_t(y.unicode() + 0xFEE0)));
        }
        const QString plain = QString(kata).normalized(QString::NormalizationForm_D);
        if (!plain.isEmpty())
            for (char16_t h = 0xFF66; h <= 0xFF9D; ++h)
                if (QString(QChar(h)).normalized(QString::NormalizationForm_KC) == plain.left(1))
                    out << QString(QChar(h));
    }
    return storable(out);
}

QString firstLetter(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return QString(c);
    return {};
}

QString fullWidth(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c.unicode() >= 0x21 && c.unicode() <= 0x7E)
            c = QChar(char16_t(c.unicode() + 0xFEE0));
    return out;
}

// How a number of these digits starts in C_TEL as people write it: without
// separators, or with a separator (or parentheses) after an area code of 2
// to 5 digits, and the first digit after it; in half or full width.
QStringList phonePrefixes(const QString &d)
{
    QStringList out{d.left(6), QStringLiteral("+81"), QStringLiteral("＋８１")};
    for (int k = 2; k <= 5 && k < d.size(); ++k) {
        const QString area = d.left(k);
        const QString next = d.mid(k, 1);
        for (const QString &sep : {QStringLiteral("-"), QStringLiteral(" "), QStringLiteral("　"), QStringLiteral("－"),
                                  QStringLiteral("‐"), QStringLiteral("−"), QStringLiteral("ー"), QStringLiteral(")"),
                                  QStringLiteral("）"), QStringLiteral("("), QStringLiteral("（")})
            out << area + sep + next;
        for (const QString &open : {QStringLiteral("("), QStringLiteral("（")})
            for (const QString &close : {QStringLiteral(")"), QStringLiteral("）")})
                out << open + area + close + next;
    }
    const qsizetype half = out.size();
    for (qsizetype i = 0; i < half; ++i)
        out << fullWidth(out.at(i));
    return storable(out);
}

}  // namespace

void loadCandidateIndex(fb::Database &db, const card::Record &r, nayose::Index &index)
{
    // One statement per rule, every value bound; each prefix is a range of
    // an index, so the work follows the number of similar cards, not the
    // size of the roster.
    struct Part {
        QString column;
        QString extra;
        QStringList prefixes;
    };
    QList<Part> parts;

    QString letter = firstLetter(r.text("SIMEI_MAE"));
    if (letter.isEmpty())
        letter = firstLetter(r.text("SIMEI_ATO"));
    if (!letter.isEmpty()) {
        const QStringList forms = formsOf(letter.at(0));
        parts.append({QStringLiteral("SIMEI_MAE"), QString(), forms});
        // A name kept whole in SIMEI_ATO.
        parts.append({QStringLiteral("SIMEI_ATO"), QStringLiteral("(SIMEI_MAE is null or SIMEI_MAE = '')"), forms});
    } else {
        // No name: the same company among cards without a name.
        QStringList forms;
        for (const QString &text : {r.text("KAISYA_NAME"), nayose::companyKey(r.text("KAISYA_NAME"))}) {
            const QString l = firstLetter(text);
            if (!l.isEmpty())
                forms << formsOf(l.at(0));
        }
        forms.removeDuplicates();
        if (!forms.isEmpty())
            parts.append({QStringLiteral("KAISYA_NAME"),
                          QStringLiteral("(SIMEI_MAE is null or SIMEI_MAE = '') and (SIMEI_ATO is null or SIMEI_ATO = '')"),
                          forms});
    }
    for (const char *p : {"C_TEL", "C_FAX", "C_KEITAI", "C_R_TEL", "C_R_FAX", "C_R_KEITAI", "P_TEL", "P_FAX", "P_KEITAI"}) {
        const QString d = nayose::phoneDigits(r.text(p));
        if (!d.isEmpty())
            parts.append({QStringLiteral("C_TEL"), QString(), phonePrefixes(d)});
    }

    QSet<int> seen;
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    for (const Part &part : std::as_const(parts)) {
        QStringList terms;
        for (int i = 0; i < part.prefixes.size(); ++i)
            terms << QStringLiteral("%1 starting with :P%2").arg(part.column).arg(i);
        QString sql = QStringLiteral("select * from T_MEISI where (%1)").arg(terms.join(QStringLiteral(" or ")));
        if (!part.extra.isEmpty())
            sql += QStringLiteral(" and ") + part.extra;
        q.setSql(sql);
        q.clearParams();
        for (int i = 0; i < part.prefixes.size(); ++i)
            q.setParam(QStringLiteral("P%1").arg(i), part.prefixes.at(i));
        q.exec();
        while (q.next()) {
            const card::Record c = readCardRecord(q);
            const int no = c.value("M_NO").toInt();
            if (!seen.contains(no)) {
                seen.insert(no);
                index.add(no, c);
            }
        }
        q.close();
    }
    tx.rollback();
    index.seal();
}

QString describe(const nayose::Index &index, int id, const QStringList &fileWhere)
{
    const nayose::Index::Display d = index.display(id);
    const QString head = id > 0 ? QStringLiteral("No %1").arg(id) : fileWhere.value(-id - 1);
    return head + QLatin1Char(' ') + cardText(d.name, d.company);
}

QString importSummary(int imported, int duplicates)
{
    return QStringLiteral("取込：%1 件　重複：%2 件").arg(imported).arg(duplicates);
}

ImportPlan planImport(fb::Database &db, const QByteArray &bytes, const QString &fileName,
                      std::optional<cardio::Format> format, textfile::Encoding encoding, DuplicateMode mode)
{
    cardio::Format f;
    if (format) {
        f = *format;
    } else {
        f = cardio::formatForFile(fileName);
        if (f == cardio::Format::Xls)
            f = bytes.left(4096).toUpper().contains("BEGIN:VCARD") ? cardio::Format::Vcard : cardio::Format::Csv;
    }
    if (f == cardio::Format::Xls)
        throw AppError(QStringLiteral("Excel ファイルは取り込めません。CSV か vCard で保存して下さい。"));

    const cardio::ReadResult read =
        f == cardio::Format::Csv ? cardio::readCsv(bytes, encoding) : cardio::readVcard(bytes, companyTypes(db));
    ImportPlan plan;
    plan.notes = read.notes;

    // Categories by name.
    QHash<QString, int> catByName;
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        q.setSql(QStringLiteral("select CAT_NO, CAT_NAME from T_CATG_SIMP order by CAT_NO"));
        q.exec();
        while (q.next())
            if (!q.isNull(1) && !catByName.contains(q.text(1).trimmed()))
                catByName.insert(q.text(1).trimmed(), q.value(0).toInt());
        q.close();
        tx.rollback();
    }
    QStringList unknownCats;
    QHash<QString, int> unknownCount;

    nayose::Index index;
    loadRosterIndex(db, index);
    QStringList fileWhere;
    for (qsizetype i = 0; i < read.entries.size(); ++i) {
        const cardio::Entry &e = read.entries[i];
        fileWhere << e.where;
        const int id = -int(i) - 1;
        const QList<nayose::Match> matches = index.find(e.record);
        if (!matches.isEmpty()) {
            Skipped s;
            s.where = e.where;
            QString name = e.record.text("SIMEI_MAE");
            if (!e.record.text("SIMEI_ATO").isEmpty())
                name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + e.record.text("SIMEI_ATO");
            s.card = cardText(name, e.record.text("KAISYA_NAME"));
            for (const nayose::Match &m : matches)
                s.matches << describe(index, m.id, fileWhere) + QStringLiteral("［%1］").arg(nayose::reasonText(m.reasons));
            if (mode == DuplicateMode::Skip) {
                plan.skipped.append(s);
                continue;
            }
            plan.duplicatesAdded.append(s);
        }
        index.add(id, e.record);
        QList<int> cats;
        for (const QString &name : e.categories) {
            const auto it = catByName.constFind(name);
            if (it == catByName.constEnd()) {
                if (!unknownCount.contains(name))
                    unknownCats << name;
                ++unknownCount[name];
            } else if (!cats.contains(it.value())) {
                cats.append(it.value());
            }
        }
        plan.entries.append(e);
        plan.categories.append(cats);
    }
    for (const QString &name : unknownCats)
        plan.notes << QStringLiteral("分類「%1」は登録されていません（%2 件のカード）。この分類は付けずに取り込みます。")
                          .arg(name)
                          .arg(unknownCount.value(name));
    return plan;
}

QList<int> applyImport(fb::Database &db, const ImportPlan &plan, const std::function<bool(int)> &progress)
{
    QList<int> numbers;
    CardStore store(db);
    for (qsizetype i = 0; i < plan.entries.size(); ++i) {
        CardStore::Saved s;
        try {
            s = store.save(std::nullopt, plan.entries[i].record, plan.categories.value(i));
        } catch (const AppError &e) {
            throw AppError(QStringLiteral("%1 の登録で止まりました（それまでの %2 件は登録済みです）：%3")
                               .arg(plan.entries[i].where)
                               .arg(numbers.size())
                               .arg(e.message()));
        }
        numbers.append(s.number);
        if (progress && !progress(int(numbers.size())))
            break;
    }
    return numbers;
}

}  // namespace transfer
