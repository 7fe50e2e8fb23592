#pragma once

// Recognition: one recognised record as the confirm table edits it, the table's outcome, the row
// checks and the loads behind the table's choices (ledgers, categories, fund accounts).

#include "base/json_util.h"
#include "core/foundation/session/ledger_scopes.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The source kind of a recognised record, of a queued AI input and of a batch item.
enum class AiPendingKind { image, voice, text };

// One recognised income or expense record. The confirm table writes the user's corrections into
// the first six fields; the others pass through.
struct RecognizedInfo {
    QString category;
    double amount = 0;
    QString description;
    bool isExpense = true;
    QString date;  // "yyyy-MM-dd" or ""
    QString time;  // "HH:mm" or ""
    std::optional<QString> sourceAttachmentPath;
    QString attachmentName;
    std::optional<AiPendingKind> sourceKind;
    QString sourceText;
    QString categoryPrivate;
    QString categoryBusiness;
    // The pending entry the record stands for; none for a record the user added.
    std::optional<QString> id;
    // Made once, when the record is made: the idempotency id its save is sent under.
    QString clientRequestId;

    RecognizedInfo();
};

// The caller's own list: the table edits it in place, so rows added or removed stay after a cancel.
using RecognizedList = std::shared_ptr<QList<RecognizedInfo>>;

struct RecognizeConfirmOutcome {
    bool confirmed = false;
    bool uploadScreenshot = false;
    QString ledger;
    // The caller's list after the edits when confirmed; none for the cancel outcome.
    RecognizedList items;
    QString fundSubjectCode;
    // The chosen ledger's id when another user shares it with this one: its records are saved by
    // the id, since a name alone means a ledger of the user's own. None for an own ledger.
    std::optional<qint64> ledgerId;

    static RecognizeConfirmOutcome cancelled() { return {}; }
};

// The texts of one row's five cells.
struct RecognizedRowTexts {
    QString category;
    QString amount;
    QString description;
    QString date;
    QString time;
};

// A recognised amount as its cell shows it: exactly two decimals ("NaN" for a value that is none).
QString amountCellText(double amount);
// The trimmed text as a decimal number; 0 when it does not read ("1.2.3", "", "abc").
double amountOfCell(const QString& text);
// Writes the cells into the record: category and description with white-space runs made one blank
// and trimmed, the amount read, date and time trimmed.
void copyRowTexts(RecognizedInfo& record, const RecognizedRowTexts& texts);
// The first failing row's message, rows top to bottom and within a row category, amount, date,
// time: a date must be a real calendar day "yyyy-MM-dd" and a time a real "HH:mm"; empty ones pass.
std::optional<QString> recognizedRowError(const QList<RecognizedInfo>& records);

// Whether the row's source can be shown (the view-source button is enabled).
bool hasViewableSource(const RecognizedInfo& record);

// What viewing the row's source shows.
enum class SourceView { nothing, voiceText, picture, missingPicture, text };
SourceView sourceViewOf(const RecognizedInfo& record, const std::function<bool(const QString&)>& fileExists,
                        const std::function<bool(const QString&)>& isPicture);

// The confirm table's loads. None fails towards its caller: a failure leaves the defaults.
namespace recognize_confirm {

// The ledgers the table offers, and what each name of the ledger list stands for.
struct LedgerChoices {
    // "私人", "个体户", the list's names in its order, then `chosen`; no repeats. A ledger shared
    // with the user read-only takes no records and is left out, unless it is `chosen`.
    QStringList names;
    // Per trimmed name of the list: the user's own ledger of that name, else a ledger shared with
    // write permission, else one shared read-only (the first row of each kind).
    QHash<QString, LedgerScopeInfo> scopes;
};
// The choices the phone's ledger list gives, read afresh through the ledger directory; the presets
// and `chosen` when the list cannot be had or the phone is empty.
QCoro::Task<LedgerChoices> loadLedgerChoices(QString phone, QString chosen);

// The categories a row of that direction may pick in `ledger`: the presets of the ledger's kind,
// then its own names of that direction from the service; no repeats. `ledgerId`, when given,
// addresses a shared ledger.
QCoro::Task<QStringList> loadCategoryOptions(QString phone, QString ledger, bool isExpense,
                                             std::optional<qint64> ledgerId);

// A money subject the user may pick.
struct FundOption {
    QString code;
    QString name;
    bool operator==(const FundOption&) const = default;
};

// What the fund-account load says for the chosen ledger.
struct FundLoad {
    enum class Effect {
        keep,   // leave flag, options and code as they are
        clear,  // no fund selection
        set,    // `options` and `code` in force
    };
    Effect effect = Effect::keep;
    QList<FundOption> options;
    QString code;
};
// `categories` and `directions`: the records' own categories and directions, in row order.
QCoro::Task<FundLoad> loadFundSubjects(QString phone, QString ledger, QList<QPair<QString, bool>> records);

}  // namespace recognize_confirm
