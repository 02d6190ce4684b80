/*
 * Builds once the field table of the detail inquiry screen. Each DetailField gives a control name,
 * caption, field name, column, kind, input mode, edit mode, area, and a row, first slot and span.
 * build() lists the person and main-company fields by hand, then addBlock appends three 11-field
 * address blocks (company, contact, home) from parallel name arrays. detailFields() keeps the
 * result in a function-local static. pageCaption gives the titles of the Main, Contact and Home
 * areas and an empty string for any other area.
 */
#include "syokai_detail.h"

namespace syokai {

namespace {
using K = Kind;
using I = ImeMode;
using M = Mode;
using A = Area;

// One address block, 〒 to memo, from its first row on.
void addBlock(QVector<DetailField> &t, A area, int row0, const char *const controls[11], const char *const fields[11],
              const char *const columns[11], const char *memoCaption)
{
    // Only the first ten entries take a caption from here; the eleventh, the memo, takes
    // memoCaption. Rows, slots and spans fill four rows of four slots: 番地 (i = 4) sits at row0 +
    // 1, slot 0, span 2; ﾋﾞﾙ等 takes slots 2 and 3; the memo spans all four.
    static const char *const captions[10] = {"〒", "県", "市郡町村", "町域", "番地", "ﾋﾞﾙ等", " tel", "fax", "携帯", "mail"};
    // One input mode per entry, in the same order as the captions. 番地 alone uses I::Closed, and
    // the memo uses Hiragana.
    static const I imes[11] = {I::Off, I::Hiragana, I::Hiragana, I::Hiragana, I::Closed, I::Hiragana,
                               I::Off, I::Off, I::Off, I::Off, I::Hiragana};
    // 〒 県 市郡町村 町域 / 番地 ﾋﾞﾙ等 / tel fax 携帯 mail / memo
    static const int rows[11] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 2, 3};
    static const int firstSlot[11] = {0, 1, 2, 3, 0, 2, 0, 1, 2, 3, 0};
    static const int spans[11] = {1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 4};
    // Every block field is K::Text and M::ReadOnly. All three name arrays must list their 11
    // entries in the caption order, or names, captions and layout fall out of step.
    for (int i = 0; i < 11; ++i)
        t.append({controls[i], i < 10 ? captions[i] : memoCaption, fields[i], columns[i], K::Text, imes[i], M::ReadOnly,
                  area, row0 + rows[i], firstSlot[i], spans[i]});
}

QVector<DetailField> build()
{
    // Person fields fill rows 0 and 1 of four slots, and only the number has M::None and
    // K::Number. KAISYA_ZENGO is K::Hidden with row 0, slot 0 and span 0.
    QVector<DetailField> t = {
        // person area
        {"cxDBTextEdit4", "Ｎｏ", "M_NO", "M_NO", K::Number, I::Default, M::None, A::Person, 0, 0, 1},
        {"cxDBTextEdit_sei", "姓", "SEI", "SIMEI_MAE", K::Text, I::Hiragana, M::ReadOnly, A::Person, 0, 1, 1},
        {"cxDBTextEdit_mei", "名", "MEI", "SIMEI_ATO", K::Text, I::Hiragana, M::ReadOnly, A::Person, 0, 2, 1},
        {"cxDBTextEdit_yomi", "読み", "YOMI", "YOMI", K::Text, I::HalfKatakana, M::ReadOnly, A::Person, 0, 3, 1},
        {"cxDBComboBox_sex", "性別", "SEX", "SEX", K::Combo, I::Default, M::ReadOnly, A::Person, 1, 0, 1},
        {"cxDBTextEdit_biko", "備考", "BIKO", "BIKO", K::Text, I::Hiragana, M::ReadOnly, A::Person, 1, 1, 2},
        {"cxDBDateEdit_hizuke", "日付", "HIZUKE", "TOROKUBI", K::Date, I::Default, M::ReadOnly, A::Person, 1, 3, 1},
        // 会社/団体(ﾒｲﾝ)
        {"cxDBTextEdit_c_syamei", "社  名", "KAISYA_NAME", "KAISYA_NAME", K::Text, I::Default, M::ReadOnly, A::Main, 0, 0, 2},
        {"cxDBButtonEdit_syurui", "種類", "KAISYA_SYURUI", "KAISYA_SYURUI", K::ButtonText, I::Hiragana, M::Enabled, A::Main, 0, 2, 1},
        {"cxDBTextEdit_kaisya_zengo", "", "KAISYA_ZENGO", "KAISYA_ZENGO", K::Hidden, I::Default, M::None, A::Main, 0, 0, 0},
        {"cxDBButtonEdit_gyosyu", "業種", "GYOSYU_NAME", "GYOSYU_NAME", K::ButtonText, I::Hiragana, M::Enabled, A::Main, 0, 3, 1},
        {"cxDBTextEdit_syozoku", "所属", "SYOZOKU", "SYOZOKU_BUSYO", K::Text, I::Hiragana, M::ReadOnly, A::Main, 1, 0, 2},
        {"cxDBTextEdit_yakusyoku", "役職", "YAKUSYOKU", "YAKUSYOKU", K::Text, I::Hiragana, M::ReadOnly, A::Main, 1, 2, 2},
    };
    static const char *const cCtl[11] = {"cxDBTextEdit_c_yubin", "cxDBTextEdit_c_ken", "cxDBTextEdit_c_si", "cxDBTextEdit_c_tyo",
                                         "cxDBTextEdit_banti", "cxDBTextEdit_bilu", "cxDBTextEdit_c_tel", "cxDBTextEdit_c_fax",
                                         "cxDBTextEdit_c_keitai", "cxDBTextEdit_c_mail", "cxDBTextEdit_c_biko"};
    static const char *const cFld[11] = {"C_YUBIN", "C_KEN", "C_SI", "C_TYO", "C_BANTI", "C_BILU",
                                         "C_TEL", "C_FAX", "C_KEITAI", "C_E_MAIL", "C_BIKO"};
    // Field and column names differ only in the address parts; for example, the C_KEN field reads
    // column C_JYUSYO_KEN.
    static const char *const cCol[11] = {"C_YUBIN", "C_JYUSYO_KEN", "C_JYUSYO_SI", "C_JYUSYO_TYO", "C_BANTI", "C_BILU",
                                         "C_TEL", "C_FAX", "C_KEITAI", "C_E_MAIL", "C_BIKO"};
    // The company block starts at row 2, below the two rows of company fields above; the contact
    // block starts at row 1 and the home block at row 0.
    addBlock(t, A::Main, 2, cCtl, cFld, cCol, "会社メモ");

    // 名称 takes row 0, slots 0 and 1 of the contact area, which is why that block begins at row 1.
    t.append({"cxDBTextEdit_c_r_meisyo", "名　称", "C_R_MEISYO", "C_R_MEISYO", K::Text, I::Hiragana, M::ReadOnly, A::Contact, 0, 0, 2});
    static const char *const rCtl[11] = {"cxDBTextEdit_c_r_yubin", "cxDBTextEdit_c_r_ken", "cxDBTextEdit_c_r_si",
                                         "cxDBTextEdit_c_r_tyo", "cxDBTextEdit_c_r_banti", "cxDBTextEdit_c_r_bilu",
                                         "cxDBTextEdit_c_r_tel", "cxDBTextEdit_c_r_fax", "cxDBTextEdit_c_r_keitai",
                                         "cxDBTextEdit_c_r_mail", "cxDBTextEdit_c_r_biko"};
    static const char *const rFld[11] = {"C_R_YUBIN", "C_R_KEN", "C_R_SI", "C_R_TYO", "C_R_BANTI", "C_R_BILU",
                                         "C_R_TEL", "C_R_FAX", "C_R_KEITAI", "C_R_E_MAIL", "C_R_BIKO"};
    static const char *const rCol[11] = {"C_R_YUBIN", "C_R_JYUSYO_KEN", "C_R_JYUSYO_SI", "C_R_JYUSYO_TYO", "C_R_BANTI",
                                         "C_R_BILU", "C_R_TEL", "C_R_FAX", "C_R_KEITAI", "C_R_E_MAIL", "C_R_BIKO"};
    addBlock(t, A::Contact, 1, rCtl, rFld, rCol, "連絡先ﾒﾓ");

    static const char *const pCtl[11] = {"cxDBTextEdit_p_yubin", "cxDBTextEdit_p_ken", "cxDBTextEdit_p_si",
                                         "cxDBTextEdit_p_tyo", "cxDBTextEdit_p_banti", "cxDBTextEdit_p_bilu",
                                         "cxDBTextEdit_p_tel", "cxDBTextEdit_p_fax", "cxDBTextEdit_p_keitai",
                                         "cxDBTextEdit_p_mail", "cxDBTextEdit_p_biko"};
    static const char *const pFld[11] = {"P_YUBIN", "P_KEN", "P_SI", "P_TYO", "P_BANTI", "P_BILU",
                                         "P_TEL", "P_FAX", "P_KEITAI", "P_E_MAIL", "P_BIKO"};
    static const char *const pCol[11] = {"P_YUBIN", "P_JYUSYO_KEN", "P_JYUSYO_SI", "P_JYUSYO_TYO", "P_BANTI", "P_BILU",
                                         "P_TEL", "P_FAX", "P_KEITAI", "P_E_MAIL", "P_BIKO"};
    addBlock(t, A::Home, 0, pCtl, pFld, pCol, "自宅メモ");
    return t;
}
}  // namespace

const QVector<DetailField> &detailFields()
{
    // Built on the first call as a function-local static; the returned reference stays valid for
    // the program's life.
    static const QVector<DetailField> t = build();
    return t;
}

// Area::Person and any other area not listed return an empty string.
const char *pageCaption(Area a)
{
    switch (a) {
    case Area::Main:
        return "会社/団体(ﾒｲﾝ)";
    case Area::Contact:
        return "会社/団体(連絡先等)";
    case Area::Home:
        return "自　宅";
    default:
        return "";
    }
}

}  // namespace syokai
