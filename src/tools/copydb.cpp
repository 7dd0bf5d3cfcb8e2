// Copies every table of an SQLite database (the demo database that vask-makedb builds) into a MariaDB or MySQL
// database that holds the same tables (made from db/schema.mariadb.sql), row by row with bound values, one
// transaction a table. A text the server's latin1 columns cannot hold fails the copy with the server's words.
//
//   vask-copydb FROM.sqlite HOST DATABASE USER
//
// HOST is the server's name, or its local socket when it starts with "/"; the password, if the user has one, is
// read from the environment variable VASK_COPYDB_PASSWORD.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <cstdio>

namespace {

int fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: vask-copydb FROM.sqlite HOST DATABASE USER\n");
        return 2;
    }
    int status = 0;
    {
        QSqlDatabase from = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("from"));
        from.setDatabaseName(QStringLiteral("file:%1?mode=ro").arg(args[0]));
        from.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        QSqlDatabase to = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("to"));
        QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10");
        if (args[1].startsWith(u'/')) {
            to.setHostName(QStringLiteral("localhost"));
            options += QStringLiteral(";UNIX_SOCKET=") + args[1];
        } else {
            to.setHostName(args[1]);
        }
        to.setConnectOptions(options);
        to.setDatabaseName(args[2]);
        to.setUserName(args[3]);
        to.setPassword(qEnvironmentVariable("VASK_COPYDB_PASSWORD"));
        if (!from.open())
            return fail(QStringLiteral("cannot open %1: %2").arg(args[0], from.lastError().text()));
        if (!to.open())
            return fail(QStringLiteral("cannot connect to %1: %2").arg(args[2], to.lastError().text()));

        QStringList tables = from.tables();
        tables.sort();
        for (const QString& table : std::as_const(tables)) {
            const int columns = from.record(table).count();
            if (to.record(table).count() != columns) {
                status = fail(QStringLiteral("%1: the table has %2 columns in %3 and %4 on the server")
                                  .arg(table)
                                  .arg(columns)
                                  .arg(args[0])
                                  .arg(to.record(table).count()));
                break;
            }
            QStringList marks;
            for (int i = 0; i < columns; ++i)
                marks << QStringLiteral("?");
            // The table names come from the schema, never from the data.
            QSqlQuery read(from);
            read.setForwardOnly(true);
            if (!read.exec(QStringLiteral("SELECT * FROM %1").arg(table))) {
                status = fail(QStringLiteral("%1: %2").arg(table, read.lastError().text()));
                break;
            }
            to.transaction();
            QSqlQuery write(to);
            write.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(u',')));
            int rows = 0;
            while (read.next()) {
                for (int i = 0; i < columns; ++i)
                    write.bindValue(i, read.value(i));
                if (!write.exec()) {
                    status = fail(QStringLiteral("%1, row %2: %3").arg(table).arg(rows + 1).arg(write.lastError().text()));
                    break;
                }
                ++rows;
            }
            if (status != 0) {
                to.rollback();
                break;
            }
            if (!to.commit()) {
                status = fail(QStringLiteral("%1: %2").arg(table, to.lastError().text()));
                break;
            }
            std::printf("%s: %d rows\n", qPrintable(table), rows);
        }
        from.close();
        to.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("from"));
    QSqlDatabase::removeDatabase(QStringLiteral("to"));
    return status;
}
