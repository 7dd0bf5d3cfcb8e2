#include "data/DataMod.h"

#include "platform/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <optional>

TVASKDataWrapper* DataWrapper = nullptr;
QByteArray* BlobStream = nullptr;

namespace {

const QString kSqlServerPassword = QStringLiteral("QWT2958");
const QString kMySqlPassword = QStringLiteral("QWT2958");
const QString kAccessPassword = QStringLiteral("mp4096");

void fillBlobStream(const QByteArray& bytes)
{
    if (BlobStream)
        *BlobStream = bytes;
}

bool isQuote(QChar c)
{
    return c == u'\'' || c == u'"' || c == u'`';
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

void TVASKConnection::Setup(const QString& dbType, const QString& server, const QString& database,
                            const QString& username)
{
    DBType = dbType;
    m_connection.close();
    const QString type = dbType.toUpper();
    if (type == QStringLiteral("SQL/SERVER"))
        m_connection.configure(db::Provider::SqlServer, server, database, username, kSqlServerPassword);
    else if (type == QStringLiteral("MYSQL"))
        m_connection.configure(db::Provider::MySql, server, database, username, kMySqlPassword);
    else if (type == QStringLiteral("ACCESS"))
        m_connection.configure(db::Provider::Access, QString(), database, QString(), kAccessPassword);
}

void TVASKConnection::Connect()
{
    m_connection.open();
}

void TVASKConnection::Disconnect()
{
    m_connection.close();
}

bool TVASKConnection::Connected() const
{
    return m_connection.isOpen();
}

QString TVASKConnection::ProviderName() const
{
    return db::providerName(m_connection.provider());
}

void TVASKConnection::InTransaction(const std::function<void()>& body)
{
    db::runInTransaction(m_connection, body);
}

// ---------------------------------------------------------------------------------------------------------------

int NumberPlaceholders(QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out += c;
            if (c == quote) {
                // A doubled quote inside a literal stands for the quote itself.
                if (i + 1 < sql.size() && sql.at(i + 1) == quote) {
                    out += sql.at(++i);
                    continue;
                }
                quote = QChar();
            }
            continue;
        }
        if (isQuote(c)) {
            quote = c;
            out += c;
        } else if (c == u'?') {
            out += QStringLiteral(":FIELD") + QString::number(++n);
        } else {
            out += c;
        }
    }
    sql = out;
    return n;
}

void QuoteDivForMySQL(QString& sql)
{
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    QString out;
    out.reserve(sql.size() + 8);
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (isQuote(c)) {
            quote = c;
            out += c;
            continue;
        }
        if ((c == u'd' || c == u'D') && i + 3 <= sql.size()
            && sql.mid(i, 3).compare(QStringLiteral("div"), Qt::CaseInsensitive) == 0
            && (i == 0 || !isWordChar(sql.at(i - 1))) && (i + 3 == sql.size() || !isWordChar(sql.at(i + 3)))
            && !(i > 0 && sql.at(i - 1) == u':')) {
            out += QStringLiteral("`Div`");
            i += 2;
            continue;
        }
        out += c;
    }
    sql = out;
}

db::Query& TVASKQuery::query()
{
    if (!m_query)
        m_query = std::make_unique<db::Query>();
    db::Connection* connection = DBConnection ? &DBConnection->connection() : nullptr;
    if (m_query->connection() != connection)
        m_query->setConnection(connection);
    return *m_query;
}

void TVASKQuery::CloseSQL()
{
    if (m_query)
        m_query->close();
    m_onRow = false;
}

void TVASKQuery::SetSQLText(const QString& text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    m_lines = normalised.split(u'\n');
    // A text ending in a line break has no empty last line.
    if (m_lines.size() > 1 && m_lines.last().isEmpty())
        m_lines.removeLast();
}

