/*
 * Picks one existing file through Qt's file dialog, turning the suite's "Description|patterns"
 * filter into Qt's form. A static hook, while set, answers in place of the dialog for tests.
 */
#include "platform/ui/OpenDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace ui {

namespace {

// One hook shared by every dialog; while it is empty, Execute shows the real dialog.
std::function<bool(OpenDialog&)>& testHook()
{
    static std::function<bool(OpenDialog&)> h;
    return h;
}

// "JPEG (*.jpg)|*.jpg" becomes "JPEG (*.jpg) (*.jpg *.JPG)" for Qt's dialog: names on Linux keep their case, and
// cameras write upper-case extensions.
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Parts are read in pairs; a last description without patterns is skipped. For example,
    // "JPEG|*.jpg;*.jpeg" gives "JPEG (*.jpg *.JPG *.jpeg *.JPEG)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts.at(i + 1).split(u';', Qt::SkipEmptyParts)) {
            patterns << p.trimmed();
            // A pattern that is already upper case is listed once.
            if (p.trimmed().toUpper() != p.trimmed())
                patterns << p.trimmed().toUpper();
        }
        entries << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.join(u' '));
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace

bool OpenDialog::Execute()
{
    if (testHook())
        return testHook()(*this);
    QFileDialog dialog(m_owner);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(qtFilter(Filter));
    QString ext = DefaultExt;
    // "*.JPG" and ".JPG" both become "JPG", the bare suffix Qt expects.
    ext.remove(QStringLiteral("*.")).remove(u'.');
    dialog.setDefaultSuffix(ext);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    // A cancelled dialog leaves FileName as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

void OpenDialog::setTestHook(std::function<bool(OpenDialog&)> hook)
{
    testHook() = std::move(hook);
}

} // namespace ui
