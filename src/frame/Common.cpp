#include "frame/Common.h"

#include "data/DataMod.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "platform/Errors.h"
#include "platform/ui/Messages.h"
#include "platform/wordproc/Protection.h"
#include "platform/wordproc/WordLayout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <cmath>

TfrmCommon* frmCommon = nullptr;

TfrmCommon::TfrmCommon(QWidget* parent)
    : ui::Form(parent)
{
    setWindowTitle(QStringLiteral("frmCommon"));
}

template <typename Bind, typename Read>
QString TfrmCommon::lookup(const QString& sql, Bind bind, Read read, const QString& notFound)
{
    if (!DataWrapper)
        throw vask::DatabaseError(QStringLiteral("The database is not connected."));
    // The lookup runs on a statement of its own over the connection of Query2 and closes its result before it
    // answers: a caller may be walking the rows of Query2 itself.
    TVASKQuery q;
    q.DBConnection = DataWrapper->Connection2;
    q.CloseSQL();
    q.SetSQLText(sql);
    q.PrepareSQL();
    bind(q);
    q.Execute();
    const QString answer = q.Fetch() ? read(q) : notFound;
    q.CloseSQL();
    return answer;
}

QString TfrmCommon::VendorName(int VenID)
{
    return lookup(
        QStringLiteral("SELECT * FROM M_TRAIN_VENDOR WHERE VenID=? "),
        [&](TVASKQuery& q) { q.SetParamInteger(1, VenID); }, [](TVASKQuery& q) { return q.FieldString(2); },
        QStringLiteral("Vendor NOT Listed"));
}

QString TfrmCommon::VendorCourseTitle(int VenCourseID)
{
    return lookup(
        QStringLiteral("SELECT * FROM M_TRAIN_VENDOR_COURSE WHERE VenCourseID=? "),
        [&](TVASKQuery& q) { q.SetParamInteger(1, VenCourseID); }, [](TVASKQuery& q) { return q.FieldString(3); },
        QStringLiteral("Course NOT Listed"));
}

QString TfrmCommon::EmployeeName(const QString& UserID)
{
    // Column 6 holds the first name, column 5 the surname.
    return lookup(
        QStringLiteral("SELECT * FROM V_USER_V4 WHERE THEUSERID=? "),
        [&](TVASKQuery& q) { q.SetParamString(1, UserID); },
        [](TVASKQuery& q) { return q.FieldString(6) + QLatin1Char(' ') + q.FieldString(5); },
        QStringLiteral("Employee ") + UserID + QStringLiteral(" NOT Listed"));
}

namespace {

// One statement (or one per kValuesPerStatement ids) on the connection of the single lookups; the first row of an
// id holds its name, as the single lookup reads it.
void fetchNames(const QString& sql, QList<qint32>& ids, QHash<qint32, QString>& names)
{
    if (ids.isEmpty())
        return;
    if (!DataWrapper)
        throw vask::DatabaseError(QStringLiteral("The database is not connected."));
    TVASKQuery q;
    q.DBConnection = DataWrapper->Connection2;
    FetchInBatches(q, sql, ids, [&](TVASKQuery& row) {
        const qint32 id = row.FieldInteger(1);
        if (!names.contains(id))
            names.insert(id, row.FieldString(2));
    });
    ids.clear();
}

} // namespace

void TNameCache::AddVendor(qint32 VenID)
{
    if (!m_vendorIds.contains(VenID)) {
        m_vendorIds.insert(VenID);
        m_newVendors << VenID;
    }
}

void TNameCache::AddCourse(qint32 VenCourseID)
{
    if (!m_courseIds.contains(VenCourseID)) {
        m_courseIds.insert(VenCourseID);
        m_newCourses << VenCourseID;
    }
}

void TNameCache::Fetch()
{
    fetchNames(QStringLiteral("SELECT VenID, VenName FROM M_TRAIN_VENDOR WHERE VenID IN (%1) "), m_newVendors,
               m_vendors);
    fetchNames(QStringLiteral("SELECT VenCourseID, CourseTitle FROM M_TRAIN_VENDOR_COURSE WHERE VenCourseID IN (%1) "),
               m_newCourses, m_courses);
}

QString TNameCache::VendorName(qint32 VenID, const QString& notListed) const
{
    return m_vendors.value(VenID, notListed);
}

QString TNameCache::VendorCourseTitle(qint32 VenCourseID, const QString& notListed) const
{
    return m_courses.value(VenCourseID, notListed);
}