QString TVASKQuery::GetSQLText() const
{
    QString text;
    for (const QString& line : m_lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TVASKQuery::PrepareSQL()
{
    FirstRowPending = true;
    m_onRow = false;
    QString sql = GetSQLText();
    m_paramCount = NumberPlaceholders(sql);
    if (DBConnection && DBConnection->DBType.toUpper() == QStringLiteral("MYSQL"))
        QuoteDivForMySQL(sql);
    SetSQLText(sql);
    m_prepared = GetSQLText();
    db::Query& q = query();
    q.prepare(m_prepared);
}

void TVASKQuery::bindParam(int paramNo, const QVariant& value)
{
    if (paramNo < 1 || paramNo > m_paramCount)
        throw vask::DatabaseError(QStringLiteral("Parameter 'FIELD%1' not found").arg(paramNo));
    query().bind(QStringLiteral(":FIELD") + QString::number(paramNo), value);
}

void TVASKQuery::SetParamString(int paramNo, const QString& value)
{
    // A text parameter always stores a text: the empty text, never NULL.
    bindParam(paramNo, value.isNull() ? QString(QLatin1String("")) : value);
}

void TVASKQuery::SetParamInteger(int paramNo, qint32 value)
{
    bindParam(paramNo, QVariant(value));
}

void TVASKQuery::SetParamBlob(int paramNo, const QByteArray& value)
{
    bindParam(paramNo, QVariant(value));
}

void TVASKQuery::SetParamMemoStream(int paramNo, const QByteArray& value)
{
    // A memo always stores a text, the empty one included.
    const QString text = QString::fromUtf8(value);
    bindParam(paramNo, QVariant(text.isNull() ? QString(QLatin1String("")) : text));
}

void TVASKQuery::SetParamMemo(int paramNo, const QString& value)
{
    const QString provider = DBConnection ? DBConnection->ProviderName() : QString();
    if (provider != QStringLiteral("Access")) {
        if (value.isEmpty())
            SetParamNull(paramNo);
        else
            SetParamString(paramNo, value);
        return;
    }
    const QByteArray bytes = value.toUtf8();
    fillBlobStream(bytes);
    SetParamMemoStream(paramNo, bytes);
}

void TVASKQuery::SetParamNull(int paramNo)
{
    bindParam(paramNo, QVariant());
}

namespace {

std::function<void()>& databaseAnsweredHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void SetDatabaseAnsweredHook(std::function<void()> hook)
{
    databaseAnsweredHook() = std::move(hook);
}

void TVASKQuery::Execute()
{
    db::Query& q = query();
    q.exec();
    m_onRow = q.next();
    if (const std::function<void()>& hook = databaseAnsweredHook();
        hook && DBConnection && !DBConnection->connection().inTransaction() && db::onWindowThread())
        hook();
}

bool TVASKQuery::Fetch()
{
    if (FirstRowPending) {
        FirstRowPending = false;
        return m_onRow;
    }
    if (!m_query || !m_onRow)
        return false;
    m_onRow = m_query->next();
    return m_onRow;
}

bool TVASKQuery::FetchFirst()
{
    FirstRowPending = false;
    if (!m_query)
        return false;
    m_onRow = m_query->first();
    return m_onRow;
}

QVariant TVASKQuery::field(int fieldNo) const
{
    if (!m_query || !m_query->hasRow())
        return QVariant();
    if (fieldNo < 1 || fieldNo > m_query->columnCount())
        throw vask::DatabaseError(QStringLiteral("Field index out of range: %1").arg(fieldNo));
    return m_query->value(fieldNo - 1);
}

bool TVASKQuery::FieldIsNull(int fieldNo) const
{
    const QVariant v = field(fieldNo);
    return !v.isValid() || v.isNull();
}

int TVASKQuery::FieldCount() const
{
    return m_query ? m_query->columnCount() : 0;
}

int TVASKQuery::RowsAffected() const
{
    return m_query ? m_query->numRowsAffected() : 0;
}

QString TVASKQuery::FieldString(int fieldNo) const
{
    const QVariant v = field(fieldNo);
    if (!v.isValid() || v.isNull())
        return QString();
    QString text;
    if (v.typeId() == QMetaType::QByteArray)
        text = QString::fromLatin1(v.toByteArray());
    else
        text = v.toString();
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 32)
        --end;
    text.truncate(end);
    return text;
}

qint32 TVASKQuery::FieldInteger(int fieldNo) const
{
    const QVariant v = field(fieldNo);
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    qlonglong value = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        value = v.toLongLong(&ok);
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        ok = d == static_cast<double>(static_cast<qlonglong>(d));
        value = static_cast<qlonglong>(d);
        break;
    }
    default: {
        const QString text = v.toString().trimmed();
        value = text.toLongLong(&ok);
        if (!ok)
            throw vask::ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
    }
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw vask::ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return static_cast<qint32>(value);
}

QByteArray TVASKQuery::FieldBlob(int fieldNo) const
{
    const QVariant v = field(fieldNo);
    QByteArray bytes;
    if (v.isValid() && !v.isNull())
        bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    fillBlobStream(bytes);
    return bytes;
}

void TVASKQuery::FieldDateParts(int fieldNo, quint16& year, quint16& month, quint16& day) const
{
    const QVariant v = field(fieldNo);
    QDate date;
    if (v.typeId() == QMetaType::QDate)
        date = v.toDate();
    else if (v.typeId() == QMetaType::QDateTime)
        date = v.toDateTime().date();
    else if (v.isValid() && !v.isNull()) {
        const QString text = v.toString().trimmed();
        static const QRegularExpression pattern(QStringLiteral("^(\\d{4})[/\\-.](\\d{1,2})[/\\-.](\\d{1,2})"));
        const auto match = pattern.match(text);
        if (match.hasMatch())
            date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    }
    if (!date.isValid())
        throw vask::ConversionError(QStringLiteral("'%1' is not a valid date").arg(v.toString()));
    year = static_cast<quint16>(date.year());
    month = static_cast<quint16>(date.month());
    day = static_cast<quint16>(date.day());
}

qint64 TVASKQuery::FieldDataSize(int fieldNo) const
{
    const QVariant v = field(fieldNo);
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = v.toByteArray();
        fillBlobStream(bytes);
        return bytes.size();
    }
    return v.toString().size();
}

