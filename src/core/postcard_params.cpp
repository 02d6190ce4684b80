#include "postcard_params.h"

#include "text.h"

namespace postcard {

QList<std::pair<QString, QString>> reportParams(const SenderValues &s)
{
    QList<std::pair<QString, QString>> out;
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

}  // namespace postcard
