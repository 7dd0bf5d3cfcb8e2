/*
 * Checks AddAudit and its text helpers against every test backend, reading back each audit row it
 * writes with SQL. The Audit fixture pins the clock and the current user before each test, and
 * TearDown undoes every global it or a test set: the clock, Parm, the user and the printer source.
 * setSysInfoForUsers writes a parameters row and loads it into the global Parm, which decides
 * whether the machine block is added to the details. rows() returns the written rows in id order,
 * so the first call's row comes first.
 */
#include "data/AddAudit.h"
#include "data/DataMod.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/sysinfo/SysInfo.h"
#include "support/TestDb.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// One audit row as read back by rows(), its fields in the order of the SELECT there.
struct AuditRow
{
    int id;
    QString module, screen, user, date, time, what;
    // Kept as a QVariant straight from the query rather than turned into a string on read.
    QVariant details;
};

} // namespace

class Audit : public ::testing::TestWithParam<Backend>
{
protected:
    // Database for this test's backend parameter, shared through the data layer's globals.
    GlobalDatabase g {GetParam()};
    // Fixed clock, so the row's date and time columns can be compared exactly.
    dates::FixedClock clock {QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7))};
    // Owns the parameters object whose raw pointer is put in the global Parm.
    std::unique_ptr<CParm> parm;

    void SetUp() override
    {
        // Installed before any AddAudit call so the row takes its timestamp from the fixed clock.
        dates::Clock::install(&clock);
        CurrentUserID = QStringLiteral("JSMITH");
    }
    void TearDown() override
    {
        dates::Clock::install(nullptr);
        // TearDown runs before the fixture's members are destroyed, so Parm is cleared before parm
        // frees the object it points to.
        Parm = nullptr;
        CurrentUserID.clear();
        // A test may have set a printer source; it is reset so later tests do not see its list.
        sysinfo::setPrinterSource(nullptr);
    }

    // Reads the parameters row with the machine block switched on or off.
    void setSysInfoForUsers(bool on)
    {
        // The Y or N in SysInfoForUsers is what switches the machine block on or off.
        g.db().exec(QStringLiteral("INSERT INTO V_PARM (Company, SysInfoForUsers) VALUES ('Acme', ?)"),
                    {on ? QStringLiteral("Y") : QStringLiteral("N")});
        parm = std::make_unique<CParm>();
        // An ASSERT in a helper only leaves the helper; a test that calls it goes on unless this
        // failure is checked.
        ASSERT_TRUE(parm->Loaded);
        Parm = parm.get();
    }

    // Reads every audit row in Audit_ID order, so index 0 is the lowest id.
    QList<AuditRow> rows()
    {
        QList<AuditRow> out;
        for (const QVariantList& r :
             g.db().rows(QStringLiteral("SELECT Audit_ID, TheModule, TheScreenCode, TheUserID, TheDate, TheTime, "
                                        "WhatWasDone, MoreDetails FROM V_SYSTEM_AUDIT ORDER BY Audit_ID")))
            out << AuditRow {r[0].toInt(),    r[1].toString(), r[2].toString(), r[3].toString(),
                             r[4].toString(), r[5].toString(), r[6].toString(), r[7]};
        return out;
    }
};

