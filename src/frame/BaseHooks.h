#pragma once
// What the base window's status bar opens: the system-information window, once it exists.

#include <QString>
#include <functional>

namespace frame {

// Shows the system-information window for the window with this caption and global name.
void openSystemInfo(const QString& caption, const QString& codeName);
void setSystemInfoOpener(std::function<void(const QString&, const QString&)> opener);

} // namespace frame