QString TfrmCommon::PeriodTypeName(const QString& Code)
{
    QString name = QStringLiteral("Unknown");
    if (Code == QStringLiteral("D"))
        name = QStringLiteral("Days");
    if (Code == QStringLiteral("W"))
        name = QStringLiteral("Weeks");
    if (Code == QStringLiteral("M"))
        name = QStringLiteral("Months");
    if (Code == QStringLiteral("Y"))
        name = QStringLiteral("Years");
    return name;
}

int TfrmCommon::MonthFromCaption(const QString& Caption)
{
    static const char* const names[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                        "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    // Only the 26 English letters change case, whatever the locale.
    QString upper = Caption;
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    for (int month = 1; month <= 12; ++month) {
        const QString name = QString::fromLatin1(names[month - 1]);
        if (upper.left(name.size()) == name)
            return month;
    }
    return 0;
}

int TfrmCommon::YearFromCaption(const QString& Caption)
{
    const qsizetype blank = Caption.indexOf(u' ');
    const QString digits = Caption.mid(blank + 1, 4);
    // Leading blanks are allowed, as the number reader of the system always allowed them.
    QString trimmed = digits;
    while (trimmed.startsWith(u' '))
        trimmed.remove(0, 1);
    bool ok = false;
    const int year = trimmed.toInt(&ok, 10);
    if (!ok || trimmed.startsWith(u'+'))
        throw vask::ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(digits));
    return year;
}

bool TfrmCommon::InputText(const QString& ACaption, const QString& APrompt, const QString& ADefault, int MaxLength,
                           QString& Value)
{
    Value = ADefault;
    return InputQueryMax(ACaption, APrompt, Value, MaxLength);
}

int TfrmCommon::LastBlankPos(const QString& S, int N)
{
    for (int i = N; i >= 1; --i)
        if (i <= S.size() && S.at(i - 1) == u' ')
            return i;
    return N;
}

// ---------------------------------------------------------------------------------------------------------------

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    return static_cast<int>(std::llround(static_cast<double>(product) / c));
}

TDialogUnits AverageCharSize(const QFontMetrics& canvas)
{
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    TDialogUnits units;
    units.X = canvas.horizontalAdvance(letters) / 52;
    units.Y = canvas.height();
    return units;
}

