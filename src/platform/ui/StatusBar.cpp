#include "platform/ui/StatusBar.h"

#include "platform/ui/Colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace ui {

StatusBar::StatusBar(const QList<int>& widths, QWidget* parent)
    : QWidget(parent)
{
    // The bar keeps the button-face grey of status bars, whatever colour its window is painted in.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, btnFace());
    setPalette(pal);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (i + 1 < widths.size()) {
            panel->setFixedWidth(widths.at(i));
            layout->addWidget(panel);
        } else {
            panel->setMinimumWidth(widths.at(i));
            layout->addWidget(panel, 1);
        }
        m_panels << panel;
    }
}

void StatusBar::setPanelText(int panel, const QString& text)
{
    if (panel >= 0 && panel < m_panels.size())
        m_panels.at(panel)->setText(text);
}

QString StatusBar::panelText(int panel) const
{
    return panel >= 0 && panel < m_panels.size() ? m_panels.at(panel)->text() : QString();
}

int StatusBar::panelWidth(int panel) const
{
    return panel >= 0 && panel < m_panels.size() ? m_panels.at(panel)->width() : 0;
}

void StatusBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void StatusBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace ui
