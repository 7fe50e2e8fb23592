#pragma once

// Ledgers and records on screen: the records tab ("记账") with its record view (category tiles)
// and data view (the day's records by category), day navigation and loads, and the date picker
// that shows each day's sums.

#include "core/record/record_day.h"
#include "core/record/record_entry.h"
#include "core/home/record_writes.h"
#include "ui/ledger/daily_summary_date_picker.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class LoginManager;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class RecordDataSection;
class RecordDayModel;
class RecordEntrySection;
struct CustomCategoryTab;

// The sums of each day the records fall on: day key (recordDateText) → (expense, income), each the
// amounts added as they are.
DailySummaries buildDailySummary(const QList<RecordEntry>& entries);

// What the home screen hands the records tab again each time it rebuilds it.
struct RecordPageInputs {
    // The home screen's record list; the tab reads it and hands changes back, never changes it.
    QList<RecordEntry> entries;
    // Raised when the tab is entered again and after a ledger quick switch: a change reloads.
    int refreshTick = 0;
    // Raised on a second tap of the tab within 400 ms: a change shows today.
    int jumpToTodayTick = 0;
    StatsFilter expenseFilter = StatsFilter::posted;
    StatsFilter incomeFilter = StatsFilter::posted;
};

// What the records tab hands back to the home screen; each may be empty.
struct RecordPageCallbacks {
    // A new record list (after a write, a read of the shown day, an attachment flag).
    std::function<void(QList<RecordEntry>)> entriesChanged;
    std::function<void(StatsFilter)> expenseFilterChanged;
    std::function<void(StatsFilter)> incomeFilterChanged;
    // The park's result dialog of a save was shown and closed.
    std::function<void()> gamificationShown;
};

// The records tab: one calendar day of the session's current ledger. The home screen owns the
// record list and the two posted-state filters; the tab hands new values back through the
// callbacks and shows what the home screen then hands it (setInputs).
//
// The service work (loads, writes, voucher drafts) is its RecordWrites controller's; the tab draws
// what that holds, redraws on its changed(), and shows the failures it hands back.
class RecordPage : public QWidget {
    Q_OBJECT
public:
    // The toast of a write to a ledger shared read-only.
    static const QString kReadOnlySharedLedgerMessage;

    RecordPage(QString phone, LoginManager& loginManager, RecordPageInputs inputs,
               RecordPageCallbacks callbacks = {}, QWidget* parent = nullptr);
    ~RecordPage() override;

    // The home screen's rebuild: takes the new list and filters; a changed jump-to-today tick shows
    // today and reloads, a changed refresh tick reloads the shown day; for a business ledger a list
    // whose signature changed reloads the voucher states.
    void setInputs(RecordPageInputs inputs);
    const RecordPageInputs& inputs() const { return inputs_; }
    const QString& phone() const { return writes_->phone(); }
    RecordWrites& writes() const { return *writes_; }

    // The day shown, with the time it was set at.
    QDateTime selectedDate() const { return selectedDate_; }
    // What the tab shows of that day.
    const RecordDay& day() const { return day_; }
    // The data view is shown instead of the record view; the tab opens on the record view and
    // keeps the choice across days and tab changes.
    bool showDataView() const { return showDataView_; }
    void setShowDataView(bool show);

    // The current ledger of the session: its name ("私人" without one).
    QString currentLedgerName() const { return writes_->currentLedgerName(); }
    bool isBusinessLedger() const { return writes_->isBusinessLedger(); }
    // Upper-case status and id of the voucher made from each record of the shown month.
    const QHash<qint64, QString>& voucherStatusByRecord() const { return writes_->voucherStatusByRecord(); }
    const QHash<qint64, qint64>& voucherIdByRecord() const { return writes_->voucherIdByRecord(); }
    const QList<RecordCategory>& customExpense() const { return writes_->customExpense(); }
    const QList<RecordCategory>& customIncome() const { return writes_->customIncome(); }
    // The preset tiles of the current ledger kind.
    QList<RecordCategory> fixedExpense() const { return writes_->presetCategories(true); }
    QList<RecordCategory> fixedIncome() const { return writes_->presetCategories(false); }
    // The tiles of the record view's halves: the presets, then the custom categories.
    QList<RecordCategory> allExpense() const { return fixedExpense() + customExpense(); }
    QList<RecordCategory> allIncome() const { return fixedIncome() + customIncome(); }
    // The ledgers the entry sheet and the edit dialog offer: "私人", "个体户", then the user's.
    const QStringList& ledgerNames() const { return writes_->ledgerNames(); }
    const QSet<QString>& readOnlySharedNames() const { return writes_->readOnlySharedNames(); }

    // Whether a write to the trimmed ledger name must be refused: a ledger shared with the user
    // read-only, or the current ledger while the session says it is shared without write
    // permission. Every write of the tab asks this first.
    bool isReadOnlySharedWriteTarget(const QString& ledgerName) const {
        return writes_->isReadOnlySharedWriteTarget(ledgerName);
    }

    // The earliest day the tab shows.
    static QDate firstDate() { return QDate(1970, 1, 1); }

    // ---- the entry sheet and the save (record_page_save.cpp) ----

