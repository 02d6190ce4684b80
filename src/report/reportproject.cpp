/*
 * Holds one report project file (its path, the parsed definitions, the selected report,
 * lower-cased parameters, a print offset and an output choice) and turns them into a
 * ReportRenderer. open() resolves the path and parses the file, and selectReport() picks one
 * definition from it. execute() and rowsThatDoNotFit() both fetch that definition and its
 * refreshed data source before building a renderer. close() clears everything except the file name
 * and the output choice. Two process-wide statics, the default PDF path and the screen output
 * callback, are shared by every project and consulted by execute() when the project's own output
 * is Default.
 */
#include "reportproject.h"

#include "reportdata.h"
#include "reportrender.h"

#include "core/error.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A function-local static, so the program-wide default PDF path exists on first use and is shared
// by every ReportProject.
QString &defaultPdf()
{
    static QString path;
    return path;
}

}  // namespace

void ReportProject::setProjectFile(const QString &path)
{
    // Closing first keeps definitions read from an earlier file from living on under the new name.
    close();
    m_file = path;
    // Only the file name decides: a dot in a folder name is no extension.
    const qsizetype sep = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // sep is -1 when there is no separator, so mid(0) takes the whole path. Example: "C:/a.b/card"
    // gives "card", which has no dot, so the result is "C:/a.b/card.rav"; "card.txt" is kept. An
    // empty path stays empty so open() can report it.
    if (!path.isEmpty() && !path.mid(sep + 1).contains(QLatin1Char('.')))
        m_file += QStringLiteral(".rav");
}

QString ReportProject::resolvePath(const QString &path)
{
    // Paths with drive letters are left entirely to paths::resolve; the rest are rebuilt below.
    if (paths::isWindowsPath(path))
        return paths::resolve(path);
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    p = QDir::cleanPath(p);
    // The case-insensitive walk runs only when the exact path is missing; an empty or existing
    // path returns as cleaned.
    if (p.isEmpty() || QFileInfo::exists(p))
        return p;
    // Settings spell folders in any case ("Rave", "rave"), as Windows reads them.
    const bool absolute = p.startsWith(QLatin1Char('/'));
    QString current = absolute ? QStringLiteral("/") : QStringLiteral(".");
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QString name = part;
        // A part that exists is kept as spelled; otherwise the first entry equal to it ignoring
        // case replaces it. With no such entry the part stays as given, and open() then reports
        // the file as missing.
        if (!QFileInfo::exists(QDir(current).filePath(part))) {
            const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString &e : entries)
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    name = e;
                    break;
                }
        }
        current = QDir(current).filePath(name);
    }
    // A relative walk starts from ".", and cleanPath drops that leading "./" again.
    return absolute ? current : QDir::cleanPath(current);
}

void ReportProject::open()
{
    close();
    if (m_file.isEmpty())
        throw AppError(QStringLiteral("レポートプロジェクトファイルが指定されていません。"));
    const QString path = resolvePath(m_file);
    QFileInfo fi(path);
    // A directory of that name is reported as not found too.
    if (!fi.exists() || !fi.isFile())
        throw AppError(QStringLiteral("レポートプロジェクトファイルが見つかりません。\n%1").arg(m_file));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("レポートプロジェクトファイルを開けません。\n%1\n%2").arg(m_file, f.errorString()));
    // Messages and the parser get m_file as the user gave it, not the resolved path. m_open is set
    // only after parsing returns, so a throw leaves the project closed.
    m_project = parseReportProject(f.readAll(), m_file);
    m_open = true;
}

void ReportProject::close()
{
    m_open = false;
    m_project = {};
    m_selected.clear();
    m_params.clear();
    m_offset = QPointF();
}

// Names are lower-cased so that textOf, which lower-cases the item's name too, finds them whatever
// the case on either side.
void ReportProject::setParam(const QString &name, const QString &value) { m_params.insert(name.toLower(), value); }

QStringList ReportProject::reportNames() const
{
    QStringList out;
    for (const ReportDefinition &r : m_project.reports)
        out.append(r.name);
    return out;
}

void ReportProject::selectReport(const QString &name)
{
    if (!m_open)
        throw AppError(QStringLiteral("レポートプロジェクトが開かれていません。"));
    const ReportDefinition *r = m_project.find(name);
    if (!r)
        throw AppError(QStringLiteral("レポート「%1」がレポートプロジェクトにありません。\n%2").arg(name, m_file));
    // The selection is stored only after find() succeeds, so selectedDefinition() later looks up a
    // name that was present.
    m_selected = r->name;
}

