#pragma once
// The card list of the inquiry and registration screens.
//
// Holds every card of a select; each row is kept as its code page 932 bytes
// (card number plus the eight texts) and decoded only when a cell is shown,
// so a million cards cost little more than their bytes.
#include "core/search.h"
#include "db/engine_error.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace fb {
class Database;
class Query;
}

namespace cardlist {
// Sets the statement text and binds its parameters.
void bind(fb::Query &q, const search::Statement &s);
}  // namespace cardlist

class CardListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The nine list columns in order.
    enum Column { ColNo, ColSei, ColMei, ColSi, ColTyo, ColKaisya, ColGyosyu, ColTel, ColYomi, ColumnCount };

    explicit CardListModel(QObject *parent = nullptr);
    ~CardListModel() override;

    // Headings: "No", "姓", "名", "市郡(会社)", "町域(会社)", "会社名", "業種",
    // "TEL", "名前読み" (the inquiry screen's); the registration screen sets
    // ColTel to "会社TEL".
    void setHeading(int column, const QString &text);
    // Column of T_MEISI shown in a list column (M_NO, SIMEI_MAE, ...).
    static const char *columnName(int column);
    // 姓, 名, 市郡(会社), 町域(会社), 会社名 and 業種 offer the value filter.
    static bool hasValueFilter(int column);

    // Rows packed apart from the model (by a loader's thread) and handed
    // over whole: per row its card number and the offset of its fields.
    struct Block {
        std::vector<qint32> nos;
        std::vector<quint32> offsets;
        std::vector<char> bytes;
    };
    // Packs rows of an executed select into a Block (columns found by name,
    // others ignored); touches no model, so it may run in any thread. A row
    // that fails one of the statement's checks is left out.
    class Packer {
    public:
        explicit Packer(const fb::Query &q, const QList<search::ExactCheck> &checks = {});
        bool add(const fb::Query &q);  // the current row; false when left out
        qsizetype rows() const { return qsizetype(m_block.nos.size()); }
        Block take();

    private:
        bool passes(const fb::Query &q) const;
        int m_idx[9];
        std::vector<std::pair<int, QByteArray>> m_checks;  // column index, pattern
        Block m_block;
    };

    // A text column (ColSei..ColYomi) of a row packed as in a Block.
    static QByteArrayView packedCell(const char *row, int column);

    // Replaces the list with every row of an executed select that passes
    // checks (the statement's; reads until the end; the columns are found by
    // name, others are ignored). Throws what the query throws; the list is
    // then empty.
    void fill(fb::Query &q, const QList<search::ExactCheck> &checks = {});
    // Adds packed rows at the end.
    void append(Block &&b);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;  // never editable

    int mNo(int row) const;
    // Text columns (ColSei..ColYomi): the stored bytes (empty view for null),
    // and whether the roster holds null there.
    QByteArrayView rawCell(int row, int column) const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;  // decoded; ColNo as decimal

    // The first row whose M_NO is at least n; the last row when there is
    // none; -1 for an empty list.
    int rowAtLeast(int n) const;
    // The row holding card n, or -1.
    int rowOf(int n) const;

    // The card a form beside the list holds (0: none): its row answers
    // MarkedRole with true, so that the view can set it apart from the
    // highlighted rows. Kept through new searches.
    static constexpr int MarkedRole = Qt::UserRole + 1;
    void setMarkedCard(int n);
    int markedCard() const { return m_marked; }

    // A tenth column after the nine, saying where each card was found (the
    // any-field search): its heading and its text for a card number. None
    // until set; clear() takes it away.
    static constexpr int ColMatch = ColumnCount;
    void setMatchColumn(const QString &heading, std::function<QString(int no)> text);
    bool hasMatchColumn() const { return bool(m_matchText); }

    // Ordering by a column without holding up the window: the column's
    // bytes taken at once (sortSource), the order reckoned in any thread
    // (sortOrder), then put in place (reorder). Names and readings go by
    // the reading (folded: kana and width alike), No as a number, TEL by its
    // digits, other texts by Japanese collation (ICU); empty values last.
    struct SortSource {
        int column = 0;
        std::vector<qint32> nos;
        std::vector<quint32> offsets;  // size()+1 into bytes
        std::vector<char> bytes;
    };
    SortSource sortSource(int column) const;
    static std::vector<int> sortOrder(const SortSource &source, Qt::SortOrder order);
    // order[i]: the row that goes to place i (a permutation of every row).
    void reorder(const std::vector<int> &order);

    // Bytes held (for the memory check).
    qint64 storageBytes() const;

    // Whether the rows came in ascending card numbers; a list statement
    // without a sort of its own relies on its plan for that, and a list
    // that came otherwise is put in order when it is complete.
    bool inNumberOrder() const { return m_inOrder; }
    void sortByNumber();

