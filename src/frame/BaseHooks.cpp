/*
 * Keeps one replaceable callback in a function-local static. openSystemInfo forwards to it and
 * does nothing until setSystemInfoOpener installs a non-empty function.
 */
#include "frame/BaseHooks.h"

namespace frame {

namespace {
std::function<void(const QString&, const QString&)>& opener()
{
    static std::function<void(const QString&, const QString&)> f;
    return f;
}
} // namespace

void openSystemInfo(const QString& caption, const QString& codeName)
{
    if (opener())
        opener()(caption, codeName);
}

void setSystemInfoOpener(std::function<void(const QString&, const QString&)> f)
{
    opener() = std::move(f);
}

} // namespace frame
