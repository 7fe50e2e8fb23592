#pragma once

#include "core/acct/registers/acct_invoice_tax.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class AcctGuideCard;
class QComboBox;
class LoadStateStack;
class QLabel;
class QListView;
class QPushButton;
class QSortFilterProxyModel;
class QTabBar;
class QWidget;

// "发票与完税台账": the invoice register and the register of tax-payment certificates of one
// business ledger, one tab each. A period (year, and on the invoice tab a month or "全年"), filters
// over the period's entries, the total without voided entries, and rows that can be voided with a
// reason or given a source document. New entries are typed into a form or imported from pictures;
// every change is sent at once and the screen reloads after the service accepted it.
class AcctInvoiceTaxPage : public QWidget {
    Q_OBJECT
public:
    AcctInvoiceTaxPage(QString phone, qint64 ledgerId, QWidget* parent = nullptr);
    ~AcctInvoiceTaxPage() override;

    AcctInvoiceTaxController& controller() { return *controller_; }
    QTabBar* tabBar() const { return tabs_; }
    QComboBox* yearBox() const { return year_; }
    QComboBox* monthBox() const { return month_; }
    QComboBox* filterBox(AcctLedgerFilterField field) const { return filterBoxes_[size_t(field)]; }
    QPushButton* resetButton() const { return reset_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* emptyHint() const;
    QListView* listView() const { return list_; }
    QPushButton* addButton() const;

    // The row's controls, as a click on them acts (rows of the list as shown, from 0).
    void pressAttachment(int row);
    void pressVoid(int row);
    void openAddSheet();
    // The add sheet's two entries, without the sheet.
    void openForm();
    void startImport();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> addFromSheet();
    QCoro::Task<> add();
    QCoro::Task<> voidDocument(AcctLedgerEntry entry);
    QCoro::Task<> bindAttachment(AcctLedgerEntry entry);
    QCoro::Task<> importFromAlbum();
    // The business-name warning: true to go on.
    QCoro::Task<bool> confirmImportWithoutEntityName(bool readFailed);
    // Runs the recognition under the busy dialog, closed (and its closing awaited) afterwards.
    QCoro::Task<AcctInvoiceRecognition> withImportBusy(
        std::function<QCoro::Task<AcctInvoiceRecognition>()> step);
    QCoro::Task<> saveImported(QList<AcctInvoiceDraft> drafts, AcctInvoiceKind kind);
    QCoro::Task<> showMore(int row, QRect anchor);
    // The entry of a list row as shown; none for a row that is not there.
    std::optional<AcctLedgerEntry> entryAtRow(int row) const;
    void render();
    void renderFilters();

    AcctInvoiceTaxController* controller_;
    QTabBar* tabs_;
    std::array<AcctGuideCard*, 2> guides_{};
    QComboBox* year_;
    QComboBox* month_;
    QLabel* total_;
    std::array<QComboBox*, kAcctLedgerFilterCount> filterBoxes_{};
    QPushButton* reset_;
    QLabel* summary_;
    LoadStateStack* body_;
    QListView* list_;
    QSortFilterProxyModel* proxy_;
    QWidget* addRow_;
    // A picture import runs, from the pick to its last save.
    bool importing_ = false;
};
