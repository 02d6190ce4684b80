#include "postcard_extract.h"

#include "renmei.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace postcard {

namespace {

// One INSERT prepared on the local database's own SQLite handle, bound by
// position: Qt's binding costs about 10 µs a row, which the extraction of
// thousands of cards would spend several times over its reads.
class RowInsert {
public:
    RowInsert(LocalStore &store, const QString &sql)
    {
        const QVariant h = store.database().driver()->handle();
        if (qstrcmp(h.typeName(), "sqlite3*") != 0 || !(m_db = *static_cast<sqlite3 *const *>(h.data())))
            throw AppError(QStringLiteral("ローカルデータベースが開かれていません。"));
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_st, nullptr) != SQLITE_OK)
            fail();
        m_text.resize(size_t(sqlite3_bind_parameter_count(m_st)));
    }
    ~RowInsert() { sqlite3_finalize(m_st); }
    RowInsert(const RowInsert &) = delete;
    RowInsert &operator=(const RowInsert &) = delete;

    // A null text stays null, as Qt's binding stores it. The text is held
    // as UTF-8 in a buffer of this object until the row is written, so that
    // SQLite neither copies nor converts it.
    void bind(int i, const QString &v)
    {
        int rc;
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_st, i + 1);
        } else if (v.isEmpty()) {
            rc = sqlite3_bind_text(m_st, i + 1, "", 0, SQLITE_STATIC);
        } else {
            std::string &t = m_text.at(size_t(i));
            toUtf8(v, t);
            rc = sqlite3_bind_text(m_st, i + 1, t.data(), int(t.size()), SQLITE_STATIC);
        }
        if (rc != SQLITE_OK)
            fail();
    }
    void exec()
    {
        const int rc = sqlite3_step(m_st);
        sqlite3_reset(m_st);
        if (rc != SQLITE_DONE)
            fail();
    }

private:
    [[noreturn]] void fail() { throw AppError(QString::fromUtf8(sqlite3_errmsg(m_db))); }
    // UTF-16 -> UTF-8 into a buffer kept between rows; a lone surrogate (no
    // code page 932 text has one) becomes U+FFFD.
    static void toUtf8(const QString &v, std::string &out)
    {
        out.clear();
        const char16_t *p = reinterpret_cast<const char16_t *>(v.constData());
        const qsizetype n = v.size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = p[i];
            if (c < 0x80) {
                out.push_back(char(c));
                continue;
            }
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
                c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
            else if (QChar::isSurrogate(c))
                c = 0xFFFD;
            if (c < 0x800) {
                out.push_back(char(0xC0 | (c >> 6)));
            } else if (c < 0x10000) {
                out.push_back(char(0xE0 | (c >> 12)));
                out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            } else {
                out.push_back(char(0xF0 | (c >> 18)));
                out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            }
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_st = nullptr;
    std::vector<std::string> m_text;
};

// Composes and writes the rows on a thread of its own while the cards are
// read, so that a second core does the text work and SQLite while the first
// waits on the roster. Cards go over in batches, in their order; the insert
// (and with it the local database's connection) is used by this thread
// alone until finish() or the destructor has joined it.
class RowWriter {
public:
    RowWriter(RowInsert &insert, const PrintOptions &opt) : m_insert(insert), m_opt(opt)
    {
        m_thread = std::thread([this] { run(); });
    }
    // After a failure elsewhere: the cards handed over are still written,
    // so that the rows of the cards read before it stay; errors are dropped.
    ~RowWriter()
    {
        if (m_thread.joinable()) {
            handOver();
            close();
        }
    }
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    // Throws what made the writing fail, if it has failed.
    void add(AddressSource &&src)
    {
        if (m_failed)
            std::rethrow_exception(m_error);
        m_batch.push_back(std::move(src));
        if (m_batch.size() >= kBatch)
            handOver();
    }
    // Every card handed over is written when this returns (or the failure
    // is thrown); the number of rows written.
    int finish()
    {
        handOver();
        close();
        if (m_error)
            std::rethrow_exception(m_error);
        return m_written;
    }

private:
    static constexpr size_t kBatch = 64;
    static constexpr size_t kQueued = 16;  // batches waiting, at most

