#pragma once

class QWidget;

namespace ui {

// Places a window as if the screen were 800 by 565 pixels: Left = (800 - outer width) / 2 and
// Top = (565 - outer height) / 2, integer division truncating toward zero.
void placeOn800x565(QWidget* window);

} // namespace ui

namespace ui {

// Maximises a window; it is also given the screen's work area, for desktops whose window manager does not maximise
// (or that have none).
void maximize(QWidget* window);

} // namespace ui
