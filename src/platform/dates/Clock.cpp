/*
 * Keeps the process-wide clock: a pointer that starts at a built-in system clock, is replaced by
 * install and goes back to it on null.
 */
#include "platform/dates/Clock.h"

namespace dates {

namespace {

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

const SystemClock g_system;
const Clock* g_current = &g_system;

} // namespace

const Clock& Clock::current()
{
    return *g_current;
}

void Clock::install(const Clock* clock)
{
    g_current = clock ? clock : &g_system;
}

} // namespace dates
