/*
 * Lists the procedure templates of one system and previews the document a chosen template names.
 * FormShow fills the grid with each template's name and document key. TempGridSelectCell records
 * the chosen row in TemplateGridRow. Button2Click looks the key up in the procedure view and
 * writes the stored document to a work file. A word-processor document goes to the common print
 * routine. A rich-text one is laid out by the portrait or landscape print form and previewed
 * there. The work file, TemplateGridRow and TemplateFullKey are shared globals, and each preview
 * overwrites them.
 */
#include "records/templ.h"

#include "data/DataMod.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "frame/PrintL3.h"
#include "frame/PrintL3Landscape.h"
#include "platform/Errors.h"
#include "platform/grid/ListGrid.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Messages.h"

#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// The grid row last selected, where 0 is the header. FormShow resets it to 0, and to 1 once a
// template is read.
int TemplateGridRow = 0;
QString TemplateFullKey;
TfrmTemplates* frmTemplates = nullptr;

namespace {

const QString CannotPrint = QStringLiteral("There is a problem with this template. Cannot print.");

// The page settings a word-processor preview takes, chosen as the stored document asks.
struct WordPageSettings
{
    QString right, left, bottom, top, header, footer;
};

// Own settings come in the order the query reads them: right, left, top, bottom, header and
// footer. They are placed into the structure's right, left, bottom, top order. Without own
// settings, "P" takes the portrait margins and any other orientation the landscape ones. With no
// parameters loaded every setting is empty.
WordPageSettings wordPageSettings(bool ownSettings, const QString& orientation, const QStringList& own)
{
    if (ownSettings)
        return {own.value(0), own.value(1), own.value(3), own.value(2), own.value(4), own.value(5)};
    if (!Parm)
        return {};
    if (orientation == QStringLiteral("P"))
        return {
            QString::number(Parm->RightMargin), QString::number(Parm->LeftMargin), QString::number(Parm->BottomMargin),
            QString::number(Parm->TopMargin),   Parm->prn_HeaderDistance,          Parm->prn_FooterDistance};
    return {Parm->prn_RightMarginLAND, Parm->prn_LeftMarginLAND,     Parm->prn_BottomMarginLAND,
            Parm->prn_TopMarginLAND,   Parm->prn_HeaderDistanceLAND, Parm->prn_FooterDistanceLAND};
}

} // namespace

QString TemplateDocumentKey(const QString& code, int number)
{
    // Groups of three characters separated by dashes, then the number. For example, "ABCDEFGHI"
    // and 7 give "ABC-DEF-GHI-7". A code of "AB" gives "AB---7".
    return code.mid(0, 3) + u'-' + code.mid(3, 3) + u'-' + code.mid(6, 3) + u'-' + QString::number(number);
}

QString CutAfterFirstBlank(const QString& date)
{
    const qsizetype blank = date.indexOf(u' ');
    // Keeps everything up to and including the first blank, so "ab cd" becomes "ab ". Text without
    // a blank is kept whole.
    return blank < 0 ? date : date.left(blank + 1);
}

QString TemplateWorkFile(const QString& fileType)
{
    // The match is exact, so "rtf" is not rich text and instead becomes the plain extension
    // HEPROC.rtf.
    if (fileType == QStringLiteral("RTF"))
        return WorkFolder + QStringLiteral("HEPROC.RVF");
    // Only a plain extension names a file, and only inside the work folder.
    if (fileType.isEmpty() || fileType.size() > 8)
        return QString();
    for (QChar c : fileType)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return QString();
    // For example, "DOC" gives WorkFolder + "HEPROC.DOC". Names such as "../x" or "a.b" give an
    // empty string, which Button2Click refuses.
    return WorkFolder + QStringLiteral("HEPROC.") + fileType;
}

