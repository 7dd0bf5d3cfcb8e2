#pragma once
// The program's exceptions. Their messages are the texts the user sees in the standard error box.

#include <QString>
#include <stdexcept>

namespace vask {

class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A failure reported by the database driver; the message is the driver's.
class DatabaseError : public Error
{
public:
    // Conflict: the server gave up a transaction because another held what it needed (deadlock, busy database);
    // running it again may succeed.
    // ConnectionLost: the connection died under a statement (server restarted, idle timeout, network); the
    // connection is opened again before the next statement.
    // Busy: another program held what was needed for longer than the program waits.
    enum class Kind { Other, DuplicateKey, Connection, Conflict, ConnectionLost, Busy };
    explicit DatabaseError(const QString& message, Kind kind = Kind::Other)
        : Error(message)
        , m_kind(kind)
    {
    }
    Kind kind() const noexcept { return m_kind; }
    bool isDuplicateKey() const noexcept { return m_kind == Kind::DuplicateKey; }
    // Running the transaction again may succeed.
    bool isRetryable() const noexcept { return m_kind == Kind::DuplicateKey || m_kind == Kind::Conflict; }
    bool isConnectionLost() const noexcept { return m_kind == Kind::ConnectionLost; }

private:
    Kind m_kind;
};

// A value that does not convert to the type asked for (text that is no number, a date that does not exist).
class ConversionError : public Error
{
public:
    using Error::Error;
};

// A cell addressed beyond a grid's rows or columns.
class GridIndexError : public Error
{
public:
    using Error::Error;
};

// A file that cannot be read as what it should be (a picture, a document).
class FileError : public Error
{
public:
    using Error::Error;
};

} // namespace vask
