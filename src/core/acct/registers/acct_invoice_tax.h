#pragma once

#include "base/money.h"
#include "core/acct/registers/acct_invoice_draft.h"
#include "core/acct/registers/acct_invoice_tax_import.h"
#include "core/acct/registers/acct_ledger_form.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The invoice register and the register of tax-payment certificates of one business ledger, as
// their screen reads and extends them: the entries of a period with filters, the filter options,
// totals and texts, new entries, voiding and binding an attachment.

// One entry of either register as the list answer gives it, read once (acct_invoice_tax_wire.h).
// Texts are as sent; the rules below trim them where the screen does.
struct AcctLedgerEntry {
    // Numbers above 0 only; none otherwise.
    std::optional<qint64> id;
    std::optional<qint64> attachmentId;
    // Invalid when absent or not yyyy-MM-dd.
    QDate date;
    QString no;
    // None when absent or no amount.
    std::optional<Money> amount;
    std::optional<Money> tax;
    // Invoices.
    QString direction;
    QString partner;
    // Tax payments.
    QString taxType;
    QString period;
    bool voided = false;
    QString voidReason;
    // As sent ("yyyy-MM-dd hh:mm:ss"); its first ten characters are the void-date filter's value.
    QString voidedAt;
    bool operator==(const AcctLedgerEntry&) const = default;
};

// What became of a change sent to the service: accepted, or the user text of its refusal.
struct AcctLedgerChange {
    bool ok = false;
    QString message;
};

// The six list filters, in the order of the screen's filter bar.
enum class AcctLedgerFilterField { direction, partner, voidDate, voidState, taxType, period };
inline constexpr int kAcctLedgerFilterCount = 6;

// One value per field; none is "全部". The void state holds "valid" or "voided".
using AcctLedgerFilters = std::array<std::optional<QString>, kAcctLedgerFilterCount>;

// "方向", "往来方", "废弃时间", "废弃状态", "税种", "所属期".
QString acctLedgerFilterLabel(AcctLedgerFilterField field);
// Whether the field's drop-down stands on the invoice tab (direction, partner, void date), on the
// tax-payment tab (tax type, period), or on both (void state).
bool acctLedgerFilterOnTab(AcctLedgerFilterField field, bool isInvoice);
// An option as its drop-down entry shows it: a direction through acctInvoiceDirectionText, a void
// state as "有效" / "已废弃", anything else unchanged.
QString acctLedgerFilterOptionText(AcctLedgerFilterField field, const QString& option);
// "（未填写）": the option of entries without a partner, tax type, period or void time.
extern const QString kAcctUnfilled;

// The options of a field over the period's entries: the texts trimmed, blanks dropped, repeats
// removed, sorted by character code. Direction: the trimmed "direction", "开票" when blank;
// partner, tax type, period: the trimmed value or "（未填写）"; void date: of voided entries only,
// the first 10 characters of the trimmed "voided_at" or "（未填写）"; void state: "valid", "voided".
QStringList acctLedgerDistinctOptions(const QList<AcctLedgerEntry>& entries, AcctLedgerFilterField field);
bool acctLedgerAnyFilter(const AcctLedgerFilters& filters);

// "合计" (no filter set) or "小计", " ¥", the sum of the amounts of the entries that are not
// voided with two decimals, and "（已排除已废弃 N 条）" when N ≥ 1 were left out. Summed exactly.
// Invoices show the two directions apart, each figure on a line: " 开票 ¥" + issued, "\n收票 ¥" +
// received, then "\n（已排除已废弃 N 条）" when N ≥ 1 (a blank direction counts as 开票).
QString acctLedgerTotalText(const QList<AcctLedgerEntry>& shown, bool anyFilter, bool isInvoice = false);
// "" for an empty period list; "本期 N 条", then " · 已废弃 M 条" when M ≥ 1.
QString acctLedgerFilterSummaryText(const QList<AcctLedgerEntry>& periodEntries);
// The line that stands in place of an empty list (error first, then the three hints).
QString acctLedgerEmptyHintText(const QString& error, const AcctLedgerFilters& filters,
                                const QList<AcctLedgerEntry>& periodEntries);

// One label and value under a row's title; `warn` paints the value in the brown tone.
struct AcctLedgerRowLine {
    QString label;
    QString value;
    bool warn = false;
    friend bool operator==(const AcctLedgerRowLine&, const AcctLedgerRowLine&) = default;
};
QList<AcctLedgerRowLine> acctLedgerRowLines(const AcctLedgerEntry& entry, bool isInvoice);
// The date (yyyy-MM-dd), an ideographic space and the number.
QString acctLedgerRowTitle(const AcctLedgerEntry& entry);
// "¥" and the amount with two decimals ("¥0.00" when absent).
QString acctLedgerAmountText(const std::optional<Money>& value);
// What the void dialog calls the entry: "发票号「…」" / "这条发票记录", the tax type + "完税凭证" /
// "这条完税凭证".
QString acctLedgerVoidSubject(const AcctLedgerEntry& entry, bool isInvoice);

