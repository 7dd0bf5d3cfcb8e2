#pragma once
// What a failed statement means to the program (a duplicate key, a lock held by another program, a lost
// connection, a full disk, ...) and the message the user is told, from the driver's error and the provider.

#include "platform/Errors.h"
#include "platform/db/Provider.h"

#include <QSqlError>
#include <QString>

namespace db {

// What the user is told, the driver's own text on the next line.
extern const QString kConnectionLostText; // "The connection to the database server was lost and could not ..."
extern const QString kDatabaseBusyText; // "The database is in use by another program."
// The server could be reached each time, but dropped the connection again and again until the time limit passed.
extern const QString kConnectionDroppedText; // "The database server dropped the connection again and again..."

// What made a statement fail, as far as the program acts on it.
enum class Cause { Other, DuplicateKey, Conflict, LockTimeout, Lost, DiskFull, ReadOnly, DiskError, Charset };

// By the server product the statement ran on: MariaDB and MySQL give some numbers different meanings.
Cause classify(const QSqlError& error, Product product);

// The driver's message with the step it names, for errors the program has no words of its own for.
QString errorText(const QSqlError& error);

// The database's own words, without the step the driver was at (an INSERT that finds the disk full is no failure
// to "fetch a row").
QString databaseText(const QSqlError& error);

// The exception for a failed statement: the program's words for the causes it knows, the driver's text below them.
vask::DatabaseError makeError(const QSqlError& error, Product product,
                              vask::DatabaseError::Kind fallback = vask::DatabaseError::Kind::Other);

// A lock of another program waited for until the bound of the piece of work passed: kDatabaseBusyText and how long
// the program waited, in its own words. The driver's text (without the step the driver was at) goes to the log
// (category "vask.database"), not to the user.
vask::DatabaseError busyError(const QString& driverText);

// A piece of work given up because its connection was lost each time it ran, although the server could be reached
// again each time: lost times in elapsedMs; lastError is the message of the last loss.
vask::DatabaseError droppedAgainError(int lost, qint64 elapsedMs, const QString& lastError);

} // namespace db
