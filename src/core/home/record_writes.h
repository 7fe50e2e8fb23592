#pragma once

// The records tab's service work without widgets: the loads of what the tab shows (the ledger
// kind with the voucher states of the shown month, custom categories, ledger names, a day's
// records, a month's sums) and the writes of records (save, update, delete, voucher draft).
// Rows are read into typed values here, once; the tab renders them and shows the failures this
// hands back as values.

#include "core/acct/mapping/acct_record_draft.h"
#include "core/attachment/record_attachments.h"
#include "core/ledger/ledger_record_query.h"
#include "core/record/record_day.h"
#include "core/record/record_entry.h"
#include "core/record/record_fund_choice.h"
#include "core/record/record_save.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class LoginManager;
struct LedgerAddress;
struct ServiceResult;

// One category tile of the records tab.
struct RecordCategory {
    // The Material icon's name.
    QString icon;
    QString name;
    // Preset tiles come from the category tables and cannot be deleted.
    bool isPreset = false;
    // The service's id of a custom category.
    std::optional<qint64> id;

    bool operator==(const RecordCategory&) const = default;
};

// How an update or a delete of a record went.
struct RecordWriteOutcome {
    enum class Kind {
        // Sent and taken by the service.
        done,
        // Not sent: the record has no id.
        skipped,
        // Not sent: its ledger is shared read-only.
        readOnly,
        // Refused or never answered; `failure` says why, in the record write wording.
        failed,
    };
    Kind kind = Kind::done;
    QString failure;
};

// How a save from the entry sheet went, with what was done with its attachments.
struct RecordSaveResult {
    RecordSaveOutcome outcome;
    // The record as it joins the list (with the attachment flag when attachments went with it).
    RecordEntry record;
    // The save was queued but its attachments could not be kept with it.
    bool attachmentsLost = false;
};

// How turning a record into a voucher draft went.
struct RecordDraftConversion {
    enum class Kind { skipped, noLedgerId, periodClosed, tried };
    Kind kind = Kind::skipped;
    // "yyyy-MM" of the record's day.
    QString period;
    // The draft service's answer, when it was tried (none when it gave none).
    std::optional<AcctRecordDraftOutcome> outcome;
};

// The controller of one records tab: one phone and the session's current ledger. Loads apply
// their result only when no load of their kind started since (an overtaken reply is dropped) and
// announce it with changed(); optional loads that fail are logged ("记账页可选操作失败（已忽略）：…")
// and change nothing. With an empty phone nothing is loaded. Nothing here throws towards the tab
// except a reply of the wrong shape in a load, which the spawn that started it logs.
class RecordWrites : public QObject {
    Q_OBJECT
public:
    RecordWrites(QString phone, LoginManager& loginManager, QObject* parent = nullptr);
    ~RecordWrites() override;

    const QString& phone() const { return phone_; }
    LoginManager& loginManager() const { return loginManager_; }

    // The day the tab shows: the voucher states are those of its month.
    void setShownDay(QDate day) { shownDay_ = day; }

    // ---- what the loads gave ----
    bool isBusinessLedger() const { return isBusinessLedger_; }
    const QHash<qint64, QString>& voucherStatusByRecord() const { return voucherStatusByRecord_; }
    const QHash<qint64, qint64>& voucherIdByRecord() const { return voucherIdByRecord_; }
    const QList<RecordCategory>& customExpense() const { return customExpense_; }
    const QList<RecordCategory>& customIncome() const { return customIncome_; }
    const QStringList& ledgerNames() const { return ledgerNames_; }
    const QSet<QString>& readOnlySharedNames() const { return readOnlySharedNames_; }
    // The preset tiles of the current ledger kind.
    QList<RecordCategory> presetCategories(bool isExpense) const;
    // The custom tiles as the category flows change them (they change nothing on the service).
    void addCustomTile(const RecordCategory& tile, bool isExpense);
    void removeCustomTiles(const RecordCategory& tile);

    // ---- the current ledger ----
    // Its name ("私人" without one).
    QString currentLedgerName() const;
    // The ledger parameters of reads of the current ledger.
    QueryParams currentLedgerQuery() const;
    QCoro::Task<std::optional<qint64>> currentLedgerId() const;
    // Whether a write to the trimmed ledger name must be refused: a ledger shared with the user
    // read-only, or the current ledger while the session says it is shared without write permission.
    bool isReadOnlySharedWriteTarget(const QString& ledgerName) const;

