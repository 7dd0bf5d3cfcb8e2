/*
 * Tests the training-history window in its "UPDATE" mode, once per database backend, using the
 * shared history fixture. The ExternalRecord fixture seeds two vendors and three courses. Each
 * test stores external history rows with external() and then opens the window through showRecord,
 * whose player callback inspects and drives the window while it is shown modally. The checks cover
 * the read-only viewer state, the certificate written to tmp.jpg in the work folder and opened
 * from there, damaged pictures, stored date text and the combo lookups. The fixture's opened list
 * and the recorded messages are the side effects the tests read.
 */
#include "platform/ui/ImageBox.h"
#include "records/HistoryFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

// Fixture shared by every test below. Courses 1 and 2 belong to vendor 1 and course 3 to vendor 2,
// so a record of vendor 1 lists exactly First Aid and Fire Warden's Duties in the course combo.
// Two of the names carry apostrophes, so every lookup by name meets quote characters.
class ExternalRecord : public HistoryWindows
{
protected:
    ExternalRecord()
    {
        vendor(1, QStringLiteral("O'Neil Safety"));
        vendor(2, QStringLiteral("Forklift Academy"));
        course(1, 1, QStringLiteral("First Aid"));
        course(2, 1, QStringLiteral("Fire Warden's Duties"));
        course(3, 2, QStringLiteral("Counterbalance"));
    }

    // Shows the record as the history window does; the player looks at the window while it is open.
    void showRecord(int id, const std::function<void(TfrmTrainHistory*)>& player)
    {
        // The window reads its mode and record id from these globals when it is shown, so both
        // must be set before showModal.
        TrainHistoryMode = QStringLiteral("UPDATE");
        TrainHistoryID = id;
        // Queued before showModal so that the modal run finds it. The lambda captures player by
        // reference, which is only valid while this call is still running.
        ui::ModalRunner::queuePlayer([&](ui::Form* f) { player(static_cast<TfrmTrainHistory*>(f)); });
        ui::showModal(frmTrainHistory);
    }

    // Gathers every entry in index order, not just the current text, so a test can compare the
    // whole list a lookup produced.
    static QStringList items(QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    }

    // The name is appended directly, so the result is only a path inside the folder when
    // WorkFolder ends with a separator.
    QString tmpJpg() const { return WorkFolder + QStringLiteral("tmp.jpg"); }
};

} // namespace

TEST_P(ExternalRecord, ShowsTheRecordReadOnlyWithItsCertificate)
{
    const QByteArray picture = certificate();
    // The stored flags Y, N and Y map in order to the Compulsary, DoneOnTime and Passed check
    // boxes checked below.
    external({.id = 10,
              .vendorId = 1,
              .courseId = 2,
              .from = QStringLiteral("2021/01/04"),
              .to = QStringLiteral("2021/01/31"),
              .perc = 86,
              .symbol = QStringLiteral("A+"),
              .compulsory = QStringLiteral("Y"),
              .onTime = QStringLiteral("N"),
              .passed = QStringLiteral("Y"),
              .certificate = picture});

    showRecord(10, [&](TfrmTrainHistory* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("History Maintenance"));
        EXPECT_EQ(w->LabelID->text(), QStringLiteral("10"));
        EXPECT_EQ(w->LabelVendorID->text(), QStringLiteral("1"));
        EXPECT_EQ(w->LabelCourseID->text(), QStringLiteral("2"));
        EXPECT_EQ(w->ComboVendor->currentText(), QStringLiteral("O'Neil Safety"));
        EXPECT_EQ(items(w->ComboVendor),
                  (QStringList {QStringLiteral("O'Neil Safety"), QStringLiteral("Forklift Academy")}));
        EXPECT_EQ(w->ComboCourse->currentText(), QStringLiteral("Fire Warden's Duties"));
        EXPECT_EQ(items(w->ComboCourse),
                  (QStringList {QStringLiteral("First Aid"), QStringLiteral("Fire Warden's Duties")}));
        EXPECT_EQ(w->EditFromDate->date(), QDate(2021, 1, 4));
        // The to-date is checked by its shown text, which must keep the stored slash format.
        EXPECT_EQ(w->EditToDate->text(), QStringLiteral("2021/01/31"));
        EXPECT_EQ(w->EditPercentage->value(), 86);
        EXPECT_EQ(w->EditSymbol->text(), QStringLiteral("A+"));
        EXPECT_TRUE(w->CheckCompulsary->isChecked());
        EXPECT_FALSE(w->CheckDoneOnTime->isChecked());
        EXPECT_TRUE(w->CheckPassed->isChecked());

        // The certificate is saved to the work file and shown from it.
        QFile file(tmpJpg());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), picture);
        EXPECT_FALSE(w->Image1->image().isNull());

        // A viewer: every field is disabled; "Show File" and OK stay usable.
        for (QWidget* field : std::initializer_list<QWidget*> {
                 w->ComboVendor, w->ComboCourse, w->EditFromDate, w->EditToDate, w->Button1, w->EditPercentage,
                 w->EditSymbol, w->CheckCompulsary, w->CheckDoneOnTime, w->CheckPassed})
            EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
        // Button2 is "Show File" and BitBtn1 is OK; BitBtn2 is hidden in this mode.
        EXPECT_TRUE(w->Button2->isEnabled());
        EXPECT_TRUE(w->BitBtn1->isEnabled());
        EXPECT_FALSE(w->BitBtn2->isVisible());

        // With the fixture's default open hook, the click only records the path in opened and
        // raises no message.
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList {tmpJpg()});
        EXPECT_TRUE(ui::Messages::recorded().isEmpty()) << ui::Messages::recordedTexts().join(u'\n').toStdString();
        // A desktop that cannot start a program for the file is reported, and the window stays.
        ui::setOpenFileHook([](const QString&) { return false; });
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        ASSERT_EQ(ui::Messages::recorded().size(), 1);
        EXPECT_EQ(ui::Messages::recorded().at(0).kind, ui::MessageKind::Error);
        EXPECT_TRUE(ui::Messages::recorded().at(0).text.contains(tmpJpg()));
        EXPECT_TRUE(w->isVisible());

        // OK is the way out, and it hides the window.
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
    });
}

