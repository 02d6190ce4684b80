#include "prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

class BoxPrompter : public Prompter {
public:
    bool ask(const QString &text) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text, QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }
    void info(const QString &text) override
    {
        QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
    void error(const QString &text) override
    {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
};

class DialogChooser : public FileChooser {
public:
    QString openFile(QWidget *parent, const QString &startPath, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(parent, QString(), startPath, qtFileFilter(filter));
    }
    QString saveFile(QWidget *parent, const QString &startPath, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(parent, QString(), startPath, qtFileFilter(filter), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
};

BoxPrompter g_boxes;
Prompter *g_prompter = &g_boxes;
DialogChooser g_dialogs;
FileChooser *g_chooser = &g_dialogs;

}  // namespace

Prompter &Prompter::instance() { return *g_prompter; }
void Prompter::install(Prompter *p) { g_prompter = p ? p : &g_boxes; }

FileChooser &FileChooser::instance() { return *g_chooser; }
void FileChooser::install(FileChooser *c) { g_chooser = c ? c : &g_dialogs; }

QString qtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const QString pattern = parts[i + 1];
        if (!label.contains(QLatin1Char('(')))
            label += QStringLiteral(" (%1)").arg(pattern);
        else
            label.replace(QLatin1Char('('), QStringLiteral(" ("));
        out << label;
    }
    return out.isEmpty() ? filter : out.join(QStringLiteral(";;"));
}
