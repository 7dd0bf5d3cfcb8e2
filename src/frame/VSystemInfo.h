#pragma once
// The system-information window: on six tabs, what a support person needs to know about the running installation
// (machine facts, printers and environment, the settings file, the window it was opened from, the program's
// version information and the print options of the global parameters). It only shows; nothing can be changed.

#include "frame/VSuperBase.h"

#include <QList>
#include <QMap>
#include <QRect>
#include <utility>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TVersionInfo;

class TfrmSystemInfo : public TfrmVSuperBase
{
    Q_OBJECT
public:
    explicit TfrmSystemInfo(QWidget* parent = nullptr);

    // Set by the opener before each showing: the caption and the global name of the window it was opened from.
    QString SendingCaption;
    QString SendingCodeName;

    QToolButton* cmdExit = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QPlainTextEdit* mPrinters = nullptr;
    QPlainTextEdit* mBasicEnvironmentOptions = nullptr;
    TVersionInfo* VersionInfo1 = nullptr;

    // The value label of the given name (for example "lMemoryLoad").
    QLabel* valueLabel(const QString& name) const { return m_values.value(name); }
    // The check box of the given name (for example "CheckPrintTitle").
    QCheckBox* checkBox(const QString& name) const { return m_checks.value(name); }

    // Rebuilds every value from the system, the settings, the version information and the global parameters.
    void FormShow();
    void cmdExitClick();

protected:
    void showing() override { FormShow(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* addValue(QWidget* parent, const QString& caption, const QString& name, int captionLeft, int captionRight,
                     int valueLeft, int top, int valueWidth, QLabel** captionLabel = nullptr);
    void setValue(const QString& name, const QString& text);
    void buildBasicInformation(QWidget* tab);
    void buildIniSettings(QWidget* tab);
    void buildPrintersAndEnvironment(QWidget* tab);
    void buildSendingScreen(QWidget* tab);
    void buildExeInformation(QWidget* tab);
    void buildGlobalParameters(QWidget* tab);
    // Fits the groups of "Basic Information" to the tab and to their values (see the definition).
    void layoutBasicInformation();

    struct FactGroup
    {
        QGroupBox* box;
        QRect designed;
        QList<std::pair<QLabel*, QLabel*>> rows; // caption, value
    };
    QWidget* m_basicTab = nullptr;
    std::vector<FactGroup> m_factGroups;

    QMap<QString, QLabel*> m_values;
    QMap<QString, QCheckBox*> m_checks;
};

extern TfrmSystemInfo* frmSystemInfo;
