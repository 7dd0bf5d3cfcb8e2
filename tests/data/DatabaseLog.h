/*
 * Collects, while an instance lives, each Qt log message whose category is exactly "vask.database"
 * into a list tests can read, and passes other messages on to the handler installed before it. The
 * static handler reaches the live instance through one static pointer, so only one instance can
 * collect at a time.
 */
#pragma once
// What the data layer writes to the program's log (category "vask.database") while a test runs.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>
#include <cstring>

namespace datatest {

class DatabaseLog final
{
public:
    DatabaseLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&handle);
    }
    ~DatabaseLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    DatabaseLog(const DatabaseLog&) = delete;
    DatabaseLog& operator=(const DatabaseLog&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QString text() const { return lines().join(u'\n'); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        DatabaseLog* log = s_current;
        // Matching messages are kept and not forwarded, so they do not reach the earlier handler's
        // output.
        if (log && context.category && std::strcmp(context.category, "vask.database") == 0) {
            QMutexLocker lock(&log->m_mutex);
            log->m_lines << message;
            return;
        }
        if (log && log->m_previous)
            log->m_previous(type, context, message);
    }

    static inline DatabaseLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace datatest
