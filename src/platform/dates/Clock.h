#pragma once
// The program's clock. Tests fix it; the program reads the system time.

#include <QDateTime>

namespace dates {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }

    // The clock in use; the system clock unless a test installed another.
    static const Clock& current();
    // Installs a clock (not owned); nullptr restores the system clock.
    static void install(const Clock* clock);
};

// A clock that stands still at a set moment, for tests.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(const QDateTime& moment)
        : m_moment(moment)
    {
    }
    QDateTime now() const override { return m_moment; }
    void set(const QDateTime& moment) { m_moment = moment; }

private:
    QDateTime m_moment;
};

} // namespace dates
