/*
 * Puts the record module's calls for other code on top of record_store's statements, adding what a
 * statement alone does not give: sums as Money, the hook after a first save, and log entries. The
 * writing functions open no transaction themselves. save, remove and change each take several
 * steps on the caller's connection, so the caller's transaction is what keeps a row and its log
 * entry together. They do not check values either; valuesFault is a separate call to make
 * beforehand.
 */
#include "service/record/record_api.h"

#include "service/record/record_store.h"
#include "service/server/database.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"

#include <QDate>
#include <QTime>

namespace records {

namespace {

// A sum from its whole yuan and the millionths below them; one past Money's range stays at the
// whole yuan.
Money sumOf(const store::Sum& sum) {
    // Both parts are brought to micros before adding: 12 whole yuan and 345000 micros become
    // 12000000 + 345000, which is 12.345 yuan.
    const Money whole = Money::fromMicros(sum.wholeYuan * 1000000);
    return whole.tryAdd(Money::fromMicros(sum.micros)).value_or(whole);
}

}  // namespace

// Stops at the first failure, so a blank category hides a bad amount or day. The record routes use
// only whether there is a fault and answer with a code, dropping the words.
std::optional<QString> valuesFault(const QString& category, Money amount, const QString& date,
                                   const QString& time) {
    static const Money largest = Money::fromYuan(1'000'000'000'000);
    if (category.trimmed().isEmpty()) return QStringLiteral("请选择分类");
    if (amount <= Money()) return QStringLiteral("金额需大于 0");
    // The bound itself passes, one micro more does not. The message spells the number out, so it
    // has to change together with `largest`.
    if (amount > largest) return QStringLiteral("金额不能超过 1000000000000 元");
    // Parsing also rejects days the calendar lacks, such as 2026-02-30.
    if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid()) return QStringLiteral("日期无效");
    // An empty time fails here; the record routes put 00:00 in its place before they call.
    if (!QTime::fromString(time, QStringLiteral("HH:mm")).isValid()) return QStringLiteral("时间无效");
    return std::nullopt;
}

bool belongsToLedger(Database& db, qint64 ledgerId, qint64 recordId) {
    return store::holds(db, ledgerId, recordId);
}

bool usesCategory(Database& db, qint64 ledgerId, const QString& category, bool isExpense) {
    return store::usesCategory(db, ledgerId, category, isExpense);
}

QString countOfUserSql(const QString& userId) {
    return store::countOfUserSql(userId);
}

PeriodSums ownPeriodSums(Database& db, qint64 userId, const QString& from, const QString& to) {
    PeriodSums sums;
    for (const store::CategorySum& row : store::ownCategorySums(db, userId, from, to)) {
        const Money total = sumOf(row.sum);
        // Counts rows of both directions, though only expense rows get a category entry below.
        sums.count += row.sum.count;
        if (row.isExpense) {
            // A total that would leave Money's range keeps its last value, while the row still
            // counts and still gets its category entry.
            sums.expense = sums.expense.tryAdd(total).value_or(sums.expense);
            sums.expenseByCategory.append({row.category, total});
        } else {
            sums.income = sums.income.tryAdd(total).value_or(sums.income);
        }
    }
    return sums;
}

QHash<qint64, UserSums> periodSumsByUser(Database& db, const QString& from, const QString& to) {
    QHash<qint64, UserSums> sums;
    for (const store::UserSum& row : store::sumsByUser(db, from, to)) {
        // The first row of a user creates a zeroed entry and a later one finds it again, so
        // expense and income rows meet in one UserSums whatever their order.
        UserSums& user = sums[row.userId];
        const Money total = sumOf(row.sum);
        user.count += row.sum.count;
        if (row.isExpense)
            user.expense = user.expense.tryAdd(total).value_or(user.expense);
        else
            user.income = user.income.tryAdd(total).value_or(user.income);
    }
    return sums;
}

QString logText(const QString& action, bool isExpense, const QString& category, Money amount,
                const QString& date, const QString& time) {
    // One arg call with all six texts fills the places in a single pass, so a category that itself
    // contains "%4" is printed as it is.
    return QStringLiteral("%1%2「%3」¥%4（%5 %6）")
        .arg(action, isExpense ? QStringLiteral("支出") : QStringLiteral("收入"), category,
             formatFixed(amount, 2), date, time);
}

