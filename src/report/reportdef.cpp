/*
 * Turns the report project JSON into definitions and works out page counts for them.
 * parseReportProject parses the bytes, then a Reader walks from the root to the reports and on to
 * their items. It checks each object's keys against a fixed set, along with value types, ranges
 * and required values, and throws AppError at the first problem with a path such as
 * reports[0](name).detail.items[2]. Fonts cascade: the project font starts from IPAGothic, and
 * each report, stack or block may override single fields for the items inside it. rowsPerPage,
 * pageCount and fields() answer from a finished definition.
 */
#include "reportdef.h"

#include "core/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

// Slots mode gives one row per slot origin, and Rows mode fits as many whole rows as the detail
// band holds. Any other mode, or a rowHeight of zero or less, counts as one row per page.
int ReportDefinition::rowsPerPage() const
{
    if (mode == Slots)
        return std::max(1, int(slotOrigins.size()));
    if (mode != Rows || rowHeight <= 0)
        return 1;
    // The 1e-6 keeps a quotient that should be whole, such as 19.9999999 from millimetre
    // fractions, from losing a row. For example, a band from 40 to 250 with rowHeight 10.5 gives
    // 20 rows, and one from 40 to 245 gives floor(19.52) = 19.
    return std::max(1, int(std::floor((detailBottom - detailTop) / rowHeight + 1e-6)));
}

int ReportDefinition::pageCount(int rowCount) const
{
    switch (mode) {
    case Single:
        return 1;
    case PagePerRow:
        return rowCount;
    case Rows:
        // Rounds up: 45 rows at 20 per page gives (45+19)/20 = 3 pages. 0 rows gives 0, which is
        // raised to 1.
        return std::max(1, (rowCount + rowsPerPage() - 1) / rowsPerPage());
    case Slots:
        // The slots skipped on the first sheet count as used. With firstSlot 5, 12 slots and 10
        // rows this gives (5+10+11)/12 = 2 pages; 0 rows gives 0 pages.
        return rowCount == 0 ? 0 : (firstSlot + rowCount + rowsPerPage() - 1) / rowsPerPage();
    }
    // Reached only when mode holds a value outside the enum.
    return 1;
}

namespace {

// Walks depth-first into stack and block children. A name is added once, spelled as first met,
// with duplicates judged without regard to case.
void collectFields(const QList<ReportItem> &items, QStringList &out)
{
    for (const ReportItem &it : items) {
        if (it.kind == ReportItem::Field && !out.contains(it.value, Qt::CaseInsensitive))
            out.append(it.value);
        collectFields(it.children, out);
    }
}

}  // namespace

QStringList ReportDefinition::fields() const
{
    QStringList out;
    // Page items go in before detail items, so the list follows first use across both.
    collectFields(pageItems, out);
    collectFields(detailItems, out);
    return out;
}

