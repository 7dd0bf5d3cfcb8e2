#pragma once
// Status bar of fixed-width panels; the last panel stretches to the right end. For a while it may show one text
// across its whole width instead (its panels keep their texts meanwhile).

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
    // Whether text fits the panel as it is laid out now.
    bool fits(int panel, const QString& text) const;

    // One text over the whole bar in place of the panels; an empty text shows the panels again.
    void setWholeText(const QString& text);
    QString wholeText() const;
    // Whether text fits the whole bar.
    bool fitsWhole(const QString& text) const;

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QList<QLabel*> m_panels;
    QLabel* m_whole = nullptr;
};

} // namespace ui
