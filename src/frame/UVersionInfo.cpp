/*
 * Fills a version record for the running program. The constructor reads the program's own file,
 * and ReadVersionInfo first empties all ten fields, then sets values fixed at build time only when
 * the named file is the running executable.
 */
#include "frame/UVersionInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

TVersionInfo::TVersionInfo(QObject* owner)
    : QObject(owner)
{
    ReadVersionInfo(QCoreApplication::applicationFilePath());
}

void TVersionInfo::ReadVersionInfo(const QString& FileName)
{
    for (QString* field : {&CompanyName, &FileDescription, &FileVersion, &InternalName, &LegalCopyright,
                           &LegalTradeMarks, &OriginalFilename, &ProductName, &ProductVersion, &Comments})
        field->clear();
    const QFileInfo file(FileName);
    const QFileInfo self(QCoreApplication::applicationFilePath());
    // Paths are compared in canonical form, so a relative or linked path to the executable still
    // matches. An empty name, a missing file or any other file leaves every field empty.
    if (FileName.isEmpty() || !file.exists() || file.canonicalFilePath() != self.canonicalFilePath())
        return;
    // The values the build gives the program (the version from the project's version number).
    CompanyName = QStringLiteral("VASK");
    FileDescription = QStringLiteral("Training Module");
    FileVersion = QStringLiteral(VASK_VERSION);
    InternalName = QStringLiteral("training-module");
    OriginalFilename = QStringLiteral("training-module");
    ProductName = QStringLiteral("Ordavia");
    ProductVersion = QStringLiteral(VASK_VERSION);
}
