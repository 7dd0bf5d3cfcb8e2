#pragma once
// The flat panels of the calendar windows: a centred caption, a background colour that can be set and read back,
// and a hint kept as data (never shown as a tool tip). A click of the left button emits clicked().

#include <QColor>
#include <QLabel>

class QToolButton;

namespace calendar {

class Panel final : public QLabel
{
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);

    QString caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QString hint() const { return m_hint; }
    void setHint(const QString& hint) { m_hint = hint; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_color;
    QString m_hint;
    bool m_pressed = false;
};

// The close button of the calendar windows' top bar: 25 by 25 at (748, 4), hint "Close Me".
QToolButton* makeExitButton(QWidget* bar);

// Keeps a panel along the top edge of its parent as wide as the parent, as the parent grows (a maximised window).
void alignTop(QWidget* panel);

} // namespace calendar
