#include "ocr/card_contact.h"

#include "core/text.h"
#include "core/textfold.h"
#include "core/yubin.h"
#include "db/yubin_dict.h"
#include "ocr/names.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace scan {

namespace contact {

namespace {

// A line holding a mail or web address: no blanks (an address has none;
// the readers put them after dots), and the reader's 、 。 , for its dots.
QString addressForm(const QString &ascii)
{
    QString s = ascii;
    s.replace(u'、', u'.').replace(u'。', u'.').replace(u',', u'.').replace(u'，', u'.');
    s.remove(u' ');
    return s;
}

// A domain as written: small letters (domains know no case), and Japan's
// country code, which the readers give as .ip or .jD.
QString domainForm(const QString &domain)
{
    QString d = domain.toLower();
    if (d.endsWith(QLatin1String(".ip")))
        d[d.size() - 2] = u'j';
    return d;
}

// The digits of a number.
int digitCount(const QString &number)
{
    return int(std::count_if(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }));
}

// A Japanese number's length: ten digits, eleven for a mobile or IP phone
// and 0800; an international form (+81) is not checked.
bool rightLength(const QString &number)
{
    if (number.startsWith(u'+'))
        return digitCount(number) >= 9;
    const int n = digitCount(number);
    return number.startsWith(u'0') && (n == 10 || (n == 11 && (isMobile(number) || number.startsWith(QLatin1String("0800")))));
}

// The numbers of one reading of a line. strict: a number begins with 0
// (the Latin reading); else a labelled number read with 9 or 6 for its
// leading 0 (the small 0 of a Gothic face) is mended.
QList<PhoneHit> phonesIn(const QString &text, bool strict)
{
    static const QRegularExpression phoneRe(QStringLiteral(
        "(TEL|Tel|tel|FAX|Fax|fax|携帯|Mobile|MOBILE|Mob|電話|直通|代表|T|F|M)?\\s*[.:：]?\\s*(\\+?\\(?[0-9][0-9]{1,4}\\)?[\\s-]*[0-9]{1,4}[\\s-]*[0-9]{3,4})"));
    static const QRegularExpression strictRe(QStringLiteral(
        "(TEL|Tel|tel|FAX|Fax|fax|Mobile|MOBILE|Mob|T|F|M)?\\s*[.:]?\\s*(\\+?\\(?0[0-9]{1,4}\\)?[\\s-]*[0-9]{1,4}[\\s-]*[0-9]{3,4})"));
    QString t = text;
    if (strict) {
        // The Latin model's figures inside a number may come as letters:
        // 0 as @, O or o; 5 as S; 1 as l or I; 8 as B.
        static const QRegularExpression look(QStringLiteral("(?<=[0-9\\s-])[@OoSlIB](?=[0-9-])|(?<=[0-9]-)[@OoSlIB]|[@OoSlIB](?=[0-9]{1,4}-[0-9])"));
        QString mended;
        qsizetype from = 0;
        for (auto it = look.globalMatch(t); it.hasNext();) {
            const auto m = it.next();
            static const QHash<QChar, QChar> digit{{u'@', u'0'}, {u'O', u'0'}, {u'o', u'0'}, {u'S', u'5'},
                                                   {u'l', u'1'}, {u'I', u'1'}, {u'B', u'8'}};
            mended += t.mid(from, m.capturedStart() - from) + digit.value(m.captured()[0]);
            from = m.capturedEnd();
        }
        t = mended + t.mid(from);
    }
    QList<PhoneHit> out;
    auto it = (strict ? strictRe : phoneRe).globalMatch(t);
    while (it.hasNext()) {
        const auto m = it.next();
        PhoneHit h{m.captured(1).toUpper(), phoneForm(m.captured(2)), strict};
        if (!h.number.startsWith(u'0') && !h.number.startsWith(u'+')) {
            if (h.label.isEmpty())
                continue;
            h.number[0] = u'0';
        }
        if (digitCount(h.number) < 9)
            continue;
        out << h;
    }
    return out;
}

// A mobile number's 0 after its first figure read as 9 or 6 (099-, 096-):
// mobile numbers begin 070, 080, 090.
void mendMobilePrefix(PhoneHit &h)
{
    static const QRegularExpression re(QStringLiteral("^0[789][1-9]-[0-9]{4}-[0-9]{4}$"));
    if ((h.label == QStringLiteral("携帯") || h.label.startsWith(u'M')) && re.match(h.number).hasMatch())
        h.number[2] = u'0';
}

}  // namespace

// Full-width letters, digits and signs as ASCII, dashes between digits as
// '-': the form the patterns below read.
QString asciiForm(const QString &text)
{
    QString s;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        auto digitAt = [&](qsizetype j) {
            return j >= 0 && j < text.size() && (text[j].isDigit() || (text[j].unicode() >= 0xFF10 && text[j].unicode() <= 0xFF19));
        };
        if (u >= 0xFF01 && u <= 0xFF5E && u != 0xFF5C)
            s += QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            s += u' ';
        else if (u == 0x2010 || u == 0x2011 || u == 0x2012 || u == 0x2013 || u == 0x2014 || u == 0x2015 ||
                 u == 0x2212 || u == 0x2500)
            s += u'-';
        else if ((u == 0x30FC || u == 0xFF70 || u == u'|' || u == 0xFF5C || u == 0x4E00) && digitAt(i - 1) && digitAt(i + 1))
            s += u'-';  // ー, a bar or 一 between digits is a hyphen; in words it stays
        else
            s += text[i];
    }
    return s;
}

