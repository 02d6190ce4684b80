// fb::Query: named parameters, the messages in and out, values as QVariant;
// the statement text's parameters parsed.
#include "db/firebird_internal.h"

#include "core/text.h"

#include <QDateTime>
#include <QHash>
#include <QTime>

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace Firebird;

namespace fb {

using namespace detail;

namespace {

// QDate julian day of 1858-11-17, day 0 of ISC_DATE.
constexpr qint64 kIscDateEpoch = 2400001;

// ISC_DATE counts days from 1858-11-17, so 1858-11-18 becomes 1.
ISC_DATE toIscDate(const QDate &d) { return ISC_DATE(d.toJulianDay() - kIscDateEpoch); }
QDate fromIscDate(ISC_DATE d) { return QDate::fromJulianDay(qint64(d) + kIscDateEpoch); }
// ISC_TIME is in tenths of a millisecond: 00:00:01.500 is 1500 ms, which gives 15000. fromIscTime
// divides by 10 and drops the last digit.
ISC_TIME toIscTime(const QTime &t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }
QTime fromIscTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }

// Only the low byte is compared; higher bits are ignored.
bool isUtf8Charset(unsigned cs)
{
    cs &= 0xFF;
    return cs == 3 /*UNICODE_FSS*/ || cs == 4 /*UTF8*/;
}

// Applies a decimal scale by repeated division or multiplication by 10. For example, 12345 with
// scale -2 gives 123.45. The result is a double, so exact decimals can round.
double scaled(qint64 v, int scale)
{
    double r = double(v);
    for (int i = 0; i < -scale; ++i)
        r /= 10;
    for (int i = 0; i < scale; ++i)
        r *= 10;
    return r;
}

}  // namespace

// ---------------------------------------------------------------- parsing

