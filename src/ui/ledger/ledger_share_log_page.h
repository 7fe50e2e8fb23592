#pragma once

#include "core/ledger/ledger_share.h"
#include "ui/kit/paged_list_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class DateField;
class LoadStateStack;
class QToolButton;
class QVBoxLayout;
class SwipeToDelete;

// "共享操作日志": what one share target did in the owner's ledger, as the service logged it, 20
// entries a page, newest first. The owner filters by one day of the last 30, by kind ("读" or
// "写") and by module, loads further pages at the end of the list, deletes single entries by
// dragging them sideways, and clears the target's whole log. The list reloads from the first page
// on the refresh action (F5, or "刷新" in the list's context menu) and when the wheel pulls on past
// the top. Deleting or clearing the log changes no bookkeeping data and no share.
class LedgerShareLogPage : public QWidget {
    Q_OBJECT
public:
    LedgerShareLogPage(QString phone, qint64 ledgerId, QString ledgerName, qint64 shareId,
                       QString targetPhoneMasked, QString permission, QWidget* parent = nullptr);

    const QList<LedgerShareLogRow>& logRows() const { return logs_->rows(); }
    qint64 total() const { return logs_->total(); }
    int page() const { return logs_->query().page; }
    // True from the page's opening until the first page arrives, and while the list reloads.
    bool isLoading() const { return opening_ || logs_->isLoading(); }
    bool isLoadingMore() const { return logs_->isLoadingMore(); }
    QString errorText() const;
    QString dateFilter() const { return dateFilter_; }
    QString actionFilter() const { return actionFilter_; }
    QString moduleFilter() const { return moduleFilter_; }
    QStringList knownModules() const { return knownModules_; }
    QScrollArea* listArea() const { return listArea_; }

    // Loads the first page (or, appending, the next one) with the filters in force. Completes when
    // it is shown, or as soon as the screen has closed.
    QCoro::Task<> load(bool append = false);

private:
    QCoro::Task<> deleteLog(LedgerShareLogRow row);
    QCoro::Task<> clearLogs();
    void setActionFilter(const QString& action);
    void setModuleFilter(const QString& module);
    void reload();

    void showState();
    void showFilters();
    void rebuildRows();
    void appendRows(int first, int last);
    void removeRowWidgets(int first, int last);
    SwipeToDelete* logRow(const LedgerShareLogRow& row);
    bool hasFilter() const;

    QString phone_;
    qint64 ledgerId_;
    QString ledgerName_;
    qint64 shareId_;

    // The log's rows, a page at a time; the filters below are its query's.
    PagedListModel<LedgerShareLogRow>* logs_;
    // The swipe row shown for each of the log's rows, in the same order.
    QList<QPointer<SwipeToDelete>> rowWidgets_;
    bool opening_ = true;
    QString dateFilter_;
    QString actionFilter_;
    QString moduleFilter_;
    QStringList knownModules_;

    DateField* dateField_;
    QButtonGroup* actions_;
    QComboBox* modules_;
    LoadStateStack* body_;
    QScrollArea* listArea_;
    QVBoxLayout* rowsLayout_;
    QWidget* moreSpinner_;
    QPushButton* moreButton_;
};