qint32 TVASKQuery::NextID(const QString& table, const QString& idColumn)
{
    // Outside a transaction the highest id would be stale by the time the row is inserted.
    if (!DBConnection || !DBConnection->connection().inTransaction())
        throw vask::DatabaseError(QStringLiteral("A new id of %1 can only be taken inside a transaction.").arg(table));
    const auto readHighest = [this](const QString& sql, const QVariant& from) -> std::optional<qint32> {
        CloseSQL();
        SetSQLText(sql);
        PrepareSQL();
        if (from.isValid())
            SetParamInteger(1, from.toInt());
        Execute();
        std::optional<qint32> highest;
        while (Fetch()) {
            if (FieldIsNull(1))
                continue;
            const qint32 id = FieldInteger(1);
            if (!highest || id > *highest)
                highest = id;
        }
        CloseSQL();
        return highest;
    };
    const QString max = QStringLiteral("SELECT MAX(%1) FROM %2").arg(idColumn, table);
    std::optional<qint32> highest;
    // The servers lock the range above the highest id until the transaction ends: a second writer of the table,
    // this program or another of the suite, waits there instead of reading the same highest id. SQLite took its
    // write lock when the transaction began.
    switch (DBConnection->connection().provider()) {
    case db::Provider::MySql:
        // Writers of the table queue on its lowest row, in the order they came (InnoDB grants a row's lock in turn),
        // and only then read the highest row, locked, as it is now. Queueing on the highest row instead starves
        // writers: one that read the highest id before the last insert waits for the new highest row, and writers
        // that come later and start from the newer id get there first, again and again, so that a store behind
        // fifteen others waited seconds instead of fifteen short turns. Behind the lowest row no writer of the
        // program holds the highest one, so reading it downward cannot deadlock with another writer's insert. An
        // empty table has no row to queue on: its first writers collide once, and the runner runs the losers again.
        // One statement, so that the turn costs a single round trip.
        highest = readHighest(QStringLiteral("(SELECT %1 FROM %2 ORDER BY %1 LIMIT 1 FOR UPDATE) UNION ALL "
                                             "(SELECT %1 FROM %2 ORDER BY %1 DESC LIMIT 1 FOR UPDATE)")
                                  .arg(idColumn, table),
                              QVariant());
        break;
    case db::Provider::SqlServer:
        highest = readHighest(max + QStringLiteral(" WITH (UPDLOCK, HOLDLOCK)"), QVariant());
        break;
    case db::Provider::Access:
    case db::Provider::None:
        highest = readHighest(max, QVariant());
        break;
    }
    return highest.value_or(0) + 1;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// "?,?,...,?": count placeholders for a list of values.
QString placeholders(qsizetype count)
{
    QString marks;
    marks.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        marks += i ? QLatin1String(",?") : QLatin1String("?");
    return marks;
}

template <typename Value, typename Bind>
void fetchInBatches(TVASKQuery& q, const QString& sql, const QList<Value>& values, Bind bind,
                    const std::function<void(TVASKQuery&)>& readRow)
{
    for (qsizetype start = 0; start < values.size(); start += kValuesPerStatement) {
        const qsizetype count = std::min<qsizetype>(kValuesPerStatement, values.size() - start);
        q.CloseSQL();
        q.SetSQLText(QString(sql).replace(QLatin1String("%1"), placeholders(count)));
        q.PrepareSQL();
        for (qsizetype i = 0; i < count; ++i)
            bind(q, static_cast<int>(i + 1), values.at(start + i));
        q.Execute();
        while (q.Fetch())
            readRow(q);
        q.CloseSQL();
    }
}

} // namespace

