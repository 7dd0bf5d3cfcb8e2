#pragma once
// The data layer: the only road to the database. Statements are written with "?" placeholders, which PrepareSQL
// numbers into named parameters; values are set by ordinal and columns read by 1-based position.

#include "platform/db/Database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

// One connection of the suite's database, configured from the settings file.
class TVASKConnection final
{
public:
    TVASKConnection() = default;

    // The database type exactly as given to Setup (for example "MySQL").
    QString DBType;

    // Closes the connection and configures it for "SQL/SERVER", "MYSQL" or "ACCESS" (compared without regard to
    // case). Any other type configures nothing, and connecting then fails.
    void Setup(const QString& dbType, const QString& server, const QString& database, const QString& username);
    void Connect();
    void Disconnect();
    bool Connected() const;
    // "SQL Server", "MySQL", "Access" or empty.
    QString ProviderName() const;

    // Runs body in one transaction of this connection, again from the start when a new id collided with a row
    // written meanwhile by another program.
    void InTransaction(const std::function<void()>& body);

    db::Connection& connection() { return m_connection; }

private:
    db::Connection m_connection;
};

struct TNewRecord;

class TVASKQuery final
{
public:
    TVASKQuery() = default;

    TVASKConnection* DBConnection = nullptr;
    // While set, the next Fetch stays on the current row.
    bool FirstRowPending = false;

    void CloseSQL();
    void SetSQLText(const QString& text);
    // The statement as lines, each followed by CR LF.
    QString GetSQLText() const;
    void PrepareSQL();

    void SetParamString(int paramNo, const QString& value);
    void SetParamInteger(int paramNo, qint32 value);
    void SetParamBlob(int paramNo, const QByteArray& value);
    void SetParamMemoStream(int paramNo, const QByteArray& value);
    void SetParamMemo(int paramNo, const QString& value);
    void SetParamNull(int paramNo);

    void Execute();
    bool Fetch();
    bool FetchFirst();

    QString FieldString(int fieldNo) const;
    // Raises vask::ConversionError for text that is not a whole number.
    qint32 FieldInteger(int fieldNo) const;
    // The blob's bytes; also left in BlobStream for callers that read it from there.
    QByteArray FieldBlob(int fieldNo) const;
    void FieldDateParts(int fieldNo, quint16& year, quint16& month, quint16& day) const;
    qint64 FieldDataSize(int fieldNo) const;
    bool FieldIsNull(int fieldNo) const;
    int FieldCount() const;
    int RowsAffected() const;

    // The statement text after PrepareSQL, as sent to the driver.
    QString PreparedText() const { return m_prepared; }
    // Number of parameters PrepareSQL found.
    int ParamCount() const { return m_paramCount; }

private:
    // New ids are taken only through NewRecordID (the record's own, after the look-up for an earlier try) and
    // NextRowID (the rows that belong to it).
    friend std::optional<qint32> NewRecordID(TVASKQuery& q, const QString& table, const QString& idColumn,
                                             TNewRecord& record, const QList<QPair<QString, QVariant>>& values);
    friend qint32 NextRowID(TVASKQuery& q, const QString& table, const QString& idColumn);

    // Highest id of the table plus one (1 for an empty table). Runs on this query, only inside a transaction (it
    // raises otherwise): on the servers it takes the table's turn and locks the range above the highest id until
    // the transaction ends, so that other writers of the table wait for the insert instead of taking the same id.
    // A writer still in the table's transaction (a COMMIT still being carried out) is waited for.
    qint32 NextID(const QString& table, const QString& idColumn);

    db::Query& query();
    void bindParam(int paramNo, const QVariant& value);
    QVariant field(int fieldNo) const;

    QStringList m_lines;
    QString m_prepared;
    int m_paramCount = 0;
    bool m_onRow = false;
    std::unique_ptr<db::Query> m_query;
};

// Numbers the "?" placeholders outside quoted literals into ":FIELD1", ":FIELD2", ...; returns the count.
int NumberPlaceholders(QString& sql);
// Encloses the whole word div (any letter case), outside literals and quoted names, as `Div` for MySQL.
void QuoteDivForMySQL(QString& sql);

// Values bound to one statement at most: SQL Server takes about 2,100 parameters a statement.
constexpr int kValuesPerStatement = 2000;

// Runs sql for a list of ids (or user codes) in as few statements as the drivers allow: "%1" in sql stands for a
// list of "?" placeholders, at most kValuesPerStatement of them to a statement, bound to the values in order.
// readRow is called for each row fetched, statement after statement; nothing runs for an empty list. A window reads
// the names of all its rows this way, so its statements do not grow with the rows it shows.
void FetchInBatches(TVASKQuery& q, const QString& sql, const QList<qint32>& ids,
                    const std::function<void(TVASKQuery&)>& readRow);
