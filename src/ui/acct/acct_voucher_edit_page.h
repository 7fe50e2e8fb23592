#pragma once

#include "base/json_util.h"
#include "core/acct/acct_voucher.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class AppBar;
class QLabel;
class QStackedLayout;
class QTableView;
template <class Row>
class RowTableModel;

// One accounting voucher of a business ledger. For now it only shows: given a voucher ({"id"}, with
// "status" and "voucher_no" as fallbacks), it loads that voucher and shows its number, date,
// status and entry lines with their totals, read-only; without one it shows an empty new voucher.
// The back button closes it; it returns nothing.
class AcctVoucherEditPage : public QWidget {
    Q_OBJECT
public:
    // The columns of the entry lines.
    enum LineColumn { kSummaryColumn, kSubjectColumn, kDebitColumn, kCreditColumn };

    AcctVoucherEditPage(QString phone, qint64 ledgerId, std::optional<Json> voucher, int pageYear,
                        std::optional<int> pageMonth, QWidget* parent = nullptr);

    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    std::optional<qint64> voucherId() const { return voucher_.id; }
    int pageYear() const { return pageYear_; }
    std::optional<int> pageMonth() const { return pageMonth_; }
    bool isLoading() const { return loading_; }
    // The entry lines as shown.
    const QList<AcctVoucherLine>& entries() const { return voucher_.lines; }
    // The text a line's cell shows (lines from 0).
    QString lineText(int line, LineColumn column) const;

private:
    QCoro::Task<> loadSubjects();
    QCoro::Task<> loadDetail();
    void render();

    QString phone_;
    qint64 ledgerId_;
    // What the screen opened with: the fallbacks of the voucher read later.
    AcctVoucher opening_;
    AcctVoucher voucher_;
    int pageYear_;
    std::optional<int> pageMonth_;

    bool loading_ = false;
    AcctSubjectNames subjects_;

    AppBar* bar_;
    QStackedLayout* stack_;
    QLabel* header_;
    RowTableModel<AcctVoucherLine>* lines_;
    QTableView* linesView_;
    QLabel* noLines_;
    QLabel* totals_;
};