void FetchInBatches(TVASKQuery& q, const QString& sql, const QList<qint32>& ids,
                    const std::function<void(TVASKQuery&)>& readRow)
{
    fetchInBatches(
        q, sql, ids, [](TVASKQuery& query, int no, qint32 id) { query.SetParamInteger(no, id); }, readRow);
}

void FetchInBatches(TVASKQuery& q, const QString& sql, const QStringList& codes,
                    const std::function<void(TVASKQuery&)>& readRow)
{
    fetchInBatches(
        q, sql, codes, [](TVASKQuery& query, int no, const QString& code) { query.SetParamString(no, code); }, readRow);
}

void InsertInBatches(TVASKQuery& q, const QString& head, int columns, int rowCount,
                     const std::function<void(TVASKQuery&, int row, int firstParam)>& bindRow,
                     const std::function<qint64(int row)>& rowBytes)
{
    // SQL Server takes at most 1,000 rows in one VALUES list; a MariaDB server refuses a packet over its limit
    // (16 MB by default).
    constexpr qint64 kBytesPerStatement = 4 * 1024 * 1024;
    const int rowsPerStatement = std::max(1, std::min(1000, kValuesPerStatement / std::max(1, columns)));
    const QString marks = u'(' + placeholders(columns) + u')';

    for (int start = 0; start < rowCount;) {
        int count = 0;
        qint64 bytes = 0;
        while (start + count < rowCount && count < rowsPerStatement) {
            const qint64 size = rowBytes ? rowBytes(start + count) : 0;
            if (count > 0 && bytes + size > kBytesPerStatement)
                break;
            bytes += size;
            ++count;
        }
        QString sql = head + QStringLiteral(" VALUES ");
        sql.reserve(sql.size() + count * (marks.size() + 1));
        for (int i = 0; i < count; ++i) {
            if (i)
                sql += u',';
            sql += marks;
        }
        q.CloseSQL();
        q.SetSQLText(sql);
        q.PrepareSQL();
        for (int i = 0; i < count; ++i)
            bindRow(q, start + i, i * columns + 1);
        q.Execute();
        q.CloseSQL();
        start += count;
    }
}

namespace {

// The record being stored on this thread (StoreNewRecord), innermost first.
struct StoreInProgress
{
    TNewRecord* record;
    TVASKConnection* connection;
    // This run of the body gave the record a new id: rows that belong to it may take theirs.
    bool idTaken;
    StoreInProgress* outer;
};
thread_local StoreInProgress* t_store = nullptr;

// Whether the row under id holds every one of values. A locking read, taken after the table's turn: a transaction
// that wrote the row and is still being committed or rolled back on the server is waited for, so that the answer is
// its outcome and not a snapshot taken before it. SQLite's write lock, taken when the transaction began, already
// excludes every other writer.
bool recordStored(TVASKQuery& q, const QString& table, const QString& idColumn, qint32 id,
                  const QList<QPair<QString, QVariant>>& values)
{
    const db::Provider provider = q.DBConnection->connection().provider();
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(idColumn, table);
    if (provider == db::Provider::SqlServer)
        sql += QStringLiteral(" WITH (UPDLOCK, HOLDLOCK)");
    sql += QStringLiteral(" WHERE %1=?").arg(idColumn);
    for (const auto& value : values)
        sql += QStringLiteral(" AND ") + value.first
            + (value.second.isNull() ? QStringLiteral(" IS NULL") : QStringLiteral("=?"));
    if (provider == db::Provider::MySql)
        sql += QStringLiteral(" FOR UPDATE");
    q.CloseSQL();
    q.SetSQLText(sql);
    q.PrepareSQL();
    q.SetParamInteger(1, id);
    int param = 2;
    for (const auto& value : values) {
        if (value.second.isNull())
            continue;
        if (value.second.typeId() == QMetaType::Int)
            q.SetParamInteger(param++, value.second.toInt());
        else
            q.SetParamString(param++, value.second.toString());
    }
    q.Execute();
    const bool stored = q.Fetch();
    q.CloseSQL();
    return stored;
}

// The store in progress that body code on q may take ids for; raises when there is none.
StoreInProgress& storeFor(TVASKQuery& q, const QString& table, const TNewRecord* record)
{
    StoreInProgress* store = t_store;
    if (!store || (record && store->record != record) || !q.DBConnection || q.DBConnection != store->connection)
        throw vask::DatabaseError(
            QStringLiteral("A new id of %1 is taken only while its record is being stored, on the record's own "
                           "connection.")
                .arg(table));
    return *store;
}

} // namespace

