#pragma once
// The data layer: connections and statements over Qt Sql for the three database providers the suite runs on.
// Nothing else talks to Qt Sql directly. Its units:
//   Provider.h        the providers and their names
//   DatabaseErrors.h  what a failed statement means (busy, lost connection, full disk, ...) and its message
//   Waits.h           the bounded waits for the database and how they are shown
//   Connection.h      one connection: opening it, opening it again, transaction statements
//   Transaction.h     transactions and the runner that runs a piece of work again
//   Query.h           one statement and its rows

#include "platform/db/Connection.h"
#include "platform/db/DatabaseErrors.h"
#include "platform/db/Provider.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/Waits.h"