ParsedSql parseParams(const QString &sql)
{
    // Walks the text once. Quoted text, q-literals and comments are copied unchanged. Each :name
    // becomes '?'. Names are matched case-insensitively, and the first spelling is kept. For
    // example, "select :a, :B, :A" gives "select ?, ?, ?", names [a, B] and markers [0, 1, 0].
    ParsedSql out;
    QHash<QString, int> index;
    const qsizetype n = sql.size();
    out.sql.reserve(n);
    qsizetype i = 0;
    // Appends sql[i, end) to the output and moves i to end.
    auto copyUntil = [&](qsizetype end) {
        out.sql += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Literal or quoted identifier; a doubled quote stays inside.
            qsizetype j = i + 1;
            // A doubled quote, as in 'it''s', is skipped over; an unterminated quote runs to the
            // end of the text.
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            if (j >= n)
                j = n;
            copyUntil(j);
        } else if ((c == u'q' || c == u'Q') && i + 2 < n && sql[i + 1] == u'\'' &&
                   (i == 0 || !isNameChar(sql[i - 1]))) {
            // q'{...}' literal: ends at the closing delimiter followed by a quote.
            QChar open = sql[i + 2], close = open;
            if (open == u'(') close = u')';
            else if (open == u'[') close = u']';
            else if (open == u'{') close = u'}';
            else if (open == u'<') close = u'>';
            // The literal starts after the opening delimiter. For example, q'{it's}' ends after
            // "}'". The four bracket pairs close with their partner; any other delimiter closes
            // itself. An unterminated literal runs to the end.
            qsizetype j = i + 3;
            while (j + 1 < n && !(sql[j] == close && sql[j + 1] == u'\''))
                ++j;
            copyUntil(std::min(n, j + 2));
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A line comment is copied with its newline; without a newline, it runs to the end of
            // the text.
            qsizetype j = sql.indexOf(u'\n', i);
            copyUntil(j < 0 ? n : j + 1);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            // An unclosed block comment runs to the end of the text.
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(j < 0 ? n : j + 2);
        } else if (c == u':' && i + 1 < n && isNameChar(sql[i + 1])) {
            // The name runs over letters, digits, '_' and '$'. A ':' that is not followed by one
            // of these is copied as-is.
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            const QString key = name.toUpper();
            auto it = index.constFind(key);
            int slot;
            if (it == index.constEnd()) {
                slot = int(out.names.size());
                index.insert(key, slot);
                out.names.append(name);
            } else {
                slot = *it;
            }
            out.markers.push_back(slot);
            out.sql += u'?';
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

// ---------------------------------------------------------------- Query

namespace {

// How each parameter value is laid out in the message sent to the server.
enum class Kind : unsigned char { Null, Text, Int, Double, Date, Time, Timestamp, Bool, Blob };

// The layout of one input slot. Equality decides whether the input metadata must be rebuilt, so
// every field that buildInput sets is compared.
struct InSlot {
    Kind kind = Kind::Null;
    unsigned type = 0;     // SQL_* of our message
    unsigned length = 0;   // text capacity in bytes
    unsigned charset = 0;
    int scale = 0;
    int subType = 0;
    bool operator==(const InSlot &o) const
    {
        return kind == o.kind && type == o.type && length == o.length && charset == o.charset &&
               scale == o.scale && subType == o.subType;
    }
};

// One output column, with its data and null-indicator offsets into outBuf taken from the output
// metadata.
struct OutCol {
    unsigned type;
    unsigned offset;
    unsigned nullOffset;
    unsigned length;
    int scale;
    int subType;
    bool utf8;
    QString name;
};

}  // namespace

// values is indexed by name slot, not by marker, so one value feeds every marker that uses that
// name.
struct Query::Impl {
    Database *db;
    Transaction *tx;
    QString sqlText;
    bool paramCheck = true;
    ParsedSql parsed;
    QHash<QString, int> nameIndex;  // upper-case name -> index of names
    std::vector<QVariant> values;   // per name

    IStatement *stmt = nullptr;
    unsigned stmtType = 0;
    // described shapes the slots that go as NULL; inMeta is built from it by buildInput.
    IMessageMetadata *described = nullptr;  // input as the server describes it
    std::vector<InSlot> describedSlots;

    IMessageMetadata *inMeta = nullptr;     // input as we send it
    std::vector<InSlot> inShape;
    std::vector<unsigned> inOffsets, inNullOffsets;
    std::vector<char> inBuf;

    IMessageMetadata *outMeta = nullptr;
    std::vector<OutCol> cols;
    std::vector<char> outBuf;
    QHash<QString, int> colIndex;

    IResultSet *rs = nullptr;
    // The transaction's generation when the cursor opened; a different generation means the
    // transaction restarted and the cursor is dead.
    quint64 rsGeneration = 0;
    bool rowValid = false;
    // Stays -1 for selects and until a non-select exec succeeds.
    qint64 affected = -1;

    // Encoded text values of the current execution.
    std::vector<QByteArray> encoded;

    Status st;

    // rs is cleared before closing. The close is tried only while the transaction lives in the
    // same generation; if that fails, or the transaction is gone, the handle is only released.
    void freeCursor()
    {
        if (rs) {
            IResultSet *r = rs;
            rs = nullptr;
            // The cursor dies with its transaction; close it only while that lives.
            if (tx && tx->d->tra && tx->d->generation == rsGeneration) {
                try {
                    r->close(&st);  // releases on success
                    r = nullptr;
                } catch (const FbException &) {
                }
            }
            if (r)
                r->release();
        }
        rowValid = false;
    }

    // If free fails, the statement is only released. Because inMeta becomes null, the next
    // buildInput always rebuilds the input layout, even if the shape is unchanged.
    void freeStatement()
    {
        freeCursor();
        auto rel = [](auto *&p) {
            if (p) {
                p->release();
                p = nullptr;
            }
        };
        rel(inMeta);
        rel(described);
        rel(outMeta);
        if (stmt) {
            try {
                stmt->free(&st);  // releases on success
            } catch (const FbException &) {
                stmt->release();
            }
            stmt = nullptr;
        }
        inShape.clear();
        describedSlots.clear();
        cols.clear();
        colIndex.clear();
    }

    void prepare();
    void buildInput();
    void fillInput();
    const char *cell(int col) const;
    void checkRow(int col) const;
};

// Queries that still name a transaction being destroyed drop their cursor.
void Database::forgetTx(Transaction *t)
{
    // A null tx makes a later exec, next or blob read raise a layer error instead of touching the
    // freed transaction.
    for (Query *q : d->queries)
        if (q->d->tx == t) {
            q->d->freeCursor();
            q->d->tx = nullptr;
        }
}

// Nulls the back-pointers, so surviving queries raise "not connected" on exec or plan.
Database::~Database()
{
    close();
    // Transactions and queries that outlive us must not reach back.
    for (Transaction *t : d->txs)
        t->d->db = nullptr;
    for (Query *q : d->queries)
        q->d->db = nullptr;
}

// Registration lets the database reach this query in forgetTx and in its destructor.
Query::Query(Database &db, Transaction &tx) : d(std::make_unique<Impl>())
{
    Q_ASSERT(&tx.database() == &db);
    d->db = &db;
    d->tx = &tx;
    db.registerQuery(this);
}

// db is null when the database died first, and then there is nothing to unregister from.
Query::~Query()
{
    d->freeStatement();
    if (d->db)
        d->db->unregisterQuery(this);
}

// Keeps the SQL text and values; the next exec prepares the statement again.
void Query::detachFromDatabase() { d->freeStatement(); }

// If the text is the same and already prepared (or empty), nothing happens and the values are
// kept. Otherwise every parameter value is reset to null.
void Query::setSql(const QString &sql)
{
    if (sql == d->sqlText && (d->stmt || d->sqlText.isEmpty()))
        return;
    d->freeStatement();
    d->sqlText = sql;
    if (d->paramCheck) {
        d->parsed = parseParams(sql);
    } else {
        d->parsed = ParsedSql{sql, {}, {}};
    }
    d->nameIndex.clear();
    for (int i = 0; i < d->parsed.names.size(); ++i)
        d->nameIndex.insert(d->parsed.names[i].toUpper(), i);
    d->values.assign(d->parsed.names.size(), QVariant());
}

QString Query::sql() const { return d->sqlText; }
QStringList Query::paramNames() const { return d->parsed.names; }
bool Query::hasParam(const QString &name) const { return d->nameIndex.contains(name.toUpper()); }

// The text is cleared so setSql does not skip the call. With the check off, ":name" goes to the
// server untouched, there are no names, and every setParam raises.
void Query::setParamCheck(bool on)
{
    if (on == d->paramCheck)
        return;
    d->paramCheck = on;
    const QString s = d->sqlText;
    d->sqlText.clear();
    d->freeStatement();
    setSql(s);
}

bool Query::paramCheck() const { return d->paramCheck; }

// Names match case-insensitively; an unknown name raises.
void Query::setParam(const QString &name, const QVariant &value)
{
    auto it = d->nameIndex.constFind(name.toUpper());
    if (it == d->nameIndex.constEnd())
        raiseLayer(QStringLiteral("Parameter \"%1\" not found").arg(name));
    d->values[size_t(*it)] = value;
}

void Query::clearParams() { std::fill(d->values.begin(), d->values.end(), QVariant()); }

// Checks run in order: database present, connection open, text encoded, transaction present. The
// server's marker count must equal the parsed one. For example, a raw '?' written in the text
// gives the server 1 marker but the parser 0, which raises. The statement is freed so the next
// call prepares again.
void Query::Impl::prepare()
{
    if (!db)
        raiseLayer(QStringLiteral("名簿に接続されていません。名簿の選択で名簿を選んで下さい。"));
    db->ensureOpen();
    const QByteArray text = cp932::encodeForRoster(parsed.sql);
    if (!tx)
        raiseLayer(QStringLiteral("The transaction of this query is gone"));
    ITransaction *t = tx->handle();
    try {
        stmt = db->attachment()->prepare(&st, t, unsigned(text.size()), text.constData(), kDialect,
                                         IStatement::PREPARE_PREFETCH_METADATA);
        stmtType = stmt->getType(&st);
        described = stmt->getInputMetadata(&st);
        const unsigned nIn = described->getCount(&st);
        if (nIn != parsed.markers.size()) {
            const unsigned have = unsigned(parsed.markers.size());
            freeStatement();
            raiseLayer(QStringLiteral("The statement has %1 parameter markers, %2 named parameters").arg(nIn).arg(have));
        }
        describedSlots.resize(nIn);
        for (unsigned i = 0; i < nIn; ++i) {
            InSlot &s = describedSlots[i];
            s.type = described->getType(&st, i);
            s.length = described->getLength(&st, i);
            s.charset = described->getCharSet(&st, i);
            s.scale = described->getScale(&st, i);
            s.subType = described->getSubType(&st, i);
        }
        // Metadata with no columns is released, and outMeta stays null; exec reads that as "no
        // output".
        IMessageMetadata *om = stmt->getOutputMetadata(&st);
        const unsigned nOut = om->getCount(&st);
        if (nOut == 0) {
            om->release();
        } else {
            outMeta = om;
            cols.resize(nOut);
            for (unsigned i = 0; i < nOut; ++i) {
                OutCol &c = cols[i];
                c.type = om->getType(&st, i);
                c.offset = om->getOffset(&st, i);
                c.nullOffset = om->getNullOffset(&st, i);
                c.length = om->getLength(&st, i);
                c.scale = om->getScale(&st, i);
                c.subType = om->getSubType(&st, i);
                c.utf8 = isUtf8Charset(om->getCharSet(&st, i));
                c.name = QString::fromUtf8(om->getAlias(&st, i));
            }
            // The output buffer is sized to the server's message length and zero-filled.
            outBuf.assign(om->getMessageLength(&st), 0);
        }
    } catch (const FbException &e) {
        // Frees the statement so a later call prepares it afresh.
        freeStatement();
        raise(e, db);
    }
}

// Chooses our message layout from the values: text goes as VARYING with room
// for the value (so that the server, not the client, judges its length),
// numbers as BIGINT or DOUBLE, dates as DATE. The server converts to what it
// described. The layout is rebuilt only when it changes.
void Query::Impl::buildInput()
{
    // Works out a shape per marker, then rebuilds the metadata only when the shape differs from
    // the last execution.
    const size_t n = parsed.markers.size();
    std::vector<InSlot> shape(n);
    encoded.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const QVariant &v = values[size_t(parsed.markers[i])];
        const InSlot &desc = describedSlots[i];
        InSlot &s = shape[i];
        encoded[i].clear();
        const bool descText = desc.type == SQL_TEXT || desc.type == SQL_VARYING;
        // A null QString or QByteArray is not treated as NULL here. It falls through to the text
        // case and is sent as an empty string. Other null values take the server's described type
        // and go as NULL.
        if (v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray) {
            s = desc;
            s.kind = Kind::Null;
            continue;
        }
        if (v.typeId() == QMetaType::QByteArray && desc.type == SQL_BLOB) {
            // Bytes for a blob column (a card's image) go in as a blob of
            // their own, whatever their size.
            s.kind = Kind::Blob;
            s.type = SQL_BLOB;
            s.length = sizeof(ISC_QUAD);
            s.subType = desc.subType;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            encoded[i] = v.typeId() == QMetaType::QString ? cp932::encodeForRoster(v.toString()) : v.toByteArray();
            s.kind = Kind::Text;
            s.type = SQL_VARYING;
            // The described charset is used only for text slots; otherwise the charset is 0.
            s.charset = descText ? desc.charset : 0;
            const unsigned need = unsigned(encoded[i].size());
            if (need > 32765u)
                raiseLayer(QStringLiteral("Parameter \"%1\" is too long").arg(parsed.names[parsed.markers[i]]));
            // Room for what the server described; a longer value gets exactly
            // its own length, so that the server refuses it naming the real size.
            const unsigned room = descText ? std::max(desc.length, 1u) : 64u;
            s.length = need > room ? need : room;
            break;
        }
        case QMetaType::QDate:
            s.kind = Kind::Date;
            s.type = SQL_TYPE_DATE;
            s.length = sizeof(ISC_DATE);
            break;
        case QMetaType::QTime:
            s.kind = Kind::Time;
            s.type = SQL_TYPE_TIME;
            s.length = sizeof(ISC_TIME);
            break;
        case QMetaType::QDateTime:
            s.kind = Kind::Timestamp;
            s.type = SQL_TIMESTAMP;
            s.length = sizeof(ISC_TIMESTAMP);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            s.kind = Kind::Double;
            s.type = SQL_DOUBLE;
            s.length = sizeof(double);
            break;
        case QMetaType::Bool:
            // A bool goes as BOOLEAN only if the server described one; otherwise it goes as a
            // BIGINT 0 or 1.
            if (desc.type == SQL_BOOLEAN) {
                s.kind = Kind::Bool;
                s.type = SQL_BOOLEAN;
                s.length = 1;
                break;
            }
            [[fallthrough]];
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::Char:
        case QMetaType::UChar:
            s.kind = Kind::Int;
            s.type = SQL_INT64;
            s.length = sizeof(ISC_INT64);
            break;
        // Any other value type, such as a list, raises with the parameter's name.
        default:
            raiseLayer(QStringLiteral("Parameter \"%1\": unsupported value type %2")
                           .arg(parsed.names[parsed.markers[i]], QString::fromLatin1(v.typeName())));
        }
    }
    if (inMeta && shape == inShape)
        return;
    IMetadataBuilder *b = nullptr;
    try {
        // The builder starts from the server's description, so NULL slots keep it. Every other
        // slot gets scale 0, and the server converts to the described type.
        b = described->getBuilder(&st);
        for (unsigned i = 0; i < n; ++i) {
            const InSlot &s = shape[i];
            if (s.kind == Kind::Null)
                continue;  // as described
            b->setType(&st, i, s.type);
            b->setSubType(&st, i, s.kind == Kind::Blob ? s.subType : 0);
            b->setScale(&st, i, 0);
            b->setLength(&st, i, s.length);
            b->setCharSet(&st, i, s.charset);
        }
        IMessageMetadata *m = b->getMetadata(&st);
        b->release();
        b = nullptr;
        if (inMeta)
            inMeta->release();
        inMeta = m;
        inOffsets.resize(n);
        inNullOffsets.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            inOffsets[i] = m->getOffset(&st, i);
            inNullOffsets[i] = m->getNullOffset(&st, i);
        }
        // The input buffer is zero-filled; fillInput writes every non-NULL slot.
        inBuf.assign(m->getMessageLength(&st), 0);
        inShape = std::move(shape);
    } catch (const FbException &e) {
        if (b)
            b->release();
        raise(e);
    }
}

