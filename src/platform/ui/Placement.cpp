#include "platform/ui/Placement.h"

#include <QWidget>

namespace ui {

void placeOn800x565(QWidget* window)
{
    const QSize outer = window->frameGeometry().size();
    // C++ integer division truncates toward zero, as the rule asks.
    window->move((800 - outer.width()) / 2, (565 - outer.height()) / 2);
}

} // namespace ui
