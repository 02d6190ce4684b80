/*
 * Turns the sender's stored values into (parameter, value) pairs for the postcard reports, with a
 * second list that only the vertical card uses. Postcard settings are loaded from and saved to the
 * environment file's 印刷オプション section. The offset is stored as text that formatOffset() writes and
 * parseOffset() reads back.
 */
#include "postcard_params.h"

#include "address_row.h"
#include "envfile.h"
#include "profile.h"
#include "text.h"

#include <cmath>

namespace postcard {

QList<std::pair<QString, QString>> reportParams(const SenderValues &s)
{
    QList<std::pair<QString, QString>> out;
    // Only a non-empty code gets the 〒 prefix. The name and both address lines are added even when
    // empty.
    if (!s.yubin.isEmpty())
        out.append({QStringLiteral("prm_yubin"), QStringLiteral("〒") + s.yubin});
    out.append({QStringLiteral("prm_atena"), s.sasidasinin});
    out.append({QStringLiteral("prm_jyusyo1"), s.jyusyo1});
    out.append({QStringLiteral("prm_jyusyo2"), s.jyusyo2});
    if (!s.tel.isEmpty())
        out.append({QStringLiteral("prm_tel"), QStringLiteral("TEL ") + ZenToHan(s.tel)});
    if (!s.fax.isEmpty())
        out.append({QStringLiteral("prm_fax"), QStringLiteral("FAX ") + ZenToHan(s.fax)});
    if (!s.mail.isEmpty())
        out.append({QStringLiteral("prm_mail"), QStringLiteral("Mail ") + ZenToHan(s.mail)});
    return out;
}

QList<std::pair<QString, QString>> senderLayoutParams(const SenderValues &s)
{
    QString digits;
    // Only ASCII digits left after ZenToHan are kept, so "123-4567" gives the seven digits
    // 1234567.
    for (QChar c : ZenToHan(s.yubin))
        if (c.isDigit() && c.unicode() < 0x80)
            digits.append(c);
    QList<std::pair<QString, QString>> out;
    // Any other count, such as six digits, adds no prm_s_yubin parameter at all.
    if (digits.size() == 7)
        for (int i = 0; i < 7; ++i)
            out.append({QStringLiteral("prm_s_yubin%1").arg(i + 1), QString(digits.at(i))});
    // The first line also goes through tateNumerals after toFullWidth; the second gets only
    // toFullWidth.
    out.append({QStringLiteral("prm_tate_jyusyo1"), tateNumerals(toFullWidth(s.jyusyo1))});
    out.append({QStringLiteral("prm_tate_jyusyo2"), toFullWidth(s.jyusyo2)});
    return out;
}

bool parseOffset(const QString &text, double *x, double *y)
{
    const QStringList parts = ZenToHan(text).split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool okX = false, okY = false;
    // "1.5, -2" splits into "1.5" and " -2" and reads as 1.5 and -2 after trimming.
    const double vx = parts[0].trimmed().toDouble(&okX), vy = parts[1].trimmed().toDouble(&okY);
    // Exactly 20 is accepted and 20.1 is rejected. Three parts, or an empty part, also fail.
    if (!okX || !okY || std::abs(vx) > kMaxOffsetMm || std::abs(vy) > kMaxOffsetMm)
        return false;
    *x = vx;
    *y = vy;
    return true;
}

QString formatOffset(double x, double y)
{
    // One decimal each, for example (1, -2) gives "1.0,-2.0".
    return QStringLiteral("%1,%2").arg(x, 0, 'f', 1).arg(y, 0, 'f', 1);
}

PrintSettings loadSettings()
{
    const ProfileFile env = env::file();
    PrintSettings s;
    // Only "1" selects the vertical layout; a missing or other value leaves Yoko.
    s.layout = env.read(kSettingsSection, QStringLiteral("LAYOUT")) == QLatin1String("1") ? Layout::Tate : Layout::Yoko;
    const QString keisyo = env.read(kSettingsSection, QStringLiteral("KEISYO"));
    // A stored honorific not listed in honorifics() leaves the default 様.
    if (honorifics().contains(keisyo))
        s.keisyo = keisyo;
    s.withCompany = env.read(kSettingsSection, QStringLiteral("KAISYA")) == QLatin1String("1");
    // A value that is no offset counts as none rather than moving the print.
    double x = 0, y = 0;
    if (parseOffset(env.read(kSettingsSection, QStringLiteral("OFFSET")), &x, &y)) {
        s.offsetX = x;
        s.offsetY = y;
    }
    return s;
}

void saveSettings(const PrintSettings &s)
{
    ProfileFile env = env::file();
    // Each write reads and replaces the whole file. If a later write throws, the keys written
    // before it stay changed.
    env.write(kSettingsSection, QStringLiteral("LAYOUT"), s.layout == Layout::Tate ? QStringLiteral("1") : QStringLiteral("0"));
    env.write(kSettingsSection, QStringLiteral("KEISYO"), s.keisyo);
    env.write(kSettingsSection, QStringLiteral("KAISYA"), s.withCompany ? QStringLiteral("1") : QStringLiteral("0"));
    env.write(kSettingsSection, QStringLiteral("OFFSET"), formatOffset(s.offsetX, s.offsetY));
}


}  // namespace postcard