void FetchInBatches(TVASKQuery& q, const QString& sql, const QStringList& codes,
                    const std::function<void(TVASKQuery&)>& readRow);

// Inserts rowCount rows in as few statements as the drivers allow. head is the statement up to its VALUES, for
// example "INSERT INTO T (A, B, C) "; each row takes columns placeholders, and bindRow sets the values of row (0-based)
// from parameter firstParam on. Where rowBytes is given, a statement also ends before its rows pass a few megabytes
// (pictures), always holding at least one row. A record of many rows is written this way inside its transaction, so
// its statements do not grow with its rows.
void InsertInBatches(TVASKQuery& q, const QString& head, int columns, int rowCount,
                     const std::function<void(TVASKQuery&, int row, int firstParam)>& bindRow,
                     const std::function<qint64(int row)>& rowBytes = {});

// A new record followed from one try of storing it to the next, for as long as the user may try again (a window's
// showing, an ended examination).
struct TNewRecord
{
    // The id the last try took; 0 before the first try.
    qint32 ID = 0;
    // A try's COMMIT went unanswered (the connection was lost while it was being stored) and no try since has found
    // out whether it stored the record: it may be in the database or not.
    bool OutcomeUnknown = false;
    // The last try found the record stored by an earlier one.
    bool FoundStored = false;
};

// Stores a new record: runs body in one transaction of connection, as InTransaction does, again from its start
// when a new id collided or the connection was lost. body takes the record's id with NewRecordID, and the ids of
// the rows that belong to the record with NextRowID; there is no other way to take a new id. When it raises,
// record.OutcomeUnknown says whether the record may have been stored all the same.
void StoreNewRecord(TVASKConnection& connection, TNewRecord& record, const std::function<void()>& body);

// The id of the new record being stored (only inside StoreNewRecord of record, on its connection): the highest id
// of table plus one, its turn among the table's writers taken. A try whose COMMIT went unanswered may have stored the
// record all the same: from the second try on, the row under the id the last try took is looked up first, once the
// transaction of that try has ended on the server (the table's turn waits for it, and the look-up itself is a
// locking read: a plain read may see a snapshot taken while that COMMIT is still being written). When that row holds
// every one of values (column name, value; text compared as the database compares it), the record is there: the
// result is empty and record.FoundStored set; nothing is to be written. values must identify the record and stay the
// same from one try to the next.
std::optional<qint32> NewRecordID(TVASKQuery& q, const QString& table, const QString& idColumn, TNewRecord& record,
                                  const QList<QPair<QString, QVariant>>& values);

// The highest id of table plus one, for a row that belongs to the record being stored (its questions, its
// attachments): only inside StoreNewRecord, on its connection, after NewRecordID has given the record a new id.
qint32 NextRowID(TVASKQuery& q, const QString& table, const QString& idColumn);

// Called on the program's main thread after one of its statements ran outside a transaction: the database answers.
// One hook at a time; an empty one removes it.
void SetDatabaseAnsweredHook(std::function<void()> hook);

// The holder of the program's connections and queries.
class TVASKDataWrapper final
{
public:
    TVASKDataWrapper();
    ~TVASKDataWrapper();
    TVASKDataWrapper(const TVASKDataWrapper&) = delete;
    TVASKDataWrapper& operator=(const TVASKDataWrapper&) = delete;

    TVASKConnection* Connection(int index) const { return m_connections.at(static_cast<size_t>(index)).get(); }
    TVASKQuery* Query(int index) const { return m_queries.at(static_cast<size_t>(index)).get(); }

    TVASKConnection *Connection0, *Connection1, *Connection2, *Connection3, *Connection4, *Connection5, *Connection6,
        *Connection7, *Connection8, *Connection9, *Connection10, *Connection11, *Connection12, *Connection13,
        *Connection14, *Connection15, *Connection16;
    TVASKQuery *Query0, *Query1, *Query2, *Query3, *Query4, *Query5, *Query6, *Query7, *Query8, *Query9, *Query10,
        *Query11, *Query12, *Query13, *Query14, *Query15;

private:
    std::array<std::unique_ptr<TVASKConnection>, 17> m_connections;
    std::array<std::unique_ptr<TVASKQuery>, 16> m_queries;
};

extern TVASKDataWrapper* DataWrapper;
// The shared buffer through which blob and memo values pass; each FieldBlob, FieldDataSize and Access memo
// parameter leaves its bytes here.
extern QByteArray* BlobStream;
