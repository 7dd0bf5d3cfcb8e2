#pragma once
// Settings and parameters for the print forms' tests: a settings file whose BitmapPath holds the demo logo, and a
// parameters row read from the test database with every print flag on. Tests change the flags on Parm.

#include "data/GParm.h"
#include "frame/Common.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

class PrintSetup
{
public:
    explicit PrintSetup(testsupport::TestDatabase& db)
    {
        bitmaps = dir.path() + QStringLiteral("/bitmaps");
        QDir().mkpath(bitmaps);
        QFile::copy(testsupport::sourceDir() + QStringLiteral("/db/demo/images/logo.jpg"),
                    bitmaps + QStringLiteral("/logo.jpg"));
        IniFileName = dir.path() + QStringLiteral("/VASK.INI");
        QFile ini(IniFileName);
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Database]\nDBtype=Access\n[DataPaths]\nBitmapPath=%1\n").arg(bitmaps).toUtf8());
        ini.close();
        m_ini = std::make_unique<CIni>();
        Ini = m_ini.get();
        db.exec(QStringLiteral(
            "INSERT INTO V_PARM (Company, RegDate, DBVer, MailPort, PRINT_TITLE, PRINT_REVNO, PRINT_HDR1, PRINT_HDR2, "
            "PRINT_EFFDATE, PRINT_REVDATE, PRINT_PREPBY, PRINT_APPBY, PRINT_FULLKEY, CompanyLogo) "
            "VALUES ('Acme Manufacturing Ltd', '2021/05/13', 4, 25, 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', "
            "'logo.jpg')"));
        m_parm = std::make_unique<CParm>();
        Parm = m_parm.get();
        if (!frmCommon) {
            static TfrmCommon common;
            frmCommon = &common;
        }
    }
    ~PrintSetup()
    {
        Parm = nullptr;
        Ini = nullptr;
    }

    void allFlags(bool on)
    {
        Parm->bPRINT_TITLE = Parm->bPRINT_REVNO = Parm->bPRINT_HDR1 = Parm->bPRINT_HDR2 = Parm->bPRINT_REVDATE
            = Parm->bPRINT_PREPBY = Parm->bPRINT_APPBY = Parm->bPRINT_FULLKEY = on;
    }

    QTemporaryDir dir;
    QString bitmaps;

private:
    std::unique_ptr<CIni> m_ini;
    std::unique_ptr<CParm> m_parm;
};
