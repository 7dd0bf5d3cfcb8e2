#pragma once
// The three database providers the suite runs on (names: Connection.cpp).

#include <QString>

namespace db {

enum class Provider { None, SqlServer, MySql, Access };

QString providerName(Provider provider);

} // namespace db
