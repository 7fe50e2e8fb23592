#pragma once

#include "core/acct/archives/acct_handover.h"
#include "core/acct/close/acct_year_end.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QComboBox;
class QTabBar;
class QVBoxLayout;
class ScrollColumn;

// "期末结转与会计档案" (with the carry forward offered) or "会计档案": the year-end carry forward of
// one year and the archive ledger of that year in three retention groups, with a destruction
// request for each record whose keeping time has run out. Returns nothing.
class AcctYearEndPage : public QWidget {
    Q_OBJECT
public:
    // `year`: the year the opener works on (the close card passes its selected year); none: chosen
    // on opening.
    AcctYearEndPage(QString phone, qint64 ledgerId, bool showCarryForward,
                    std::optional<int> year = std::nullopt, QWidget* parent = nullptr);

    AcctYearEnd& yearEnd() { return *yearEnd_; }
    bool showsCarryForward() const;
    void selectTab(int index);

private:
    void render();
    void buildCarryForward(QVBoxLayout* column);
    void buildArchive(QVBoxLayout* column);
    QWidget* recordCard(const AcctArchiveRecord& record);
    QCoro::Task<> carryForward();
    QCoro::Task<> openCarryVoucherList();
    QCoro::Task<> destroy(AcctArchiveRecord record);
    QWidget* handoverCard();
    QCoro::Task<> registerHandover();
    QCoro::Task<> openHandoverRecords(bool regenerateMode);
    QCoro::Task<> regenerateReceipt(qint64 handoverId);

    AcctYearEnd* yearEnd_;
    AcctHandovers handovers_;
    bool showCarryForward_;
    QTabBar* tabs_ = nullptr;
    QComboBox* years_;
    ScrollColumn* body_;
};

// The dialog "档案鉴定与销毁申请": the four fields as typed (the date starts as `today`), or nothing
// when cancelled or dismissed.
QCoro::Task<std::optional<AcctDestroyForm>> showAcctDestroyDialog(QWidget* parent, QString today);
