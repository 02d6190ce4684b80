// ファイル → バックアップ… and the daily backup of a local roster. Both run
// the backup on a worker thread (the services attach on their own), so the
// windows stay drawn while the bytes come.
#include "core/error.h"
#include "core/profile.h"
#include "datamodule.h"
#include "db/backup.h"
#include "db/daily_backup.h"
#include "mainform.h"
#include "prompter.h"
#include "screens.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

namespace {

// Filter for the save dialog, with labels and patterns alternating between '|' marks: first the
// .fbk backups, then any file.
const QString kBackupTypes = QStringLiteral("バックアップファイル(*.fbk)|*.fbk|すべてのファイル(*.*)|*.*");

// Renders a byte count as Japanese-locale text with one decimal in the traditional 1024-based
// units. It is used both for the running count and for the size of the finished file.
QString sizeText(qint64 bytes) { return QLocale(QLocale::Japanese).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }

}  // namespace

void TMainForm::backup_kidoClick()
{
    TDataModule1 *dm = DataModule1();
    if (!dm)
        return;
    const QString roster = dm->IBDatabase1.databaseName();
    // An empty name or a closed connection means there is nothing to back up, so the user is told
    // to choose a roster first.
    if (roster.isEmpty() || !dm->IBDatabase1.isOpen()) {
        Prompter::instance().info(QStringLiteral("名簿が開かれていません。名簿の選択で名簿を選んでから実行して下さい。"));
        return;
    }
    // Takes the part after the last ':' so that a server:path roster drops its server part, then
    // drops the last extension. For example, server:C:\data\meibo.fdb gives meibo, and the
    // proposal becomes meibo plus the -yyyyMMdd-HHmm stamp and .fbk in the home folder.
    const QString base = QFileInfo(QDir::fromNativeSeparators(roster.section(QLatin1Char(':'), -1))).completeBaseName();
    const QString proposed = QDir::homePath() + QLatin1Char('/') + base +
                             QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-HHmm")) + QStringLiteral(".fbk");
    const QString file = FileChooser::instance().saveFile(this, QDir::toNativeSeparators(proposed), kBackupTypes);
    // An empty result means the save dialog was cancelled.
    if (file.isEmpty())
        return;

    // A 0–0 range shows a busy bar without a percentage, so the byte count goes into the label
    // instead. Auto close and auto reset are off so that the dialog stays up until it is closed
    // below, after the worker has ended.
    QProgressDialog progress(QStringLiteral("名簿をバックアップしています…"), QStringLiteral("中止"), 0, 0, this);
    progress.setObjectName(QStringLiteral("backupProgress"));
    progress.setWindowTitle(QStringLiteral("バックアップ"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    // bytes and stop are shared with the worker as atomics. stopped, failure and details are
    // written only by the worker and read only after worker->wait(), which orders those reads
    // after its writes.
    std::atomic<qint64> bytes{0};
    std::atomic_bool stop{false};
    QString failure, details;
    bool stopped = false;
    const backup::Login login = TDataModule1::login();
    // The locals are captured by reference; they outlive the thread because this method waits for
    // it before returning. The progress callback stores the count and returns false once 中止 was
    // pressed. The BackupStopped catch marks the run as stopped.
    QThread *worker = QThread::create([&] {
        try {
            backup::backupRoster(roster, login, file, [&](qint64 n) {
                bytes = n;
                return !stop.load();
            });
        } catch (const backup::BackupStopped &) {
            stopped = true;
        } catch (const AppError &e) {
            failure = e.message();
            details = e.details();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
    });
    QEventLoop loop;
    // Connected before start() so that even a very quick finish still quits the loop. 中止 does not
    // leave the loop: it only sets stop and changes the label, and the loop runs until the worker
    // has wound down.
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        stop = true;
        progress.setLabelText(QStringLiteral("中止しています…"));
    });
    QTimer tick;
    // Every 200 ms the label shows the bytes written so far. This is skipped once stopping has
    // begun, so that the 中止しています… text stays.
    connect(&tick, &QTimer::timeout, &progress, [&] {
        if (!stop)
            progress.setLabelText(QStringLiteral("名簿をバックアップしています…（%1）").arg(sizeText(bytes)));
    });
    tick.start(200);
    progress.show();
    worker->start();
    // The event loop keeps the windows drawn while the worker runs. It ends only on finished, so
    // the wait() after it returns at once, and the thread object is then deleted.
    loop.exec();
    worker->wait();
    delete worker;
    tick.stop();
    progress.close();

    // A stop is reported ahead of any failure. The success note reads the written file's size from
    // disk.
    if (stopped) {
        Prompter::instance().info(QStringLiteral("バックアップを中止しました。ファイルは作っていません。"));
    } else if (!failure.isEmpty()) {
        Prompter::instance().error(failure, details);
    } else {
        Prompter::instance().info(
            QStringLiteral("バックアップしました。\n%1（%2）").arg(file, sizeText(QFileInfo(file).size())));
    }
}

void TMainForm::startDailyBackup()
{
    TDataModule1 *dm = DataModule1();
    // Returns early without a data module, or while m_dailyBackup is still set. That pointer stays
    // set after the thread ends until waitDailyBackup clears it, so no second run starts before
    // then.
    if (!dm || m_dailyBackup)
        return;
    const QString roster = dm->IBDatabase1.databaseName();
    const dailybackup::Settings s = dailybackup::settings(TDataModule1::environment());
    const QDate today = QDate::currentDate();
    // dailybackup::due decides from the settings, the roster name and today's date whether a run
    // is owed; otherwise nothing starts.
    if (!dailybackup::due(s, roster, today))
        return;
    const backup::Login login = TDataModule1::login();
    // Reset before the thread starts, so that a stop asked of an earlier run is not seen by this
    // one.
    m_stopDailyBackup = false;
    // The settings, roster, login and date are captured by value, so the thread never reads the
    // data module. Only the stop flag and the status-bar call go through this.
    m_dailyBackup = QThread::create([this, s, roster, login, today] {
        QString text;
        bool failed = false;
        try {
            const dailybackup::Result r = dailybackup::run(s, roster, login, today, [this] { return m_stopDailyBackup.load(); });
            if (!r.file.isEmpty())
                text = QStringLiteral("今日のバックアップを作りました：%1").arg(QDir::toNativeSeparators(r.file));
        } catch (const backup::BackupStopped &) {
            return;  // the program is ending
        } catch (const AppError &e) {
            text = QStringLiteral("今日のバックアップを作れませんでした：%1").arg(e.message());
            failed = true;
        } catch (const std::exception &e) {
            text = QStringLiteral("今日のバックアップを作れませんでした：%1").arg(QString::fromLocal8Bit(e.what()));
            failed = true;
        }
        // A run that produced no file and did not fail says nothing. Otherwise the text is posted
        // as a queued call so that the status bar is touched on the GUI thread; a success note
        // disappears after 15 s.
        if (text.isEmpty())
            return;
        // A failure stays in the status bar until something else is said.
        QMetaObject::invokeMethod(this, [this, text, failed] { statusBar()->showMessage(text, failed ? 0 : 15000); },
                                  Qt::QueuedConnection);
    });
    // Runs at low thread priority.
    m_dailyBackup->start(QThread::LowPriority);
}

bool TMainForm::waitDailyBackup(int msecs)
{
    if (!m_dailyBackup)
        return true;
    // A negative msecs waits with no limit. On timeout false is returned and the thread is kept,
    // so a later call can wait again. Only an ended thread is deleted and cleared, which also lets
    // startDailyBackup run once more.
    if (!m_dailyBackup->wait(msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs)))
        return false;
    delete m_dailyBackup;
    m_dailyBackup = nullptr;
    return true;
}
