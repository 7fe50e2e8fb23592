#pragma once

#include "core/acct/vouchers/acct_voucher_list.h"

#include <QAbstractListModel>
#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

// The vouchers of an AcctVoucherList, one row each, in the service's order. It follows the
// controller without resets: the rows that are still the first ones stay, those after them are
// removed and the new ones inserted, so a page appended by "加载更多" is only an insertion and the
// view keeps its place.
class AcctVoucherListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        kTitleRole = Qt::UserRole + 1,  // acctVoucherRowTitle
        kSubtitleRole,                  // acctVoucherRowSubtitle
        kSummaryRole,                   // acctVoucherRowSummaryLine
        kAmountRole,                    // "¥" + two decimals; "" when the service sent none
        kRedRole,                       // bool: a red voucher's amount, written in red ink
        kMenuKeyRole,                   // "voucher_more_" + id for a draft (its row has the menu), else ""
        kIdRole,                        // qint64
    };

    explicit AcctVoucherListModel(const AcctVoucherList* list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const AcctVoucherListRow& voucherAt(int row) const { return rows_[row]; }
    // The row of the voucher, -1 when it is not listed.
    int rowOf(qint64 voucherId) const;

private:
    void follow();

    const AcctVoucherList* list_;
    QList<AcctVoucherListRow> rows_;
};

// Paints one voucher: title, subtitle and summary line on the left, the amount at the right, and a
// draft's "更多" button after it (rows without one keep its room so that amounts line up).
class AcctVoucherRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    struct Parts {
        QRect text;
        QRect amount;
        QRect more;  // empty when the row has no menu
    };
    // Where the parts of the row `index` lie when it is drawn at `row`.
    static Parts partsOf(const QRect& row, const QModelIndex& index, const QFont& font);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