SaveOutcome save(ServiceContext& ctx, const ledger_access::Access& ledger, const NewRecord& record) {
    // One statement decides between concurrent saves of one request id: the first inserts, the
    // others find its row. A record is kept under its ledger's owner, whoever wrote it; the park
    // books the new record for the one who wrote it in the same transaction, so a repeated request
    // earns nothing and opens no second result.
    const ServiceMoment at = record.at ? *record.at : nowMoment();
    SaveOutcome outcome;
    // An id comes back only when this call inserted the row. A repeated request id gives none and
    // skips the hook and the log.
    if (const std::optional<qint64> id =
            store::insertSaved(ctx.db, ledger.ownerId, ledger.ledgerId, record, at.text)) {
        outcome.id = *id;
        outcome.gamification =
            ctx.hooks.afterRecordSaved(ctx.db, {.userId = ledger.userId,
                                                .recordId = outcome.id,
                                                .isExpense = record.isExpense,
                                                .hasNote = !record.description.trimmed().isEmpty(),
                                                .category = record.category,
                                                .amount = record.amount,
                                                .source = record.source,
                                                .at = at});
        // Only a shared ledger keeps a log; its text is not built for any other.
        if (ledger.isShared()) {
            ledger_access::logWrite(ctx.db, ledger, ledger_access::kRecordsModule,
                                    logText(QStringLiteral("新增"), record.isExpense, record.category,
                                            record.amount, record.date, record.time));
        }
        return outcome;
    }
    // Searched under the ledger's owner, because request ids are unique per owner and the row was
    // stored under that owner, not under the writer.
    const std::optional<qint64> existing = store::idOfRequest(ctx.db, ledger.ownerId, record.requestId);
    // Neither inserted nor found leaves no id to answer, and returning would pass off id 0 as a
    // saved record.
    if (!existing) throw DatabaseError("record of a repeated request id not found");
    outcome.id = *existing;
    outcome.repeated = true;
    return outcome;
}

QList<ImportOutcome> importBatch(Database& db, const ledger_access::Access& ledger, const QString& createdAt,
                                 const std::function<std::optional<ImportedRecord>()>& next) {
    QList<ImportOutcome> outcomes;
    while (const std::optional<ImportedRecord> row = next()) {
        // Appended before any work, so each row handed over has its outcome at the same position,
        // even when a statement throws.
        ImportOutcome& outcome = outcomes.emplace_back();
        try {
            // The key is looked up in the batch's transaction, so two imports of one bill at once
            // still write each row once.
            if (store::importKeyHeld(db, ledger.ledgerId, row->key)) {
                outcome.kind = ImportOutcome::Kind::held;
                continue;
            }
            outcome.id = store::insertImported(db, ledger.ownerId, ledger.ledgerId, *row, createdAt);
            outcome.kind = ImportOutcome::Kind::written;
        } catch (const DatabaseError& e) {
            // The failed statement is undone alone; the batch goes on.
            outcome.kind = ImportOutcome::Kind::refused;
            outcome.error = QString::fromUtf8(e.what());
        }
    }
    return outcomes;
}

std::optional<StoredRecord> find(Database& db, qint64 ledgerId, qint64 recordId) {
    return store::find(db, ledgerId, recordId);
}

bool remove(Database& db, const ledger_access::Access& ledger, qint64 recordId) {
    // Read before the delete, because the log text needs values that are gone afterwards.
    const std::optional<StoredRecord> r = store::find(db, ledger.ledgerId, recordId);
    if (!r) return false;
    store::deleteRecord(db, recordId, ledger.ledgerId);
    ledger_access::logWrite(
        db, ledger, ledger_access::kRecordsModule,
        logText(QStringLiteral("删除"), r->isExpense, r->category, r->amount, r->date, r->time));
    return true;
}

void change(Database& db, const ledger_access::Access& ledger, const StoredRecord& record) {
    store::changeInLedger(db, ledger.ledgerId, record);
    // The entry shows the new values; the old ones are not read.
    ledger_access::logWrite(db, ledger, ledger_access::kRecordsModule,
                            logText(QStringLiteral("修改"), record.isExpense, record.category, record.amount,
                                    record.date, record.time));
}

QList<StoredRecord> ofLedger(Database& db, const ledger_access::Access& ledger, const QString& from,
                             const QString& to) {
    // Passes the owner's id rather than the caller's, since a shared ledger's records are kept
    // under its owner.
    return store::ofLedger(db, ledger.ownerId, ledger.ledgerId, from, to);
}

QStringList mostUsedCategories(Database& db, qint64 ledgerId, bool isExpense, int count) {
    return store::mostUsedCategories(db, ledgerId, isExpense, count);
}

}  // namespace records