    void handOver()
    {
        if (m_batch.empty())
            return;
        {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [this] { return m_queue.size() < kQueued || m_failed; });
            if (!m_failed)
                m_queue.push_back(std::move(m_batch));
        }
        m_batch.clear();
        m_wake.notify_one();
    }
    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void run()
    {
        for (;;) {
            std::vector<AddressSource> cards;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty() || m_closing; });
                if (m_queue.empty())
                    return;
                cards = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_room.notify_one();
            if (m_failed)
                continue;  // drained, not written
            try {
                for (const AddressSource &src : cards) {
                    const AddressRow row = composeAddressRow(src, m_opt);
                    for (int i = 0; i < AddressRow::kColumnCount; ++i)
                        m_insert.bind(i, row.value(i));
                    m_insert.exec();
                    ++m_written;
                }
            } catch (...) {
                std::lock_guard lock(m_mutex);
                m_error = std::current_exception();
                m_failed = true;
                m_room.notify_all();
            }
        }
    }

    RowInsert &m_insert;
    const PrintOptions m_opt;
    std::vector<AddressSource> m_batch;  // the reading thread's
    std::mutex m_mutex;
    std::condition_variable m_wake, m_room;
    std::deque<std::vector<AddressSource>> m_queue;
    bool m_closing = false;
    std::atomic<bool> m_failed = false;
    std::exception_ptr m_error;
    int m_written = 0;  // read by the reading thread after the join
    std::thread m_thread;
};

}  // namespace

std::function<bool()> pollEvents(int intervalMs, std::function<bool()> stopRequested)
{
    auto since = std::make_shared<QElapsedTimer>();
    return [since, intervalMs, stop = std::move(stopRequested)] {
        if (!since->isValid() || since->elapsed() >= intervalMs) {
            QCoreApplication::processEvents();
            since->start();
        }
        return stop ? stop() : false;
    };
}

