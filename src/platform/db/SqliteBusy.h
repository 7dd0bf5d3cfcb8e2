#pragma once
// How a connection to an SQLite file waits for the file's single writer lock. SQLite keeps no queue: the lock goes
// to whichever connection asks first after it is freed. Its own busy handler looks again after longer and longer
// pauses, so that a writer that has waited long looks least often and loses to every newcomer (and to the writer
// that just committed and begins its next transaction at once): with 16 writers one store waited seconds. The
// handler here looks more often the longer the writer has waited, so that the lock goes to the writers that have
// waited longest. A writer's wait runs across the program's own pauses between tries, up to its turn.

#include <QSqlDatabase>

namespace db {

// Installs the handler on an open SQLite connection; each call waits at most kSqliteBusyTimeoutMs.
void installSqliteBusyHandler(const QSqlDatabase& db);

} // namespace db
