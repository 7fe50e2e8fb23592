#pragma once

#include "core/threshold/expense_thresholds.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

class QLabel;
class QListView;
class LoadStateStack;
class Spinner;

// The rows of the threshold screen: one per category of the threshold map, in the order set at
// load. Each row keeps the text of its amount field as typed; an edit that reads as a threshold
// changes the value, any other text leaves it as it was.
class ExpenseThresholdModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        CategoryRole = Qt::UserRole + 1,
        IconRole,
        // Not a default category.
        CustomRole,
        // Money::micros of this month's spending and of the threshold.
        SpentRole,
        ThresholdRole,
        // The spending is above the threshold.
        OverRole,
        // The text of the amount field (Qt::EditRole gives it too).
        FieldTextRole,
        // "5月已支出".
        SpentCaptionRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // Replaces every row; the row order follows expenseThresholdRowOrder, each field shows its
    // threshold as a whole number.
    void setContent(ExpenseThresholds thresholds, std::optional<QStringList> customCategories,
                    MonthlySpent spent, QString monthLabel);

    const ExpenseThresholds& thresholds() const { return thresholds_; }
    Money totalThreshold() const { return thresholds_.total(); }
    Money totalSpent() const { return totalSpentWithThreshold(thresholds_, spent_); }
    QModelIndex indexOf(const QString& category) const;

    // The category's default: the table's value, customExpenseThreshold() for a custom category;
    // nothing for any other, and then nothing changes. True when a value was set.
    bool resetToDefault(const QModelIndex& index);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Qt::EditRole: the field's new text.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A threshold changed by an edit or a reset.
    void thresholdChanged(const QString& category);

private:
    ExpenseThresholds thresholds_;
    std::optional<QStringList> custom_;
    MonthlySpent spent_;
    QString monthLabel_;
    QStringList rows_;
    QHash<QString, QString> fieldTexts_;
};

// Paints a row as a card (icon, name with "自定义" for custom categories, the month's spending,
// the amount field with "¥", the reset button "恢复默认") and edits the amount field in place,
// committing every keystroke. Clicks are the page's: a click on a row opens its field, a click on
// its reset button resets it, whether or not a field is open.
class ExpenseThresholdDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the amount field and the reset button of a row lie, within the row's rectangle.
    static QRect fieldRect(const QRect& row);
    static QRect resetRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// "支出阈值设置": the monthly threshold of every expense category beside what was spent in it this
// calendar month. Thresholds are read from the service, else from the account's local file, else
// the defaults; every accepted edit saves the whole map, locally first, then to the service
// (ThresholdSync). No ledger travels in its requests; `ledger` only narrows which custom
// categories are listed.
class ExpenseThresholdPage : public QWidget {
    Q_OBJECT
public:
    ExpenseThresholdPage(const QString& phone, const QString& ledger, QWidget* parent = nullptr);

    ExpenseThresholdModel* model() const { return model_; }
    QListView* list() const { return list_; }
    // False once the first load has finished.
    bool isLoading() const { return loading_; }

protected:
    // Clicks on the list's rows: the reset button, or the row's amount field.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> loadData();
    void recalcTotal();
    void saveThresholds();

    QWidget* buildSummary();

    QString phone_;
    QString ledger_;
    bool loading_ = true;

    ExpenseThresholdModel* model_;
    LoadStateStack* stack_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* totalThresholdCaption_ = nullptr;
    QLabel* totalThreshold_ = nullptr;
    QLabel* totalSpentCaption_ = nullptr;
    QLabel* totalSpent_ = nullptr;
};
