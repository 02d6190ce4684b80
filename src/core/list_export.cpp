/*
 * Writes the card list as an .xls workbook. exportCardList maps the layout's columns to the source
 * columns by name, ignoring case, and converts each value by its cell type. exportCardCells pulls
 * rows from a callback and packs them into blocks of 512 rows. It hands each block to
 * WriterThread, which feeds XlsWriter on a thread of its own. Three blocks circulate between a
 * free queue and a full queue under one mutex, and a writer error comes back at the next take() or
 * at finish().
 */
#include "core/list_export.h"

#include "core/error.h"

#include <QDate>
#include <QDateTime>
#include <QVariant>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

QString listExportFileName(const QString &chosen)
{
    // The last slash of either kind, so a dot in a folder name is not taken as an extension:
    // "a.b/list" gives "a.b/list.xls", "list.csv" gives "list.xls".
    const qsizetype slash = std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? chosen.left(dot) : chosen;
    return stem + QStringLiteral(".xls");
}

XlsValue listExportCell(const QVariant &v, ExportCellType type)
{
    // A null value gives an empty cell.
    if (v.isNull())
        return {};
    switch (type) {
    case ExportCellType::Number: {
        bool ok = false;
        const double n = v.toDouble(&ok);
        if (ok)
            return n;
        return v.toString();  // kept visible rather than lost
    }
    case ExportCellType::Date:
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().date();
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate();
        return v.toString();
    case ExportCellType::Text:
        return v.toString();
    }
    return {};
}

namespace {

// Rows handed from the reading thread to the writing one: the cells of
// each row one after another, their texts copied into one buffer.
struct RowBlock {
    // The number of rows per block.
    static constexpr int kRows = 512;
    std::vector<XlsValue> cells;
    std::vector<char16_t> chars;
    std::vector<std::pair<size_t, qsizetype>> texts;  // cell, where its text starts in chars
    std::vector<char> bytes;  // code page 932 texts
    std::vector<std::pair<size_t, qsizetype>> byteTexts;
    int rows = 0;

    void clear()
    {
        chars.clear();
        texts.clear();
        bytes.clear();
        byteTexts.clear();
        rows = 0;
    }

    void add(std::span<const XlsValue> row)
    {
        // Row r's cells start at r × width; every row in a block must have the same width.
        const size_t at = size_t(rows) * row.size();
        if (cells.size() < at + row.size())
            cells.resize(at + row.size());
        for (size_t c = 0; c < row.size(); ++c) {
            QStringView text;
            // Texts are copied into chars, because the caller reuses its strings for the next row.
            if (const QStringView *view = std::get_if<QStringView>(&row[c]))
                text = *view;
            else if (const QString *s = std::get_if<QString>(&row[c]))
                text = *s;
            else if (const XlsCp932Text *t = std::get_if<XlsCp932Text>(&row[c])) {
                byteTexts.push_back({at + c, qsizetype(bytes.size())});
                bytes.insert(bytes.end(), t->bytes.begin(), t->bytes.end());
                cells[at + c] = XlsCp932Text();  // pointed at its bytes in seal()
                continue;
            } else {
                cells[at + c] = row[c];
                continue;
            }
            texts.push_back({at + c, qsizetype(chars.size())});
            // chars may reallocate as it grows, so the views are made only in seal().
            chars.insert(chars.end(), text.utf16(), text.utf16() + text.size());
            cells[at + c] = QStringView();  // pointed at its text in seal()
        }
        ++rows;
    }

    // The texts' views, now that chars no longer grows.
    void seal()
    {
        for (size_t i = 0; i < texts.size(); ++i) {
            const qsizetype from = texts[i].second;
            // Each text ends where the next one starts, and the last ends at the end of chars.
            // Starts at 0 and 5 with 9 chars give lengths 5 and 4.
            const qsizetype to = i + 1 < texts.size() ? texts[i + 1].second : qsizetype(chars.size());
            cells[texts[i].first] = QStringView(chars.data() + from, to - from);
        }
        for (size_t i = 0; i < byteTexts.size(); ++i) {
            const qsizetype from = byteTexts[i].second;
            const qsizetype to = i + 1 < byteTexts.size() ? byteTexts[i + 1].second : qsizetype(bytes.size());
            cells[byteTexts[i].first] = XlsCp932Text{QByteArrayView(bytes.data() + from, to - from)};
        }
    }
};

// Writes the workbook on a thread of its own while the caller reads the
// next rows, so that reading the roster and building the file overlap. A
// few blocks go round between the two; an error on either side ends both.
class WriterThread {
public:
    WriterThread(XlsWriter &writer, size_t columns) : m_writer(writer), m_columns(columns)
    {
        for (auto &b : m_blocks) {
            // Each block is allocated once, at 512 × columns cells.
            b.cells.resize(size_t(RowBlock::kRows) * columns);
            m_free.push_back(&b);
        }
        // The thread starts only after every member is set.
        m_thread = std::thread([this] { run(); });
    }

