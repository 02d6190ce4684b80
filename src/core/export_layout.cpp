#include "core/export_layout.h"

const QStringList &listExportBands()
{
    static const QStringList bands{QStringLiteral("共通"), QStringLiteral("会社"),
                                   QStringLiteral("連絡先"), QStringLiteral("自宅")};
    return bands;
}

const QList<ListExportColumn> &listExportColumns()
{
    using T = ExportCellType;
    static const QList<ListExportColumn> columns{
        {QStringLiteral("M_NO"), QStringLiteral("Ｎｏ"), 0, 28, T::Number},
        {QStringLiteral("SIMEI_MAE"), QStringLiteral("姓"), 0, 51, T::Text},
        {QStringLiteral("SIMEI_ATO"), QStringLiteral("名"), 0, 48, T::Text},
        {QStringLiteral("TOROKUBI"), QStringLiteral("登録日"), 0, 0, T::Date},
        {QStringLiteral("YOMI"), QStringLiteral("読み"), 0, 85, T::Text},
        {QStringLiteral("SEX"), QStringLiteral("性別"), 0, 31, T::Text},
        {QStringLiteral("BIKO"), QStringLiteral("備考"), 0, 100, T::Text},
        {QStringLiteral("KAISYA_NAME"), QStringLiteral("会社名"), 0, 100, T::Text},
        {QStringLiteral("KAISYA_ZENGO"), QStringLiteral("前後"), 0, 36, T::Number},
        {QStringLiteral("KAISYA_SYURUI"), QStringLiteral("会社種類"), 0, 80, T::Text},
        {QStringLiteral("GYOSYU_NAME"), QStringLiteral("業種"), 0, 100, T::Text},
        {QStringLiteral("SYOZOKU_BUSYO"), QStringLiteral("所属部署"), 0, 100, T::Text},
        {QStringLiteral("YAKUSYOKU"), QStringLiteral("役職"), 0, 50, T::Text},

        {QStringLiteral("C_YUBIN"), QStringLiteral("郵便"), 1, 56, T::Text},
        {QStringLiteral("C_JYUSYO_KEN"), QStringLiteral("都道府県"), 1, 0, T::Text},
        {QStringLiteral("C_JYUSYO_SI"), QStringLiteral("市郡町村"), 1, 0, T::Text},
        {QStringLiteral("C_JYUSYO_TYO"), QStringLiteral("町域"), 1, 0, T::Text},
        {QStringLiteral("C_BANTI"), QStringLiteral("番地"), 1, 77, T::Text},
        {QStringLiteral("C_BILU"), QStringLiteral("ビル等"), 1, 100, T::Text},
        {QStringLiteral("C_TEL"), QStringLiteral("電話"), 1, 81, T::Text},
        {QStringLiteral("C_FAX"), QStringLiteral("FAX"), 1, 81, T::Text},
        {QStringLiteral("C_KEITAI"), QStringLiteral("携帯"), 1, 81, T::Text},
        {QStringLiteral("C_E_MAIL"), QStringLiteral("メール"), 1, 200, T::Text},
        {QStringLiteral("C_BIKO"), QStringLiteral("備考"), 1, 100, T::Text},

        {QStringLiteral("C_R_MEISYO"), QStringLiteral("連絡先名"), 2, 103, T::Text},
        {QStringLiteral("C_R_YUBIN"), QStringLiteral("郵便"), 2, 0, T::Text},
        {QStringLiteral("C_R_JYUSYO_KEN"), QStringLiteral("都道府県"), 2, 56, T::Text},
        {QStringLiteral("C_R_JYUSYO_SI"), QStringLiteral("市郡町村"), 2, 56, T::Text},
        {QStringLiteral("C_R_JYUSYO_TYO"), QStringLiteral("町域"), 2, 55, T::Text},
        {QStringLiteral("C_R_BANTI"), QStringLiteral("番地"), 2, 93, T::Text},
        {QStringLiteral("C_R_BILU"), QStringLiteral("ビル等"), 2, 100, T::Text},
        {QStringLiteral("C_R_TEL"), QStringLiteral("電話"), 2, 81, T::Text},
        {QStringLiteral("C_R_FAX"), QStringLiteral("FAX"), 2, 78, T::Text},
        {QStringLiteral("C_R_KEITAI"), QStringLiteral("携帯"), 2, 84, T::Text},
        {QStringLiteral("C_R_E_MAIL"), QStringLiteral("メール"), 2, 152, T::Text},
        {QStringLiteral("C_R_BIKO"), QStringLiteral("備考"), 2, 100, T::Text},

        {QStringLiteral("P_YUBIN"), QStringLiteral("郵便"), 3, 0, T::Text},
        {QStringLiteral("P_JYUSYO_KEN"), QStringLiteral("都道府県"), 3, 57, T::Text},
        {QStringLiteral("P_JYUSYO_SI"), QStringLiteral("市郡町村"), 3, 53, T::Text},
        {QStringLiteral("P_JYUSYO_TYO"), QStringLiteral("町域"), 3, 0, T::Text},
        {QStringLiteral("P_BANTI"), QStringLiteral("番地"), 3, 100, T::Text},
        {QStringLiteral("P_BILU"), QStringLiteral("ビル等"), 3, 100, T::Text},
        {QStringLiteral("P_TEL"), QStringLiteral("電話"), 3, 79, T::Text},
        {QStringLiteral("P_FAX"), QStringLiteral("FAX"), 3, 77, T::Text},
        {QStringLiteral("P_KEITAI"), QStringLiteral("携帯"), 3, 84, T::Text},
        {QStringLiteral("P_E_MAIL"), QStringLiteral("メール"), 3, 147, T::Text},
        {QStringLiteral("P_BIKO"), QStringLiteral("備考"), 3, 100, T::Text},
    };
    return columns;
}
