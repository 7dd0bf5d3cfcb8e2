#pragma once
// The landscape print form of stored documents: the header box on every page, the document below it.

#include "frame/PrintForm.h"

class TfrmPrintL3Landscape final : public TPrintFormBase
{
    Q_OBJECT
public:
    explicit TfrmPrintL3Landscape(QWidget* parent = nullptr);

    report::Band* QRBandLandScape = nullptr;
    report::Picture* QRCompanyLogoL = nullptr;
    report::Label *QRLabelDocTitle1L = nullptr, *QRLabelDocTitle2L = nullptr, *QRLabelFullKeyL = nullptr,
                  *QRLabelHdr1L = nullptr, *QRLabelHdr2L = nullptr, *QRLabelRevNoL = nullptr, *QRLabelPrepByL = nullptr,
                  *QRLabelRevDateL = nullptr, *QRLabelAppByL = nullptr;

protected:
    void HeaderBandBeforePrint(bool& PrintBand) override { QRBandLandScapeBeforePrint(PrintBand); }

private:
    void QRBandLandScapeBeforePrint(bool& PrintBand);
};

// Times the landscape header band has printed since the caller last set it to 0.
extern int PageCountL;
extern TfrmPrintL3Landscape* frmPrintL3Landscape;
