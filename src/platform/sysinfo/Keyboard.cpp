#include "platform/sysinfo/SysInfo.h"

#include <QByteArray>

// Xlib's headers define macros (None, Bool, Status, ...) that clash with Qt's: they come last, in this file alone.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace sysinfo {

bool capsLockOn(const QString& display)
{
    const QByteArray name = display.toLocal8Bit();
    Display* connection = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!connection)
        return false;
    bool on = false;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(connection, &opcode, &event, &error, &major, &minor)) {
        // The indicator by its name, wherever the keyboard map puts it.
        Bool state = False;
        const Atom capsLock = XInternAtom(connection, "Caps Lock", False);
        if (XkbGetNamedIndicator(connection, capsLock, nullptr, &state, nullptr, nullptr))
            on = state;
    }
    XCloseDisplay(connection);
    return on;
}

} // namespace sysinfo