// The entries of one list, as the screen's list view reads them; the roles carry what a row shows.
class AcctLedgerEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        kTitleRole = Qt::UserRole + 1,  // acctLedgerRowTitle
        kLinesRole,                     // QVariantList of {label, value, warn}
        kAmountRole,                    // acctLedgerAmountText
        kVoidedRole,                    // bool
        kIdRole,                        // qint64, 0 when none
        kAttachmentRole,                // qint64, 0 when none
        kDateRole,                      // QDate, for sorting
    };
    explicit AcctLedgerEntryModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setEntries(QList<AcctLedgerEntry> entries, bool isInvoice);
    const QList<AcctLedgerEntry>& entries() const { return entries_; }
    const AcctLedgerEntry& entryAt(int row) const { return entries_[row]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<AcctLedgerEntry> entries_;
    bool invoice_ = true;
};

// The screen's state and service work. Loads are numbered: a reply that a later load or filter
// change overtook is dropped. Every task ends quietly when the controller is gone.
class AcctInvoiceTaxController : public QObject {
    Q_OBJECT
public:
    AcctInvoiceTaxController(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    int tab() const { return tab_; }
    bool isInvoice() const { return tab_ == 0; }
    AcctInvoiceKind kind() const {
        return isInvoice() ? AcctInvoiceKind::invoice : AcctInvoiceKind::taxPayment;
    }
    int year() const { return year_; }
    std::optional<int> month() const { return month_; }
    bool isLoading() const { return loading_; }
    const QString& error() const { return error_; }
    AcctLedgerEntryModel* shown() const { return shown_; }
    const QList<AcctLedgerEntry>& periodEntries() const { return periodEntries_; }
    const AcctLedgerFilters& filters() const { return filters_; }
    std::optional<QString> filter(AcctLedgerFilterField field) const { return filters_[size_t(field)]; }
    bool anyFilter() const { return acctLedgerAnyFilter(filters_); }
    const QHash<QString, bool>& closedPeriods() const { return closedPeriods_; }
    QHash<QString, QString>& knownInvoiceNos() { return knownInvoiceNos_; }
    bool isVoiding() const { return voiding_; }
    bool isAttaching() const { return attaching_; }
    bool isImportBusy() const { return importBusy_; }
    void setImportBusy(bool busy);

    QStringList options(AcctLedgerFilterField field) const;
    QString totalText() const;
    QString filterSummaryText() const;
    QString emptyHintText() const;

    // Full reload of the current tab.
    QCoro::Task<> load();
    QCoro::Task<> setTab(int tab);
    QCoro::Task<> setYear(int year);
    QCoro::Task<> setMonth(std::optional<int> month);
    // Stores one value (none: "全部") and reloads the shown list.
    QCoro::Task<> applyFilter(AcctLedgerFilterField field, std::optional<QString> value);
    QCoro::Task<> resetFilters();

    // Whether "yyyy-MM" is a closed month. The loaded year answers from its map; another year's
    // months are read for that year (an empty answer when the read fails).
    QCoro::Task<bool> isClosedPeriod(QString period);
    // Sends a new entry of the current tab; on success remembers an invoice's number and reloads.
    QCoro::Task<AcctLedgerChange> save(AcctLedgerForm form);
    // The closed flags of the months of every year the drafts' dates fall in: the loaded year's
    // map, other years read (a failed read marks nothing).
    QCoro::Task<QHash<QString, bool>> closedPeriodsOf(QList<AcctInvoiceDraft> drafts);
    // Saves a confirmed import batch in order: the bound pictures uploaded once each (through
    // acctInvoiceUploadImage, failures told on `messenger`), then each entry with its picture's
    // attachment id. The saves run to the end even when the controller goes meanwhile; saved
    // invoice numbers are remembered while it is there. No reload.
    QCoro::Task<AcctInvoiceImportOutcome> saveImported(QList<AcctInvoiceDraft> drafts, AcctInvoiceKind kind,
                                                       QObject* messenger);
    // Voids an entry of the current tab: nothing when one is running (single flight) or the
    // controller went meanwhile. The caller reloads after a success.
    QCoro::Task<std::optional<AcctLedgerChange>> voidEntry(qint64 id, QString reason);
    // Binds an attachment to an entry of the current tab: nothing when a binding is running. The
    // caller reloads after a success.
    QCoro::Task<std::optional<AcctLedgerChange>> bindAttachment(qint64 id, qint64 attachmentId);

signals:
    void changed();

private:
    QCoro::Task<> reloadFilteredList();
    // Clears values without an option; true when one was cleared.
    bool pruneFilters();
    void rememberInvoiceNo(const QString& no, const QString& date, const QString& amount);

    QString phone_;
    qint64 ledgerId_;
    int tab_ = 0;
    int year_;
    std::optional<int> month_;
    bool loading_ = true;
    QString error_;
    AcctLedgerEntryModel* shown_;
    QList<AcctLedgerEntry> periodEntries_;
    QHash<QString, bool> closedPeriods_;
    QHash<QString, QString> knownInvoiceNos_;
    AcctLedgerFilters filters_;
    bool importBusy_ = false;
    bool voiding_ = false;
    bool attaching_ = false;
    quint64 generation_ = 0;
};
