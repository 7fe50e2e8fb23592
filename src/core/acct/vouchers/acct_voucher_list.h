#pragma once

#include "core/acct/vouchers/acct_voucher_opening.h"
#include "core/ui/paged_rows.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The voucher list's data: one year's vouchers, optionally of one month and one status, read a page
// of 20 at a time into typed rows; the words each row shows; the deletion of a draft. No widgets.

// One voucher as the list answer gives it.
struct AcctVoucherListRow {
    // 0 when absent or not an integer.
    qint64 id = 0;
    QString voucherNo;
    QString voucherDate;
    // As sent; compared exactly.
    QString status;
    QString source;
    int attachmentsCount = 0;
    QString summary;
    // "" when absent or unreadable; else two decimals.
    QString amountText;
    // What the editor opens with.
    AcctVoucherOpening opening;

    bool operator==(const AcctVoucherListRow&) const = default;
};

// "红字凭证（已记账）" for source "reverse", "已红冲（原件保留）" for status "REVERSED", else the status
// word; then " · 附件 " + the count ("附件 0（原件留在被红冲凭证上）" for a red voucher without any).
QString acctVoucherRowSubtitle(const AcctVoucherListRow& row);
// "摘要：" + the trimmed summary, or "---" after it when that is empty.
QString acctVoucherRowSummaryLine(const AcctVoucherListRow& row);
// voucher_no + "　" + voucher_date.
QString acctVoucherRowTitle(const AcctVoucherListRow& row);
// Only a draft with an id can be deleted from the list.
bool acctVoucherRowDeletable(const AcctVoucherListRow& row);

// "记账凭证 2024-03", or "记账凭证 2024" for the whole year.
QString acctVoucherListTitle(int year, std::optional<int> month);

// The controller of the voucher list page.
class AcctVoucherList : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    AcctVoucherList(QString phone, qint64 ledgerId, int year, std::optional<int> month,
                    QObject* parent = nullptr);

    int year() const { return year_; }
    std::optional<int> month() const { return month_; }
    const QString& status() const { return status_; }
    // Take effect with the next load().
    void setYear(int year) { year_ = year; }
    void setMonth(std::optional<int> month) { month_ = month; }
    void setStatus(QString status) { status_ = std::move(status); }

    // The first page is on its way.
    bool isLoading() const { return pages_.isLoading(); }
    bool isLoadingMore() const { return pages_.isLoadingMore(); }
    // The user text of the last failed first page; "" after a success.
    const QString& errorText() const { return errorText_; }
    const QList<AcctVoucherListRow>& rows() const { return pages_.rows(); }
    // The service's total; the rows' count when it gave none.
    qint64 total() const { return pages_.total(); }
    // The pages loaded are fewer than the total asks for.
    bool hasMore() const { return pages_.hasMore(); }

    // Page 1 under the selection in force, replacing the rows. A newer load() overtakes it: its
    // answer, when it comes, changes nothing.
    QCoro::Task<> load();
    // The next page, appended; nothing while a load runs or nothing is left. A failure leaves the
    // rows and shows as a toast-worthy message in moreError().
    QCoro::Task<> loadMore();
    const QString& moreError() const { return moreError_; }

    // voucher/delete of the draft with the reason (normalised here): nothing when it was deleted,
    // else the user text of the refusal or failure.
    QCoro::Task<std::optional<QString>> deleteDraft(qint64 voucherId, QString reason);

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    int year_;
    std::optional<int> month_;
    QString status_;

    QString errorText_;
    QString moreError_;
    PagedRows<AcctVoucherListRow> pages_;
};