    ~WriterThread()
    {
        // Reached with a live thread only when finish() was not called, e.g. after an exception.
        // m_stop makes run() return without finishing the workbook.
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_changed.notify_all();
            m_thread.join();
        }
    }

    // A block to fill; rethrows the writer's error.
    RowBlock *take()
    {
        std::unique_lock lock(m_mutex);
        // Waits for a free block or a writer error.
        m_changed.wait(lock, [this] { return !m_free.empty() || m_error; });
        if (m_error)
            std::rethrow_exception(m_error);
        RowBlock *b = m_free.front();
        m_free.pop_front();
        // clear() keeps the cells' storage for reuse.
        b->clear();
        return b;
    }

    void give(RowBlock *b)
    {
        // Sealed while only this thread touches the block.
        b->seal();
        {
            std::lock_guard lock(m_mutex);
            m_full.push_back(b);
        }
        m_changed.notify_all();
    }

    // After the last block: waits until the workbook is written.
    void finish()
    {
        {
            std::lock_guard lock(m_mutex);
            // m_done lets run() leave its loop only once m_full is empty, so every block already
            // given is written first.
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
        // After join() the error is read without the lock.
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    void run()
    {
        try {
            for (;;) {
                RowBlock *b = nullptr;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [this] { return !m_full.empty() || m_done || m_stop; });
                    // Stop is checked first: queued blocks are abandoned.
                    if (m_stop)
                        return;
                    if (m_full.empty())
                        break;  // done
                    b = m_full.front();
                    m_full.pop_front();
                }
                // Rows are written outside the lock, so the caller can fill another block
                // meanwhile.
                for (int r = 0; r < b->rows; ++r)
                    m_writer.addRow(std::span<const XlsValue>(b->cells.data() + size_t(r) * m_columns, m_columns));
                {
                    std::lock_guard lock(m_mutex);
                    m_free.push_back(b);
                }
                m_changed.notify_all();
            }
            // The workbook is finished only after every block is written.
            m_writer.finish();
        } catch (...) {
            std::lock_guard lock(m_mutex);
            // Stored for take() and finish() to rethrow.
            m_error = std::current_exception();
        }
        m_changed.notify_all();
    }

    XlsWriter &m_writer;
    const size_t m_columns;
    // With three blocks, the caller can fill one while the writer drains another.
    RowBlock m_blocks[3];
    std::deque<RowBlock *> m_free, m_full;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false, m_stop = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

}  // namespace

QString exportCardCells(const QString &chosen, const CardCellSource &next)
{
    const QString target = listExportFileName(chosen);
    const QList<ListExportColumn> &layout = listExportColumns();
    QList<XlsColumn> columns;
    for (const ListExportColumn &c : layout)
        columns.append({c.caption, c.band, c.widthPx});
    XlsWriter writer(target);
    writer.setLayout(listExportBands(), columns);
    // One row of cells, reused for every row.
    std::vector<XlsValue> cells(size_t(layout.size()));
    {
        // Scoped so the destructor stops and joins the thread if an exception leaves the loop.
        WriterThread thread(writer, cells.size());
        RowBlock *block = thread.take();
        while (next(cells)) {
            block->add(cells);
            if (block->rows == RowBlock::kRows) {
                thread.give(block);
                // take() may block here until the writer returns a block.
                block = thread.take();
            }
        }
        // The last, partly filled block.
        if (block->rows > 0)
            thread.give(block);
        // Rethrows any error from the writer thread.
        thread.finish();
    }
    return target;
}

QString exportCardList(const QString &chosen, const QStringList &sourceColumns, const CardRowSource &next)
{
    const QList<ListExportColumn> &layout = listExportColumns();
    std::vector<int> source;
    for (const ListExportColumn &c : layout) {
        int found = -1;
        for (qsizetype i = 0; i < sourceColumns.size() && found < 0; ++i)
            if (sourceColumns[i].compare(c.column, Qt::CaseInsensitive) == 0)
                found = int(i);
        // A layout column missing from the source ends the export before anything is written.
        if (found < 0)
            throw AppError(QStringLiteral("Column %1 is missing from the cards.").arg(c.column));
        source.push_back(found);
    }
    QVariantList row;
    return exportCardCells(chosen, [&](std::span<XlsValue> cells) {
        if (!next(row))
            return false;
        for (qsizetype i = 0; i < layout.size(); ++i) {
            const int s = source[size_t(i)];
            // A source index beyond the row's length gives an empty cell.
            cells[size_t(i)] = s < row.size() ? listExportCell(row[s], layout[i].type) : XlsValue{};
        }
        return true;
    });
}
