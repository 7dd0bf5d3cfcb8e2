#pragma once

class QWidget;

namespace ui {

// Places a window as if the screen were 800 by 565 pixels: Left = (800 - outer width) / 2 and
// Top = (565 - outer height) / 2, integer division truncating toward zero.
void placeOn800x565(QWidget* window);

} // namespace ui
