#pragma once
// Status bar of fixed-width panels; the last panel stretches to the right end.

#include <QList>
#include <QWidget>

class QLabel;

namespace ui {

class StatusBar : public QWidget
{
    Q_OBJECT
public:
    // widths: one width per panel; the last width is the minimum of the stretching panel.
    explicit StatusBar(const QList<int>& widths, QWidget* parent = nullptr);

    int panelCount() const { return static_cast<int>(m_panels.size()); }
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    int panelWidth(int panel) const;

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QList<QLabel*> m_panels;
};

} // namespace ui