TEST_P(ExternalRecord, EnterPressesOkEvenAfterTheCertificateWasOpened)
{
    external({.id = 10, .vendorId = 1, .courseId = 2, .certificate = certificate()});
    // Enter where the keyboard focus stands, as the user presses it.
    const auto pressEnter = [](TfrmTrainHistory* w) {
        // Falls back to the window itself when nothing has focus, so the key press always goes
        // somewhere.
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : static_cast<QWidget*>(w), Qt::Key_Return);
    };
    // Runs the same check twice: first straight after showing, then after "Show File" was clicked,
    // because that click could leave focus or the default button elsewhere.
    for (bool openedFirst : {false, true}) {
        opened.clear();
        showRecord(10, [&](TfrmTrainHistory* w) {
            QSignalSpy ok(w->BitBtn1, &QPushButton::clicked);
            // OK holds the focus when the window opens, so Enter goes to it.
            EXPECT_EQ(w->focusWidget(), w->BitBtn1);
            if (openedFirst) {
                QTest::mouseClick(w->Button2, Qt::LeftButton);
                ASSERT_EQ(opened.size(), 1);
            }
            pressEnter(w);
            EXPECT_EQ(ok.count(), 1) << openedFirst;
            EXPECT_FALSE(w->isVisible()) << openedFirst;
            // Enter must not open the certificate again: the count stays at the one click made
            // before, or at zero.
            EXPECT_EQ(opened.size(), openedFirst ? 1 : 0);
        });
    }
}

