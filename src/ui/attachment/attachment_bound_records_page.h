#pragma once

#include "core/attachment/attachment_record.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

class AppBar;
class QListView;
class LoadStateStack;

// The records that reference one attachment, in the service's order.
class BoundRecordsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void setRecords(QList<BoundRecordItem> records);
    const BoundRecordItem& record(int row) const { return records_[row]; }

private:
    QList<BoundRecordItem> records_;
};

// One card per record, without any action: a bar in the colour of its kind (red for expense,
// green for income), "支出" or "收入", the category, the description when there is one, the date
// and time with "· " + ledger and a badge "入账" or "未入账", and "¥" + the amount at the right.
class BoundRecordDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The texts a card shows, top to bottom and left to right (for tests).
    static QStringList textsOf(const BoundRecordItem& record);
};

// "绑定的条目（n）": the records that reference the attachment `item`, read from the service when
// the page opens. Pushed as a full screen; no result.
class AttachmentBoundRecordsPage : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentBoundRecordsPage(ExistingAttachmentItem item, QWidget* parent = nullptr);

    BoundRecordsModel* model() const { return model_; }
    QListView* view() const { return view_; }
    bool isLoading() const { return loading_; }
    const QString& errorText() const { return error_; }

private:
    QCoro::Task<> load();
    void refresh();

    ExistingAttachmentItem item_;
    bool loading_ = true;
    QString error_;
    BoundRecordsModel* model_;
    AppBar* bar_ = nullptr;
    LoadStateStack* body_ = nullptr;
    QListView* view_ = nullptr;
};