void ReportProject::setOutputPdf(const QString &path)
{
    // An empty path returns to Default, so execute() falls back to the environment variable, the
    // program default, then the preview.
    m_output = path.isEmpty() ? Output::Default : Output::Pdf;
    m_outputTarget = path;
}

void ReportProject::setOutputPrinter(const QString &printerName)
{
    m_output = Output::Printer;
    m_outputTarget = printerName;
}

void ReportProject::setOutputPreview()
{
    m_output = Output::Preview;
    m_outputTarget.clear();
}

void ReportProject::setDefaultOutputPdf(const QString &path) { defaultPdf() = path; }

QString ReportProject::defaultOutputPdf() { return defaultPdf(); }

void ReportProject::addReport(const ReportDefinition &def)
{
    if (!m_open)
        throw AppError(QStringLiteral("レポートプロジェクトが開かれていません。"));
    // The replaced report is removed and the new one appended, so reportNames() lists it last.
    m_project.reports.removeIf([&](const ReportDefinition &r) { return r.name.compare(def.name, Qt::CaseInsensitive) == 0; });
    m_project.reports.append(def);
}

QList<int> ReportProject::rowsThatDoNotFit()
{
    const ReportDefinition &def = selectedDefinition();
    // A renderer is built only to measure; the data source is refreshed again on each call.
    return ReportRenderer(def, sourceOf(def), m_params, QDate::currentDate()).rowsThatDoNotFit();
}

const ReportDefinition &ReportProject::selectedDefinition() const
{
    if (!m_open)
        throw AppError(QStringLiteral("レポートプロジェクトが開かれていません。"));
    if (m_selected.isEmpty())
        throw AppError(QStringLiteral("レポートが選択されていません。"));
    return *m_project.find(m_selected);
}

ReportDataSource *ReportProject::sourceOf(const ReportDefinition &def) const
{
    // A report without a connection gets a null source, which the renderer treats as zero rows.
    ReportDataSource *source = nullptr;
    if (!def.connection.isEmpty()) {
        source = ReportConnection::find(def.connection);
        if (!source)
            throw AppError(QStringLiteral("レポート「%1」のデータ接続「%2」がありません。").arg(def.name, def.connection));
        // Refreshing before the check makes each field of the definition be tested against the
        // source's current columns.
        source->refresh();
        for (const QString &field : def.fields())
            if (!source->hasField(field))
                throw AppError(QStringLiteral("データ接続「%1」に項目「%2」がありません。(レポート「%3」)")
                                   .arg(def.connection, field, def.name));
    }
    return source;
}

ReportProject::ScreenOutput &ReportProject::screenOutput()
{
    // Empty until setScreenOutput() is called; shared by every project.
    static ScreenOutput output;
    return output;
}

void ReportProject::setScreenOutput(ScreenOutput output) { screenOutput() = std::move(output); }

void ReportProject::execute()
{
    const ReportDefinition &def = selectedDefinition();
    ReportDataSource *source = sourceOf(def);
    ReportRenderer renderer(def, source, m_params, QDate::currentDate());
    renderer.setOffsetMm(m_offset);
    // With no pages the error comes before any output is chosen, so no empty PDF or preview is
    // produced.
    if (renderer.pageCount() == 0)
        throw AppError(QStringLiteral("印刷するデータがありません。"));

    // Locals keep the resolved choice out of the project, so a later execute() reads the
    // environment and program default again.
    Output out = m_output;
    QString target = m_outputTarget;
    if (out == Output::Default) {
        const QString envPdf = qEnvironmentVariable("MEISI_REPORT_PDF");
        if (!envPdf.isEmpty()) {
            out = Output::Pdf;
            target = envPdf;
        } else if (!defaultPdf().isEmpty()) {
            out = Output::Pdf;
            target = defaultPdf();
        } else {
            out = Output::Preview;
        }
    }

    if (out == Output::Pdf) {
        // writePdf throws AppError when rendering fails.
        renderer.writePdf(target);
        return;
    }
    // A printer or the preview: the program with the screens gives them.
    if (!screenOutput())
        throw AppError(out == Output::Printer ? QStringLiteral("このプログラムはプリンタに印刷できません。出力先のPDFファイルを指定して下さい。")
                                              : QStringLiteral("印刷プレビューを表示できません。出力先のPDFファイルを指定して下さい。"));
    // target is the printer name given to setOutputPrinter, or empty for the preview.
    screenOutput()(renderer, out == Output::Printer, target);
}
