/*
 * Sends a file to the set hook or else opens its local file URL through QDesktopServices,
 * returning whether that succeeded.
 */
#include "platform/ui/Desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace ui {

namespace {

std::function<bool(const QString&)>& hook()
{
    static std::function<bool(const QString&)> h;
    return h;
}

} // namespace

bool openWithAssociatedApplication(const QString& fileName)
{
    if (hook())
        return hook()(fileName);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

void setOpenFileHook(std::function<bool(const QString&)> h)
{
    hook() = std::move(h);
}

} // namespace ui