TEST_P(Audit, WritesOneRowCutToTheColumns)
{
    // The first call writes with the fixture's user, JSMITH.
    AddAudit(QStringLiteral("BzxrdzmtB9"), QStringLiteral("Logon"), QStringLiteral("Logon"),
             QStringLiteral("User JSMITH logged on. "));
    // A 25-character user, so the user column's cut can be checked.
    CurrentUserID = QStringLiteral("U").repeated(25);
    // Each value is five characters longer than its column: module 25 to 20, screen 45 to 40, what
    // 40 to 35. The details mix LF, CR LF and lone CR endings.
    AddAudit(QStringLiteral("M").repeated(25), QStringLiteral("S").repeated(45), QStringLiteral("W").repeated(40),
             QStringLiteral("first\nsecond\r\nthird\rfourth\r\n"));

    const QList<AuditRow> r = rows();
    ASSERT_EQ(r.size(), 2);
    // On an empty table the first id is 1.
    EXPECT_EQ(r[0].id, 1);
    EXPECT_EQ(r[0].module, QStringLiteral("BzxrdzmtB9"));
    EXPECT_EQ(r[0].screen, QStringLiteral("Logon"));
    EXPECT_EQ(r[0].user, QStringLiteral("JSMITH"));
    EXPECT_EQ(r[0].date, QStringLiteral("2026/03/04"));
    EXPECT_EQ(r[0].time, QStringLiteral("09:05:07"));
    EXPECT_EQ(r[0].what, QStringLiteral("Logon"));
    // The caller's text gets a CR LF appended even though it ended in a space.
    EXPECT_EQ(r[0].details.toString(), QStringLiteral("User JSMITH logged on. \r\n"));

    EXPECT_EQ(r[1].id, 2);
    EXPECT_EQ(r[1].module, QStringLiteral("M").repeated(20));
    EXPECT_EQ(r[1].screen, QStringLiteral("S").repeated(40));
    EXPECT_EQ(r[1].user, QStringLiteral("U").repeated(20));
    EXPECT_EQ(r[1].what, QStringLiteral("W").repeated(35));
    // Every ending kind becomes CR LF, and a text already ending in CR LF gets no second one.
    EXPECT_EQ(r[1].details.toString(), QStringLiteral("first\r\nsecond\r\nthird\r\nfourth\r\n"));
}

TEST_P(Audit, TakesTheNextIdAfterTheHighest)
{
    // A row written outside AddAudit with id 41; AddAudit takes the highest id plus one, 42.
    g.db().exec(QStringLiteral("INSERT INTO V_SYSTEM_AUDIT (Audit_ID, TheModule) VALUES (41, 'Other module')"));
    AddAudit(QStringLiteral("Common"), QStringLiteral("sndEmail"), QStringLiteral("Email Saved"), QString());
    const QList<AuditRow> r = rows();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[1].id, 42);
    EXPECT_EQ(r[1].what, QStringLiteral("Email Saved"));
}

TEST_P(Audit, WritesWhileTheLogonStillReadsTheUserRow)
{
    // The logon dialog writes its audit row while Query0 still stands on the user's row.
    g.db().exec(QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, SecLvl) VALUES ('JSMITH', 3)"));
    // Query0 stays open on the user's row across the AddAudit call, as the logon dialog leaves it.
    TVASKQuery* q0 = DataWrapper->Query0;
    q0->CloseSQL();
    q0->SetSQLText(QStringLiteral("SELECT * FROM V_USER_V4 WHERE TheUserid=? "));
    q0->PrepareSQL();
    q0->SetParamString(1, QStringLiteral("JSMITH"));
    q0->Execute();
    ASSERT_TRUE(q0->Fetch());
    AddAudit(QStringLiteral("BzxrdzmtB9"), QStringLiteral("Logon"), QStringLiteral("Logon"),
             QStringLiteral("User JSMITH logged on. "));
    // The fetched row is still readable after the audit write, so AddAudit did not close or reuse
    // Query0's result.
    EXPECT_EQ(q0->FieldInteger(8), 3);
    q0->CloseSQL();
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].id, 1);
}

