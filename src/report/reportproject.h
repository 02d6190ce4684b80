#pragma once
// The report project: a file of report definitions, opened for one print.
// Use in this order: setProjectFile, open, setParam (any number), selectReport,
// execute, close. Errors are AppError with a message for the user.
//
// Where execute() sends the pages, first match wins:
//   1. setOutputPdf / setOutputPrinter / setOutputPreview on this project;
//   2. the environment variable MEISI_REPORT_PDF (a PDF file, for batch use);
//   3. setDefaultOutputPdf for the whole program (command line, environment file);
//   4. the preview dialog, from which the user prints or saves a PDF.
#include "reportdef.h"

#include <QHash>

#include <functional>
#include <QPointF>
#include <QString>
#include <QStringList>

class ReportDataSource;
class ReportRenderer;

class ReportProject {
public:
    ReportProject() = default;

    // A file name without a "." gets ".rav". Closes an open project.
    void setProjectFile(const QString &path);
    QString projectFile() const { return m_file; }

    // Reads and checks the whole file. Throws AppError when it is missing or broken.
    void open();
    bool isOpen() const { return m_open; }
    // Forgets the definitions, the selection and every parameter.
    void close();

    // Moves everything the report prints by this much (a printer that feeds
    // a little off); printer, preview and PDF alike. close() resets it.
    void setOffsetMm(QPointF offset) { m_offset = offset; }
    QPointF offsetMm() const { return m_offset; }

    // A parameter that is not set prints nothing.
    void setParam(const QString &name, const QString &value);
    void selectReport(const QString &name);
    QString selectedReport() const { return m_selected; }
    QStringList reportNames() const;

    // A report the program makes (a label sheet), used as the file's own are
    // until close(); one of the same name is replaced.
    void addReport(const ReportDefinition &def);

    // Rows of the selected report whose texts do not fit their boxes even at
    // the smallest size allowed: told before printing, never cut on the page.
    QList<int> rowsThatDoNotFit();

    // Runs the selected report over its data connection.
    void execute();

    enum class Output { Default, Preview, Pdf, Printer };
    void setOutputPdf(const QString &path);
    void setOutputPrinter(const QString &printerName = QString());  // empty: the system's default printer
    void setOutputPreview();

    static void setDefaultOutputPdf(const QString &path);  // empty: back to the preview
    // The printer (true) or the preview (false) for the pages of a renderer;
    // set by the program with the screens (without it only PDF is written).
    using ScreenOutput = std::function<void(const ReportRenderer &renderer, bool printer, const QString &printerName)>;
    static void setScreenOutput(ScreenOutput output);
    static QString defaultOutputPdf();

    // The file a project path names here: backslashes as separators, drive
    // letters through the drive map, names matched without regard to case
    // when the exact name does not exist.
    static QString resolvePath(const QString &path);

private:
    static ScreenOutput &screenOutput();
    const ReportDefinition &selectedDefinition() const;
    // The selected report's rows, refreshed and checked for its fields.
    ReportDataSource *sourceOf(const ReportDefinition &def) const;

    QString m_file;
    bool m_open = false;
    ReportProjectDefinition m_project;
    QString m_selected;
    QHash<QString, QString> m_params;  // lower-case names
    Output m_output = Output::Default;
    QPointF m_offset;
    QString m_outputTarget;
};
