/*
 * Turns a card into vCard 3.0 text and reads vCard cards back into roster cards. vcardOf writes
 * the standard properties, works out in readBack what readVcard would rebuild from them for each
 * column, and adds an X-MEISI-<column> property for every text column that would come back
 * different. readVcard maps N, FN, ORG, ADR, TEL and EMAIL into the card and its three address
 * blocks, then lets the X-MEISI- values override them, so a card written here reads back with the
 * same texts. splitStreet, contactValue, halfKana and the ADR component order serve both sides and
 * must change together.
 */
#include "core/card_io.h"
#include "core/card_io_internal.h"

#include "core/cardfields.h"
#include "core/error.h"
#include "core/renmei_names.h"
#include "core/export_layout.h"
#include "core/shortdate.h"
#include "core/text.h"
#include "core/vcard.h"

#include <QBuffer>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QRegularExpression>

// Cards as vCard 3.0: one card a VCARD, the roster's own columns kept exact
// in X-MEISI- properties beside the standard ones.
namespace cardio {

using namespace detail;

namespace {

// NFKC turns half-width katakana into full-width ones (ﾔﾏﾀﾞ becomes ヤマダ); it also folds full-width
// letters and digits to ASCII.
QString fullWidthKana(const QString &s) { return s.normalized(QString::NormalizationForm_KC); }

// Half-width katakana: hiragana first become katakana.
QString halfKana(const QString &s)
{
    // NFKC first brings every kana to its full-width form, so the steps below see one form only.
    QString k = s.normalized(QString::NormalizationForm_KC);
    // A hiragana from U+3041 to U+3096 moves 0x60 up to its katakana, e.g. あ U+3042 becomes ア
    // U+30A2.
    for (QChar &c : k) {
        const char16_t u = c.unicode();
        if (u >= 0x3041 && u <= 0x3096)
            c = QChar(char16_t(u + 0x60));
    }
    // ZenToHan then gives the half-width form the roster's reading keeps.
    return ZenToHan(k);
}

std::pair<QString, QString> splitAtBlank(const QString &s)
{
    const QString t = s.trimmed();
    for (qsizetype i = 0; i < t.size(); ++i)
        if (t.at(i).isSpace())
            return {t.left(i), t.mid(i + 1).trimmed()};
    return {t, QString()};
}

// The company name with its type word: KAISYA_ZENGO 1 puts the word in front (株式会社 and 山田 give
// 株式会社山田), any other value puts it behind, and an empty type leaves the bare name.
QString companyFull(const card::Record &r)
{
    const QString name = r.text("KAISYA_NAME");
    const QString type = r.text("KAISYA_SYURUI");
    if (type.isEmpty())
        return name;
    return r.value("KAISYA_ZENGO").toInt() == 1 ? type + name : name + type;
}

// The address blocks of the field description (company, contact, home) as
// vCard carries them.
struct Block {
    int index;           // in cardfields::addressBlocks()
    const char *type;    // vCard TYPE
    bool labelled;       // the contact block: grouped with an X-ABLabel
};
// The contact block is WORK like the company block; only the X-ABLabel group written with it lets
// blockOf tell the two apart on reading.
const Block kBlocks[3] = {{0, "WORK", false}, {1, "WORK", true}, {2, "HOME", false}};

// The column name of one part of a block, found through the block's entry in
// cardfields::addressBlocks() and the field description.
QString col(const Block &b, cardfields::Part part)
{
    return QString::fromLatin1(cardfields::fields().at(cardfields::addressBlocks().at(b.index).column(part)).column);
}
QString txt(const card::Record &r, const QString &column) { return r.value(column.toLatin1().constData()).toString(); }

// 町域 and 番地 travel as one street line, split again before its first digit.
std::pair<QString, QString> splitStreet(const QString &street)
{
    // Cuts before the first character with a decimal digit value, which full-width digits have
    // too: 本町3丁目5 gives 本町 and 3丁目5; a street without digits stays whole in 町域 with an empty 番地.
    const QString s = street.trimmed();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const int d = s.at(i).digitValue();
        if (d >= 0 && d <= 9)
            return {s.left(i).trimmed(), s.mid(i).trimmed()};
    }
    return {s, QString()};
}

// A phone or mail value as the reader keeps it.
QString contactValue(const QString &raw, bool mail)
{
    // Unescapes and trims, then drops a leading tel: (phones) or mailto: (mail) in any case;
    // vcardOf runs its own escaped value through this to predict what the reader keeps.
    QString value = vcard::unescape(raw).trimmed();
    if (!mail && value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        value = value.mid(4);
    if (mail && value.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        value = value.mid(7);
    return value;
}

// A memo as NOTE gives it back: vCard knows one kind of line break.
QString oneLineBreak(QString v)
{
    // CR LF goes first: replacing lone CRs first would turn each CR LF into two line breaks.
    v.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    v.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return v;
}

// X-MEISI-<column>: a value exactly as the card holds it, for what the
// standard properties would give back otherwise (blanks at the ends, a
// street that splits elsewhere, a reading in hiragana, CR LF in a memo).
const QString kExactPrefix = QStringLiteral("X-MEISI-");

// Backslash, comma and semicolon get a backslash, CR and LF become \r and \n, so the value stays
// on one content line and keeps a CR LF that NOTE would lose; e.g. a;b followed by CR LF is
// written a\;b\r\n.
QString exactEscape(const QString &v)
{
    QString out;
    for (const QChar c : v) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            out += QLatin1Char('\\'), out += c;
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString exactUnescape(const QString &v)
{
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
        // A backslash before n or r gives LF or CR, before anything else that character itself; a
        // backslash at the very end is kept as it is.
        if (c == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v.at(++i);
            out += n == QLatin1Char('n') ? QChar(u'\n') : n == QLatin1Char('r') ? QChar(u'\r') : n;
        } else {
            out += c;
        }
    }
    return out;
}

// The text column an X-MEISI-<column> property names, or -1.
int exactColumn(const QString &property)
{
    // The name must start with X-MEISI- exactly; hyphens then turn back into underscores
    // (X-MEISI-C-R-MEISYO names C_R_MEISYO), the reverse of what vcardOf does.
    if (!property.startsWith(kExactPrefix))
        return -1;
    QString name = property.mid(kExactPrefix.size());
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    const int i = card::columnIndex(name);
    // Index 0, which vcardOf's loop also skips, and any column that is not text give -1, so such
    // properties fall through to the later branches of readVcard.
    return i > 0 && card::columns()[i].type == card::ColumnType::Text ? i : -1;
}

}  // namespace

// Each half goes to half-width katakana on its own; an empty half leaves the other without a
// blank, so やまだ and たろう give ﾔﾏﾀﾞ ﾀﾛｳ, and やまだ with an empty given name gives ﾔﾏﾀﾞ.
QString readingForRoster(const QString &family, const QString &given)
{
    const QString f = halfKana(family.trimmed());
    const QString g = halfKana(given.trimmed());
    if (f.isEmpty())
        return g;
    if (g.isEmpty())
        return f;
    return f + QLatin1Char(' ') + g;
}

QByteArray vcardOf(const card::Record &r, const QStringList &categories, const QList<renmei::Name> &jointNames)
{
    using vcard::contentLine;
    using vcard::escape;
    // Standard properties come first, then the X-MEISI- ones; readBack collects, per column, the
    // text readVcard would rebuild from the standard ones, and the final loop compares each column
    // with it.
    QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // What the reader will make of each column, where it may differ.
    QHash<QString, QString> readBack;
    const QString sei = r.text("SIMEI_MAE"), mei = r.text("SIMEI_ATO");
    // N as family;given with empty additional names, prefix and suffix; the reader trims both
    // halves, hence the trimmed readBack values.
    out += contentLine(QStringLiteral("N"), escape(sei) + QLatin1Char(';') + escape(mei) + QStringLiteral(";;;"));
    readBack.insert(QStringLiteral("SIMEI_MAE"), sei.trimmed());
    readBack.insert(QStringLiteral("SIMEI_ATO"), mei.trimmed());
    // FN joins the names with a blank, or names the company when both are empty, the case in which
    // readVcard does not take FN as a person's name.
    QString fn = sei;
    if (!mei.isEmpty())
        fn += (fn.isEmpty() ? QString() : QStringLiteral(" ")) + mei;
    if (fn.isEmpty())
        fn = companyFull(r);
    out += contentLine(QStringLiteral("FN"), escape(fn));
    // The stored reading is cut at its first blank and written full-width; readBack holds what
    // readingForRoster makes of those halves, which differs from the stored text when it was
    // hiragana or had extra blanks.
    const auto [yf, yg] = splitAtBlank(r.text("YOMI"));
    if (!yf.isEmpty())
        out += contentLine(QStringLiteral("X-PHONETIC-LAST-NAME"), escape(fullWidthKana(yf)));
    if (!yg.isEmpty())
        out += contentLine(QStringLiteral("X-PHONETIC-FIRST-NAME"), escape(fullWidthKana(yg)));
    if (!yf.isEmpty() || !yg.isEmpty())
        out += contentLine(QStringLiteral("SORT-STRING"),
                           escape(fullWidthKana(yf) + (yg.isEmpty() ? QString() : QStringLiteral(" ") + fullWidthKana(yg))));
    readBack.insert(QStringLiteral("YOMI"), readingForRoster(fullWidthKana(yf), fullWidthKana(yg)));
    // ORG carries the name already joined with its type word; the company columns as stored travel
    // in X-MEISI-KAISYA below.
    const QString company = companyFull(r), busyo = r.text("SYOZOKU_BUSYO");
    if (!company.isEmpty() || !busyo.isEmpty())
        out += contentLine(QStringLiteral("ORG"), escape(company) + (busyo.isEmpty() ? QString() : QLatin1Char(';') + escape(busyo)));
    if (!r.text("YAKUSYOKU").isEmpty())
        out += contentLine(QStringLiteral("TITLE"), escape(r.text("YAKUSYOKU")));

    // item numbers the groups of the contact block's properties across the card: each gets its own
    // itemN group and an X-ABLabel of 連絡先 and the contact name, e.g. item1.TEL;TYPE=WORK,VOICE
    // with item1.X-ABLabel:連絡先 大阪支店.
    int item = 0;
    for (const Block &b : kBlocks) {
        const QString meisyo = b.labelled ? r.text("C_R_MEISYO") : QString();
        const QString label = QStringLiteral("連絡先") + (meisyo.isEmpty() ? QString() : QStringLiteral(" ") + meisyo);
        auto putProp = [&](const QString &nameParams, const QString &value) {
            if (b.labelled) {
                const QString g = QStringLiteral("item%1").arg(++item);
                out += contentLine(g + QLatin1Char('.') + nameParams, value);
                out += contentLine(g + QStringLiteral(".X-ABLabel"), escape(label));
            } else {
                out += contentLine(nameParams, value);
            }
        };
        const QString type = QString::fromLatin1(b.type);
        const QString yubin = txt(r, col(b, cardfields::Yubin)), ken = txt(r, col(b, cardfields::Ken)), si = txt(r, col(b, cardfields::Si)),
                      tyo = txt(r, col(b, cardfields::Tyo)), banti = txt(r, col(b, cardfields::Banti)), bilu = txt(r, col(b, cardfields::Bilu));
        // ADR is written only when some part is filled: box empty, extended = ビル等, street = 町域 +
        // 番地, locality = 市郡町村, region = 県, postal code = 〒, country empty, the component order
        // readVcard reads.
        if (!(yubin + ken + si + tyo + banti + bilu).isEmpty())
            putProp(QStringLiteral("ADR;TYPE=") + type,
                 QStringLiteral(";%1;%2;%3;%4;%5;").arg(escape(bilu), escape(tyo + banti), escape(si), escape(ken), escape(yubin)));
        // The reader splits the joined street again, so 本町3丁目 with 番地 5 comes back as 本町 and 3丁目5;
        // those predicted values go into readBack, and the mismatch sends both columns out
        // exactly, as X-MEISI-C-JYUSYO-TYO and X-MEISI-C-BANTI for the company block.
        const auto [tyoBack, bantiBack] = splitStreet(tyo + banti);
        readBack.insert(col(b, cardfields::Yubin), yubin.trimmed());
        readBack.insert(col(b, cardfields::Ken), ken.trimmed());
        readBack.insert(col(b, cardfields::Si), si.trimmed());
        readBack.insert(col(b, cardfields::Tyo), tyoBack);
        readBack.insert(col(b, cardfields::Banti), bantiBack);
        readBack.insert(col(b, cardfields::Bilu), bilu.trimmed());
        for (const cardfields::Part field : {cardfields::Tel, cardfields::Fax, cardfields::Keitai, cardfields::Mail}) {
            const QString v = txt(r, col(b, field));
            const bool mail = field == cardfields::Mail;
            // readBack is filled before the empty check, so an empty phone predicts an empty read;
            // the VOICE, FAX or CELL type written here is what the reader picks the column by.
            readBack.insert(col(b, field), contactValue(escape(v), mail));
            if (v.isEmpty())
                continue;
            putProp(mail ? QStringLiteral("EMAIL;TYPE=INTERNET,%1").arg(type)
                         : QStringLiteral("TEL;TYPE=%1,%2").arg(type, field == cardfields::Tel ? QStringLiteral("VOICE")
                                                                   : field == cardfields::Fax ? QStringLiteral("FAX")
                                                                                            : QStringLiteral("CELL")),
                    escape(v));
        }
        // The reader learns 連絡先名称 only from a labelled property, so it is predicted to come back
        // only when the contact block wrote at least one (item > 0).
        if (b.labelled)
            readBack.insert(QStringLiteral("C_R_MEISYO"), item > 0 ? meisyo.trimmed() : QString());
    }
    if (!r.text("BIKO").isEmpty())
        out += contentLine(QStringLiteral("NOTE"), escape(r.text("BIKO")));
    // NOTE is expected back with LF line breaks only.
    readBack.insert(QStringLiteral("BIKO"), oneLineBreak(r.text("BIKO")));
    if (!categories.isEmpty()) {
        QStringList esc;
        for (const QString &c : categories)
            esc << escape(c);
        out += contentLine(QStringLiteral("CATEGORIES"), esc.join(QLatin1Char(',')));
    }
    // What vCard has no place for, kept for our own reader. A card without
    // a date says so (a file that says nothing is registered today).
    for (const renmei::Name &n : jointNames)
        out += contentLine(QStringLiteral("X-MEISI-RENMEI"), escape(n.simei) + QLatin1Char(';') + escape(n.keisyo));
    out += contentLine(QStringLiteral("X-MEISI-TOROKUBI"), dateText(r.value("TOROKUBI")));
    if (!r.text("GYOSYU_NAME").isEmpty())
        out += contentLine(QStringLiteral("X-MEISI-GYOSYU"), escape(r.text("GYOSYU_NAME")));
    // Written whenever name, type or position is set, as name;type;position; on reading it wins
    // over the split of ORG whichever comes first.
    if (!r.text("KAISYA_NAME").isEmpty() || !r.text("KAISYA_SYURUI").isEmpty() || r.value("KAISYA_ZENGO").toInt() != 0)
        out += contentLine(QStringLiteral("X-MEISI-KAISYA"), escape(r.text("KAISYA_NAME")) + QLatin1Char(';') +
                                                               escape(r.text("KAISYA_SYURUI")) + QLatin1Char(';') +
                                                               QString::number(r.value("KAISYA_ZENGO").toInt()));
    // Every other text column the reader would not give back as it is.
    const auto &cols = card::columns();
    // Starts at 1, skipping column 0; the names skipped below travel in TITLE, ORG, X-MEISI-GYOSYU
    // or X-MEISI-KAISYA.
    for (int i = 1; i < cols.size(); ++i) {
        const QString name = QString::fromLatin1(cols[i].name);
        if (cols[i].type != card::ColumnType::Text || name == QLatin1String("GYOSYU_NAME") || name == QLatin1String("KAISYA_NAME") ||
            name == QLatin1String("KAISYA_SYURUI") || name == QLatin1String("SYOZOKU_BUSYO") || name == QLatin1String("YAKUSYOKU"))
            continue;
        const QString v = r.values.at(i).toString();
        // A column absent from readBack compares with an empty string, so any non-empty value of a
        // column without a standard property is always written exactly.
        if (v != readBack.value(name)) {
            QString prop = name;
            prop.replace(QLatin1Char('_'), QLatin1Char('-'));
            out += contentLine(kExactPrefix + prop, exactEscape(v));
        }
    }
    out += "END:VCARD\r\n";
    return out;
}

namespace {

// The block a property of the card belongs to: 0 company, 1 contact, 2 home,
// -1 when its types do not say.
int blockOf(const vcard::Property &p, const QHash<QString, QString> &labels, QString *meisyo)
{
    // The group's X-ABLabel decides first: a label starting with 連絡先 means the contact block, the
    // rest trimmed being its name (連絡先 大阪支店 gives 大阪支店).
    if (!p.group.isEmpty()) {
        const QString label = labels.value(p.group);
        if (label.startsWith(QStringLiteral("連絡先"))) {
            *meisyo = label.mid(3).trimmed();
            return 1;
        }
    }
    // Otherwise the TYPE list decides, HOME winning over WORK when both are present.
    const QStringList t = p.types();
    if (t.contains(QLatin1String("HOME")))
        return 2;
    if (t.contains(QLatin1String("WORK")))
        return 0;
    return -1;
}

}  // namespace

void readVcard(QIODevice &in, const QList<CompanyType> &types, const EntrySink &sink, ReadResult &result)
{
    // Each card is finished and handed to sink before the next is read; an AppError from
    // parseFileDate or parseZengoText ends the whole read.
    vcard::Reader reader(in);
    vcard::Card vc;
    while (reader.next(vc)) {
        Entry e;
        e.record = emptyRecord();
        card::Record &r = e.record;
        QHash<QString, QString> labels;
        QString fn, phoneticFamily, phoneticGiven, irmcFamily, irmcGiven, sortString, sortAs;
        QStringList notes, overflow;
        bool haveN = false;
        // Two passes come before the main one: group labels must be known before blockOf sees any
        // property, and FN must be known to name the card in e.where, which the date and position
        // parsers quote in their errors.
        for (const vcard::Property &p : vc.props)
            if (p.name == QLatin1String("X-ABLABEL") && !p.group.isEmpty())
                labels.insert(p.group, vcard::unescape(p.value).trimmed());
        for (const vcard::Property &p : vc.props)
            if (p.name == QLatin1String("FN"))
                fn = vcard::unescape(p.value).trimmed();
        const QString who = fn.isEmpty() ? QString() : QStringLiteral("、") + fn;
        // E.g. 3件目のカード（12行目、山田 太郎）; without FN the name part is left out.
        e.where = QStringLiteral("%1件目のカード（%2行目%3）").arg(vc.index).arg(vc.line).arg(who);

        bool privateCompany = false, haveOrg = false, haveDate = false;
        QList<std::pair<int, QString>> exact;
        QString meisyo;
        for (const vcard::Property &p : vc.props) {
            const QString &n = p.name;
            // Only the first N with a non-empty name is taken; a later N matches no branch and is
            // ignored. Additional names are appended to the given name after a blank.
            if (n == QLatin1String("N") && !haveN) {
                const QStringList c = vcard::components(p.value);
                const QString family = c.value(0).trimmed();
                QString given = c.value(1).trimmed();
                if (!c.value(2).trimmed().isEmpty())
                    given += (given.isEmpty() ? QString() : QStringLiteral(" ")) + c.value(2).trimmed();
                if (!family.isEmpty() || !given.isEmpty()) {
                    r.set("SIMEI_MAE", family);
                    r.set("SIMEI_ATO", given);
                    haveN = true;
                }
                // SORT-AS is kept from each N read until a name is found and serves as the last
                // source of the reading.
                sortAs = p.param("SORT-AS");
            } else if (n == QLatin1String("X-PHONETIC-LAST-NAME")) {
                phoneticFamily = vcard::unescape(p.value);
            } else if (n == QLatin1String("X-PHONETIC-FIRST-NAME")) {
                phoneticGiven = vcard::unescape(p.value);
            } else if (n == QLatin1String("SOUND") && p.hasType("X-IRMC-N")) {
                const QStringList c = vcard::components(p.value);
                irmcFamily = c.value(0);
                irmcGiven = c.value(1);
            } else if (n == QLatin1String("SORT-STRING")) {
                sortString = vcard::unescape(p.value);
            } else if (n == QLatin1String("ORG")) {
                const QStringList c = vcard::components(p.value);
                // haveOrg counts any non-blank component, departments included, and decides below
                // whether FN may be a person's name.
                haveOrg = haveOrg || !c.join(QString()).trimmed().isEmpty();
                // Once X-MEISI-KAISYA has set the company columns a later ORG leaves them, and an
                // earlier ORG is overwritten by it, so the exact form wins in either order.
                if (!privateCompany) {
                    QString org = c.value(0).trimmed();
                    r.set("KAISYA_NAME", org);
                    // The first type word in list order that is shorter than the name and stands
                    // on its side wins: with {株式会社, 1}, 株式会社山田商事 gives 山田商事, 株式会社 and 1; words
                    // with position 0 never match.
                    for (const CompanyType &t : types) {
                        if (t.word.isEmpty() || org.size() <= t.word.size())
                            continue;
                        if ((t.zengo == 1 && org.startsWith(t.word)) || (t.zengo == 2 && org.endsWith(t.word))) {
                            r.set("KAISYA_NAME", t.zengo == 1 ? org.mid(t.word.size()).trimmed() : org.left(org.size() - t.word.size()).trimmed());
                            r.set("KAISYA_SYURUI", t.word);
                            r.set("KAISYA_ZENGO", t.zengo);
                            break;
                        }
                    }
                }
                // Every further ORG component is a unit; empty ones are dropped and the rest
                // joined by blanks into 所属.
                QStringList units = c.mid(1);
                units.removeAll(QString());
                r.set("SYOZOKU_BUSYO", units.join(QLatin1Char(' ')));
            } else if (n == QLatin1String("TITLE")) {
                r.set("YAKUSYOKU", vcard::unescape(p.value));
            } else if (n == QLatin1String("NOTE")) {
                notes << vcard::unescape(p.value);
            } else if (n == QLatin1String("CATEGORIES") || n == QLatin1String("X-CATEGORIES")) {
                for (const QString &c : vcard::components(p.value, QLatin1Char(',')))
                    if (!c.trimmed().isEmpty())
                        e.categories << c.trimmed();
            } else if (n == QLatin1String("GENDER")) {
                // Only M and F set 性別; any other gender leaves it empty.
                const QString g = vcard::components(p.value).value(0).trimmed().toUpper();
                if (g == QLatin1String("M"))
                    r.set("SEX", QStringLiteral("男"));
                else if (g == QLatin1String("F"))
                    r.set("SEX", QStringLiteral("女"));
            } else if (const int ec = exactColumn(n); ec > 0) {
                // Kept aside and applied after everything else, so it overrides what the standard
                // properties gave.
                exact.append({ec, exactUnescape(p.value)});
            } else if (n == QLatin1String("X-MEISI-GYOSYU")) {
                r.set("GYOSYU_NAME", vcard::unescape(p.value));
            } else if (n == QLatin1String("X-MEISI-TOROKUBI")) {
                // An empty date still counts as given, so a card written without a date stays
                // without one instead of getting today.
                const auto d = parseFileDate(p.value, e.where, QStringLiteral("登録日"));
                r.set("TOROKUBI", d ? QVariant(*d) : QVariant());
                haveDate = true;
            } else if (n == QLatin1String("X-MEISI-RENMEI")) {
                const QStringList c = vcard::components(p.value);
                const QString keisyo = c.value(1).trimmed();
                // An empty honorific becomes 様.
                e.jointNames.append({c.value(0).trimmed(), keisyo.isEmpty() ? QStringLiteral("様") : keisyo});
            } else if (n == QLatin1String("X-MEISI-KAISYA")) {
                const QStringList c = vcard::components(p.value);
                r.set("KAISYA_NAME", c.value(0));
                r.set("KAISYA_SYURUI", c.value(1));
                r.set("KAISYA_ZENGO", parseZengoText(c.value(2), e.where));
                privateCompany = true;
                haveOrg = haveOrg || !c.join(QString()).trimmed().isEmpty();
            }
        }
        // A card with a company and no person's name is the company's own
        // card: FN then names the company, not a person.
        if (!haveN && !fn.isEmpty() && !haveOrg) {
            // FN is cut at its first blank into family and given name.
            const auto [f, g] = splitAtBlank(fn);
            r.set("SIMEI_MAE", f);
            r.set("SIMEI_ATO", g);
        }

        // Addresses, phones and mail into the three blocks.
        for (const vcard::Property &p : vc.props) {
            const bool adr = p.name == QLatin1String("ADR"), tel = p.name == QLatin1String("TEL"),
                       mail = p.name == QLatin1String("EMAIL");
            if (!adr && !tel && !mail)
                continue;
            QString labelMeisyo;
            const int block = blockOf(p, labels, &labelMeisyo);
            if (block == 1 && !labelMeisyo.isEmpty())
                meisyo = labelMeisyo;
            // A property whose block is known may go only there; one without goes to the first of
            // company, contact and home with room.
            QList<int> order = block >= 0 ? QList<int>{block} : QList<int>{0, 1, 2};
            if (adr) {
                const QStringList c = vcard::components(p.value);
                const auto [tyo, banti] = splitStreet(c.value(2));
                QString bilu = c.value(1).trimmed();
                // The post-office box, if any, goes in front of the extended address in ビル等.
                if (!c.value(0).trimmed().isEmpty())
                    bilu = (c.value(0).trimmed() + QLatin1Char(' ') + bilu).trimmed();
                const QString values[6] = {c.value(5).trimmed(), c.value(4).trimmed(), c.value(3).trimmed(), tyo, banti, bilu};
                const cardfields::Part names[6] = {cardfields::Yubin, cardfields::Ken,   cardfields::Si,
                                                   cardfields::Tyo,   cardfields::Banti, cardfields::Bilu};
                // An address takes a block only when all six of its address columns are still
                // empty, so a second address never mixes into the first; one with no block left
                // becomes a 住所： line in the memo, parts in 〒-to-ビル等 order.
                bool placed = false;
                for (int b : order) {
                    bool free = true;
                    for (const cardfields::Part nm : names)
                        if (!txt(r, col(kBlocks[b], nm)).isEmpty())
                            free = false;
                    if (!free)
                        continue;
                    for (int i = 0; i < 6; ++i)
                        r.set(col(kBlocks[b], names[i]).toLatin1().constData(), values[i]);
                    placed = true;
                    break;
                }
                if (!placed) {
                    QStringList parts;
                    for (int i : {0, 1, 2, 3, 4, 5})
                        if (!values[i].isEmpty())
                            parts << values[i];
                    overflow << QStringLiteral("住所：") + parts.join(QLatin1Char(' '));
                }
                continue;
            }
            const QString value = contactValue(p.value, mail);
            if (value.isEmpty())
                continue;
            const cardfields::Part field = mail                 ? cardfields::Mail
                                           : p.hasType("FAX")  ? cardfields::Fax
                                           : p.hasType("CELL") ? cardfields::Keitai
                                                               : cardfields::Tel;
            // The value goes into the first allowed block whose column is empty; a phone, fax or
            // mobile with nowhere to go is noted with 電話：.
            bool placed = false;
            for (int b : order) {
                const QByteArray c = col(kBlocks[b], field).toLatin1();
                if (r.text(c.constData()).isEmpty()) {
                    r.set(c.constData(), value);
                    placed = true;
                    break;
                }
            }
            if (!placed)
                overflow << (mail ? QStringLiteral("メール：") : QStringLiteral("電話：")) + value;
        }
        // The last contact label that carried a name wins.
        if (!meisyo.isEmpty())
            r.set("C_R_MEISYO", meisyo);

        // The reading.
        QString family = phoneticFamily, given = phoneticGiven;
        // Sources of the reading in order, each used only while both halves are still empty:
        // X-PHONETIC, the IrMC SOUND, SORT-STRING cut at its first blank, then N's SORT-AS split
        // at commas.
        if (family.isEmpty() && given.isEmpty()) {
            family = irmcFamily;
            given = irmcGiven;
        }
        if (family.isEmpty() && given.isEmpty() && !sortString.isEmpty())
            std::tie(family, given) = splitAtBlank(sortString);
        if (family.isEmpty() && given.isEmpty() && !sortAs.isEmpty()) {
            const QStringList c = vcard::components(sortAs, QLatin1Char(','));
            family = c.value(0);
            given = c.value(1);
        }
        r.set("YOMI", readingForRoster(family, given));

        // The memo is the NOTE texts, then the overflow lines, one per line.
        notes << overflow;
        r.set("BIKO", notes.join(QLatin1Char('\n')));
        // Applied last, the exact values replace whatever was derived, 備考 and 読み included, which
        // is what makes vcardOf's output read back unchanged.
        for (const auto &[column, value] : std::as_const(exact))
            r.values[column] = value;
        if (!haveDate)
            r.set("TOROKUBI", QDate::currentDate());  // registered today, as 登録 does
        finishEntry(e, result);
        sink(std::move(e));
    }
}

}  // namespace cardio