ExtractResult extractAddressRows(fb::Database &db, LocalStore &store, const QList<int> &cardNos,
                                 const PrintOptions &opt, const ExtractHooks &hooks)
{
    ExtractResult result;
    const qsizetype s = cardNos.size();
    const double interval = double(s) / 50.0;
    int position = 0;
    auto advance = [&](int to) {
        position = to;
        ++result.updates;
        if (hooks.progress)
            hooks.progress(position);
    };

    const bool withRenmei = renmei::available(db);
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(kCardSql);
    // The joint names, read in the same transaction as the card.
    fb::Query qr(db, tx);
    if (withRenmei)
        qr.setSql(renmei::kSelectSql);

    LocalTable table(store, kAtesakiTable);
    table.beginExclusive();
    bool finished = false;
    auto keepWritten = qScopeGuard([&] {
        if (finished)
            return;
        // What was written before the failure stays, as a stop leaves it.
        try {
            table.commit();
        } catch (...) {
            table.rollback();
        }
        try {
            q.close();
            tx.rollback();
        } catch (...) {
        }
    });
    table.empty();

    // One insert prepared for the whole run, bound by position: the rows
    // come cut to their widths already, and the general append would build
    // its statement and name its parameters again for every card.
    QStringList names, marks;
    for (const auto &[name, value] : composeAddressRow(AddressSource{}, opt).columns()) {
        names << QLatin1Char('"') + name + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    // A table made by an older version lacks the later columns: add them,
    // so that printing works before the next 実行環境初期化.
    {
        QSet<QString> have;
        QSqlQuery info(store.database());
        if (info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table.info().name)))
            while (info.next())
                have.insert(info.value(1).toString().toUpper());
        for (const auto &[name, value] : composeAddressRow(AddressSource{}, opt).columns())
            if (!have.isEmpty() && !have.contains(name.toUpper()))
                store.exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\" TEXT").arg(table.info().name, name));
    }
    RowInsert insert(store, QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                .arg(table.info().name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));

    // The columns of the chosen block, looked up after the first execution.
    const QStringList block = blockColumns(opt.insatuJyusyo);
    int cMae = -1, cAto = -1, cBlock[6] = {-1, -1, -1, -1, -1, -1};
    int cKaisya = -1, cSyurui = -1, cZengo = -1, cBusyo = -1, cYaku = -1;
    bool located = false;

    RowWriter writer(insert, opt);
    int c = 0;
    for (const int mNo : cardNos) {
        if (hooks.beforeCard && hooks.beforeCard()) {
            result.stopped = true;
            break;
        }
        if (++c > interval) {
            advance(std::min(position + 2, 100));
            c = 0;
        }

        q.close();
        q.setParam(QStringLiteral("prm_m_no"), mNo);
        q.exec();
        AddressSource src;
        if (q.next()) {
            if (!located) {
                cMae = q.columnIndex(QStringLiteral("SIMEI_MAE"));
                cAto = q.columnIndex(QStringLiteral("SIMEI_ATO"));
                for (int i = 0; i < 6; ++i)
                    cBlock[i] = q.columnIndex(block[i]);
                cKaisya = q.columnIndex(QStringLiteral("KAISYA_NAME"));
                cSyurui = q.columnIndex(QStringLiteral("KAISYA_SYURUI"));
                cZengo = q.columnIndex(QStringLiteral("KAISYA_ZENGO"));
                cBusyo = q.columnIndex(QStringLiteral("SYOZOKU_BUSYO"));
                cYaku = q.columnIndex(QStringLiteral("YAKUSYOKU"));
                located = true;
            }
            auto text = [&q](int col) { return col < 0 ? QString() : q.text(col); };
            src.simeiMae = text(cMae);
            src.simeiAto = text(cAto);
            src.yubin = text(cBlock[0]);
            src.ken = text(cBlock[1]);
            src.si = text(cBlock[2]);
            src.tyo = text(cBlock[3]);
            src.banti = text(cBlock[4]);
            src.bilu = text(cBlock[5]);
            src.kaisyaName = text(cKaisya);
            src.kaisyaSyurui = text(cSyurui);
            src.kaisyaZengo = cZengo < 0 ? 0 : q.value(cZengo).toInt();
            src.busyo = text(cBusyo);
            src.yakusyoku = text(cYaku);
            if (withRenmei) {
                qr.setParam(QStringLiteral("prm_m_no"), mNo);
                qr.exec();
                while (qr.next())
                    src.renmei.append({qr.text(0), qr.text(1)});
                qr.close();
            }
        }
        if (hooks.address)
            hooks.address(src);
        writer.add(std::move(src));
    }
    result.rows = writer.finish();
    q.close();
    tx.rollback();
    table.commit();
    finished = true;
    if (!result.stopped)
        advance(100);
    return result;
}

namespace {

const QString kNoAddress = QStringLiteral("trim(coalesce(\"YOKO_JYUSYO1\", '')) = '' and trim(coalesce(\"YOKO_JYUSYO2\", '')) = ''");

}  // namespace

int countWithoutAddress(LocalStore &store)
{
    QSqlQuery q(store.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE %2").arg(kAtesakiTable, kNoAddress)) || !q.next())
        throw AppError(q.lastError().text());
    return q.value(0).toInt();
}

int dropWithoutAddress(LocalStore &store)
{
    QSqlQuery q(store.database());
    if (!q.exec(QStringLiteral("DELETE FROM \"%1\" WHERE %2").arg(kAtesakiTable, kNoAddress)))
        throw AppError(q.lastError().text());
    return q.numRowsAffected();
}

}  // namespace postcard
