#pragma once
// The processor time a piece of work takes, which a busy machine does not stretch as it stretches the time on the
// clock: tests that guard against work that should not happen (a picture decoded before it is refused, a document laid
// out before it is refused) measure this instead of the clock.

#include <QtGlobal>
#include <ctime>
#include <sys/resource.h>

namespace testsupport {

// Milliseconds of processor time this thread has used.
inline qint64 threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Milliseconds of processor time the whole process has used, all its threads together.
inline qint64 processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Milliseconds of processor time of the child processes that have ended and been waited for (a worker that did the
// work in a process of its own).
inline qint64 childrenCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

} // namespace testsupport
