#pragma once
// The three database providers the suite runs on (names: Connection.cpp).

#include <QString>

namespace db {

enum class Provider { None, SqlServer, MySql, Access };

// The server product a connection reached. MariaDB and MySQL share the MySql provider and its client library, not
// every error number; Unknown is one of the two that did not say which.
enum class Product { Unknown, SQLite, SqlServer, MariaDB, MySQL };

QString providerName(Provider provider);

} // namespace db