TfrmTemplates::TfrmTemplates(QWidget* parent)
    : TfrmVBase(parent)
{
    setWindowTitle(QStringLiteral("Forms Generated"));
    SetClientSize(528, 362);
    move(84, 184);

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QFrame(Body());
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setFixedHeight(33);
    ExitButton = new QToolButton(Panel2);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setGeometry(444, 4, 25, 25);
    ExitButton->setToolTip(QStringLiteral("Close Me"));
    ExitButton->setText(QStringLiteral("X"));
    layout->addWidget(Panel2);

    TempGrid = new grid::ListGrid(Body());
    TempGrid->setObjectName(QStringLiteral("TempGrid"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    TempGrid->setFont(font);
    TempGrid->setColCount(2);
    TempGrid->setRowCount(1);
    TempGrid->setColWidth(0, 366);
    TempGrid->setColWidth(1, 137);
    TempGrid->setDefaultRowHeight(17);
    TempGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    TempGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TempGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    TempGrid->setWordWrap(true);
    QPalette pal = TempGrid->palette();
    pal.setColor(QPalette::Highlight, ui::fromBGR(0xEACAB6));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    TempGrid->setPalette(pal);
    layout->addWidget(TempGrid, 1);

    Panel1 = new QFrame(Body());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFixedHeight(41);
    Button2 = new QPushButton(QStringLiteral("Print Preview"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(272, 8, 75, 25);
    layout->addWidget(Panel1);

    connect(ExitButton, &QToolButton::clicked, this, ui::guard([this] { ExitButtonClick(); }));
    connect(Button2, &QPushButton::clicked, this, ui::guard([this] { Button2Click(); }));
    // Column widths change the wrapping, so the row heights are refitted after every resize.
    connect(TempGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { TempGrid->fitRowsToText(); });
    connect(TempGrid, &grid::ListGrid::cellSelected, this,
            [this](int col, int row) { ui::guarded([&] { TempGridSelectCell(col, row); }); });
}

void TfrmTemplates::FormShow()
{
    // Only the header row is left until the templates have been read.
    TempGrid->setRowCount(1);
    TempGrid->setCell(0, 0, QStringLiteral("Template Name"));
    TempGrid->setCell(1, 0, QStringLiteral("Procedure"));
    TemplateGridRow = 0;

    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    // Fields 1 to 3 are read below by position as name, code and number, so the selected table's
    // column order matters here.
    q->SetSQLText(QStringLiteral("SELECT * FROM M_TDTEMP WHERE TEMPSYSTEM = 'TANDREL' ORDER BY TEMPLATE_NAME"));
    q->PrepareSQL();
    q->Execute();
    // The rows are read first and the grid grows once to hold them; a read that fails half-way still lists the
    // templates read before it.
    QList<std::pair<QString, QString>> templates;
    const auto list = [&] {
        // The filling guard covers the whole rebuild, whether it runs after all reads or after a
        // failed one.
        const grid::ListGrid::Filling filling(TempGrid);
        TempGrid->setRowCount(static_cast<int>(templates.size()) + 1);
        for (int row = 1; row <= templates.size(); ++row) {
            TempGrid->setCell(0, row, templates.at(row - 1).first);
            TempGrid->setCell(1, row, templates.at(row - 1).second);
        }
    };
    try {
        while (q->Fetch()) {
            TemplateGridRow = 1;
            const QString key = TemplateDocumentKey(q->FieldString(2), q->FieldInteger(3));
            templates.append({q->FieldString(1), key});
        }
    } catch (...) {
        list();
        // The failure still propagates once the partial list is shown.
        throw;
    }
    q->CloseSQL();
    list();
    TempGrid->fitRowsToText();
}

void TfrmTemplates::TempGridSelectCell(int, int ARow)
{
    TemplateGridRow = ARow;
}

void TfrmTemplates::Button2Click()
{
    // With no template listed the row is the header's, whose "Procedure" names no document: the lookup below finds
    // none and says so, as it does for any template without its document.
    if (TemplateGridRow < 0 || TemplateGridRow >= TempGrid->rowCount()) {
        ui::Messages::plain(CannotPrint);
        return;
    }
    // Column 1 holds the key built by TemplateDocumentKey, and the lookup in the procedure view
    // uses it.
    TemplateFullKey = TempGrid->cellText(1, TemplateGridRow);

    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT Title, hdr1, hdr2, RevNo, effdate, revdate, PrepBy, AppBy, RightMargin, "
                                 "LeftMargin, ")
                  + QStringLiteral(" TopMargin, BottomMargin, HeaderDistance, FooterDistance, Orientation, Papersize, ")
                  + QStringLiteral(" TheFileType, prn_UseProcSettings, TheFileData ")
                  + QStringLiteral(" FROM V_PROC_V4 WHERE FullKey = ? "));
    q->PrepareSQL();
    q->SetParamString(1, TemplateFullKey);
    q->Execute();
    if (!q->Fetch()) {
        q->CloseSQL();
        ui::Messages::plain(CannotPrint);
        return;
    }
    const QString Title = q->FieldString(1);
    const QString hdr1 = q->FieldString(2);
    const QString hdr2 = q->FieldString(3);
    const int RevNo = q->FieldInteger(4);
    const QString effdate = CutAfterFirstBlank(q->FieldString(5));
    const QString revdate = CutAfterFirstBlank(q->FieldString(6));
    const QString PrepBy = q->FieldString(7);
    const QString AppBy = q->FieldString(8);
    QStringList ownSettings;
    // Fields 9 to 14 are the document's own margins and distances, kept as text for
    // wordPageSettings.
    for (int field = 9; field <= 14; ++field)
        ownSettings << q->FieldString(field);
    const QString Orientation = q->FieldString(15);
    const QString Papersize = q->FieldString(16);
    const QString TheFileType = q->FieldString(17);
    const bool useOwnSettings = q->FieldString(18) == QStringLiteral("Y");

    const QString workFile = TemplateWorkFile(TheFileType);
    // An unsupported file type, or a document with no data, is refused before anything is written.
    if (workFile.isEmpty() || q->FieldIsNull(19) || q->FieldDataSize(19) == 0) {
        q->CloseSQL();
        ui::Messages::plain(CannotPrint);
        return;
    }
    const QByteArray document = q->FieldBlob(19);
    q->CloseSQL();
    // A fresh file each time: whatever stood under that name before (a link included) is replaced, not followed.
    QFile::remove(workFile);
    QFile file(workFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(document) != document.size())
        throw vask::FileError(QStringLiteral("Cannot write the file %1.").arg(workFile));
    file.close();

    if (TheFileType != QStringLiteral("RTF")) {
        const WordPageSettings page = wordPageSettings(useOwnSettings, Orientation, ownSettings);
        frmCommon->PrintWordDocument(workFile, Title, TemplateFullKey, hdr1, hdr2, RevNo, effdate, revdate, PrepBy,
                                     AppBy, page.right, page.left, page.bottom, page.top, page.header, page.footer,
                                     Orientation, Papersize, true);
        return;
    }

    // Both counters are zeroed before the layout. The page caption below reads the one that
    // matches the orientation after prepare.
    PageCountP = 0;
    PageCountL = 0;
    const bool portrait = Orientation == QStringLiteral("P");
    // "P" selects the portrait form; any other orientation uses the landscape one.
    TPrintFormBase* form = portrait ? static_cast<TPrintFormBase*>(frmPrintL3) : frmPrintL3Landscape;
    form->SetupHeader(Title, QString::number(RevNo), hdr1, hdr2, TemplateFullKey, effdate, revdate, PrepBy, AppBy,
                      Orientation);
    // A document is shown whole or not at all: one that cannot be read, or that is larger than the print form can
    // lay out, is refused with the reason.
    if (!form->QRRichView1->loadFile(WorkFolder + QStringLiteral("HEPROC.RVF"))) {
        const QString reason = form->QRRichView1->errorText();
        ui::Messages::plain(QStringLiteral("Error Loading document")
                            + (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason));
        return;
    }
    form->QuickRep1->prepare();
    // A document laid out again for its pages (at another width) may pass the bounds then: refused the same way.
    if (const QString reason = form->QRRichView1->errorText(); !reason.isEmpty()) {
        // The pages already laid out are released before the refusal, so no partial preview stays.
        form->QuickRep1->releasePages();
        ui::Messages::plain(QStringLiteral("Error Loading document\n\n") + reason);
        return;
    }
    form->QRLabelPages->caption = QStringLiteral(" of ") + QString::number(portrait ? PageCountP : PageCountL);
    form->QuickRep1->preview();
}

void TfrmTemplates::ExitButtonClick()
{
    close();
}