TInputQueryForm::TInputQueryForm(const QString& ACaption, const QString& APrompt, const QString& Value, int MaxLength,
                                 TDialogUnits units, QWidget* parent)
    : ui::Form(parent)
{
    setObjectName(QStringLiteral("InputQueryForm"));
    // A dialog border: fixed size, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(ACaption);
    const int X = units.X;
    const int Y = units.Y;

    Prompt = new QLabel(APrompt, this);
    Prompt->setObjectName(QStringLiteral("Prompt"));
    Prompt->setTextFormat(Qt::PlainText);
    Prompt->setWordWrap(true);
    const int maxWidth = MulDiv(164, X, 4);
    // The label takes the width of its text up to the maximum and as many lines as wrapping needs.
    const QRect needed
        = Prompt->fontMetrics().boundingRect(QRect(0, 0, maxWidth, 10000), Qt::TextWordWrap | Qt::AlignLeft, APrompt);
    const int labelWidth = std::max(1, std::min(needed.width() + 1, maxWidth));
    Prompt->setGeometry(MulDiv(8, X, 4), MulDiv(8, Y, 8), labelWidth,
                        std::max(Prompt->heightForWidth(labelWidth), needed.height()));

    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    if (MaxLength > 0)
        Edit->setMaxLength(MaxLength);
    Edit->setText(Value);
    Edit->selectAll();
    Edit->setGeometry(Prompt->x(), Prompt->y() + Prompt->height() + 5, MulDiv(164, X, 4), Edit->sizeHint().height());

    const int buttonTop = Edit->y() + Edit->height() + 15;
    const int buttonWidth = MulDiv(50, X, 4);
    const int buttonHeight = MulDiv(14, Y, 8);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setGeometry(MulDiv(38, X, 4), buttonTop, buttonWidth, buttonHeight);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Enter on the focused Cancel button presses Cancel, not the default OK.
    CancelButton->setAutoDefault(true);
    CancelButton->setGeometry(MulDiv(92, X, 4), buttonTop, buttonWidth, buttonHeight);

    setFixedSize(MulDiv(180, X, 4), CancelButton->y() + CancelButton->height() + 13);

    connect(OKButton, &QPushButton::clicked, this, [this] { Accept(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { close(); });
}

void TInputQueryForm::Accept()
{
    m_accepted = true;
    close();
}

void TInputQueryForm::showing()
{
    Edit->setFocus();
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void TInputQueryForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    ui::Form::keyPressEvent(event);
}

bool InputQueryMax(const QString& ACaption, const QString& APrompt, QString& Value, int MaxLength)
{
    TInputQueryForm form(ACaption, APrompt, Value, MaxLength, AverageCharSize(QFontMetrics(QApplication::font())));
    ui::showModal(&form);
    if (!form.Accepted())
        return false;
    Value = form.Edit->text();
    return true;
}

// ---- word-processor printing ----------------------------------------------------------------------------------

void TfrmCommon::PrintWordDocument(const QString& FileName, const QString& Title, const QString& FullKey,
                                   const QString& Hdr1, const QString& Hdr2, int RevNo, const QString& EffDate,
                                   const QString& RevDate, const QString& PrepBy, const QString& AppBy,
                                   const QString& RightMargin, const QString& LeftMargin, const QString& BottomMargin,
                                   const QString& TopMargin, const QString& HeaderDistance,
                                   const QString& FooterDistance, const QString& Orientation, const QString& PaperSize,
                                   bool Preview)
{
    // A file that is not what its type says is refused before the office is started: it would print as a page of
    // garbage, or keep the office busy until the time limit. The refusal gives its reason, as the print forms' do.
    // A document that opens only with a password is refused, named as the user knows it (the file is a scratch
    // copy): where its container says so, before the office starts (an encrypted DOCX is a compound file, not the
    // archive its type names, so this comes first); otherwise when the office asks for the password.
    const QString name = wordproc::documentName(Title, FullKey);
    if (wordproc::isPasswordProtected(FileName)) {
        ui::Messages::plain(wordproc::protectedMessage(name));
        return;
    }
    if (const QString refusal = wordproc::fileTypeRefusal(FileName); !refusal.isEmpty()) {
        ui::Messages::plain(QStringLiteral("Error Loading document\n\n") + refusal);
        return;
    }
    wordproc::WordDocument doc;
    doc.FileName = FileName;
    doc.Title = Title;
    doc.FullKey = FullKey;
    doc.Hdr1 = Hdr1;
    doc.Hdr2 = Hdr2;
    doc.RevNo = RevNo;
    doc.EffDate = EffDate;
    doc.RevDate = RevDate;
    doc.PrepBy = PrepBy;
    doc.AppBy = AppBy;
    doc.RightMargin = RightMargin;
    doc.LeftMargin = LeftMargin;
    doc.BottomMargin = BottomMargin;
    doc.TopMargin = TopMargin;
    doc.HeaderDistance = HeaderDistance;
    doc.FooterDistance = FooterDistance;
    doc.Orientation = Orientation;
    doc.PaperSize = PaperSize;

    wordproc::HeaderFlags flags;
    if (Parm) {
        flags.Title = Parm->bPRINT_TITLE;
        flags.RevNo = Parm->bPRINT_REVNO;
        flags.Hdr1 = Parm->bPRINT_HDR1;
        flags.Hdr2 = Parm->bPRINT_HDR2;
        flags.EffDate = Parm->bPRINT_EFFDATE;
        flags.RevDate = Parm->bPRINT_REVDATE;
        flags.PrepBy = Parm->bPRINT_PREPBY;
        flags.AppBy = Parm->bPRINT_APPBY;
        flags.FullKey = Parm->bPRINT_FULLKEY;
    }
    // Margins that leave next to no page would print one word per line over many pages: the document keeps its
    // own page settings instead.
    if (!wordproc::leavesRoomForText(wordproc::pageLayout(doc))) {
        for (QString* distance : {&doc.RightMargin, &doc.LeftMargin, &doc.BottomMargin, &doc.TopMargin,
                                  &doc.HeaderDistance, &doc.FooterDistance})
            distance->clear();
        ui::Messages::warning(
            QStringLiteral("The page margins set for printing leave less than a quarter of the page for the text. "
                           "The document is printed with its own margins."));
    }
    const QString templateFolder = Ini ? Ini->DataPaths.BlankTemplate : FallbackFolder();
    try {
        wordproc::printDocument(doc, flags, templateFolder, WorkFolder, Preview);
    } catch (const wordproc::ProtectedDocument& e) {
        ui::Messages::plain(e.message());
    }
}