TEST_P(Audit, MachineBlockFollowsTheCallersLinesWhenSwitchedOn)
{
    // TMPDIR is pointed at a private directory so the test can find the reported temporary file
    // name there and check that nothing is left in it.
    QTemporaryDir temp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // Names containing PASSWORD or TOKEN are expected to be masked; the PLAIN one is expected to
    // stay visible.
    qputenv("VASK_TEST_DB_PASSWORD", "hunter2");
    qputenv("VASK_TEST_API_TOKEN", "abc123");
    qputenv("VASK_TEST_PLAIN", "visible");
    // Printer names in unsorted order, one of them with a space, to check both the order and the
    // quoting.
    sysinfo::setPrinterSource([] { return QStringList {QStringLiteral("Zeta"), QStringLiteral("Office Laser")}; });
    setSysInfoForUsers(true);

    AddAudit(QStringLiteral("BzxrdzmtB9"), QStringLiteral("Logon"), QStringLiteral("Logon"),
             QStringLiteral("User JSMITH logged on. "));
    // TMPDIR is restored right after the call, before any assertion could end the test early.
    qputenv("TMPDIR", oldTmp);

    const QList<AuditRow> r = rows();
    ASSERT_EQ(r.size(), 1);
    const QString details = r[0].details.toString();
    // The block opens with a blank line holding one space, a heading and an underline, and comes
    // after the caller's line.
    EXPECT_TRUE(details.startsWith(QStringLiteral("User JSMITH logged on. \r\n \r\nSystem Information\r\n"
                                                  "==================\r\n \r\nMemory Load :           ")))
        << details.left(200).toStdString();
    EXPECT_TRUE(details.endsWith(QStringLiteral("\r\n")));
    const QStringList lines = details.split(QStringLiteral("\r\n"));
    auto lineWith = [&](const QString& start) {
        for (const QString& l : lines)
            if (l.startsWith(start))
                return l;
        return QString();
    };
    EXPECT_TRUE(lineWith(QStringLiteral("Memory Load :           ")).endsWith(QStringLiteral(" %")));
    EXPECT_FALSE(lineWith(QStringLiteral("CAPS Lock State:   ")).isEmpty());
    // Values the platform cannot supply are written as n/a.
    EXPECT_EQ(lineWith(QStringLiteral("Registered Owner :      ")), QStringLiteral("Registered Owner :      n/a"));
    EXPECT_EQ(lineWith(QStringLiteral("Free GDI Res :          ")), QStringLiteral("Free GDI Res :          n/a"));
    // Office Laser comes first and is quoted because of its space; Zeta is written bare.
    EXPECT_EQ(lineWith(QStringLiteral("Printers :              ")),
              QStringLiteral("Printers :              \"Office Laser\",Zeta"));
    // The test expects the Current User line to appear twice.
    EXPECT_EQ(lines.count(lineWith(QStringLiteral("Current User :          "))), 2);

    // The temporary file name is reported, and no file is left behind.
    const QString tempLine = lineWith(QStringLiteral("Temp File Name :        "));
    // The value starts at column 24, after the fixed-width label.
    EXPECT_TRUE(tempLine.mid(24).startsWith(temp.path() + QStringLiteral("/tmp"))) << tempLine.toStdString();
    EXPECT_TRUE(QDir(temp.path()).isEmpty());

    // Environment after its own heading, without the block's first string, secrets masked.
    const qsizetype heading = lines.indexOf(QStringLiteral("Basic Environment Options"));
    // Above 2 so the two lines checked below lie inside the list.
    ASSERT_GT(heading, 2);
    EXPECT_EQ(lines.at(heading - 1), QStringLiteral(" "));
    EXPECT_EQ(lines.at(heading - 2), QStringLiteral(" "));
    const QStringList environment = sysinfo::environmentStrings();
    // Splitting text that ends in CR LF leaves an empty last element, hence minus 2: the heading
    // and that element.
    const QStringList written = lines.mid(heading + 1, lines.size() - heading - 2); // the text ends in CR LF
    // One fewer than the environment holds, because the block's first string is left out.
    ASSERT_EQ(written.size(), environment.size() - 1);
    // Compares only the name part, since the value may have been masked.
    EXPECT_EQ(written.first(), environment.at(1).section(u'=', 0, 0) + u'=' + written.first().section(u'=', 1));
    EXPECT_FALSE(written.contains(environment.at(0)));
    EXPECT_TRUE(lines.contains(QStringLiteral("VASK_TEST_DB_PASSWORD=***")));
    EXPECT_TRUE(lines.contains(QStringLiteral("VASK_TEST_API_TOKEN=***")));
    EXPECT_TRUE(lines.contains(QStringLiteral("VASK_TEST_PLAIN=visible")));
    EXPECT_FALSE(details.contains(QStringLiteral("hunter2")));
    qunsetenv("VASK_TEST_DB_PASSWORD");
    qunsetenv("VASK_TEST_API_TOKEN");
    qunsetenv("VASK_TEST_PLAIN");
}