// Returns the first match. parseReportProject rejects names that differ only in case, so a parsed
// project has at most one match.
const ReportDefinition *ReportProjectDefinition::find(const QString &name) const
{
    for (const ReportDefinition &r : reports)
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

namespace {

// Reading with a path to the value, so that the message names the place.
struct Reader {
    QString path;  // the file, for messages

    // Being [[noreturn]] lets callers go on after a check as if the value were good. Each message
    // joins the file path, the place and the problem.
    [[noreturn]] void fail(const QString &where, const QString &what) const
    {
        throw AppError(QStringLiteral("レポートプロジェクトファイルの内容が正しくありません。\n%1\n%2: %3")
                           .arg(path, where, what));
    }

    // Keys are compared exactly, case included, so a misspelled key stops the parse instead of
    // being ignored.
    void onlyKeys(const QJsonObject &o, const QString &where, const QSet<QString> &allowed) const
    {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!allowed.contains(it.key()))
                fail(where, QStringLiteral("知らない項目「%1」があります").arg(it.key()));
    }

    QJsonObject object(const QJsonValue &v, const QString &where) const
    {
        if (!v.isObject())
            fail(where, QStringLiteral("オブジェクトではありません"));
        return v.toObject();
    }

    // A missing optional array reads as empty. The message for a wrong type names the key itself,
    // while the message for a missing key names its parent object.
    QJsonArray array(const QJsonObject &o, const QString &key, const QString &where, bool required = false) const
    {
        if (!o.contains(key)) {
            if (required)
                fail(where, QStringLiteral("「%1」がありません").arg(key));
            return {};
        }
        if (!o.value(key).isArray())
            fail(where + QLatin1Char('.') + key, QStringLiteral("配列ではありません"));
        return o.value(key).toArray();
    }

    // isDouble() holds for every JSON number, integer or not, so 12 and 12.5 both pass while the
    // string "12" fails.
    double number(const QJsonObject &o, const QString &key, const QString &where, bool required, double def = 0) const
    {
        if (!o.contains(key)) {
            if (required)
                fail(where, QStringLiteral("「%1」がありません").arg(key));
            return def;
        }
        if (!o.value(key).isDouble())
            fail(where + QLatin1Char('.') + key, QStringLiteral("数値ではありません"));
        return o.value(key).toDouble();
    }

    QString string(const QJsonObject &o, const QString &key, const QString &where, bool required, const QString &def = {}) const
    {
        if (!o.contains(key)) {
            if (required)
                fail(where, QStringLiteral("「%1」がありません").arg(key));
            return def;
        }
        if (!o.value(key).isString())
            fail(where + QLatin1Char('.') + key, QStringLiteral("文字列ではありません"));
        return o.value(key).toString();
    }

    // Booleans are never required; an absent key gives def.
    bool boolean(const QJsonObject &o, const QString &key, const QString &where, bool def = false) const
    {
        if (!o.contains(key))
            return def;
        if (!o.value(key).isBool())
            fail(where + QLatin1Char('.') + key, QStringLiteral("true か false ではありません"));
        return o.value(key).toBool();
    }

    QColor color(const QJsonObject &o, const QString &key, const QString &where, const QColor &def) const
    {
        if (!o.contains(key))
            return def;
        // The key is known to be present here, so only the string type is checked before QColor
        // parses the text.
        const QColor c = QColor::fromString(string(o, key, where, true));
        if (!c.isValid())
            fail(where + QLatin1Char('.') + key, QStringLiteral("色ではありません"));
        return c;
    }

    // Copies base and replaces only the keys given, so {"font":{"bold":true}} keeps the inherited
    // face and size. A size outside (0, 500] fails.
    ReportFont font(const QJsonObject &o, const QString &where, const ReportFont &base) const
    {
        if (!o.contains(QStringLiteral("font")))
            return base;
        const QString w = where + QStringLiteral(".font");
        const QJsonObject f = object(o.value(QStringLiteral("font")), w);
        onlyKeys(f, w, {QStringLiteral("face"), QStringLiteral("size"), QStringLiteral("bold"), QStringLiteral("italic")});
        ReportFont r = base;
        r.face = string(f, QStringLiteral("face"), w, false, base.face);
        r.size = number(f, QStringLiteral("size"), w, false, base.size);
        if (r.size <= 0 || r.size > 500)
            fail(w + QStringLiteral(".size"), QStringLiteral("文字の大きさが範囲外です"));
        r.bold = boolean(f, QStringLiteral("bold"), w, base.bold);
        r.italic = boolean(f, QStringLiteral("italic"), w, base.italic);
        return r;
    }

    // The defaults are left and middle. Both center and centre are accepted, and for valign center
    // means middle. The two flags are ORed into one value.
    Qt::Alignment alignment(const QJsonObject &o, const QString &where) const
    {
        Qt::Alignment h = Qt::AlignLeft, v = Qt::AlignVCenter;
        const QString a = string(o, QStringLiteral("align"), where, false, QStringLiteral("left"));
        if (a == QLatin1String("left"))
            h = Qt::AlignLeft;
        else if (a == QLatin1String("center") || a == QLatin1String("centre"))
            h = Qt::AlignHCenter;
        else if (a == QLatin1String("right"))
            h = Qt::AlignRight;
        else
            fail(where + QStringLiteral(".align"), QStringLiteral("left, center, right のどれかにして下さい"));
        const QString va = string(o, QStringLiteral("valign"), where, false, QStringLiteral("middle"));
        if (va == QLatin1String("top"))
            v = Qt::AlignTop;
        else if (va == QLatin1String("middle") || va == QLatin1String("center") || va == QLatin1String("centre"))
            v = Qt::AlignVCenter;
        else if (va == QLatin1String("bottom"))
            v = Qt::AlignBottom;
        else
            fail(where + QStringLiteral(".valign"), QStringLiteral("top, middle, bottom のどれかにして下さい"));
        return h | v;
    }

    // Builds one item from its type. inStack is true for the children of a stack or block, which
    // may only be text, field or param, and for them x y w h are optional (0 when absent).
    // baseFont is the font of the nearest enclosing level.
    ReportItem item(const QJsonValue &v, const QString &where, const ReportFont &baseFont, bool inStack) const
    {
        const QJsonObject o = object(v, where);
        const QString type = string(o, QStringLiteral("type"), where, true);
        ReportItem it;
        // Built once and shared by all calls; each call copies it and adds the keys of its own
        // type.
        static const QSet<QString> textKeys = {
            QStringLiteral("type"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"), QStringLiteral("h"),
            QStringLiteral("font"), QStringLiteral("align"), QStringLiteral("valign"), QStringLiteral("shrink"),
            QStringLiteral("color"), QStringLiteral("sideways")};
        const bool isText = type == QLatin1String("text") || type == QLatin1String("field") || type == QLatin1String("param");
        if (inStack && !isText)
            fail(where, QStringLiteral("stack と block の中には text, field, param だけが置けます"));
        if (isText) {
            QSet<QString> keys = textKeys;
            if (type == QLatin1String("text")) {
                it.kind = ReportItem::Text;
                keys.insert(QStringLiteral("text"));
            } else if (type == QLatin1String("field")) {
                it.kind = ReportItem::Field;
                keys += {QStringLiteral("field"), QStringLiteral("bool"), QStringLiteral("zeroBlank"), QStringLiteral("prefix")};
            } else {
                it.kind = ReportItem::Param;
                keys += {QStringLiteral("param"), QStringLiteral("prefix")};
            }
            onlyKeys(o, where, keys);
            // The value sits under the key named after the type, such as "field":"name". A text
            // may be empty, but a field or param name may not.
            it.value = string(o, type, where, true);
            if (it.kind != ReportItem::Text && it.value.isEmpty())
                fail(where + QLatin1Char('.') + type, QStringLiteral("名前が空です"));
            // In a stack the stack gives x, w and the line's place.
            it.rect = QRectF(number(o, QStringLiteral("x"), where, !inStack), number(o, QStringLiteral("y"), where, !inStack),
                             number(o, QStringLiteral("w"), where, !inStack), number(o, QStringLiteral("h"), where, !inStack));
            it.font = font(o, where, baseFont);
            it.align = alignment(o, where);
            it.shrink = boolean(o, QStringLiteral("shrink"), where);
            it.sideways = boolean(o, QStringLiteral("sideways"), where);
            it.color = color(o, QStringLiteral("color"), where, Qt::black);
            it.prefix = string(o, QStringLiteral("prefix"), where, false);
            it.zeroBlank = boolean(o, QStringLiteral("zeroBlank"), where);
            // Requires exactly two strings: the false text first, then the true text.
            if (o.contains(QStringLiteral("bool"))) {
                const QJsonArray b = array(o, QStringLiteral("bool"), where);
                if (b.size() != 2 || !b.at(0).isString() || !b.at(1).isString())
                    fail(where + QStringLiteral(".bool"), QStringLiteral("[偽の文字, 真の文字] の二つの文字列にして下さい"));
                it.isBool = true;
                it.falseText = b.at(0).toString();
                it.trueText = b.at(1).toString();
            }
            // A size of zero or less is allowed only inside a stack or block, where the container
            // sizes its lines.
            if (!inStack && (it.rect.width() <= 0 || it.rect.height() <= 0))
                fail(where, QStringLiteral("w と h は正の数にして下さい"));
        } else if (type == QLatin1String("box")) {
            it.kind = ReportItem::Box;
            onlyKeys(o, where, {QStringLiteral("type"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"),
                                QStringLiteral("h"), QStringLiteral("pen"), QStringLiteral("color"), QStringLiteral("fill")});
            it.rect = QRectF(number(o, QStringLiteral("x"), where, true), number(o, QStringLiteral("y"), where, true),
                             number(o, QStringLiteral("w"), where, true), number(o, QStringLiteral("h"), where, true));
            it.pen = number(o, QStringLiteral("pen"), where, false, 0.2);
            it.color = color(o, QStringLiteral("color"), where, Qt::black);
            // An invalid QColor here means the box is not filled.
            it.fill = color(o, QStringLiteral("fill"), where, QColor());
        } else if (type == QLatin1String("line")) {
            it.kind = ReportItem::Line;
            onlyKeys(o, where, {QStringLiteral("type"), QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"),
                                QStringLiteral("y2"), QStringLiteral("pen"), QStringLiteral("color")});
            it.line = QLineF(number(o, QStringLiteral("x1"), where, true), number(o, QStringLiteral("y1"), where, true),
                             number(o, QStringLiteral("x2"), where, true), number(o, QStringLiteral("y2"), where, true));
            it.pen = number(o, QStringLiteral("pen"), where, false, 0.2);
            it.color = color(o, QStringLiteral("color"), where, Qt::black);
        } else if (type == QLatin1String("stack")) {
            it.kind = ReportItem::Stack;
            onlyKeys(o, where, {QStringLiteral("type"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"),
                                QStringLiteral("lineHeight"), QStringLiteral("anchor"), QStringLiteral("font"),
                                QStringLiteral("items")});
            // A stack's height stays 0; its lines take their height from lineHeight.
            it.rect = QRectF(number(o, QStringLiteral("x"), where, true), number(o, QStringLiteral("y"), where, true),
                             number(o, QStringLiteral("w"), where, true), 0);
            it.lineHeight = number(o, QStringLiteral("lineHeight"), where, true);
            if (it.lineHeight <= 0 || it.rect.width() <= 0)
                fail(where, QStringLiteral("w と lineHeight は正の数にして下さい"));
            const QString anchor = string(o, QStringLiteral("anchor"), where, false, QStringLiteral("top"));
            if (anchor != QLatin1String("top") && anchor != QLatin1String("bottom"))
                fail(where + QStringLiteral(".anchor"), QStringLiteral("top か bottom にして下さい"));
            // Any anchor other than top or bottom has already failed above, so bottomUp is set
            // only for bottom.
            it.bottomUp = anchor == QLatin1String("bottom");
            // The stack's own font becomes the base for its lines, so a line without a font of its
            // own inherits it.
            const ReportFont stackFont = font(o, where, baseFont);
            const QJsonArray children = array(o, QStringLiteral("items"), where, true);
            for (int i = 0; i < children.size(); ++i)
                it.children.append(item(children.at(i), QStringLiteral("%1.items[%2]").arg(where).arg(i), stackFont, true));
        } else if (type == QLatin1String("block")) {
            it.kind = ReportItem::Block;
            onlyKeys(o, where, {QStringLiteral("type"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"),
                                QStringLiteral("h"), QStringLiteral("font"), QStringLiteral("align"), QStringLiteral("valign"),
                                QStringLiteral("minSize"), QStringLiteral("step"), QStringLiteral("lineSpacing"),
                                QStringLiteral("indent"), QStringLiteral("direction"), QStringLiteral("keepWords"),
                                QStringLiteral("wordMinSize"), QStringLiteral("spread"), QStringLiteral("items")});
            it.rect = QRectF(number(o, QStringLiteral("x"), where, true), number(o, QStringLiteral("y"), where, true),
                             number(o, QStringLiteral("w"), where, true), number(o, QStringLiteral("h"), where, true));
            if (it.rect.width() <= 0 || it.rect.height() <= 0)
                fail(where, QStringLiteral("w と h は正の数にして下さい"));
            it.align = alignment(o, where);
            it.minSize = number(o, QStringLiteral("minSize"), where, false, 9.0);
            it.step = number(o, QStringLiteral("step"), where, false, 1.0);
            it.lineSpacing = number(o, QStringLiteral("lineSpacing"), where, false, 1.3);
            it.indent = number(o, QStringLiteral("indent"), where, false, 0);
            // Every value here has a default, so these limits apply to defaults and given values
            // alike: lineSpacing must be 0.8 to 5, indent 0 to 10 characters, and minSize and step
            // must be positive.
            if (it.minSize <= 0 || it.step <= 0 || it.lineSpacing < 0.8 || it.lineSpacing > 5 || it.indent < 0 || it.indent > 10)
                fail(where, QStringLiteral("minSize, step, lineSpacing, indent が範囲外です"));
            const QString dir = string(o, QStringLiteral("direction"), where, false, QStringLiteral("horizontal"));
            if (dir != QLatin1String("horizontal") && dir != QLatin1String("vertical"))
                fail(where + QStringLiteral(".direction"), QStringLiteral("horizontal か vertical にして下さい"));
            it.vertical = dir == QLatin1String("vertical");
            it.keepWords = boolean(o, QStringLiteral("keepWords"), where);
            it.wordMinSize = number(o, QStringLiteral("wordMinSize"), where, false, 0);
            it.spread = boolean(o, QStringLiteral("spread"), where);
            // Zero is allowed here; only negative values fail.
            if (it.wordMinSize < 0)
                fail(where, QStringLiteral("wordMinSize が範囲外です"));
            const ReportFont blockFont = font(o, where, baseFont);
            const QJsonArray children = array(o, QStringLiteral("items"), where, true);
            for (int i = 0; i < children.size(); ++i)
                it.children.append(item(children.at(i), QStringLiteral("%1.items[%2]").arg(where).arg(i), blockFont, true));
        } else {
            fail(where + QStringLiteral(".type"), QStringLiteral("「%1」は知らない種類です").arg(type));
        }
        return it;
    }

    // An absent key gives an empty list, since the array is optional.
    QList<ReportItem> items(const QJsonObject &o, const QString &key, const QString &where, const ReportFont &baseFont) const
    {
        QList<ReportItem> out;
        const QJsonArray a = array(o, key, where);
        for (int i = 0; i < a.size(); ++i)
            out.append(item(a.at(i), QStringLiteral("%1.%2[%3]").arg(where, key).arg(i), baseFont, false));
        return out;
    }

    // Reads one report. Its page, font and items are checked in that order, and detail is
    // optional.
    ReportDefinition report(const QJsonValue &v, const QString &where, const ReportFont &projectFont) const
    {
        const QJsonObject o = object(v, where);
        onlyKeys(o, where, {QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("page"), QStringLiteral("dataConnection"),
                            QStringLiteral("font"), QStringLiteral("pageItems"), QStringLiteral("detail")});
        ReportDefinition r;
        r.name = string(o, QStringLiteral("name"), where, true);
        if (r.name.isEmpty())
            fail(where + QStringLiteral(".name"), QStringLiteral("名前が空です"));
        // From here on, places include the report name, such as reports[2](label).page, so a
        // message points to the right report.
        const QString w = QStringLiteral("%1(%2)").arg(where, r.name);
        r.title = string(o, QStringLiteral("title"), w, false);
        // Checked apart from object() so that an absent page gets a "missing" message rather than
        // "not an object".
        if (!o.contains(QStringLiteral("page")))
            fail(w, QStringLiteral("「page」がありません"));
        const QJsonObject page = object(o.value(QStringLiteral("page")), w + QStringLiteral(".page"));
        onlyKeys(page, w + QStringLiteral(".page"), {QStringLiteral("width"), QStringLiteral("height")});
        r.pageMm = QSizeF(number(page, QStringLiteral("width"), w + QStringLiteral(".page"), true),
                          number(page, QStringLiteral("height"), w + QStringLiteral(".page"), true));
        // Each side must lie between 10 and 2000 mm.
        if (r.pageMm.width() < 10 || r.pageMm.height() < 10 || r.pageMm.width() > 2000 || r.pageMm.height() > 2000)
            fail(w + QStringLiteral(".page"), QStringLiteral("用紙の大きさが範囲外です"));
        r.connection = string(o, QStringLiteral("dataConnection"), w, false);
        // The report font is the base for both page items and detail items.
        const ReportFont reportFont = font(o, w, projectFont);
        r.pageItems = items(o, QStringLiteral("pageItems"), w, reportFont);
        // Without detail, mode stays Single and detailItems stays empty.
        if (o.contains(QStringLiteral("detail"))) {
            const QString dw = w + QStringLiteral(".detail");
            const QJsonObject d = object(o.value(QStringLiteral("detail")), dw);
            onlyKeys(d, dw, {QStringLiteral("mode"), QStringLiteral("top"), QStringLiteral("rowHeight"),
                             QStringLiteral("bottom"), QStringLiteral("items")});
            // Detail rows need a source of rows, so a detail without dataConnection fails.
            if (r.connection.isEmpty())
                fail(w, QStringLiteral("detail には dataConnection が要ります"));
            const QString mode = string(d, QStringLiteral("mode"), dw, true);
            if (mode == QLatin1String("pagePerRow")) {
                r.mode = ReportDefinition::PagePerRow;
            } else if (mode == QLatin1String("rows")) {
                r.mode = ReportDefinition::Rows;
                r.detailTop = number(d, QStringLiteral("top"), dw, true);
                r.rowHeight = number(d, QStringLiteral("rowHeight"), dw, true);
                r.detailBottom = number(d, QStringLiteral("bottom"), dw, true);
                // With top 40, rowHeight 10 and bottom 45 the band holds 5 mm, less than one row,
                // so the parse fails. It also fails when bottom lies below the page height.
                if (r.rowHeight <= 0 || r.detailBottom - r.detailTop < r.rowHeight || r.detailBottom > r.pageMm.height())
                    fail(dw, QStringLiteral("top, rowHeight, bottom が用紙に収まりません"));
            } else {
                // Only pagePerRow and rows are accepted from the file.
                fail(dw + QStringLiteral(".mode"), QStringLiteral("pagePerRow か rows にして下さい"));
            }
            r.detailItems = items(d, QStringLiteral("items"), dw, reportFont);
        }
        return r;
    }
};

}  // namespace

// Syntax errors are reported before any content is checked. The format and version are checked
// before the fonts and reports.
ReportProjectDefinition parseReportProject(const QByteArray &json, const QString &path)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) {
        // The line of the fault helps whoever edits the file by hand.
        const int line = int(json.left(err.offset).count('\n')) + 1;
        throw AppError(QStringLiteral("レポートプロジェクトファイルを読み込めません。(%1 行目: %2)\n%3")
                           .arg(line).arg(err.errorString(), path));
    }
    Reader rd{path};
    if (!doc.isObject())
        rd.fail(QStringLiteral("(全体)"), QStringLiteral("オブジェクトではありません"));
    const QJsonObject root = doc.object();
    rd.onlyKeys(root, QStringLiteral("(全体)"), {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("font"),
                                                 QStringLiteral("reports")});
    // The format string must match exactly, case included.
    if (rd.string(root, QStringLiteral("format"), QStringLiteral("(全体)"), true) != QLatin1String("meisi-report-project"))
        rd.fail(QStringLiteral("format"), QStringLiteral("名簿のレポートプロジェクトではありません"));
    // The version is compared as a number, so 1 and 1.0 both pass.
    if (rd.number(root, QStringLiteral("version"), QStringLiteral("(全体)"), true) != 1)
        rd.fail(QStringLiteral("version"), QStringLiteral("この版には対応していません"));
    ReportFont base;
    // IPAGothic is the face whenever neither the root nor any inner font gives one.
    base.face = QStringLiteral("IPAGothic");
    base = rd.font(root, QStringLiteral("(全体)"), base);
    ReportProjectDefinition project;
    const QJsonArray reports = rd.array(root, QStringLiteral("reports"), QStringLiteral("(全体)"), true);
    for (int i = 0; i < reports.size(); ++i) {
        ReportDefinition r = rd.report(reports.at(i), QStringLiteral("reports[%1]").arg(i), base);
        // find() compares names without regard to case, so Label and label count as duplicates.
        // The report is checked before it is appended, so it cannot match itself.
        if (project.find(r.name))
            rd.fail(QStringLiteral("reports[%1]").arg(i), QStringLiteral("レポート名「%1」が重複しています").arg(r.name));
        project.reports.append(std::move(r));
    }
    return project;
}