TEST_P(ExternalRecord, ARecordWithoutCertificateOrKnownNamesShowsThemEmptyAndNeverTheOldCertificate)
{
    // Record 10 is shown first so that tmp.jpg exists when record 11 is shown.
    external({.id = 10, .certificate = certificate()});
    // Vendor 99 and course 98 are not among the seeded ones, so no name can be found for them.
    external({.id = 11, .vendorId = 99, .courseId = 98, .passed = QStringLiteral("N")});
    external({.id = 12, .passed = QStringLiteral("")});
    // An empty string and a null string are both stored as "passed"; neither may tick the check
    // box.
    external({.id = 13, .passed = QVariant(QMetaType(QMetaType::QString))});

    showRecord(10, [&](TfrmTrainHistory* w) { EXPECT_FALSE(w->Image1->image().isNull()); });
    // Proves the work file exists, so its absence while record 11 is shown means that showing
    // removed it.
    ASSERT_TRUE(QFile::exists(tmpJpg()));

    showRecord(11, [&](TfrmTrainHistory* w) {
        EXPECT_EQ(w->ComboVendor->currentText(), QString());
        EXPECT_EQ(w->ComboCourse->currentText(), QString());
        // The stored vendor id is still shown even though no name matched it.
        EXPECT_EQ(w->LabelVendorID->text(), QStringLiteral("99"));
        EXPECT_TRUE(items(w->ComboCourse).isEmpty());
        EXPECT_TRUE(w->Image1->image().isNull());
        EXPECT_FALSE(w->CheckPassed->isChecked());
        EXPECT_FALSE(QFile::exists(tmpJpg()));
        // "Show File" says there is nothing to open instead of opening the previous record's certificate.
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(ui::Messages::recordedTexts(),
                  QStringList {QStringLiteral("This record has no certificate to show.")});
    });
    for (int id : {12, 13})
        showRecord(id, [&](TfrmTrainHistory* w) { EXPECT_FALSE(w->CheckPassed->isChecked()) << id; });
    // Across records 10 to 13 the only message is the one from the "Show File" click on record 11.
    EXPECT_EQ(ui::Messages::recorded().size(), 1);
}

TEST_P(ExternalRecord, ADamagedCertificateSpoilsOnlyThePicture)
{
    QByteArray huge = certificate();
    // The frame header declares 30,000 x 30,000 pixels.
    const qsizetype frame = huge.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    huge.replace(frame + 5, 4, QByteArray("\x75\x30\x75\x30", 4));
    // Two damaged forms: the first half of a valid file, and a complete file whose size is far too
    // large to decode.
    const QByteArray damaged[] = {certificate().left(certificate().size() / 2), huge};
    // Each damaged picture gets its own record id, starting at 977, so one showing cannot reuse
    // another's state.
    int id = 977;
    for (const QByteArray& picture : damaged) {
        external({.id = id, .vendorId = 1, .courseId = 2, .perc = 86, .certificate = picture});
        // Cleared before each showing so that the count of one below covers only this record.
        ui::Messages::clearRecorded();
        showRecord(id, [&](TfrmTrainHistory* w) {
            ASSERT_EQ(ui::Messages::recorded().size(), 1);
            EXPECT_EQ(ui::Messages::recorded().at(0).kind, ui::MessageKind::Error);
            EXPECT_TRUE(ui::Messages::recorded().at(0).text.contains(QStringLiteral("The picture data is damaged")))
                << ui::Messages::recorded().at(0).text.toStdString();
            // Only the picture fails; every other field of the record is still filled in, as the
            // following checks show.
            EXPECT_TRUE(w->Image1->image().isNull());
            EXPECT_EQ(w->LabelID->text(), QString::number(id));
            EXPECT_EQ(w->ComboVendor->currentText(), QStringLiteral("O'Neil Safety"));
            EXPECT_EQ(w->ComboCourse->currentText(), QStringLiteral("Fire Warden's Duties"));
            EXPECT_EQ(items(w->ComboCourse).size(), 2);
            EXPECT_EQ(w->EditPercentage->value(), 86);
            for (QWidget* field : std::initializer_list<QWidget*> {
                     w->ComboVendor, w->ComboCourse, w->EditFromDate, w->EditToDate, w->Button1, w->EditPercentage,
                     w->EditSymbol, w->CheckCompulsary, w->CheckDoneOnTime, w->CheckPassed})
                EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
            // The stored bytes are left as they are.
            QFile file(tmpJpg());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The undecodable bytes are still written unchanged to the work file.
            EXPECT_EQ(file.readAll(), picture);
        });
        ++id;
    }
}