    // Opens the entry sheet of a new record of the tapped category and direction; completes when
    // the sheet closes. A valid "保存" starts the save, which goes on after that: the read-only
    // check, the request (queued offline when no readable reply comes), the record handed to the
    // home screen's list, the voucher draft of a posted business record, and the park's result
    // dialog when the save earned something.
    QCoro::Task<> showAmountInput(RecordCategory category, bool isExpense);
    // The voucher draft (or register entry) of a saved posted record of a business ledger (the
    // record's own ledger decides), with its notice while the tab is shown. `refresh` (an edited
    // record) leaves out the notices that ask for a mapping.
    QCoro::Task<> generateAcctDraftFor(RecordEntry entry, qint64 recordId,
                                       QString fundSubjectCode = QString(), bool refresh = false);

    // ---- the rows of the data view and their actions (record_page_rows.cpp) ----

    // The tap on a record's row: the edit dialog with the categories of its direction and the
    // ledgers; a saved change goes into the list at once and to the service (updateRecord), unless
    // its ledger is shared read-only.
    QCoro::Task<> showEditRecordDialog(RecordEntry entry);
    // The long press of a record's row: the action sheet, then the action chosen.
    QCoro::Task<> showEntryActionMenu(RecordEntry entry);
    // Drafts the record's voucher in the current ledger's books, unless its month is closed, and
    // reloads the voucher states; says how it went in a toast.
    QCoro::Task<> convertEntryToDraft(RecordEntry entry);
    // Opens the voucher made from the record and reloads the voucher states when it closes.
    QCoro::Task<> openVoucherForRecord(RecordEntry entry);
    // Opens the record's attachments; when they were changed there, re-reads its attachment flag.
    QCoro::Task<> openEntryAttachments(qint64 recordId);
    // Sends the changed record. The list shows the change already; a refusal or a failed request
    // shows why, puts `original` back and reloads its day. A record that is posted afterwards gets
    // its voucher draft refreshed (`refresh`: it was posted before, so no mapping notices).
    QCoro::Task<> updateRecord(RecordEntry updated, bool refresh, RecordEntry original);
    // Re-reads whether the record has attachments and hands the list with that flag back; returns
    // at once, and a failure changes nothing.
    void refreshEntryAttachment(qint64 recordId);
    // Asks before deleting the record; "删除" starts deleteRecord.
    QCoro::Task<> showDeleteConfirmDialog(RecordEntry entry);
    // Takes the record off the list and deletes it; a refusal or a failed request shows why, puts
    // it back and reloads its day. A record without an id, or of a ledger shared read-only (with
    // its notice), changes nothing.
    QCoro::Task<> deleteRecord(RecordEntry entry);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // ---- loads ----
    void startLoad(QCoro::Task<> task);
    // Fetches the shown day once the tab has been drawn.
    void fetchShownDayLater();
    QCoro::Task<> fetchAndMergeDataForDate(QDate day);
    QCoro::Task<> loadVoucherStatus();
    bool matchesCurrentLedger(const RecordEntry& entry) const;

    // ---- day navigation ----
    void goPrevDay();
    void goNextDay();
    QCoro::Task<> pickDate();
    void showDay(QDateTime day);

    // Recomputes the day from the inputs and state and draws it.
    void refreshView();
    void buildView();
    // Builds the data view on its first showing.
    void ensureDataView();
    void buildHeader(QVBoxLayout* root);
    // A tile of the half of that direction was tapped.
    void tileTapped(RecordCategory tile, bool isExpense);

    // ---- the save (record_page_save.cpp) ----
    // The save of a record from the sheet and everything after it: the list, the notices, the
    // voucher draft and the park's result.
    QCoro::Task<> saveAndFinish(RecordEntry record, QString fundCode, NewRecordAttachments attachments);

    // ---- custom categories (custom_category_flow) ----
    // The add button of the expense (true) or income half.
    QCoro::Task<> showAddCategory(bool isExpense);
    // The long press on a custom tile.
    QCoro::Task<> confirmDelete(RecordCategory tile);
    // What the flows need of the tab, taken now.
    CustomCategoryTab customCategoryTab();

    // ---- rows (record_page_rows.cpp) ----
    void connectDataRows(RecordDataSection* half);
    // The list with `entry` back where a failed write took it from: in place of the record of its
    // id, or appended when the list no longer holds it; then its day is read again.
    void restoreAfterFailedWrite(const RecordEntry& entry);
    QCoro::Task<> fetchAttachmentFlag(qint64 recordId);

    // Given.
    RecordPageInputs inputs_;
    RecordPageCallbacks callbacks_;

    // State.
    RecordWrites* writes_;
    // The entries signature at the last voucher-status load.
    QString voucherSignature_;
    QDateTime selectedDate_;
    bool showDataView_ = false;
    RecordDay day_;
    bool dayFetchScheduled_ = false;

    // View.
    QToolButton* prevDay_ = nullptr;
    QToolButton* dateButton_ = nullptr;
    QToolButton* nextDay_ = nullptr;
    QLabel* weekday_ = nullptr;
    QToolButton* viewSwitch_ = nullptr;
    QStackedWidget* views_ = nullptr;
    QWidget* recordView_ = nullptr;
    QWidget* dataView_ = nullptr;
    RecordEntrySection* expenseTiles_ = nullptr;
    RecordEntrySection* incomeTiles_ = nullptr;
    // The shown day's records of the current ledger, which both data halves filter.
    RecordDayModel* dayModel_ = nullptr;
    RecordDataSection* expenseData_ = nullptr;
    RecordDataSection* incomeData_ = nullptr;
};