std::optional<qint32> NewRecordID(TVASKQuery& q, const QString& table, const QString& idColumn, TNewRecord& record,
                                  const QList<QPair<QString, QVariant>>& values)
{
    StoreInProgress& store = storeFor(q, table, &record);
    if (values.isEmpty())
        throw vask::DatabaseError(QStringLiteral("A new record of %1 needs the values that identify it.").arg(table));
    // The table's turn first, as every writer of the table takes it: behind it no writer of the program holds a
    // lock that the look-up could wait for, and a try of this record still in the table's transaction has ended.
    const qint32 next = q.NextID(table, idColumn);
    const bool stored = record.ID > 0 && recordStored(q, table, idColumn, record.ID, values);
    // The look-up has answered: whatever an earlier try left open is known now.
    record.OutcomeUnknown = false;
    record.FoundStored = stored;
    if (stored)
        return std::nullopt;
    record.ID = next;
    store.idTaken = true;
    return next;
}

qint32 NextRowID(TVASKQuery& q, const QString& table, const QString& idColumn)
{
    StoreInProgress& store = storeFor(q, table, nullptr);
    if (!store.idTaken)
        throw vask::DatabaseError(
            QStringLiteral("A row of %1 takes its id only after its record has taken a new one.").arg(table));
    return q.NextID(table, idColumn);
}

void StoreNewRecord(TVASKConnection& connection, TNewRecord& record, const std::function<void()>& body)
{
    bool bodyDone = false;
    try {
        connection.InTransaction([&] {
            StoreInProgress store {&record, &connection, false, t_store};
            t_store = &store;
            struct Restore
            {
                StoreInProgress& store;
                ~Restore() { t_store = store.outer; }
            } restore {store};
            bodyDone = false;
            body();
            bodyDone = true;
            // From here to the reply of COMMIT the record may be stored without this program knowing it.
            if (!record.FoundStored)
                record.OutcomeUnknown = true;
        });
    } catch (const vask::DatabaseError& error) {
        // After the body only the COMMIT (and opening a lost connection again) can fail. A COMMIT the server
        // answered with an error stored nothing; one whose connection was lost may have.
        using Kind = vask::DatabaseError::Kind;
        const Kind kind = error.kind();
        if (bodyDone
            && (kind == Kind::Other || kind == Kind::DuplicateKey || kind == Kind::Conflict || kind == Kind::Busy))
            record.OutcomeUnknown = false;
        throw;
    }
    record.OutcomeUnknown = false;
}

// ---------------------------------------------------------------------------------------------------------------

TVASKDataWrapper::TVASKDataWrapper()
{
    for (auto& c : m_connections)
        c = std::make_unique<TVASKConnection>();
    for (auto& q : m_queries)
        q = std::make_unique<TVASKQuery>();
    TVASKConnection** connections[]
        = {&Connection0,  &Connection1,  &Connection2,  &Connection3,  &Connection4,  &Connection5,
           &Connection6,  &Connection7,  &Connection8,  &Connection9,  &Connection10, &Connection11,
           &Connection12, &Connection13, &Connection14, &Connection15, &Connection16};
    for (size_t i = 0; i < m_connections.size(); ++i)
        *connections[i] = m_connections[i].get();
    TVASKQuery** queries[] = {&Query0, &Query1, &Query2,  &Query3,  &Query4,  &Query5,  &Query6,  &Query7,
                              &Query8, &Query9, &Query10, &Query11, &Query12, &Query13, &Query14, &Query15};
    for (size_t i = 0; i < m_queries.size(); ++i)
        *queries[i] = m_queries[i].get();
    // Queries 0 to 10 use the connection of their own number, 11 to 13 connections 12 to 14, and 14 and 15 refer
    // to connections 15 and 16; connection 11 belongs to no query.
    for (int i = 0; i <= 10; ++i)
        m_queries[static_cast<size_t>(i)]->DBConnection = Connection(i);
    for (int i = 11; i <= 15; ++i)
        m_queries[static_cast<size_t>(i)]->DBConnection = Connection(i + 1);
}

TVASKDataWrapper::~TVASKDataWrapper()
{
    // Statements go before the connections they run on.
    for (auto& q : m_queries)
        q.reset();
    for (auto& c : m_connections)
        c.reset();
}
