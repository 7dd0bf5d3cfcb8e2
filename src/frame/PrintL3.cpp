/*
 * Builds the portrait print form: fixed band-pixel places go to the shared base, and the
 * constructor then points the form's own named members at the items the base made.
 */
#include "frame/PrintL3.h"

int PageCountP = 0;
TfrmPrintL3* frmPrintL3 = nullptr;

namespace {

TPrintFormBase::Layout portrait()
{
    TPrintFormBase::Layout l;
    l.suffix = QStringLiteral("P");
    l.headerBand = QStringLiteral("QRBandPortrait");
    l.bandWidth = 698;
    l.titleLength = 50;
    l.fullKeyBoxWidth = 377;
    l.headerLineWidth = 577;
    l.revBoxLeft = 456;
    l.revBoxWidth = 121;
    l.revNoCaption = {464, 3};
    l.revNoValue = {464, 20};
    l.prepByCaption = {464, 43};
    l.prepByValue = {464, 60};
    l.columnLeft = 576;
    l.columnWidth = 121;
    l.revDateCaption = {580, 3};
    l.revDateValue = {580, 20};
    l.appByCaption = {580, 43};
    l.appByValue = {580, 60};
    l.printed = {580, 84};
    l.pageNo = {580, 107};
    l.pages = {648, 107};
    return l;
}

} // namespace

// The base constructor runs first, so these members copy pointers it has already set.
TfrmPrintL3::TfrmPrintL3(QWidget* parent)
    : TPrintFormBase(portrait(), parent)
    , QRBandPortrait(HeaderBand)
    , QRCompanyLogoP(m_logo)
    , QRLabelDocTitle1P(m_title1)
    , QRLabelDocTitle2P(m_title2)
    , QRLabelFullKeyP(m_fullKey)
    , QRLabelHdr1P(m_hdr1)
    , QRLabelHdr2P(m_hdr2)
    , QRLabelRevNoP(m_revNo)
    , QRLabelPrepByP(m_prepBy)
    , QRLabelRevDateP(m_revDate)
    , QRLabelAppByP(m_appBy)
{
}

void TfrmPrintL3::QRBandPortraitBeforePrint(bool&)
{
    // The print flag is left as it is, so the band still prints on each page.
    ++PageCountP;
}
