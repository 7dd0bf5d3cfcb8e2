#pragma once
// The training-history report: the external and internal results of a date range, of the logged-on user or of
// all employees, optionally of one course, one detail band per result.

#include "platform/report/Report.h"
#include "platform/ui/Form.h"

#include <memory>
#include <vector>

// One line of the report.
class TClassESData
{
public:
    QString Vendor;
    QString Course;
    int Percentage = 0;
    QString Passed;
    QString Category;
    QString UserCode; // kept, not printed
    QString UserName;
    QString Date;
};

class TRepEmployee final : public ui::Form
{
    Q_OBJECT
public:
    explicit TRepEmployee(QWidget* parent = nullptr);
    ~TRepEmployee() override;

    std::unique_ptr<report::Report> QuickRep1;
    report::Band* PageHeaderBand1 = nullptr;
    report::Band* qrbDetail = nullptr;
    report::Band* PageFooterBand1 = nullptr;
    report::Label *QRCompanyName = nullptr, *QRDates = nullptr;
    report::Label *QRUser = nullptr, *QRVendor = nullptr, *QRCourse = nullptr, *QRPerc = nullptr, *QRPassed = nullptr,
                  *QRDate = nullptr, *QRCategory = nullptr;

    // Replaces the report's lines with those the unit's choices select. The lines stay until the next
    // collection, so the report can be printed as often as the user likes from one preview.
    void CollectData();
    const std::vector<TClassESData>& Items() const { return m_items; }

    void QuickRep1BeforePrint(bool& PrintReport);
    void QuickRep1NeedData(bool& MoreData);
    void QuickRep1AfterPrint();

private:
    std::vector<TClassESData> m_items;
    bool m_collected = false;
    size_t m_next = 0;
};

// The choices of the reports window, set just before the report is made.
extern QString RepFromDate;
extern QString RepToDate;
extern QString RepCourse;
extern bool RepFilterCourse;
extern bool RepAllEmployees;
extern TRepEmployee* RepEmployee;
