/*
 * Builds the description of every card field once: single fields for the person and the company,
 * then the three address blocks (company, contact, home) generated from one part table with
 * per-block prefixes, captions, e-mail lengths, export widths and rows. fields() holds the list;
 * indexOf, field and addressBlocks look into it by column name, so their indexes depend on the
 * order build() appends in. pageCaption gives the captions of the pages.
 */
#include "core/cardfields.h"

#include <QHash>

namespace cardfields {

namespace {

using K = Kind;
using I = Ime;
using P = Page;

// One address block, 〒 to memo. Its parts are alike in all three blocks but
// for the prefix, the memo's caption, the e-mail's length and the export widths.
struct BlockSpec {
    const char *prefix;       // column prefix
    const char *message;      // prefix of the captions in messages
    const char *memoCaption;  // on the form
    // Byte length of E_MAIL in this block; a part with 0 bytes takes it.
    int mailBytes;
    int widths[PartCount];    // in the export
    Page page;
    // Added to each part's row: the contact block starts at 1, so its 番地 (part row 1) lands on row
    // 2.
    int firstRow;
};

// Index order is the block number used throughout: 0 company, 1 contact, 2 home; widths follow the
// part order of kParts.
const BlockSpec kBlocks[3] = {
    {"C_", "会社", "会社メモ", 100, {56, 0, 0, 0, 77, 100, 81, 81, 81, 200, 100}, P::Company, 2},
    {"C_R_", "連絡先", "連絡先ﾒﾓ", 80, {0, 56, 56, 55, 93, 100, 81, 78, 84, 152, 100}, P::Contact, 1},
    {"P_", "自宅", "自宅メモ", 80, {0, 57, 53, 0, 100, 100, 79, 77, 84, 147, 100}, P::Home, 0},
};

struct PartSpec {
    const char *column;   // after the prefix
    const char *syokai;   // control on 名簿照会 after "cxDBTextEdit_" and the lower-case prefix
    const char *detail;   // field of Msyosai_kensaku after the prefix
    int bytes;            // 0: the block's e-mail length
    const char *caption, *message, *exportCaption;
    Ime ime;
    int row, slot, span;
};

// addBlock compares the index with Banti and Bilu and stores it as the part, so entries follow
// that numbering; E_MAIL's 0 bytes takes the block's length and BIKO's null caption the block's
// memo caption.
const PartSpec kParts[PartCount] = {
    {"YUBIN", "yubin", "YUBIN", 16, "〒", "〒", "郵便", I::Off, 0, 0, 1},
    {"JYUSYO_KEN", "ken", "KEN", 40, "県", "県", "都道府県", I::Hiragana, 0, 1, 1},
    {"JYUSYO_SI", "si", "SI", 200, "市郡町村", "市郡町村", "市郡町村", I::Hiragana, 0, 2, 1},
    {"JYUSYO_TYO", "tyo", "TYO", 200, "町域", "町域", "町域", I::Hiragana, 0, 3, 1},
    {"BANTI", "banti", "BANTI", 200, "番地", "番地", "番地", I::Closed, 1, 0, 2},
    {"BILU", "bilu", "BILU", 200, "ﾋﾞﾙ等", "ビル等", "ビル等", I::Hiragana, 1, 2, 2},
    {"TEL", "tel", "TEL", 30, " tel", "TEL", "電話", I::Off, 2, 0, 1},
    {"FAX", "fax", "FAX", 30, "fax", "FAX", "FAX", I::Off, 2, 1, 1},
    {"KEITAI", "keitai", "KEITAI", 30, "携帯", "携帯", "携帯", I::Off, 2, 2, 1},
    {"E_MAIL", "mail", "E_MAIL", 0, "mail", " e-mail", "メール", I::Off, 2, 3, 1},
    {"BIKO", "biko", "BIKO", 1024, nullptr, "メモ", "備考", I::Hiragana, 3, 0, 4},
};

Field plain(const char *column, int bytes, const char *caption, const char *message, const char *exportCaption,
            int exportWidth, const char *toroku, const char *syokai, const char *detail, Kind kind, Ime ime, Page page,
            int row, int slot, int span)
{
    // The slot addBlock fills with b + 1 is 2 here for a field of the contact page, as for the
    // contact block's own parts, and 0 otherwise.
    return {column, bytes, QString::fromUtf8(caption), QString::fromUtf8(message), QString::fromUtf8(exportCaption),
            page == P::Contact ? 2 : 0, exportWidth, toroku, syokai, detail, kind, ime, page, row, slot, span};
}

void addBlock(QVector<Field> &t, int b)
{
    const BlockSpec &s = kBlocks[b];
    const QByteArray prefix(s.prefix);
    for (int p = 0; p < PartCount; ++p) {
        const PartSpec &part = kParts[p];
        // Column names are prefix plus part, e.g. C_R_ and TEL give C_R_TEL, hence Edit_c_r_tel,
        // cxDBTextEdit_c_r_tel and C_R_TEL below; messages join the block's word and the part's,
        // such as 連絡先TEL.
        const QByteArray column = prefix + part.column;
        // The documented names: 番地 and ﾋﾞﾙ等 of the company block carry no "c_".
        const bool bare = b == 0 && (p == Banti || p == Bilu);
        Field f{column,
                part.bytes ? part.bytes : s.mailBytes,
                QString::fromUtf8(part.caption ? part.caption : s.memoCaption),
                QString::fromUtf8(s.message) + QString::fromUtf8(part.message),
                QString::fromUtf8(part.exportCaption),
                b + 1,
                s.widths[p],
                "Edit_" + column.toLower(),
                "cxDBTextEdit_" + (bare ? QByteArray() : prefix.toLower()) + part.syokai,
                prefix + part.detail,
                K::Text,
                part.ime,
                s.page,
                s.firstRow + part.row,
                part.slot,
                part.span,
                b,
                p};
        t.append(f);
    }
}

QVector<Field> build()
{
    QVector<Field> t = {
        plain("M_NO", 0, "Ｎｏ", "No", "Ｎｏ", 28, "Label_no", "cxDBTextEdit4", "M_NO", K::Number, I::Default, P::Person, -1, 0, 1),
        plain("TOROKUBI", 0, "日付", "登録日", "登録日", 0, "edit_hizuke", "cxDBDateEdit_hizuke", "HIZUKE", K::Date, I::Off,
              P::Person, 1, 0, 1),
        plain("SIMEI_MAE", 200, "姓", "姓", "姓", 51, "Edit_simei_mae", "cxDBTextEdit_sei", "SEI", K::Text, I::Hiragana,
              P::Person, 0, 0, 1),
        plain("SIMEI_ATO", 200, "名", "名", "名", 48, "Edit_simei_ato", "cxDBTextEdit_mei", "MEI", K::Text, I::Hiragana,
              P::Person, 0, 1, 1),
        plain("YOMI", 200, "読み", "読み", "読み", 85, "Edit_yomi", "cxDBTextEdit_yomi", "YOMI", K::Text, I::HalfKatakana,
              P::Person, 0, 2, 1),
        plain("SEX", 8, "性別", "性別", "性別", 31, "ComboBox_sex", "cxDBComboBox_sex", "SEX", K::Choice, I::Default,
              P::Person, 0, 3, 1),
        plain("BIKO", 1024, "備考", "備考", "備考", 100, "Edit_biko", "cxDBTextEdit_biko", "BIKO", K::Text, I::Hiragana,
              P::Person, 1, 1, 3),
        plain("KAISYA_NAME", 200, "社  名", "会社名", "会社名", 100, "Edit_kaisya_name", "cxDBTextEdit_c_syamei", "KAISYA_NAME",
              K::Text, I::Hiragana, P::Company, 0, 0, 2),
        plain("KAISYA_ZENGO", 0, "", "会社種類の前後", "前後", 36, "Label_kaisya_zengo_kbn", "cxDBTextEdit_kaisya_zengo",
              "KAISYA_ZENGO", K::Hidden, I::Default, P::Company, -1, 0, 0),
        plain("KAISYA_SYURUI", 80, "種類", "会社種類", "会社種類", 80, "Edit_kaisya_syurui", "cxDBButtonEdit_syurui",
              "KAISYA_SYURUI", K::PickList, I::Hiragana, P::Company, 0, 2, 1),
        plain("GYOSYU_NAME", 80, "業種", "業種", "業種", 100, "Edit_gyosyu_name", "cxDBButtonEdit_gyosyu", "GYOSYU_NAME",
              K::PickList, I::Hiragana, P::Company, 0, 3, 1),
        plain("SYOZOKU_BUSYO", 200, "所属", "所属", "所属部署", 100, "Edit_syozoku", "cxDBTextEdit_syozoku", "SYOZOKU", K::Text,
              I::Hiragana, P::Company, 1, 0, 2),
        plain("YAKUSYOKU", 200, "役職", "役職", "役職", 50, "Edit_yakusyoku", "cxDBTextEdit_yakusyoku", "YAKUSYOKU", K::Text,
              I::Hiragana, P::Company, 1, 2, 2),
    };
    // Every index into fields() depends on this order: the single fields, the company block,
    // 連絡先名称, then the contact and home blocks.
    addBlock(t, 0);
    t.append(plain("C_R_MEISYO", 100, "名　称", "連絡先名称", "連絡先名", 103, "Edit_c_r_meisyo", "cxDBTextEdit_c_r_meisyo",
                   "C_R_MEISYO", K::Text, I::Hiragana, P::Contact, 0, 0, 2));
    addBlock(t, 1);
    addBlock(t, 2);
    return t;
}

}  // namespace

const QVector<Field> &fields()
{
    // Built on first use and shared from then on.
    static const QVector<Field> t = build();
    return t;
}

int indexOf(const QByteArray &column)
{
    // Built from fields() on the first lookup; the table's names are upper case and the argument
    // is upper-cased, so c_tel finds C_TEL, and an unknown name gives -1.
    static const QHash<QByteArray, int> index = [] {
        QHash<QByteArray, int> h;
        for (int i = 0; i < fields().size(); ++i)
            h.insert(fields()[i].column, i);
        return h;
    }();
    return index.value(column.toUpper(), -1);
}

// Expects a column that is in the table.
const Field &field(const char *column) { return fields().at(indexOf(QByteArray(column))); }

const QVector<AddressBlock> &addressBlocks()
{
    static const QVector<AddressBlock> blocks = [] {
        QVector<AddressBlock> b;
        // Each block's entry points at its 〒 field and at its name field: 会社名 for the company,
        // 連絡先名称 for the contact, none (-1) for home.
        const char *const names[3] = {"KAISYA_NAME", "C_R_MEISYO", nullptr};
        for (int i = 0; i < 3; ++i) {
            const QByteArray prefix(kBlocks[i].prefix);
            b.append({prefix, QString::fromUtf8(kBlocks[i].message), indexOf(prefix + "YUBIN"),
                      names[i] ? indexOf(names[i]) : -1});
        }
        return b;
    }();
    return blocks;
}

QString pageCaption(Page p, Screen s)
{
    switch (p) {
    case Page::Company:
        return QStringLiteral("会社/団体(ﾒｲﾝ)");
    case Page::Contact:
        return QStringLiteral("会社/団体(連絡先等)");
    case Page::Home:
        // Only the home page's caption depends on the screen: Toroku gets it without the
        // full-width blank.
        return s == Screen::Toroku ? QStringLiteral("自宅") : QStringLiteral("自　宅");
    default:
        // The person page and any other page have no caption.
        return {};
    }
}

}  // namespace cardfields
