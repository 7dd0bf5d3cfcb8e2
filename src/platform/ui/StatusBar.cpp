/*
 * Builds a row of sunken plain-text labels, one per given width, plus one extra label across the
 * whole bar that starts hidden. setWholeText swaps the two views by showing either the panels or
 * the whole label, and the panels keep their texts while hidden. Every label passes mouse events
 * through, so presses land on the bar itself, which turns them into its clicked and doubleClicked
 * signals.
 */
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
        // Every panel but the last gets a fixed width. The last gets its width only as a minimum,
        // plus stretch 1, so it takes the rest of the bar. For example, widths {100, 200} give a
        // fixed 100 and then at least 200.
        if (i + 1 < widths.size()) {
            panel->setFixedWidth(widths.at(i));
            layout->addWidget(panel);
        } else {
            panel->setMinimumWidth(widths.at(i));
            layout->addWidget(panel, 1);
        }
        m_panels << panel;
    }
    m_whole = new QLabel(this);
    m_whole->setFrameShape(QFrame::Panel);
    m_whole->setFrameShadow(QFrame::Sunken);
    m_whole->setTextFormat(Qt::PlainText);
    m_whole->setObjectName(QStringLiteral("WholeText"));
    m_whole->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden until setWholeText is given a non-empty text; its stretch lets it fill the row once
    // the panels are hidden.
    m_whole->hide();
    layout->addWidget(m_whole, 1);
}

namespace {

// The room a label has for its text: its width less its frame and margins.
int textRoom(const QLabel* label, int width)
{
    const int frame = label->frameWidth() * 2;
    const QMargins margins = label->contentsMargins();
    // For example, a frame width of 1 with no margins at width 100 leaves 100 - 2 - 2 = 96 pixels.
    return width - frame - margins.left() - margins.right() - label->margin() * 2 - 2;
}

} // namespace

bool StatusBar::fits(int panel, const QString& text) const
{
    if (panel < 0 || panel >= m_panels.size())
        return false;
    const QLabel* label = m_panels.at(panel);
    int width = label->width();
    // A bar or label not yet shown has no laid-out width, so the minimum width is measured
    // instead.
    if (!isVisible() || !label->isVisible() || width <= 0)
        width = label->minimumWidth();
    return label->fontMetrics().horizontalAdvance(text) <= textRoom(label, width);
}

bool StatusBar::fitsWhole(const QString& text) const
{
    const int width = contentsRect().width();
    // Measured on the bar's own contents, so this works even while the whole label is hidden.
    return m_whole->fontMetrics().horizontalAdvance(text) <= width - 4;
}

void StatusBar::setWholeText(const QString& text)
{
    m_whole->setText(text);
    const bool whole = !text.isEmpty();
    for (QLabel* panel : std::as_const(m_panels))
        panel->setVisible(!whole);
    m_whole->setVisible(whole);
}

QString StatusBar::wholeText() const
{
    // isVisibleTo ignores whether the bar itself is shown, so the text is reported even for a
    // hidden bar.
    return m_whole->isVisibleTo(this) ? m_whole->text() : QString();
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
