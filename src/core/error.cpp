#include "error.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

AppError fileWriteError(const QString &nativePath, const QString &reason)
{
    const QFileInfo fi(nativePath);
    const QStorageInfo storage(fi.absoluteDir().exists() ? fi.absolutePath() : QDir::tempPath());
    // Qt reports a short write on a full disk as "Unknown error" at times:
    // look at the free space as well.
    const bool full = reason.contains(QLatin1String("No space"), Qt::CaseInsensitive) ||
                      (storage.isValid() && storage.bytesAvailable() < 1024 * 1024);
    if (full)
        return AppError(QStringLiteral("ファイル「%1」に書き込めません。ディスクの空きが足りません。"
                                       "不要なファイルを削除するか、別の保存先を選んでもう一度実行して下さい。")
                            .arg(nativePath),
                        reason);
    return AppError(QStringLiteral("ファイル「%1」に書き込めません。保存先のフォルダーに書き込みの権限があるか、"
                                   "ファイルが他のプログラムで開かれていないかを確かめて下さい。")
                        .arg(nativePath),
                    reason);
}
