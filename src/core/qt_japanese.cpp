/*
 * Installs the first qtbase_ja catalogue that loads, trying three folders in order: Qt's own
 * translations path, /usr/share/qt6/translations, then the program's translations folder.
 */
#include "qt_japanese.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QString installQtJapanese()
{
    const QStringList dirs = {QLibraryInfo::path(QLibraryInfo::TranslationsPath), QStringLiteral("/usr/share/qt6/translations"),
                              QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString &dir : dirs) {
        // Owned by the application once installed; deleted when loading or installing fails.
        auto *t = new QTranslator(QCoreApplication::instance());
        if (t->load(QStringLiteral("qtbase_ja"), dir) && QCoreApplication::installTranslator(t))
            return QDir(dir).filePath(QStringLiteral("qtbase_ja.qm"));
        delete t;
    }
    qWarning("qtbase_ja.qm not found: Qt's own dialogs stay in English (Debian package qt6-translations-l10n)");
    return {};
}