TEST_P(ExternalRecord, StoredDatesAreReadAsTheyStandOneAfterAnother)
{
    // Each record's dates are read on their own: a day that the month before it lacks (the 31st before a
    // month of 30 days, 29 February before a year without one) never fails, and text that is no date is shown as
    // stored rather than raising an error.
    const struct
    {
        const char* from;
        const char* to;
    } records[] = {
        {"2021/01/01", "2021/01/31"}, {"2021/04/30", "2021/04/30"}, {"2020/02/29", "2020/02/29"},
        {"2021/02/28", "2021/03/01"}, {"2021/02/30", ""},           {"2021-12-24", "21/12/2021"},
        {"2021/13/01", "2022/06/15"},
    };
    // Ids 20 onward follow the order of the table; the counter is reset below so the second loop
    // pairs each entry with its own record.
    int id = 20;
    for (const auto& r : records)
        external({.id = id++, .from = QLatin1String(r.from), .to = QLatin1String(r.to)});
    id = 20;
    for (const auto& r : records) {
        showRecord(id++, [&](TfrmTrainHistory* w) {
            const QString from = QLatin1String(r.from);
            const QString to = QLatin1String(r.to);
            // The expected date turns dashes into slashes before parsing, so "2021-12-24" gives 24
            // December. Text such as "2021/02/30" or "2021/13/01" gives an invalid date, which
            // skips the date check but not the text check.
            const QDate fromDate = QDate::fromString(QString(from).replace(u'-', u'/'), QStringLiteral("yyyy/MM/dd"));
            if (fromDate.isValid()) {
                EXPECT_EQ(w->EditFromDate->date(), fromDate) << r.from;
            }
            EXPECT_EQ(w->EditFromDate->text(), QString(from).replace(u'-', u'/')) << r.from;
            // Compared after trimming, so padding around the shown text does not count, and an
            // empty stored date must show as empty.
            EXPECT_EQ(w->EditToDate->text().trimmed(), to) << r.to;
        });
    }
    // Neither bad dates nor odd formats may raise any message.
    EXPECT_TRUE(ui::Messages::recorded().isEmpty()) << ui::Messages::recordedTexts().join(u'\n').toStdString();
}

TEST_P(ExternalRecord, ComboHandlersLookNamesUpAsTypedAndLocateCertificateShowsThePicture)
{
    // Before a first completed showing the fields are still enabled, so the user can type and pick.
    TfrmTrainHistory* w = frmTrainHistory;
    // Shown directly rather than through showModal, so no completed showing has yet disabled the
    // fields.
    w->show();
    ASSERT_TRUE(w->ComboVendor->isEnabled());

    w->ComboVendor->lineEdit()->clear();
    // Typing sends keystrokes through the line edit, so the change handler runs as each character
    // is typed; once the full name is typed, the vendor id is 1 and its two courses are listed.
    QTest::keyClicks(w->ComboVendor->lineEdit(), QStringLiteral("O'Neil Safety"));
    EXPECT_EQ(w->LabelVendorID->text(), QStringLiteral("1"));
    EXPECT_EQ(items(w->ComboCourse),
              (QStringList {QStringLiteral("First Aid"), QStringLiteral("Fire Warden's Duties")}));

    w->ComboCourse->setEditText(QStringLiteral("Fire Warden's Duties"));
    // The handler is called directly after setEditText rather than left to any signal.
    w->ComboCourseChange();
    EXPECT_EQ(w->LabelCourseID->text(), QStringLiteral("2"));

    // A name nobody has clears the id and the course list; the course text stays.
    w->ComboVendor->setEditText(QStringLiteral("Nobody's Vendor"));
    w->ComboVendorChange();
    EXPECT_EQ(w->LabelVendorID->text(), QString());
    EXPECT_TRUE(items(w->ComboCourse).isEmpty());
    EXPECT_EQ(w->ComboCourse->currentText(), QStringLiteral("Fire Warden's Duties"));
    // Quotes and SQL-like text must match no course and leave the id empty.
    w->ComboCourse->setEditText(QStringLiteral("x' OR '1'='1"));
    w->ComboCourseChange();
    EXPECT_EQ(w->LabelCourseID->text(), QString());

    const QString picture = testsupport::sourceDir() + QStringLiteral("/db/demo/images/certificate.jpg");
    QString filter;
    // The hook stands in for the file dialog: it records the filter it was given, supplies the
    // demo picture and returns true as if the user accepted.
    ui::OpenDialog::setTestHook([&](ui::OpenDialog& d) {
        filter = d.Filter;
        d.FileName = picture;
        return true;
    });
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    // The filter is given as "description|pattern".
    EXPECT_EQ(filter, QStringLiteral("JPEG (*.jpg)|*.jpg"));
    EXPECT_FALSE(w->Image1->image().isNull());
    // The picture is only shown: the work file is not written.
    EXPECT_FALSE(QFile::exists(tmpJpg()));
    EXPECT_TRUE(ui::Messages::recorded().isEmpty()) << ui::Messages::recordedTexts().join(u'\n').toStdString();
    // Closed here because this test opened the window without a modal run.
    w->close();
}

// One instance per backend, each named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, ExternalRecord, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
