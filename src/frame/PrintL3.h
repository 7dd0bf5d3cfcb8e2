#pragma once
// The portrait print form of stored documents: the header box on every page, the document below it.

#include "frame/PrintForm.h"

class TfrmPrintL3 final : public TPrintFormBase
{
    Q_OBJECT
public:
    explicit TfrmPrintL3(QWidget* parent = nullptr);

    report::Band* QRBandPortrait = nullptr;
    report::Picture* QRCompanyLogoP = nullptr;
    report::Label *QRLabelDocTitle1P = nullptr, *QRLabelDocTitle2P = nullptr, *QRLabelFullKeyP = nullptr,
                  *QRLabelHdr1P = nullptr, *QRLabelHdr2P = nullptr, *QRLabelRevNoP = nullptr, *QRLabelPrepByP = nullptr,
                  *QRLabelRevDateP = nullptr, *QRLabelAppByP = nullptr;

protected:
    void HeaderBandBeforePrint(bool& PrintBand) override { QRBandPortraitBeforePrint(PrintBand); }

private:
    void QRBandPortraitBeforePrint(bool& PrintBand);
};

// Times the portrait header band has printed since the caller last set it to 0.
extern int PageCountP;
extern TfrmPrintL3* frmPrintL3;
