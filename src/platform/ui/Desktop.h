#pragma once
// Hands a file to the program the desktop associates with its type (xdg-open and its kin, through Qt).

#include <QString>
#include <functional>

namespace ui {

// Returns false when the desktop could not start a program for the file.
bool openWithAssociatedApplication(const QString& fileName);

// Test seam: while a hook is set it takes every request instead of the desktop; an empty hook restores the desktop.
void setOpenFileHook(std::function<bool(const QString&)> hook);

} // namespace ui