// The null indicator is written first. An invalid date or timestamp later turns it back to NULL.
void Query::Impl::fillInput()
{
    char *buf = inBuf.data();
    for (size_t i = 0; i < inShape.size(); ++i) {
        const InSlot &s = inShape[i];
        const QVariant &v = values[size_t(parsed.markers[i])];
        char *p = buf + inOffsets[i];
        ISC_SHORT *nul = reinterpret_cast<ISC_SHORT *>(buf + inNullOffsets[i]);
        *nul = s.kind == Kind::Null ? -1 : 0;
        switch (s.kind) {
        case Kind::Null:
            break;
        case Kind::Text: {
            const QByteArray &e = encoded[i];
            // A VARYING value is a 2-byte length followed by the bytes. The slot length is at
            // least that size, set in buildInput.
            const ISC_USHORT len = ISC_USHORT(e.size());
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + 2, e.constData(), size_t(e.size()));
            break;
        }
        case Kind::Int: {
            const ISC_INT64 x = v.toLongLong();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case Kind::Double: {
            const double x = v.toDouble();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case Kind::Date: {
            const QDate dt = v.toDate();
            if (!dt.isValid())
                *nul = -1;
            else {
                const ISC_DATE x = toIscDate(dt);
                std::memcpy(p, &x, sizeof x);
            }
            break;
        }
        case Kind::Time: {
            const ISC_TIME x = toIscTime(v.toTime());
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case Kind::Timestamp: {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid())
                *nul = -1;
            else {
                ISC_TIMESTAMP x{toIscDate(dt.date()), toIscTime(dt.time())};
                std::memcpy(p, &x, sizeof x);
            }
            break;
        }
        case Kind::Bool: {
            const FB_BOOLEAN x = v.toBool() ? FB_TRUE : FB_FALSE;
            std::memcpy(p, &x, sizeof x);
            break;
        }
        // The blob is created in the query's transaction and written in 32768-byte segments. For
        // example, 70000 bytes go as 32768, 32768 and 4464. Empty bytes produce a blob with no
        // segments. The blob's id fills the slot.
        case Kind::Blob: {
            const QByteArray data = v.toByteArray();
            ISC_QUAD id{};
            IBlob *blob = nullptr;
            try {
                if (!tx)
                    raiseLayer(QStringLiteral("The transaction of this query is gone"));
                blob = db->attachment()->createBlob(&st, tx->handle(), &id, 0, nullptr);
                for (qsizetype at = 0; at < data.size(); at += 32768) {
                    const unsigned n = unsigned(std::min<qsizetype>(32768, data.size() - at));
                    blob->putSegment(&st, n, data.constData() + at);
                }
                blob->close(&st);
                blob = nullptr;
            } catch (const FbException &e) {
                if (blob)
                    blob->release();
                raise(e, db);
            }
            std::memcpy(p, &id, sizeof id);
            break;
        }
        }
    }
}

// The order matters. The old cursor is dropped and the statement is counted by the test seam
// before any check, so a forced failure happens before any server work. Input is built only when
// there are markers.
void Query::exec()
{
    d->freeCursor();
    d->affected = -1;
    statementSeen();
    if (!d->db)
        raiseLayer(QStringLiteral("名簿に接続されていません。名簿の選択で名簿を選んで下さい。"));
    // A statement prepared on a connection since lost is prepared again.
    d->db->ensureOpen();
    if (d->sqlText.trimmed().isEmpty())
        raiseLayer(QStringLiteral("The statement is empty"));
    if (!d->stmt)
        d->prepare();
    if (!d->tx)
        raiseLayer(QStringLiteral("The transaction of this query is gone"));
    ITransaction *t = d->tx->handle();
    IMessageMetadata *in = nullptr;
    void *inData = nullptr;
    if (!d->parsed.markers.empty()) {
        d->buildInput();
        d->fillInput();
        in = d->inMeta;
        inData = d->inBuf.data();
    }
    try {
        // A select opens a cursor stamped with the transaction's generation. Other statements run
        // once. If they have output, the row goes straight into outBuf and is readable without
        // next().
        if (isSelect()) {
            d->rs = d->stmt->openCursor(&d->st, t, in, inData, d->outMeta, 0);
            d->rsGeneration = d->tx->d->generation;
        } else {
            d->stmt->execute(&d->st, t, in, inData, d->outMeta, d->outMeta ? d->outBuf.data() : nullptr);
            d->rowValid = d->outMeta != nullptr;
            d->affected = qint64(d->stmt->getAffectedRecords(&d->st));
        }
    } catch (const FbException &e) {
        raise(e, d->db);
    }
}

// Returns false when there is no cursor. A cursor from an ended or restarted transaction is freed
// and raises. At the end of data the cursor is freed, so later calls return false.
bool Query::next()
{
    d->rowValid = false;
    if (!d->rs)
        return false;
    if (!d->tx || !d->tx->d->tra || d->tx->d->generation != d->rsGeneration) {
        d->freeCursor();
        raiseLayer(QStringLiteral("The transaction of this cursor has ended"));
    }
    try {
        if (d->rs->fetchNext(&d->st, d->outBuf.data()) == IStatus::RESULT_OK) {
            d->rowValid = true;
            return true;
        }
    } catch (const FbException &e) {
        d->freeCursor();
        raise(e, d->db);
    }
    d->freeCursor();
    return false;
}

void Query::close() { d->freeCursor(); }

// False until prepare has run.
bool Query::isSelect() const
{
    return d->stmt && (d->stmtType == isc_info_sql_stmt_select || d->stmtType == isc_info_sql_stmt_select_for_upd);
}

int Query::columnCount() const { return int(d->cols.size()); }

QString Query::columnName(int col) const
{
    if (col < 0 || col >= int(d->cols.size()))
        return QString();
    return d->cols[size_t(col)].name;
}

// Built lazily, from the last column to the first, so with a duplicate name the lowest index wins.
// For example, "ID" at 0 and 3 gives 0.
int Query::columnIndex(const QString &name) const
{
    if (d->colIndex.isEmpty())
        for (int i = int(d->cols.size()) - 1; i >= 0; --i)
            d->colIndex.insert(d->cols[size_t(i)].name.toUpper(), i);
    return d->colIndex.value(name.toUpper(), -1);
}

void Query::Impl::checkRow(int col) const
{
    if (!rowValid)
        raiseLayer(QStringLiteral("No current row"));
    if (col < 0 || col >= int(cols.size()))
        raiseLayer(QStringLiteral("Column %1 out of range").arg(col));
}

// There is no bounds check here; callers run checkRow first. A nonzero null indicator gives
// nullptr.
const char *Query::Impl::cell(int col) const
{
    const OutCol &c = cols[size_t(col)];
    const char *buf = outBuf.data();
    if (*reinterpret_cast<const ISC_SHORT *>(buf + c.nullOffset))
        return nullptr;
    return buf + c.offset;
}

bool Query::isNull(int col) const
{
    d->checkRow(col);
    return d->cell(col) == nullptr;
}

// The view points into outBuf and lasts until the next fetch or exec. CHAR data has trailing
// spaces cut, so "AB  " gives "AB". Non-text columns give an empty view.
QByteArrayView Query::rawTextView(int col) const
{
    d->checkRow(col);
    const char *p = d->cell(col);
    if (!p)
        return {};
    const OutCol &c = d->cols[size_t(col)];
    if (c.type == SQL_VARYING) {
        ISC_USHORT len;
        std::memcpy(&len, p, sizeof len);
        return QByteArrayView(p + 2, len);
    }
    if (c.type == SQL_TEXT) {
        qsizetype len = c.length;
        while (len > 0 && p[len - 1] == ' ')
            --len;
        return QByteArrayView(p, len);
    }
    return {};
}

bool Query::isCodePageText(int col) const
{
    if (col < 0 || col >= int(d->cols.size()))
        return false;
    const OutCol &c = d->cols[size_t(col)];
    return (c.type == SQL_TEXT || c.type == SQL_VARYING) && !c.utf8;
}

QByteArray Query::rawText(int col) const
{
    // The comma makes checkRow run before the column is indexed.
    const OutCol &c = (d->checkRow(col), d->cols[size_t(col)]);
    if (c.type == SQL_VARYING || c.type == SQL_TEXT)
        return rawTextView(col).toByteArray();
    if (isNull(col))
        return QByteArray();
    return text(col).toUtf8();  // digits and dates: ASCII either way
}

// A scaled number becomes a double; for example, a stored 12345 with scale -2 gives 123.45.
// Unscaled SHORT and LONG give int; INT64 gives qlonglong.
QVariant Query::value(int col) const
{
    d->checkRow(col);
    const char *p = d->cell(col);
    if (!p)
        return QVariant();
    const OutCol &c = d->cols[size_t(col)];
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING: {
        const QByteArrayView v = rawTextView(col);
        return c.utf8 ? QString::fromUtf8(v) : cp932::decode(v.data(), v.size());
    }
    case SQL_SHORT: {
        ISC_SHORT x;
        std::memcpy(&x, p, sizeof x);
        return c.scale ? QVariant(scaled(x, c.scale)) : QVariant(int(x));
    }
    case SQL_LONG: {
        ISC_LONG x;
        std::memcpy(&x, p, sizeof x);
        return c.scale ? QVariant(scaled(x, c.scale)) : QVariant(int(x));
    }
    case SQL_INT64: {
        ISC_INT64 x;
        std::memcpy(&x, p, sizeof x);
        return c.scale ? QVariant(scaled(x, c.scale)) : QVariant(qlonglong(x));
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, p, sizeof x);
        return double(x);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE x;
        std::memcpy(&x, p, sizeof x);
        return fromIscDate(x);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME x;
        std::memcpy(&x, p, sizeof x);
        return fromIscTime(x);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP x;
        std::memcpy(&x, p, sizeof x);
        return QDateTime(fromIscDate(x.timestamp_date), fromIscTime(x.timestamp_time));
    }
    case SQL_BOOLEAN:
        return bool(*reinterpret_cast<const FB_BOOLEAN *>(p));
    // The blob is read in 16384-byte pieces until a result other than data or segment comes back.
    // Sub-type 1 is decoded like text; all others return bytes.
    case SQL_BLOB: {
        // Read whole; text blobs decoded like text columns.
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        QByteArray data;
        IBlob *blob = nullptr;
        try {
            if (!d->tx)
                raiseLayer(QStringLiteral("The transaction of this query is gone"));
            blob = d->db->attachment()->openBlob(&d->st, d->tx->handle(), &id, 0, nullptr);
            char chunk[16384];
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&d->st, sizeof chunk, chunk, &got);
                if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                    data.append(chunk, got);
                else
                    break;
            }
            blob->close(&d->st);
            blob = nullptr;
        } catch (const FbException &e) {
            if (blob)
                blob->release();
            raise(e, d->db);
        }
        if (c.subType == 1)
            return c.utf8 ? QString::fromUtf8(data) : cp932::decode(data);
        return data;
    }
    // Types not handled here read as a null QVariant.
    default:
        return QVariant();
    }
}

