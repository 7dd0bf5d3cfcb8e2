#pragma once
// Colour values as the suite stores and writes them.

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <cstdint>

namespace ui {

// A colour written "$BBGGRR": blue in the high byte, red in the low byte.
inline QColor fromBGR(std::uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// A colour written "#RRGGBB".
inline QColor fromRGB(std::uint32_t rgb)
{
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

inline QColor btnFace()
{
    return QApplication::palette().color(QPalette::Button);
}
inline QColor aqua()
{
    return QColor(0, 255, 255);
}
inline QColor red()
{
    return QColor(255, 0, 0);
}

} // namespace ui
