#pragma once
// Version information of a program file: company, description, versions, names and comments. A Linux program
// file carries no version resource, so the values of the running program are fixed when it is built; any other
// file has none.

#include <QObject>
#include <QString>

class TVersionInfo : public QObject
{
    Q_OBJECT
public:
    // Reads the version information of the running program's file.
    explicit TVersionInfo(QObject* owner = nullptr);

    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTradeMarks;
    QString OriginalFilename;
    QString ProductName;
    QString ProductVersion;
    QString Comments;

    // Fills the ten fields from FileName's version information; they stay empty for a file that has none.
    void ReadVersionInfo(const QString& FileName);
};