// With the switch off the details are the caller's text plus CR LF and nothing more.
TEST_P(Audit, OnlyTheCallersLinesWhenSwitchedOff)
{
    setSysInfoForUsers(false);
    AddAudit(QStringLiteral("BzxrdzmtB9"), QStringLiteral("Logon"), QStringLiteral("Logon NOT Successfull"),
             QStringLiteral("User JSMITH used wrong password. (X)"));
    const QList<AuditRow> r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].what, QStringLiteral("Logon NOT Successfull"));
    EXPECT_EQ(r[0].details.toString(), QStringLiteral("User JSMITH used wrong password. (X)\r\n"));
}

TEST_P(Audit, AFailingRowLeavesNothingBehind)
{
    // A character the suite's single-byte columns cannot hold fails the statement on the server; the row does not
    // stay half-written. On the embedded database the text is stored as it is.
    const QString details = QStringLiteral("Check \u2713 failed");
    // MariaDB rejects the check mark in its single-byte column and AddAudit throws; SQLite stores
    // the text.
    if (GetParam() == Backend::MariaDB) {
        EXPECT_THROW(
            AddAudit(QStringLiteral("Common"), QStringLiteral("sndEmail"), QStringLiteral("Email failed"), details),
            vask::DatabaseError);
        // The failed statement leaves no row behind.
        EXPECT_TRUE(rows().isEmpty());
    } else {
        AddAudit(QStringLiteral("Common"), QStringLiteral("sndEmail"), QStringLiteral("Email failed"), details);
        ASSERT_EQ(rows().size(), 1);
        EXPECT_EQ(rows()[0].details.toString(), details + QStringLiteral("\r\n"));
    }
    // With the table gone, AddAudit throws DatabaseError on either backend.
    g.db().exec(QStringLiteral("DROP TABLE V_SYSTEM_AUDIT"));
    EXPECT_THROW(AddAudit(QStringLiteral("Common"), QStringLiteral("x"), QStringLiteral("y"), QString()),
                 vask::DatabaseError);
}

TEST_P(Audit, MachineNamesOutsideTheSingleByteSetCannotFailTheRow)
{
    // The u-umlaut exists in the single-byte set; the check mark does not.
    sysinfo::setPrinterSource([] { return QStringList {QStringLiteral("B\u00fcro \u2713")}; });
    setSysInfoForUsers(true);
    AddAudit(QStringLiteral("BzxrdzmtB9"), QStringLiteral("Logon"), QStringLiteral("Logon"), QStringLiteral("x"));
    ASSERT_EQ(rows().size(), 1);
    // The check mark is written as ?, the u-umlaut is kept, and the name is quoted for its space.
    EXPECT_TRUE(rows()[0].details.toString().contains(QStringLiteral("Printers :              \"B\u00fcro ?\"")));
}

// Runs every Audit test once per backend, named by backend.
INSTANTIATE_TEST_SUITE_P(Backends, Audit, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

TEST(AuditText, LinesAndPrinterList)
{
    // Empty text gives empty details with no CR LF; a blank inner line keeps its own CR LF.
    EXPECT_EQ(AuditDetailsText(QString(), false), QString());
    EXPECT_EQ(AuditDetailsText(QStringLiteral("one"), false), QStringLiteral("one\r\n"));
    EXPECT_EQ(AuditDetailsText(QStringLiteral("a\n\nb"), false), QStringLiteral("a\r\n\r\nb\r\n"));

    // Names with a space, comma, quote or tab are wrapped in double quotes, a quote inside is
    // doubled, and an empty list gives an empty string.
    const std::pair<QStringList, QString> cases[] = {
        {{}, QString()},
        {{QStringLiteral("PDF")}, QStringLiteral("PDF")},
        {{QStringLiteral("A"), QStringLiteral("B C"), QStringLiteral("D,E"), QStringLiteral("F\"G"),
          QStringLiteral("H\tI")},
         QStringLiteral("A,\"B C\",\"D,E\",\"F\"\"G\",\"H\tI\"")},
    };
    for (const auto& [printers, list] : cases)
        EXPECT_EQ(AuditPrinterList(printers), list) << list.toStdString();
}
