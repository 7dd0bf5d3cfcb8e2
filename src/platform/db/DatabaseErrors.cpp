/*
 * Turns a failed Qt Sql statement into what the program acts on and what the user reads. classify
 * maps the driver's native code and its joined database and driver text to a Cause, with separate
 * rules for each product. makeError picks the message and Kind from that Cause, putting errorText
 * or databaseText below the program's words. busyError and droppedAgainError word the end of a
 * piece of work given up after waiting for a lock or after connections lost again and again.
 * busyError also writes the driver's text to the "vask.database" log.
 */
#include "platform/db/DatabaseErrors.h"

#include "platform/db/Waits.h"

#include <QLoggingCategory>
#include <algorithm>

namespace db {

// Messages below warning level in this category are off unless logging rules turn them on.
Q_LOGGING_CATEGORY(lcDatabase, "vask.database", QtWarningMsg)

const QString kConnectionLostText
    = QStringLiteral("The connection to the database server was lost and could not be opened again.");
const QString kDatabaseBusyText = QStringLiteral("The database is in use by another program.");
const QString kConnectionDroppedText
    = QStringLiteral("The database server dropped the connection again and again, although it could be reached "
                     "each time.");

namespace {

bool textHas(const QString& text, const char* part)
{
    // The match is case-insensitive, so "Database is locked" and "database is locked" take the
    // same branch.
    return text.contains(QLatin1String(part), Qt::CaseInsensitive);
}

} // namespace

Cause classify(const QSqlError& error, Product product)
{
    const QString code = error.nativeErrorCode();
    // Both texts are joined, so a phrase found in either one decides.
    const QString text = error.databaseText() + u' ' + error.driverText();
    bool numeric = false;
    // A code that is not a number, such as a SQLSTATE, leaves numeric false and number 0; no
    // numeric test below matches 0, so only the text can decide.
    const int number = code.toInt(&numeric);
    switch (product) {
    case Product::SQLite: {
        // SQLite's result codes; an extended code keeps the primary one in its low byte.
        const int primary = numeric ? (number & 0xff) : -1;
        // A code of 2067 gives 2067 & 0xff = 19, the same branch as a plain 19.
        if (primary == 19 || textHas(text, "UNIQUE constraint failed"))
            return textHas(text, "UNIQUE") || textHas(text, "PRIMARY KEY") ? Cause::DuplicateKey : Cause::Other;
        if (primary == 5 || primary == 6 || textHas(text, "database is locked")
            || textHas(text, "database table is locked"))
            return Cause::Conflict;
        if (primary == 13 || textHas(text, "database or disk is full"))
            return Cause::DiskFull;
        if (primary == 8 || textHas(text, "readonly database"))
            return Cause::ReadOnly;
        if (primary == 10 || textHas(text, "disk I/O error"))
            return Cause::DiskError;
        return Cause::Other;
    }
    case Product::MariaDB:
    case Product::MySQL:
    // For Unknown both flags below stay false, so the numbers that only one server gives its own
    // meaning never match; the words still can.
    case Product::Unknown: {
        // The two servers share most numbers, not all: a number that one of them gave its own meaning counts only
        // on that server. Where the server is not known, its words decide.
        const bool mariaDb = product == Product::MariaDB;
        // Each test runs in order and the first to match wins, so a text naming both a duplicate
        // and a lost connection counts as a duplicate.
        const bool mySql = product == Product::MySQL;
        if (number == 1062 || textHas(text, "Duplicate entry"))
            return Cause::DuplicateKey;
        // The server's own lock wait is short (kServerLockWaitMs): the program tries again within its bound.
        if (number == 1213 || textHas(text, "Deadlock found") || number == 1205 || textHas(text, "Lock wait timeout"))
            return Cause::Conflict;
        // Gone away, lost during a query or at reading (the client library's numbers, whichever the server), server
        // shutting down; on MariaDB the session killed, on MySQL the session ended for inactivity (on MariaDB that
        // number names a missing trigger).
        if (number == 2006 || number == 2013 || number == 2055 || number == 1053 || (mariaDb && number == 1927)
            || (mySql && number == 4031) || textHas(text, "server has gone away") || textHas(text, "Lost connection")
            || textHas(text, "Connection was killed")
            || textHas(text, "disconnected by the server because of inactivity"))
            return Cause::Lost;
        if (number == 1021 || number == 1114 || textHas(text, "No space left on device") || textHas(text, "Disk full"))
            return Cause::DiskFull;
        if (number == 1290 || number == 1036 || number == 1792 || textHas(text, "read-only")
            || textHas(text, "read only"))
            return Cause::ReadOnly;
        if (number == 1366 || textHas(text, "Incorrect string value"))
            return Cause::Charset;
        return Cause::Other;
    }
    case Product::SqlServer:
        if (number == 2627 || number == 2601 || textHas(text, "duplicate key"))
            return Cause::DuplicateKey;
        if (number == 1205 || textHas(text, "deadlock victim") || number == 1222
            || textHas(text, "Lock request time out"))
            return Cause::Conflict;
        // SQL Server's connection errors come as SQLSTATE strings in the native code, so they are
        // matched as text, not as numbers.
        if (code.contains(QLatin1String("08S01")) || code.contains(QLatin1String("08003"))
            || textHas(text, "Communication link failure") || textHas(text, "Read from the server failed")
            || textHas(text, "Write to the server failed") || textHas(text, "Unexpected EOF from the server")
            || textHas(text, "Connection is not open") || textHas(text, "Server closed the connection"))
            return Cause::Lost;
        if (number == 1105 || number == 9002)
            return Cause::DiskFull;
        if (number == 3906 || textHas(text, "database is read-only"))
            return Cause::ReadOnly;
        return Cause::Other;
    }
    return Cause::Other;
}

QString errorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    // With no database text, the driver's text stands alone.
    if (text.isEmpty())
        text = driver;
    else if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QStringLiteral(": ") + text;
    // For example, driver "QMYSQL: Unable to execute query" and database "Table full" give
    // "QMYSQL: Unable to execute query: Table full". When the database text already holds the
    // driver's, it stands alone; when both are empty, a fixed text is used.
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

QString databaseText(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? errorText(error) : text;
}

vask::DatabaseError makeError(const QSqlError& error, Product product, vask::DatabaseError::Kind fallback)
{
    using Kind = vask::DatabaseError::Kind;
    // The causes worded here get Kind::Other unless one is given; the caller's fallback is not
    // used for them.
    const auto plain = [&](const char* words, Kind kind = Kind::Other) {
        return vask::DatabaseError(QLatin1String(words) + u'\n' + databaseText(error), kind);
    };
    switch (classify(error, product)) {
    case Cause::DuplicateKey:
        return vask::DatabaseError(errorText(error), Kind::DuplicateKey);
    case Cause::Conflict:
        return vask::DatabaseError(errorText(error), Kind::Conflict);
    case Cause::LockTimeout:
        // classify never returns this cause. A lock wait outside a transaction reaches busyError
        // from Query::exec instead.
        return busyError(databaseText(error));
    case Cause::Lost:
        return plain("The connection to the database server was lost.", Kind::ConnectionLost);
    case Cause::DiskFull:
        return plain("The disk that holds the database is full.");
    case Cause::ReadOnly:
        return plain("The database cannot be written to: it is read-only.");
    case Cause::DiskError:
        return plain("The database could not be read or written: the disk reported an error.");
    // Unlike the other worded causes, this one keeps the caller's fallback Kind.
    case Cause::Charset:
        // The server's single-byte columns refuse a character outside their set; its own text names the bytes only.
        return vask::DatabaseError(QStringLiteral("The text holds a character that the database cannot store: use "
                                                  "Western European letters and signs only.\n")
                                       + errorText(error),
                                   fallback);
    case Cause::Other:
        break;
    }
    return vask::DatabaseError(errorText(error), fallback);
}

vask::DatabaseError busyError(const QString& driverText)
{
    QString text = driverText;
    // The driver's step ("QMYSQL: Unable to fetch row: ") says nothing to the user.
    const qsizetype step = text.indexOf(QLatin1String("Unable to"));
    const qsizetype colon = text.indexOf(QLatin1String(": "), step);
    // From "QMYSQL: Unable to fetch row: Lock wait timeout", step is 8 and the colon is at 27, so
    // the text becomes "Lock wait timeout". A "Unable to" later than index 10 is part of the
    // server's words and is kept.
    if (step >= 0 && step <= 10 && colon > step)
        text = text.mid(colon + 2);
    // The whole wait of the piece of work, all of its tries.
    const qint64 waitedMs = LockWait::elapsedMs() > 0 ? LockWait::elapsedMs() : lockWaitLimit();
    // Rounded to the nearest second and at least one: 1499 ms gives 1 second, 1500 ms gives 2, and
    // 200 ms gives 1.
    const qint64 seconds = std::max<qint64>(1, (waitedMs + 500) / 1000);
    qCWarning(lcDatabase).noquote() << QStringLiteral("The database was in use by another program; gave up after %1 ms:")
                                           .arg(waitedMs)
                                    << text;
    return vask::DatabaseError(kDatabaseBusyText
                                   + QStringLiteral("\nThe program waited %1 seconds for the other program to finish "
                                                    "with the data it needs, and then stopped trying.")
                                         .arg(seconds),
                               vask::DatabaseError::Kind::Busy);
}

vask::DatabaseError droppedAgainError(int lost, qint64 elapsedMs, const QString& lastError)
{
    // The last loss's own first line says again what the first line here says.
    QString driverText = lastError;
    // A message made by makeError for a lost connection starts with these words; section keeps
    // everything after its first line.
    if (driverText.startsWith(QLatin1String("The connection to the database server was lost")) && driverText.contains(u'\n'))
        driverText = driverText.section(u'\n', 1);
    // With zero or one loss, the message names the time waited rather than a count. For example,
    // 12345 ms shows as "12.3".
    if (lost < 2)
        return vask::DatabaseError(
            QStringLiteral("The connection to the database server was lost after the program had waited %1 seconds "
                           "for the database; it stopped trying.")
                    .arg(QString::number(elapsedMs / 1000.0, 'f', 1))
                + u'\n' + driverText,
            vask::DatabaseError::Kind::Connection);
    // For example, 3 losses in 45600 ms read "It was lost 3 times in 45.6 seconds".
    return vask::DatabaseError(kConnectionDroppedText
                                   + QStringLiteral(" It was lost %1 times in %2 seconds; the program stopped trying.")
                                         .arg(lost)
                                         .arg(QString::number(elapsedMs / 1000.0, 'f', 1))
                                   + u'\n' + driverText,
                               vask::DatabaseError::Kind::Connection);
}

} // namespace db
