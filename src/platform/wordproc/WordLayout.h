#pragma once
// Word-processor printing of a stored document: the company template's page header and footer put over the
// document's own, the header's placeholders filled, the page turned and its distances set, the pages exported as PDF.
// The steps go through an Automation: the office session carries them out with LibreOffice, tests record them.

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace wordproc {

// Page distances in centimetres, with the meanings the suite stores: top and bottom margins from the page edge to the
// body, header and footer distances from the page edge to the band. An absent value keeps the document's own.
struct PageLayout
{
    bool landscape = false;
    std::optional<double> right, left, bottom, top, headerDistance, footerDistance;
};

// A number of centimetres as the suite stores it: "2.5" or "2,5", blanks around allowed. Empty or unreadable text
// gives no value.
std::optional<double> parseCentimetres(const QString& text);

// One placeholder of the template's header and the text that replaces it.
struct HeaderField
{
    QString placeholder;
    QString value;
};

// The page header and footer of a company template, as HTML fragments, each with the folder its links are relative
// to. A template without a footer gives an empty one.
struct TemplateBlocks
{
    QString header, headerFolder;
    QString footer, footerFolder;
};

// Reads the page header and footer blocks of a template page: blocks marked as a word processor saves them
// (mso-element:header / mso-element:footer, in the page or in the "<name>_files" folder beside it), divisions
// titled "header" / "footer", or <header> and <footer> elements. Throws vask::FileError when the file cannot be
// read or holds no header.
TemplateBlocks readTemplate(const QString& file);

// The template file for an orientation: the landscape template for exactly "L" when it exists, else the portrait one.
QString chooseTemplate(const QString& folder, const QString& orientation);

// Replaces each placeholder in the HTML by its value, escaped as HTML text, in one pass: a value is printed as it
// stands even when it holds a placeholder's text. Tags standing between the placeholder's characters are kept
// after the value. A placeholder the HTML does not hold changes nothing.
QString fillPlaceholders(QString html, const QList<HeaderField>& fields);

// Whether the file's first bytes are those of the kind its extension names: DOCX, DOCM, DOTX, DOTM, ODT and OTT are
// ZIP archives, DOC and DOT compound files (or rich text, which Word saves under those names too), RTF rich text.
// Other kinds are not checked, nor is a file that cannot be opened (the print reports it by name).
bool matchesFileType(const QString& file);
// Why the file is not of the kind its extension names, in words for the user; empty when it is (or is not checked).
QString fileTypeRefusal(const QString& file);

// The steps of the word processor, in the order they are given.
class Automation
{
public:
    virtual ~Automation() = default;
    // The document as the user knows it (see documentName), for what the word processor says of it; the file it is
    // opened from is a scratch copy whose name means nothing to the user.
    virtual void nameDocument(const QString& name) { m_name = name; }
    virtual void open(const QString& document) = 0;
    virtual void replaceHeader(const QString& html, const QString& baseFolder) = 0;
    virtual void replaceFooter(const QString& html, const QString& baseFolder) = 0;
    virtual void setPageLayout(const PageLayout& layout) = 0;
    virtual void exportPdf(const QString& pdfFile) = 0;
    // Carries out the steps given so far and quits the word processor; throws vask::Error naming what failed,
    // ProtectedDocument when the document opens only with a password.
    virtual void run() = 0;

protected:
    // "the document" followed by its name, when it has one.
    QString theDocument() const;
    QString m_name;
};

// The arguments of a word-processor print, as the templates window passes them.
struct WordDocument
{
    QString FileName, Title, FullKey, Hdr1, Hdr2;
    int RevNo = 0;
    QString EffDate, RevDate, PrepBy, AppBy;
    QString RightMargin, LeftMargin, BottomMargin, TopMargin, HeaderDistance, FooterDistance;
    QString Orientation, PaperSize;
};

// The document as the user knows it from the templates window: its title in quotes and its key in brackets
// ("Lockout Procedure" (AAA-BBB-CCC-7)), either alone when the other is empty, or empty when both are.
QString documentName(const QString& title, const QString& fullKey);
QString documentName(const WordDocument& doc);

// The HTML with the pictures it names by a local file (relative to the folder, or a file: URL) held in it as data:
// URLs, so that the office reads nothing from outside the page it is given. A picture that cannot be read, is not
// of a known kind or is larger than 10 MB keeps its reference.
QString embedPictures(const QString& html, const QString& folder);

// Which header fields are printed (the suite's print flags).
struct HeaderFlags
{
    bool Title = false, RevNo = false, Hdr1 = false, Hdr2 = false, EffDate = false, RevDate = false, PrepBy = false,
         AppBy = false, FullKey = false;
};

// The placeholders to fill, in the header's order, each only when its flag is set: an empty text as " ", the
// revision number in decimal, the dates cut to 10 characters.
QList<HeaderField> headerFields(const WordDocument& doc, const HeaderFlags& flags);
// Landscape for exactly "L"; the six distances parsed from their texts.
PageLayout pageLayout(const WordDocument& doc);
// Whether the distances leave the body at least a quarter of an A4 page's width and of its height, the page turned
// as the layout asks. A band further from the edge than the body's margin pushes the body in; absent values count
// as nothing.
bool leavesRoomForText(const PageLayout& layout);

// Gives the whole sequence to the automation and runs it: open the document, put the template's header (filled)
// and footer over the document's, lay the page out, export the PDF. Throws vask::Error naming what failed.
void layOut(const WordDocument& doc, const HeaderFlags& flags, const QString& templateFolder, const QString& pdfFile,
            Automation& automation);

// Makes the automation used for a print; the office session by default, a recording stand-in in tests.
using AutomationFactory = std::function<std::unique_ptr<Automation>(const QString& workFolder)>;
void setAutomationFactory(AutomationFactory factory);
std::unique_ptr<Automation> makeAutomation(const QString& workFolder);

// The whole print as the program runs it: the wait cursor and the progress window while the word processor works
// (the program keeps repainting), then the PDF in the preview window (preview) or straight to the default printer.
// The PDF is written into the work folder.
void printDocument(const WordDocument& doc, const HeaderFlags& flags, const QString& templateFolder,
                   const QString& workFolder, bool preview);

} // namespace wordproc
