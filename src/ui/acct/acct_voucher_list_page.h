#pragma once

#include "core/acct/acct_voucher_list.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class AppBar;
class LoadStateStack;
class QComboBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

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

private:
    QCoro::Task<> loadMore();
    QCoro::Task<> openRowMenu(AcctVoucherListRow row, QPointer<QWidget> anchor);
    void reload();
    void render();
    void rebuildRows();
    QWidget* rowWidget(const AcctVoucherListRow& row);
    void showSelectors();

    QString phone_;
    qint64 ledgerId_;
    AcctVoucherList* list_;

    AppBar* bar_;
    QComboBox* years_;
    QComboBox* months_;
    QComboBox* statuses_;
    LoadStateStack* body_;
    QScrollArea* scroll_;
    QVBoxLayout* rowsLayout_;
    QList<QPointer<QWidget>> rowWidgets_;
    QWidget* moreSpinner_;
    QPushButton* moreButton_;
    // The rows the widgets show, as the service sent them.
    QList<Json> shownRows_;
};

// The dialog "删除草稿凭证" for the draft numbered `voucherNo` of `voucherDate`: answers the
// normalised reason, or nothing when it was cancelled. "删除" keeps it open under the reason's error.
QCoro::Task<std::optional<QString>> showAcctDeleteDraftDialog(QWidget* context, QString voucherNo,
                                                              QString voucherDate);
