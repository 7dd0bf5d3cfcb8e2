/*
 * Builds the landscape print form the same way as the portrait one, with wider band-pixel places,
 * and adds one to PageCountL each time the header band prints.
 */
#include "frame/PrintL3Landscape.h"

int PageCountL = 0;
TfrmPrintL3Landscape* frmPrintL3Landscape = nullptr;

namespace {

TPrintFormBase::Layout landscape()
{
    TPrintFormBase::Layout l;
    l.suffix = QStringLiteral("L");
    l.headerBand = QStringLiteral("QRBandLandScape");
    l.bandWidth = 1027;
    l.titleLength = 70;
    l.fullKeyBoxWidth = 561;
    l.headerLineWidth = 833;
    l.revBoxLeft = 640;
    l.revBoxWidth = 193;
    l.revNoCaption = {648, 4};
    // Value and caption share a top of 4, so a long revision number may take its box from y 2
    // rather than from below its caption.
    l.revNoValue = {760, 4};
    l.prepByCaption = {648, 44};
    l.prepByValue = {736, 44};
    l.columnLeft = 832;
    l.columnWidth = 193;
    l.revDateCaption = {840, 11};
    l.revDateValue = {928, 11};
    l.appByCaption = {840, 52};
    l.appByValue = {928, 52};
    l.printed = {840, 84};
    l.pageNo = {840, 107};
    l.pages = {920, 107};
    return l;
}

} // namespace

TfrmPrintL3Landscape::TfrmPrintL3Landscape(QWidget* parent)
    : TPrintFormBase(landscape(), parent)
    , QRBandLandScape(HeaderBand)
    , QRCompanyLogoL(m_logo)
    , QRLabelDocTitle1L(m_title1)
    , QRLabelDocTitle2L(m_title2)
    , QRLabelFullKeyL(m_fullKey)
    , QRLabelHdr1L(m_hdr1)
    , QRLabelHdr2L(m_hdr2)
    , QRLabelRevNoL(m_revNo)
    , QRLabelPrepByL(m_prepBy)
    , QRLabelRevDateL(m_revDate)
    , QRLabelAppByL(m_appBy)
{
}

void TfrmPrintL3Landscape::QRBandLandScapeBeforePrint(bool&)
{
    // The print flag is left as it is, so the band still prints on each page.
    ++PageCountL;
}