// The mail address in a line (empty: none that has an address's form).
QString mailIn(const QString &ascii)
{
    static const QRegularExpression mailRe(QStringLiteral(
        "([A-Za-z0-9_%+-]+(?:\\.[A-Za-z0-9_%+-]+)*)@([A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,})"));
    // The label the reader ran into the address (E-mailk.suzuki@).
    static const QRegularExpression label(QStringLiteral("^.*(?:E-?mail|mail)[:.]?"), QRegularExpression::CaseInsensitiveOption);
    const auto m = mailRe.match(addressForm(ascii).remove(label));
    return m.hasMatch() ? m.captured(1) + u'@' + domainForm(m.captured(2)) : QString();
}

// The web address in a line.
QString urlIn(const QString &ascii)
{
    static const QRegularExpression urlRe(QStringLiteral(
        "((?:https?://|www\\.)([A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,})(/[A-Za-z0-9./_%~?=&#:-]*)?)"));
    const auto m = urlRe.match(addressForm(ascii));
    if (!m.hasMatch())
        return {};
    QString url = m.captured(1);
    QString host = domainForm(m.captured(2));
    // www with a w misread (wew, sww): three letters with a w, before a
    // domain of two parts or more.
    static const QRegularExpression www(QStringLiteral("^(?=[a-z]{0,2}w)[a-z]{3}\\.(?=[a-z0-9-]+\\.[a-z])"));
    host.replace(www, QStringLiteral("www."));
    url.replace(m.capturedStart(2) - m.capturedStart(1), m.capturedLength(2), host);
    return url;
}

