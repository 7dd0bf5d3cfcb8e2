#pragma once
// Small routines the windows of every part of the program share: name lookups by id, reading a month caption,
// naming a period unit, a text-input dialog with a length limit and the break position in a long title.
// They live on a hidden form, frmCommon, made once at start-up.

#include "platform/ui/Form.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class QFontMetrics;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmCommon : public ui::Form
{
    Q_OBJECT
public:
    explicit TfrmCommon(QWidget* parent = nullptr);

    // The vendor's name, or "Vendor NOT Listed".
    QString VendorName(int VenID);
    // The vendor course's title, or "Course NOT Listed".
    QString VendorCourseTitle(int VenCourseID);
    // First name, one blank and surname of the user, or "Employee <code> NOT Listed".
    QString EmployeeName(const QString& UserID);
    // "Days", "Weeks", "Months", "Years" for D, W, M, Y (letter case counts); "Unknown" otherwise.
    QString PeriodTypeName(const QString& Code);
    // 1 to 12 for a caption that starts with an English month name (any letter case); 0 when none matches.
    int MonthFromCaption(const QString& Caption);
    // The four characters after the first blank (from the start when there is none) read as a number; raises
    // vask::ConversionError when they are not one.
    int YearFromCaption(const QString& Caption);
    // Asks for a text of at most MaxLength characters. Value starts as ADefault and keeps it unless the user
    // closes the dialog with OK; true when OK closed it.
    bool InputText(const QString& ACaption, const QString& APrompt, const QString& ADefault, int MaxLength,
                   QString& Value);
    // The last blank at or before position N of S (positions from 1), or N when there is none (or N < 1).
    int LastBlankPos(const QString& S, int N);

    // ---- word-processor printing ----
    // Shows (Preview) or prints a stored word-processor document under the company template's page header and
    // footer: the header's placeholders filled as the print flags of Parm say, the page turned for "L" and the six
    // distances (centimetres) set; PaperSize is accepted and not used. Errors name what failed.
    void PrintWordDocument(const QString& FileName, const QString& Title, const QString& FullKey, const QString& Hdr1,
                           const QString& Hdr2, int RevNo, const QString& EffDate, const QString& RevDate,
                           const QString& PrepBy, const QString& AppBy, const QString& RightMargin,
                           const QString& LeftMargin, const QString& BottomMargin, const QString& TopMargin,
                           const QString& HeaderDistance, const QString& FooterDistance, const QString& Orientation,
                           const QString& PaperSize, bool Preview);

private:
    // Runs one lookup statement with a single parameter and answers the first row's text built by read, or
    // notFound when there is no row.
    template <typename Bind, typename Read>
    QString lookup(const QString& sql, Bind bind, Read read, const QString& notFound);
};

extern TfrmCommon* frmCommon;

// The vendor names and course titles of one showing of a window. The window adds the ids of all its rows, then
// Fetch asks each table once for all of them (kValuesPerStatement ids to a statement), so the statements stay the
// same whatever the number of rows. The answers are those of VendorName and VendorCourseTitle.
class TNameCache final
{
public:
    void AddVendor(qint32 VenID);
    void AddCourse(qint32 VenCourseID);
    // Reads the names of the ids added since the last Fetch; a database error reaches the caller.
    void Fetch();
    // The vendor's name, or notListed when no vendor has the id.
    QString VendorName(qint32 VenID, const QString& notListed = QStringLiteral("Vendor NOT Listed")) const;
    // The vendor course's title, or notListed when no course has the id.
    QString VendorCourseTitle(qint32 VenCourseID, const QString& notListed = QStringLiteral("Course NOT Listed")) const;

private:
    QList<qint32> m_newVendors, m_newCourses;
    QSet<qint32> m_vendorIds, m_courseIds;
    QHash<qint32, QString> m_vendors, m_courses;
};

// Average letter width (X) and line height (Y) of a font, in pixels.
struct TDialogUnits
{
    int X = 0;
    int Y = 0;
};

// Measures the 52 letters A-Z a-z in one call: X is the width divided by 52 (remainder dropped), Y the height.
TDialogUnits AverageCharSize(const QFontMetrics& canvas);

// Shows the input dialog; on OK, Value takes the edited text and the answer is true; otherwise Value is kept.
bool InputQueryMax(const QString& ACaption, const QString& APrompt, QString& Value, int MaxLength);

// The dialog of InputQueryMax, laid out in dialog units. Made for one call and freed when it returns.
class TInputQueryForm final : public ui::Form
{
    Q_OBJECT
public:
    TInputQueryForm(const QString& ACaption, const QString& APrompt, const QString& Value, int MaxLength,
                    TDialogUnits units, QWidget* parent = nullptr);

    QLabel* Prompt = nullptr;
    QLineEdit* Edit = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // True once the OK button (or Enter) closed the dialog.
    bool Accepted() const { return m_accepted; }
    // Closes with the OK result.
    void Accept();

protected:
    void showing() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_accepted = false;
};

// a * b / c rounded to the nearest integer (halves away from zero).
int MulDiv(int a, int b, int c);
