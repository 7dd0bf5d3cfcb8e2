#include "platform/report/Page.h"

#include <QFontDatabase>
#include <QPainter>
#include <cmath>

namespace report {

QStringList Page::texts() const
{
    QStringList out;
    for (const Primitive& p : items) {
        if (p.kind == Primitive::Kind::Text)
            out << p.text;
        else if (p.kind == Primitive::Kind::Slice && !p.text.isEmpty())
            out << p.text.split(u'\n');
    }
    return out;
}

QString Page::textOf(const QString& name) const
{
    const Primitive* p = find(name);
    return p ? p->text : QString();
}

const Primitive* Page::find(const QString& name) const
{
    for (const Primitive& p : items)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::vector<const Primitive*> Page::all(const QString& name) const
{
    std::vector<const Primitive*> out;
    for (const Primitive& p : items)
        if (p.name == name)
            out.push_back(&p);
    return out;
}

void paintPage(QPainter& painter, const Page& page)
{
    for (const Primitive& p : page.items) {
        painter.save();
        switch (p.kind) {
        case Primitive::Kind::Text:
            painter.setFont(p.font);
            painter.setPen(p.color);
            painter.drawText(p.rect, p.flags, p.text);
            break;
        case Primitive::Kind::Rect:
            painter.setPen(p.pen);
            painter.setBrush(p.fill.isValid() ? QBrush(p.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(p.rect);
            break;
        case Primitive::Kind::Line:
            painter.setPen(p.pen);
            painter.drawLine(p.line);
            break;
        case Primitive::Kind::Image:
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(p.rect, p.image);
            break;
        case Primitive::Kind::Slice:
            if (p.slice) {
                painter.setClipRect(p.rect, Qt::IntersectClip);
                painter.translate(p.rect.topLeft());
                p.slice->paintSlice(painter, p.sliceFrom, p.sliceTo);
            }
            break;
        }
        painter.restore();
    }
}

QImage renderPage(const Page& page, double dpi)
{
    const double scale = dpi / 96.0;
    QImage image(QSize(int(std::ceil(page.size.width() * scale)), int(std::ceil(page.size.height() * scale))),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    paintPage(painter, page);
    return image;
}

QFont reportFont(const QString& family, double points, bool bold)
{
    static const bool substituted = [] {
        // Documents name Arial and Times New Roman; the metric-compatible Liberation fonts stand in for them.
        if (!QFontDatabase::families().contains(QStringLiteral("Arial")))
            QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        if (!QFontDatabase::families().contains(QStringLiteral("Times New Roman")))
            QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        if (!QFontDatabase::families().contains(QStringLiteral("Courier New")))
            QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        return true;
    }();
    (void)substituted;
    QFont font(family);
    font.setPixelSize(std::max(1, int(std::lround(points * 96.0 / 72.0))));
    font.setBold(bold);
    return font;
}

QPaintDevice* measureDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

} // namespace report
