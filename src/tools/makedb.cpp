// Builds an SQLite database file from SQL scripts, then loads files into blob columns.
//
//   vask-makedb OUT.sqlite SCRIPT.sql [SCRIPT.sql ...] [--blobs MANIFEST]
//
// A manifest line reads: TABLE|KEY COLUMN|KEY VALUE|BLOB COLUMN|FILE (relative to the manifest's folder).
#include "platform/Errors.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

// Builds a fresh SQLite file at the first argument by running each remaining script, in the order
// given, on one connection named "makedb". If "--blobs MANIFEST" is present, each manifest line
// then writes the bytes of a file into one row's blob column. The connection lives in an inner
// scope so it is closed before removeDatabase runs. Bad usage exits with 2; any failed read,
// script or update prints its message and exits with 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: vask-makedb OUT.sqlite SCRIPT.sql [...] [--blobs MANIFEST]\n");
        return 2;
    }
    const QString out = args.takeFirst();
    QString manifest;
    // "--blobs" and the name after it are taken out wherever they stand, so every other argument
    // is a script; a "--blobs" with nothing after it stays and is read as a script.
    const int blobs = static_cast<int>(args.indexOf(QStringLiteral("--blobs")));
    if (blobs >= 0 && blobs + 1 < args.size()) {
        manifest = args.at(blobs + 1);
        args.remove(blobs, 2);
    }
    // Removing the old file makes the scripts run on an empty database rather than on top of an
    // earlier build.
    QFile::remove(out);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("makedb"));
        db.setDatabaseName(out);
        if (!db.open()) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(out));
            return 1;
        }
        try {
            for (const QString& script : args) {
                QFile f(script);
                if (!f.open(QIODevice::ReadOnly))
                    throw vask::Error(QStringLiteral("cannot read ") + script);
                db::runScript(db, QString::fromUtf8(f.readAll()));
            }
            if (!manifest.isEmpty()) {
                QFile f(manifest);
                if (!f.open(QIODevice::ReadOnly))
                    throw vask::Error(QStringLiteral("cannot read ") + manifest);
                const QString base = QFileInfo(manifest).absolutePath() + u'/';
                for (const QString& raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
                    // Trimming also drops the "\r" of Windows line endings.
                    const QString line = raw.trimmed();
                    if (line.isEmpty() || line.startsWith(u'#'))
                        continue;
                    const QStringList parts = line.split(u'|');
                    if (parts.size() != 5)
                        throw vask::Error(QStringLiteral("bad manifest line: ") + line);
                    QFile blob(base + parts[4]);
                    if (!blob.open(QIODevice::ReadOnly))
                        throw vask::Error(QStringLiteral("cannot read ") + blob.fileName());
                    QSqlQuery q(db);
                    // Table and column names cannot be bound, so they are spliced in; for example
                    // "docs|id|7|body|a.pdf" sets docs.body where id = '7'. An update that matches
                    // no row still succeeds.
                    q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(parts[0], parts[3], parts[1]));
                    q.addBindValue(blob.readAll());
                    q.addBindValue(parts[2]);
                    if (!q.exec())
                        throw vask::Error(q.lastError().text());
                }
            }
        } catch (const vask::Error& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("makedb"));
    return 0;
}