int editDistance(const QString &a, const QString &b)
{
    QList<int> prev(b.size() + 1), cur(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        prev[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (int j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// Mobile and IP phone numbers: 070, 080, 090 (and 050, 060), eleven digits.
bool isMobile(const QString &number)
{
    static const QRegularExpression re(QStringLiteral("^0[5-9]0"));
    return re.match(number).hasMatch();
}

// The numbers of a line from both readings: one for one where both found
// as many, the Latin one where it has a right length, the label that was read.
QList<PhoneHit> phonesOf(const QString &ascii, const QString &latinAscii)
{
    QList<PhoneHit> own = phonesIn(ascii, false);
    for (PhoneHit &h : own)
        mendMobilePrefix(h);
    if (latinAscii.isEmpty())
        return own;
    const QList<PhoneHit> latin = phonesIn(latinAscii, true);
    auto good = [](const QList<PhoneHit> &l) {
        return int(std::count_if(l.begin(), l.end(), [](const PhoneHit &h) { return rightLength(h.number); }));
    };
    if (latin.size() != own.size())
        return good(latin) >= good(own) && !latin.isEmpty() ? latin : own;
    QList<PhoneHit> out;
    for (int j = 0; j < own.size(); ++j) {
        PhoneHit h = rightLength(latin[j].number) || !rightLength(own[j].number) ? latin[j] : own[j];
        // The Japanese reading knows 携帯; the Latin one TEL and FAX.
        h.label = latin[j].label.isEmpty() || own[j].label == QStringLiteral("携帯") ? own[j].label : latin[j].label;
        out << h;
    }
    return out;
}

// The mail and the web address of a card mostly share their domain: where
// they differ by a letter or two, the surer reading stands for both.
void agreeDomains(QList<Field> &fields)
{
    auto find = [&](const char *col) {
        return std::find_if(fields.begin(), fields.end(), [&](const Field &f) { return f.column == QLatin1String(col); });
    };
    const auto mail = find("C_E_MAIL"), url = find("C_BIKO");
    if (mail == fields.end() || url == fields.end())
        return;
    static const QRegularExpression hostRe(QStringLiteral("^(?:https?://)?(?:www\\.)?([^/]+)"));
    const qsizetype at = mail->value.indexOf(u'@');
    const auto h = hostRe.match(url->value);
    if (at < 0 || !h.hasMatch())
        return;
    const QString mailDomain = mail->value.mid(at + 1), urlDomain = h.captured(1);
    const int d = editDistance(mailDomain, urlDomain);
    if (d == 0 || d > 2 || std::min(mailDomain.size(), urlDomain.size()) < 6)
        return;
    if (mail->confidence >= url->confidence)
        url->value.replace(h.capturedStart(1), h.capturedLength(1), mailDomain);
    else
        mail->value = mail->value.left(at + 1) + urlDomain;
}

// A line labelled as a mail address whose @ was misread (watanabefouka.jp):
// the @ is the sign after the owner's family name.
QString mailWithoutAt(const Line &line, const QString &familyReading)
{
    // E-mail as the readers give it on a poor picture: Esail, E-aaiJ.
    static const QRegularExpression labelRe(QStringLiteral("^[^A-Za-z]*(?:E-?[a-z]{3,4}[1il]?|mail)[:.]?"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression domainRe(QStringLiteral("^[a-z0-9-]+(?:\\.[a-z0-9-]+)*\\.[a-z]{2,}$"));
    static const QRegularExpression localRe(QStringLiteral("^[a-z0-9_%+-]+(?:\\.[a-z0-9_%+-]+)*$"));
    for (const QString &reading : {line.latin, line.text}) {
        const QString a = addressForm(asciiForm(reading));
        const auto label = labelRe.match(a);
        if (!label.hasMatch())
            continue;
        const QString t = a.mid(label.capturedEnd()).toLower();
        for (const QString &sp : names::romajiSpellings(familyReading)) {
            const qsizetype at = t.indexOf(sp);
            if (at < 0 || at + sp.size() + 1 >= t.size())
                continue;
            QString local = t.left(at + sp.size());
            const QString domain = domainForm(t.mid(at + sp.size() + 1));
            // Specks before the address are no part of it.
            while (!local.isEmpty() && !localRe.match(local).hasMatch())
                local.remove(0, 1);
            if (localRe.match(local).hasMatch() && domainRe.match(domain).hasMatch())
                return local + u'@' + domain;
        }
    }
    return {};
}

// A mail address is mostly made of its owner's name (i.suzuki, suzuki-ichiro):
// a part of it one or two letters away from the name's spelling was misread
// (small type: m read as a or n, e as c), and so is an initial that is not
// the given name's when the card spells the name in Latin letters.
void mendMailByName(QList<Field> &fields, const QString &familyReading, const QString &givenReading, bool givenSure)
{
    auto mail = std::find_if(fields.begin(), fields.end(), [](const Field &f) { return f.column == QLatin1String("C_E_MAIL"); });
    if (mail == fields.end() || familyReading.isEmpty())
        return;
    const qsizetype at = mail->value.indexOf(u'@');
    if (at <= 0)
        return;
    const QStringList family = names::romajiSpellings(familyReading), given = names::romajiSpellings(givenReading);
    QStringList parts;  // the parts and the signs between them
    QString cur;
    for (const QChar c : mail->value.left(at)) {
        if (c == u'.' || c == u'_' || c == u'-') {
            parts << cur << QString(c);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << cur;
    bool familyFound = false, mended = false;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString p = parts[i].toLower();
        if (p.size() < 3)
            continue;
        QString best;
        int bestD = 1 << 30;
        bool isFamily = false;
        for (const QStringList *set : {&family, &given})
            for (const QString &sp : *set) {
                const int d = editDistance(p, sp);
                if (d < bestD) {
                    bestD = d;
                    best = sp;
                    isFamily = set == &family;
                }
            }
        if (bestD > std::max<int>(1, int(p.size()) / 3))
            continue;
        familyFound |= isFamily;
        if (bestD > 0 || parts[i] != p) {
            parts[i] = best;
            mended = true;
        }
    }
    // An initial beside the family name: the given name's.
    if (givenSure && familyFound && parts.size() == 3 && !given.isEmpty()) {
        for (qsizetype i : {qsizetype(0), qsizetype(2)})
            if (parts[i].size() <= 2 && parts[i].toLower() != given.first().left(1)) {
                parts[i] = given.first().left(1);
                mended = true;
            }
    }
    if (mended) {
        mail->value = parts.join(QString()) + mail->value.mid(at);
        mail->confidence = std::min(mail->confidence, 70);
    }
}

}  // namespace contact

using contact::asciiForm;

QString phoneForm(const QString &text)
{
    QString s = asciiForm(text);
    QString out;
    for (const QChar c : s)
        if (c.isDigit() || c == u'-' || c == u'(' || c == u')' || c == u'+')
            out += c;
    // Digits only, two too many: the two hyphens were read as 1 (a bar in
    // vertical writing). A split into area, exchange and four digits of
    // ten digits (eleven for a mobile) tells where they stood.
    if (out.size() == 12 || out.size() == 13) {
        static const QRegularExpression digitsOnly(QStringLiteral("^0[0-9]+$"));
        if (digitsOnly.match(out).hasMatch()) {
            const bool mobile = out.size() == 13;
            for (int i = 2; i < out.size() - 6; ++i)
                for (int j = i + 2; j < out.size() - 4; ++j) {
                    if (out[i] != u'1' || out[j] != u'1' || j != out.size() - 5)
                        continue;
                    const QString a = out.left(i), b = out.mid(i + 1, j - i - 1), c = out.mid(j + 1);
                    // Of two-digit area codes only 03, 04 and 06 exist.
                    const bool area = a.size() != 2 || a == QLatin1String("03") || a == QLatin1String("04") ||
                                      a == QLatin1String("06");
                    if ((mobile && a.size() == 3 && b.size() == 4) || (!mobile && a.size() + b.size() == 6 && a.size() <= 5 && area))
                        return a + u'-' + b + u'-' + c;
                }
        }
    }
    return out;
}

}  // namespace scan
