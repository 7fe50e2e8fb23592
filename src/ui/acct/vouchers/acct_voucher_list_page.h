#pragma once

#include "core/acct/vouchers/acct_voucher_list.h"

#include <QCoro/QCoroTask>
#include <QModelIndex>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

class AcctVoucherListModel;
class AppBar;
class LoadStateStack;
class QComboBox;
class QListView;
class QPushButton;

// "记账凭证": the vouchers of one year of a business ledger with compliant books, optionally of one
// month and one status, 20 at a time with "加载更多"; a tap opens the voucher editor, "新建凭证" a new
// one, and a draft's "更多" menu deletes it with a stated reason. The list reloads after the editor
// closes and after a deletion. Opened without year or month it starts at the current ones. Returns
// nothing.
class AcctVoucherListPage : public QWidget {
    Q_OBJECT
public:
    AcctVoucherListPage(QString phone, qint64 ledgerId, std::optional<int> year = std::nullopt,
                        std::optional<int> month = std::nullopt, QWidget* parent = nullptr);

    AcctVoucherList& list() const { return *list_; }
    QString title() const;

    // The selectors, as a change by the user: each runs a load.
    void selectYear(int year);
    void selectMonth(std::optional<int> month);
    void selectStatus(const QString& status);

    // Opens the editor for the row (none: a new voucher) and reloads when it closes.
    QCoro::Task<> openEdit(std::optional<AcctVoucherListRow> row);
    // Asks for the reason and deletes the draft.
    QCoro::Task<> deleteDraft(AcctVoucherListRow row);

    // The rows as shown: one per voucher, painted; a click, Enter or Space on a row opens it.
    QListView* listView() const { return view_; }
    AcctVoucherListModel* model() const { return model_; }
    // The listed row of the voucher (invalid when it is not listed).
    QModelIndex indexOf(qint64 voucherId) const;
    // Where the voucher's "更多" button is drawn, in the view's viewport; empty when its row has none.
    QRect menuRect(qint64 voucherId) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> loadMore();
    QCoro::Task<> openRowMenu(AcctVoucherListRow row, QRect anchor);
    void reload();
    void render();
    void showSelectors();

    QString phone_;
    qint64 ledgerId_;
    AcctVoucherList* list_;

    AppBar* bar_;
    QComboBox* years_;
    QComboBox* months_;
    QComboBox* statuses_;
    LoadStateStack* body_;
    AcctVoucherListModel* model_;
    QListView* view_;
    QWidget* moreSpinner_;
    QPushButton* moreButton_;
    // The voucher whose row the left button went down on: a tap is a press and a release on one row.
    std::optional<qint64> pressed_;
};

// The dialog "删除草稿凭证" for the draft numbered `voucherNo` of `voucherDate`: answers the
// normalised reason, or nothing when it was cancelled. "删除" keeps it open under the reason's error.
QCoro::Task<std::optional<QString>> showAcctDeleteDraftDialog(QWidget* context, QString voucherNo,
                                                              QString voucherDate);