    // ---- loads ----
    // Kind, custom categories and ledger names, without waiting for each other.
    void reloadLedgerData();
    QCoro::Task<> loadLedgerType();
    // The voucher states of the shown month; vouchersLoaded() when they applied.
    QCoro::Task<> loadVoucherStatus();
    QCoro::Task<> loadLedgerNames();
    QCoro::Task<> loadCustomCategories();
    // The records of the day on the service, for the current ledger; none when a later read of the
    // same day started meanwhile, or the read failed or was refused.
    QCoro::Task<std::optional<QList<RecordEntry>>> fetchDay(QDate day);
    // The sums of the days of a month of the current ledger; empty on any failure. Takes what it
    // needs now, so it may outlive the tab.
    QCoro::Task<DailySummaries> monthSummaries(int year, int month) const;
    // Whether the record has attachments; none when no readable list came.
    QCoro::Task<std::optional<bool>> attachmentFlag(qint64 recordId);
    // The current ledger's fund choice of a record of that category and direction for the sheet,
    // from the chart and category map read once (for a business ledger) by ensureFundData.
    QCoro::Task<> ensureFundData();
    RecordFundChoice fundChoice(bool isExpense, const QString& category) const;

    // ---- writes ----
    // The read-only check, then the save request (queued offline when no readable reply comes),
    // then the attachments: to the saved record, kept with a queued save, or discarded. Takes what
    // it needs now: the save outlives the tab, so a record the user saved is never dropped with
    // it. Never throws.
    QCoro::Task<RecordSaveResult> save(RecordEntry record, NewRecordAttachments attachments);
    // Sends the changed record (its ledger's write right checked first).
    QCoro::Task<RecordWriteOutcome> update(RecordEntry updated);
    // Deletes the record (its ledger's write right checked first).
    QCoro::Task<RecordWriteOutcome> remove(RecordEntry entry);
    // The voucher draft (or register entry) of a saved posted record of a business ledger (the
    // record's own ledger decides). `refresh` (an edited record) leaves out the notices that ask
    // for a mapping. None when nothing is to be told.
    QCoro::Task<std::optional<AcctRecordDraftNotice>> draftFor(RecordEntry entry, qint64 recordId,
                                                               QString fundSubjectCode = QString(),
                                                               bool refresh = false);
    // Drafts the record's voucher in the current ledger's books unless its month is closed, then
    // reloads the voucher states of a business ledger.
    QCoro::Task<RecordDraftConversion> convertToDraft(RecordEntry entry);

signals:
    // Something the tab shows changed.
    void changed();
    // Voucher states of the shown month were applied.
    void vouchersLoaded();

private:
    static QCoro::Task<RecordSaveResult> saveDetached(QString phone, bool readOnly,
                                                      std::optional<qint64> sharedLedgerId,
                                                      RecordEntry record, NewRecordAttachments attachments);
    // A read of `ledger` answered that the ledger does not exist: the session leaves it.
    void noteLedgerRefusal(const ServiceResult& reply, const LedgerAddress& ledger);

    QString phone_;
    LoginManager& loginManager_;
    QDate shownDay_;

    bool isBusinessLedger_ = false;
    QHash<qint64, QString> voucherStatusByRecord_;
    QHash<qint64, qint64> voucherIdByRecord_;
    QList<RecordCategory> customExpense_;
    QList<RecordCategory> customIncome_;
    QStringList ledgerNames_;
    QSet<QString> readOnlySharedNames_;
    // The fund data of the current ledger as first read (ensureFundData): the chart and the
    // category map as the service gave them.
    struct FundData;
    std::unique_ptr<FundData> fundData_;

    // Generations of the loads: a load applies its result only when none of its kind started since.
    quint64 ledgerTypeGeneration_ = 0;
    quint64 voucherGeneration_ = 0;
    quint64 namesGeneration_ = 0;
    quint64 categoriesGeneration_ = 0;
    quint64 dayFetchSerial_ = 0;
    // The last fetch started for each day still waiting for its reply.
    QHash<QDate, quint64> latestDayFetch_;
};