private:
    struct RowRef {
        qint32 mNo;
        quint32 chunk;
        quint32 offset;
    };
    const char *rowData(int row) const;
    // Points at a field's length prefix.
    static const char *field(const char *p, int textIndex, qsizetype *len, bool *null);
    char *reserve(qsizetype bytes);

    std::vector<RowRef> m_rows;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    qsizetype m_chunkUsed = 0;
    qint64 m_chunkBytes = 0;
    bool m_inOrder = true;
    int m_marked = 0;
    QString m_matchHeading;
    std::function<QString(int)> m_matchText;
    QString m_headings[ColumnCount];
};

// Fills a CardListModel in the background: the list statement runs in a
// thread of its own on an attachment of its own (a Firebird attachment
// serves one thread at a time), the rows reach the model in blocks through
// the event loop, the first screenful at once. The count is the number of
// rows the list read: the search's count statement, run in the same
// (concurrency) transaction, would find the same cards again at the cost of
// a second search. The transaction is rolled back at the end of each read,
// and each read starts a fresh one.
class CardListLoader : public QObject {
    Q_OBJECT
public:
    CardListLoader(CardListModel *model, QObject *parent = nullptr);
    ~CardListLoader() override;  // drops a read in progress and waits for the thread

    // The roster to read (name and credentials of the screen's connection).
    void setConnection(const fb::Database &db);
    // Rows handed over together after the first screenful (tests make it
    // small to see many blocks).
    void setBlockRows(int rows);

    // Empties the model and starts reading; a read in progress is dropped.
    void start(const search::Search &s);
    // Runs pending events other than user input until the model holds at
    // least `rows` rows or the read has ended. A failure of the read is
    // thrown (AppError with the engine's text); the model is then empty.
    void waitForRows(int rows);
    // The same until every row is in and the count is known.
    void waitForEnd();
    // Drops a read in progress (the rows so far stay).
    void stop();

    bool isLoading() const { return m_loading; }
    bool countKnown() const { return m_count.has_value(); }
    qint64 count() const { return m_count.value_or(0); }
    // The longest time one block took to enter the model during the last
    // read, in ms (for the benchmark).
    double longestHandOver() const { return m_longestHandOver; }

signals:
    void countReady(qint64 count);
    void finished();  // every row is in and the count known
    // The read failed after its first rows were shown; the model is empty.
    // message is the error report's sentence, details the engine's own text.
    void failed(const QString &message, const QString &details);

private:
    struct Job;
    void run();
    void onBlock(quint64 gen, CardListModel::Block &b);
    void onEnd(quint64 gen, qint64 count);
    void onError(quint64 gen, const UserMessage &message);
    void fail(quint64 gen, const UserMessage &message, std::unique_ptr<fb::Database> &db);  // in the thread

    CardListModel *m_model;
    bool m_loading = false;
    std::optional<qint64> m_count;
    std::optional<UserMessage> m_error;  // failure not yet reported
    bool m_waiting = false;
    double m_longestHandOver = 0;
    quint64 m_gen = 0;

    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_wake;
    std::unique_ptr<Job> m_job;  // next read
    std::unique_ptr<fb::Database> m_target;  // name and credentials only, never opened
    int m_targetVersion = 0;
    fb::Database *m_db = nullptr;  // the thread's attachment while it reads
    bool m_quit = false;
    std::atomic<quint64> m_current{0};  // the read wanted now
    std::atomic<int> m_blockRows{4096};
    std::thread m_thread;
};

// The value filter of the list (a drop-down on a column heading listing the
// column's distinct values to tick, as spreadsheet filters do). Null and
// empty count as the same value "".
class CardListFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CardListFilter(QObject *parent = nullptr);
    void setSourceModel(QAbstractItemModel *m) override;  // must be a CardListModel
    CardListModel *cards() const;

    // Distinct values of a column over the rows that pass the filters of the
    // other columns, sorted.
    QStringList distinctValues(int column) const;
    // Shows only rows whose value in column is one of values.
    void setValueFilter(int column, const QStringList &values);
    void clearValueFilter(int column);
    void clearValueFilters();
    bool isFiltered(int column) const;
    QStringList valueFilter(int column) const;

    // Source row of a proxy row and back (-1 when hidden).
    int sourceRow(int proxyRow) const;
    int proxyRow(int sourceRow) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool accepts(int sourceRow, int skipColumn) const;
    QHash<int, QSet<QByteArray>> m_filters;  // column -> accepted bytes
    QHash<int, QStringList> m_filterTexts;
};