QVariant Query::value(const QString &name) const
{
    const int col = columnIndex(name);
    if (col < 0)
        raiseLayer(QStringLiteral("Column \"%1\" not found").arg(name));
    return value(col);
}

// Non-text values go through value(). Dates and timestamps come out in ISO form, such as
// "2024-01-31"; other values use QVariant's conversion.
QString Query::text(int col) const
{
    // Text columns, the most read, decoded straight from the row buffer.
    d->checkRow(col);
    const OutCol &c = d->cols[size_t(col)];
    if (c.type == SQL_TEXT || c.type == SQL_VARYING) {
        if (!d->cell(col))
            return QString();
        const QByteArrayView v = rawTextView(col);
        return c.utf8 ? QString::fromUtf8(v) : cp932::decode(v.data(), v.size());
    }
    const QVariant v = value(col);
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODate);
    return v.toString();
}

qint64 Query::rowsAffected() const { return d->affected; }

// Prepares the statement if needed. Errors go through toError directly, so the database is not
// told and a lost connection keeps its plain message.
QString Query::plan()
{
    if (!d->db)
        raiseLayer(QStringLiteral("名簿に接続されていません。名簿の選択で名簿を選んで下さい。"));
    d->db->ensureOpen();
    if (!d->stmt)
        d->prepare();
    try {
        const char *p = d->stmt->getPlan(&d->st, false);
        return p ? QString::fromUtf8(p).trimmed() : QString();
    } catch (const FbException &e) {
        throw toError(e.getStatus());
    }
}

// ---------------------------------------------------------------- one statement

namespace {
// Any key that is not a parameter of the statement raises.
void bindAll(Query &q, const QVariantMap &params)
{
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        q.setParam(it.key(), it.value());
}
}  // namespace

// Runs the statement in its own transaction, which is then rolled back. Returns the first column
// of the first row, or a null QVariant when there is no row.
QVariant readScalar(Database &db, const QString &sql, const QVariantMap &params)
{
    Transaction tx(db);
    Query q(db, tx);
    q.setSql(sql);
    bindAll(q, params);
    q.exec();
    const QVariant v = q.next() ? q.value(0) : QVariant();
    q.close();
    tx.rollback();
    return v;
}

// Commits its own transaction and returns rowsAffected, which is -1 for a select.
qint64 runCommitted(Database &db, const QString &sql, const QVariantMap &params)
{
    Transaction tx(db);
    Query q(db, tx);
    q.setSql(sql);
    bindAll(q, params);
    q.exec();
    const qint64 changed = q.rowsAffected();
    q.close();
    tx.commit();
    return changed;
}

}  // namespace fb
