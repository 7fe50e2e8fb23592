/*
 * Carries out the service work behind the record page: it loads the ledger's kind, names, custom
 * categories, vouchers and records, and saves, changes or deletes records and drafts their
 * vouchers. The loads started by reloadLedgerData take a number from their own counter before
 * waiting and store a result only while that number is the newest and the object still lives;
 * signals then announce the change. Writes check for a read-only shared ledger before they post,
 * and report an outcome to the caller. Voucher drafts need a record id, so they come after a save.
 */
#include "core/home/record_writes.h"

#include "base/app_error.h"
#include "base/life_guard.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "base/spawn.h"
#include "core/acct/acct_service.h"
#include "core/acct/mapping/acct_entry_ledger.h"
#include "core/acct/mapping/acct_fund_subject.h"
#include "core/acct/registers/acct_invoice_tax_form.h"
#include "core/attachment/queued_record_attachments.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/custom_category_icons.h"
#include "core/ledger/ledger_categories.h"
#include "core/ledger/ledger_directory.h"
#include "core/ledger/ledger_record_query_wire.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ledger/ledger_write_guard.h"
#include "core/record/record_entry_wire.h"
#include "core/ui/failure_text.h"

#include <cmath>

namespace {

const QString kRecordWritesWhere = QStringLiteral("记账页");
const QString kIgnoredFailure = QStringLiteral("记账页可选操作失败（已忽略）：");
const QString kVoucherFailure = QStringLiteral("记账页加载凭证状态失败（已忽略）：");
const QString kCustomCategoryIcon = QStringLiteral("label_important_outline");
const QString kRecordWritesUpdatePath = QStringLiteral("/mosstally/record/update");
const QString kRecordWritesDeletePath = QStringLiteral("/mosstally/record/delete");

// At most this many pages of this many vouchers are matched to the records of a month.
constexpr int kVoucherPages = 5;
constexpr int kVoucherPageSize = 100;

// The list reads count only code 1000 as success.
const ServiceReadOptions kRecordWritesCodeOnly{.successFlagCounts = false};

void recordWritesLogIgnored(const QString& error) {
    Logger::logWarn(kIgnoredFailure + error);
}

// A JSON number made integral (text holding a number too); 0 for anything else.
qint64 integralOf(const Json& value) {
    const std::optional<double> number = json::number(value);
    // The bound keeps the cast within qint64, which ends near 9.22e18; NaN and infinity have no
    // integer value at all. Cutting goes toward zero, so 12.9 gives 12 and -12.9 gives -12.
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.0e18) return 0;
    return qint64(std::trunc(*number));
}

// The rows of a list reply's "data": null lists nothing, anything but an array is unreadable.
const Json& listRows(const Json& data) {
    // Static because a reference to it is returned. The other return refers into the caller's
    // JSON, which must therefore outlive the use of the rows.
    static const Json empty = Json::array();
    if (data.is_null()) return empty;
    if (!data.is_array()) throw FormatError(QStringLiteral("列表的 data 不是列表"));
    return data;
}

// A row member that must be text when present; `fallback` when missing or null.
QString recordWritesRowText(const Json& row, const char* key, const QString& fallback = QString()) {
    const Json& value = json::member(row, key);
    if (value.is_null()) return fallback;
    // Throwing here ends the calling load before it replaces its stored lists.
    if (!value.is_string()) throw FormatError(QStringLiteral("\"%1\" 不是文本").arg(QLatin1String(key)));
    return json::toQ(value.get<std::string>());
}

// The sums of a month's record rows by "record_date" as the service writes it; rows without one
// are skipped. A row without "is_expense" is an expense, as every record reader takes it. Any row
// that cannot be read makes the whole reply unreadable (empty sums), so a month never shows part
// of its amounts as if they were all.
DailySummaries monthSummariesOf(const Json& data) {
    DailySummaries sums;
    try {
        for (const Json& row : listRows(data)) {
            if (!row.is_object()) throw FormatError(QStringLiteral("记录不是 JSON 对象"));
            const QString key = json::text(json::member(row, "record_date"));
            const Json& amountJson = json::member(row, "amount");
            Money amount;
            if (!amountJson.is_null()) {
                // Text holding a number is refused here, unlike in integralOf; a missing or null
                // amount counts as zero.
                if (!amountJson.is_number()) throw FormatError(QStringLiteral("\"amount\" 不是数字"));
                const std::optional<Money> read = Money::fromJson(amountJson);
                if (!read) throw FormatError(QStringLiteral("\"amount\" 超出范围"));
                amount = *read;
            }
            const Json& expense = json::member(row, "is_expense");
            if (!expense.is_null() && !expense.is_boolean())
                throw FormatError(QStringLiteral("\"is_expense\" 不是布尔值"));
            // The skip comes after the checks, so an unreadable amount empties the month even when
            // its row has no date.
            if (key.isEmpty()) continue;
            DaySummary& day = sums[key];
            // On one date, a row of 30 without the flag goes to the expense side and a row of 100
            // with false to the income side.
            Money& side = expense.is_null() || expense.get<bool>() ? day.expense : day.income;
            side = heldSum(side, amount);
        }
    } catch (const std::exception&) {
        return {};
    }
    return sums;
}

// Works from its own copies of the arguments and touches no RecordWrites member, so it can finish
// after that object is gone. An empty result can mean a month without records as well as a failed
// read.
QCoro::Task<DailySummaries> fetchMonthSummaries(QString phone, QueryParams ledgerQuery, int year, int month) {
    if (phone.isEmpty()) co_return DailySummaries();
    const QDate start(year, month, 1);
    // Stepping back one day from the next month's first gives the last day for every month length:
    // 2024-02-01 leads to 2024-03-01 and then to 2024-02-29.
    const QDate end = start.addMonths(1).addDays(-1);
    QueryParams query{{QStringLiteral("start"), recordDateText(start)},
                      {QStringLiteral("end"), recordDateText(end)}};
    query += ledgerQuery;
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::recordListPath(phone), nullptr,
                             {.reading = kRecordWritesCodeOnly, .query = query});
    if (reply.httpStatus != 200 || !reply.isOk()) co_return DailySummaries();
    co_return monthSummariesOf(reply.data);
}

// A write that did not go through, in the record write wording.
RecordWriteOutcome failedWrite(const ServiceResult& reply) {
    return {RecordWriteOutcome::Kind::failed, failureText(reply, kRecordWriteFailures)};
}

// Writes the month with two digits, as in 2024-03. convertToDraft uses this text as the key into
// the closed periods, so the padding has to match the keys there.
QString recordWritesPeriodOf(QDate day) {
    return QStringLiteral("%1-%2").arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0'));
}

}  // namespace

// Until a ledger list has been loaded, the names hold just the personal ledger.
RecordWrites::RecordWrites(QString phone, LoginManager& loginManager, QObject* parent)
    : QObject(parent),
      phone_(std::move(phone)),
      loginManager_(loginManager),
      ledgerNames_{ledger_names::kPersonal} {}

// What fundChoice needs from the ledger's books. ensureFundData stores it only after both reads
// succeeded, so a set that is present is complete; the options are derived from the subjects.
struct RecordWrites::FundData {
    Json subjects = Json::array();
    Json categoryMap = Json::array();
    Json options = Json::array();
};

// Defined after FundData because deleting the held data needs the complete type.
RecordWrites::~RecordWrites() = default;

QList<RecordCategory> RecordWrites::presetCategories(bool isExpense) const {
    QList<RecordCategory> tiles;
    // The leading :: reaches the free function; without it the name would mean this method. Preset
    // tiles carry no id, since they do not come from the service's category list.
    for (const LedgerCategory& preset : ::presetCategories(isBusinessLedger_, isExpense))
        tiles.append({QString(preset.icon), preset.name.toString(), true, std::nullopt});
    return tiles;
}

// Changes only the lists in memory and sends no request. The next successful loadCustomCategories
// replaces both lists with what the service holds.
void RecordWrites::addCustomTile(const RecordCategory& tile, bool isExpense) {
    (isExpense ? customExpense_ : customIncome_).append(tile);
    emit changed();
}

void RecordWrites::removeCustomTiles(const RecordCategory& tile) {
    // Matches by name and icon, not by id, so a tile that was added without an id is found too.
    const auto same = [&tile](const RecordCategory& t) { return t.name == tile.name && t.icon == tile.icon; };
    customExpense_.removeIf(same);
    customIncome_.removeIf(same);
    emit changed();
}

// ---- the current ledger ----

QString RecordWrites::currentLedgerName() const {
    const auto& session = loginManager_.session();
    // No session and a blank ledger name both mean the personal ledger, so callers need no case of
    // their own for them.
    if (!session || session->currentLedger.trimmed().isEmpty()) return ledger_names::kPersonal;
    return session->currentLedger;
}

QueryParams RecordWrites::currentLedgerQuery() const {
    const auto& session = loginManager_.session();
    const bool shared = session && session->currentLedgerShared;
    return ledgerRecordQueryParams(shared, session ? session->currentLedgerId : std::nullopt,
                                   currentLedgerName());
}

QCoro::Task<std::optional<qint64>> RecordWrites::currentLedgerId() const {
    const auto& session = loginManager_.session();
    // A shared ledger with a positive id is answered from the session. Otherwise the id is looked
    // up by name, which can wait for the service, so callers test afterwards whether their object
    // still lives.
    if (session && session->currentLedgerShared && session->currentLedgerId.value_or(0) > 0)
        co_return std::optional<qint64>(session->currentLedgerId);
    co_return co_await AcctRecordDraftService::ledgerIdForName(phone_, currentLedgerName());
}

bool RecordWrites::isReadOnlySharedWriteTarget(const QString& ledgerName) const {
    const QString name = ledgerName.trimmed();
    if (name.isEmpty()) return false;
    // These names come from the last ledger list that was loaded. The current ledger is also
    // checked through the session, which works before any list has arrived.
    if (readOnlySharedNames_.contains(name)) return true;
    if (name == currentLedgerName()) return isCurrentLedgerReadOnlyShared(loginManager_);
    return false;
}

// ---- loads ----

void RecordWrites::reloadLedgerData() {
    // The three loads run side by side and may finish in any order, so none may rely on another's
    // result. Malformed rows make the category and name loads throw, which ends in the spawn and
    // leaves the other loads running.
    spawn(loadLedgerType(), kRecordWritesWhere);
    spawn(loadCustomCategories(), kRecordWritesWhere);
    spawn(loadLedgerNames(), kRecordWritesWhere);
}

QCoro::Task<> RecordWrites::loadLedgerType() {
    if (phone_.isEmpty()) co_return;
    const LifeGuard alive(this);
    // A newer call raises the counter during the wait, and the older one then gives way: with
    // calls 4 and 5 under way, call 4 finds 5 and stores nothing.
    const quint64 generation = ++ledgerTypeGeneration_;
    co_await LedgerTypeStore::ensureLoaded(phone_);
    // Life is tested first, because the counter is a member and must not be read once the object
    // is gone.
    if (alive.gone() || generation != ledgerTypeGeneration_) co_return;
    const bool business = LedgerTypeStore::isBusiness(phone_, currentLedgerName());
    if (business != isBusinessLedger_) {
        isBusinessLedger_ = business;
        emit changed();
    }
    if (business) {
        // Also started when the kind stayed the same, since one business ledger may have been
        // exchanged for another with different vouchers.
        spawn(loadVoucherStatus(), kRecordWritesWhere);
    } else if (!voucherStatusByRecord_.isEmpty() || !voucherIdByRecord_.isEmpty()) {
        // A voucher load still on its way belongs to the business ledger that was current.
        ++voucherGeneration_;
        voucherStatusByRecord_.clear();
        voucherIdByRecord_.clear();
        emit changed();
    }
}

QCoro::Task<> RecordWrites::loadVoucherStatus() {
    const LifeGuard alive(this);
    const quint64 generation = ++voucherGeneration_;
    const std::optional<qint64> ledgerId = co_await currentLedgerId();
    if (alive.gone() || !ledgerId || generation != voucherGeneration_) co_return;
    // Copied once, so all pages ask for the same month even if shownDay_ changes during the walk.
    // It is read after the wait for the ledger id and thus takes the day shown by then.
    const QDate month = shownDay_;
    QHash<qint64, QString> statuses;
    QHash<qint64, qint64> ids;
    for (int number = 1; number <= kVoucherPages; ++number) {
        try {
            const AcctResult result = co_await AcctService::vouchers(
                phone_, *ledgerId,
                {.year = month.year(), .month = month.month(), .page = number, .limit = kVoucherPageSize});
            if (alive.gone()) co_return;
            if (!result.success()) {
                // A refusal is an answer (the ledger keeps no books); only a failure to get one is logged.
                if (result.code() == codes::kAcctNoCode) Logger::logWarn(kVoucherFailure + result.message());
                // Leaves the loop, not the method: after a refusal on page 3, the matches from
                // pages 1 and 2 are still stored below.
                break;
            }
            const Json& list = result.list();
            for (const Json& voucher : list) {
                if (!voucher.is_object()) continue;
                const qint64 source = integralOf(json::member(voucher, "source_record_id"));
                // A voucher with no usable source record reads as 0 and belongs to no record.
                if (source < 1) continue;
                // When several vouchers name the same record, the one read last sets the status.
                // The status is trimmed and put in capitals, so whoever compares it must use
                // capitals.
                statuses.insert(source, json::text(json::member(voucher, "status")).trimmed().toUpper());
                // A voucher without a positive id still gives its record a status, so a record can
                // be in the first map and not in the second.
                if (const qint64 id = integralOf(json::member(voucher, "id")); id > 0) ids.insert(source, id);
            }
            // A page that is not full is the last one: with 230 vouchers the third page brings 30
            // and no fourth is asked for.
            if (list.size() < size_t(kVoucherPageSize)) break;
        } catch (const std::exception& e) {
            if (alive.gone()) co_return;
            Logger::logWarn(kVoucherFailure + errorText(e));
            break;
        }
    }
    // The page loop tests only for life, so a walk overtaken by a newer load, or by a switch to a
    // ledger that is not business, is dropped here. Until this point readers keep seeing the
    // previous maps.
    if (generation != voucherGeneration_) co_return;
    voucherStatusByRecord_ = std::move(statuses);
    voucherIdByRecord_ = std::move(ids);
    emit vouchersLoaded();
    emit changed();
}

QCoro::Task<> RecordWrites::loadLedgerNames() {
    if (phone_.isEmpty()) co_return;
    const LifeGuard alive(this);
    const quint64 generation = ++namesGeneration_;
    const LedgerListReply list = co_await LedgerDirectory::read(phone_, {.reading = kRecordWritesCodeOnly});
    // A stale list may name a ledger deleted meanwhile; the store's revision brings a new load.
    if (alive.gone() || generation != namesGeneration_ || list.stale) co_return;
    const ServiceResult& reply = list.result;
    // With no answer the old names stay and the failure is logged; a refusal keeps them too,
    // without a log line.
    if (!reply.answered()) {
        recordWritesLogIgnored(reply.error);
        co_return;
    }
    if (!reply.isOk()) co_return;
    // Refers into the list reply, which stays in this coroutine until the end.
    const Json& rows = listRows(reply.data);
    // The two fixed names come first and the service's names follow in its order. A row that
    // repeats one of them, or an earlier row, adds nothing.
    QStringList names{ledger_names::kPersonal, ledger_names::kBusiness};
    for (const Json& row : rows) {
        if (!row.is_object()) throw FormatError(QStringLiteral("账本列表的行不是 JSON 对象"));
        const QString name = recordWritesRowText(row, "name");
        if (!name.isEmpty() && !names.contains(name)) names.append(name);
    }
    // Replaced only after the loop has read every row, so a row that throws leaves the former
    // names and read-only set in place. Both come from the same rows and must be updated together.
    ledgerNames_ = std::move(names);
    readOnlySharedNames_ = readOnlySharedLedgerNamesFromList(rows);
    emit changed();
}

void RecordWrites::noteLedgerRefusal(const ServiceResult& reply, const LedgerAddress& ledger) {
    // Other refusals and plain connection failures leave the current ledger alone. The address is
    // the one the request was made for, taken before the wait, because the session may point to
    // another ledger by now.
    if (!reply.isRefused() || reply.code != codes::kLedgerNotFound) return;
    spawn(loginManager_.leaveMissingCurrentLedger(phone_, ledger), kRecordWritesWhere);
}

QCoro::Task<> RecordWrites::loadCustomCategories() {
    if (phone_.isEmpty()) co_return;
    const LifeGuard alive(this);
    const quint64 generation = ++categoriesGeneration_;
    const LedgerAddress ledger = loginManager_.currentLedgerAddress();
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::categoryListPath(phone_), nullptr,
                             {.reading = kRecordWritesCodeOnly, .query = currentLedgerQuery()});
    if (alive.gone()) co_return;
    // Done before the generation test: an outdated reply still tells that the ledger it asked
    // about is missing.
    noteLedgerRefusal(reply, ledger);
    if (generation != categoriesGeneration_) co_return;
    if (!reply.answered()) {
        recordWritesLogIgnored(reply.error);
        co_return;
    }
    if (!reply.isOk()) co_return;
    QList<RecordCategory> expense;
    QList<RecordCategory> income;
    const QHash<qint64, QString> chosenIcons = custom_category_icons::all();
    for (const Json& row : listRows(reply.data)) {
        if (!row.is_object()) throw FormatError(QStringLiteral("类别列表的行不是 JSON 对象"));
        const Json& system = json::member(row, "is_system");
        // The flag may be a boolean or a number. Missing or null means a custom category, as does
        // 0; a value that gives no integer is taken as 1, so that row counts as a system category
        // and is skipped.
        const bool isSystem = system.is_boolean()
                                  ? system.get<bool>()
                                  : !system.is_null() && json::integer(system).value_or(1) != 0;
        const QString name = recordWritesRowText(row, "name");
        if (isSystem || name.isEmpty()) continue;
        const QString type = recordWritesRowText(row, "type");
        // A missing type is neither of the two, so its row is left out instead of being put under
        // a guessed direction.
        if (type != u"expense" && type != u"income") continue;
        const std::optional<qint64> id = json::integer(json::member(row, "id"));
        // The icon is looked up by category id in the locally chosen ones; a row without an id, or
        // without a choice, gets the default icon.
        const QString icon = id ? chosenIcons.value(*id, kCustomCategoryIcon) : kCustomCategoryIcon;
        (type == u"expense" ? expense : income).append({icon, name, false, id});
    }
    // A custom category named like a preset of its direction and the current kind is the preset.
    const auto withoutPresets = [this](QList<RecordCategory> tiles, bool isExpense) {
        QSet<QString> presets;
        for (const LedgerCategory& preset : ::presetCategories(isBusinessLedger_, isExpense))
            presets.insert(preset.name.toString());
        tiles.removeIf([&presets](const RecordCategory& tile) { return presets.contains(tile.name); });
        return tiles;
    };
    // Both directions are assigned after all rows were read, so one malformed row keeps the
    // earlier tiles of both.
    customExpense_ = withoutPresets(std::move(expense), true);
    customIncome_ = withoutPresets(std::move(income), false);
    emit changed();
}

QCoro::Task<std::optional<QList<RecordEntry>>> RecordWrites::fetchDay(QDate day) {
    if (phone_.isEmpty()) co_return std::nullopt;
    const LifeGuard alive(this);
    // One counter numbers the fetches of all days, while latestDayFetch_ keeps the newest number
    // for each day. If day A gets 1, day B 2 and day A again 3, reply 1 is dropped, but reply 2
    // still counts.
    const quint64 generation = ++dayFetchSerial_;
    latestDayFetch_.insert(day, generation);
    QueryParams query{{QStringLiteral("date"), recordDateText(day)}};
    query += currentLedgerQuery();
    const LedgerAddress ledger = loginManager_.currentLedgerAddress();
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::recordListPath(phone_), nullptr,
                             {.reading = kRecordWritesCodeOnly, .query = query});
    if (alive.gone()) co_return std::nullopt;
    noteLedgerRefusal(reply, ledger);
    // When the newest fetch of the day has finished and removed its entry, an older one still on
    // its way reads 0 here and is dropped as well.
    if (latestDayFetch_.value(day) != generation) co_return std::nullopt;
    latestDayFetch_.remove(day);
    if (!reply.answered()) {
        recordWritesLogIgnored(reply.error);
        co_return std::nullopt;
    }
    // No value means that there was no usable answer, which the caller can tell apart from a day
    // that was read.
    if (!reply.isOk()) co_return std::nullopt;
    // A reply of the wrong shape throws here, before the list changes; the spawn logs it.
    co_return readRecordRows(reply.data, RecordDaySource::requestedDay(day));
}

QCoro::Task<DailySummaries> RecordWrites::monthSummaries(int year, int month) const {
    // The phone and query are copied into the called coroutine, so the returned task no longer
    // depends on this object.
    return fetchMonthSummaries(phone_, currentLedgerQuery(), year, month);
}

// Uses no member after the wait, so it needs no life guard. No value means the question stays
// open, which differs from an answer of false.
QCoro::Task<std::optional<bool>> RecordWrites::attachmentFlag(qint64 recordId) {
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::attachmentListPath(recordId));
    if (!reply.answered()) {
        recordWritesLogIgnored(reply.error);
        co_return std::nullopt;
    }
    // The code is not asked: a list that came says whether there are attachments.
    if (!(reply.data.is_null() || reply.data.is_array())) co_return std::nullopt;
    // Null data and an empty list both answer false; a list with at least one row answers true.
    co_return reply.data.is_array() && !reply.data.empty();
}

QCoro::Task<> RecordWrites::ensureFundData() {
    // Data already held is used without asking the service again.
    if (fundData_) co_return;
    const LifeGuard alive(this);
    try {
        const std::optional<qint64> ledgerId = co_await currentLedgerId();
        if (alive.gone() || !ledgerId) co_return;
        const AcctResult subjects = co_await AcctService::subjects(phone_, *ledgerId);
        if (alive.gone()) co_return;
        const AcctResult categoryMap = co_await AcctService::categoryMap(phone_, *ledgerId);
        // Otherwise the next business sheet asks again.
        if (alive.gone() || !subjects.success() || !categoryMap.success()) co_return;
        auto data = std::make_unique<FundData>();
        data->subjects = subjects.list();
        data->categoryMap = categoryMap.list();
        // Built from the copy just stored in the data, so the options and the subjects come from
        // the same reply.
        data->options = acctFundSubjectOptions(data->subjects);
        // Stored last and in one step, so fundChoice finds either nothing or a complete set, never
        // subjects without their category map.
        fundData_ = std::move(data);
    } catch (const std::exception& e) {
        Logger::logWarn(kIgnoredFailure + errorText(e));
    }
}

RecordFundChoice RecordWrites::fundChoice(bool isExpense, const QString& category) const {
    const FundData empty;
    // Before the data has arrived, or after a failed load, the choice is made from empty lists, so
    // this can be called at any time.
    const FundData& data = fundData_ ? *fundData_ : empty;
    const AcctFundChoice choice = acctRecordFundChoice(isBusinessLedger_, isExpense, category,
                                                       data.categoryMap, data.subjects, data.options);
    RecordFundChoice typed{.code = choice.code};
    for (const Json& option : choice.options)
        typed.options.append({json::text(option, "code"), json::text(option, "name")});
    return typed;
}

// ---- writes ----

QCoro::Task<RecordSaveResult> RecordWrites::save(RecordEntry record, NewRecordAttachments attachments) {
    // The read-only state and the shared id are taken from the session before any wait and handed
    // over by value. A ledger switch during the save therefore cannot redirect the record.
    const bool readOnly = isReadOnlySharedWriteTarget(record.ledger);
    // Only the current ledger, when it is shared, goes with its id.
    const std::optional<qint64> sharedLedgerId = loginManager_.sharedLedgerIdOf(record.ledger);
    return saveDetached(phone_, readOnly, sharedLedgerId, std::move(record), std::move(attachments));
}

QCoro::Task<RecordSaveResult> RecordWrites::saveDetached(QString phone, bool readOnly,
                                                         std::optional<qint64> sharedLedgerId,
                                                         RecordEntry record,
                                                         NewRecordAttachments attachments) {
    RecordSaveResult result;
    if (readOnly) {
        result.outcome.readOnlyRejected = true;
    } else {
        // Set before the body is built, because the same id goes to the service and later connects
        // a queued save with its attachments. An id the record already has is kept, so a repeated
        // save stays recognizable as the same one.
        if (!record.clientRequestId) record.clientRequestId = newRecordRequestId();
        result.outcome = co_await postRecordSave(recordSaveBody(phone, record, sharedLedgerId));
    }
    const RecordSaveOutcome& outcome = result.outcome;
    // The attachments go one after another, in the background.
    if (outcome.id && !attachments.isEmpty()) {
        // The mark is set when the uploads are started, not when they are done; the returned
        // record already shows it.
        record.hasAttachment = true;
        spawn(attachToSavedRecord(*outcome.id, attachments), kRecordWritesWhere);
    } else if (outcome.queuedOffline && !attachments.isEmpty()) {
        // Uploaded with the queued record (by its request id) once the service takes it.
        result.attachmentsLost = !co_await QueuedRecordAttachments::keep(
            phone, record.clientRequestId.value_or(QString()), attachments);
        // Reached when the files could not be kept for the queued record. The save itself still
        // counts as queued, and the flag tells the caller that only the attachments are missing.
        if (result.attachmentsLost) co_await discardPickedFiles(attachments);
    } else {
        // Takes the remaining cases, among them a read-only rejection and a failed save, where no
        // record exists that the picked files could join.
        spawn(discardPickedFiles(attachments), kRecordWritesWhere);
    }
    // Moved last, as the branches above still need its request id and may set its mark. The caller
    // gets the record back with both.
    result.record = std::move(record);
    co_return result;
}

QCoro::Task<RecordWriteOutcome> RecordWrites::update(RecordEntry updated) {
    // A record without an id has no counterpart the service could change, so nothing is sent. The
    // caller can tell this from a failure by the kind.
    if (!updated.id) co_return RecordWriteOutcome{RecordWriteOutcome::Kind::skipped, {}};
    if (isReadOnlySharedWriteTarget(updated.ledger))
        co_return RecordWriteOutcome{RecordWriteOutcome::Kind::readOnly, {}};
    Json body = recordUpdateBody(updated, loginManager_.sharedLedgerIdOf(updated.ledger));
    const ServiceResult reply =
        co_await callService(ServiceMethod::post, kRecordWritesUpdatePath, std::move(body));
    if (reply.isOk()) co_return RecordWriteOutcome{};
    // Only a missing answer is logged; a refusal reaches the caller through the outcome's text
    // alone.
    if (!reply.answered()) Logger::logWarn(QStringLiteral("记账页修改记录失败：") + reply.error);
    co_return failedWrite(reply);
}

QCoro::Task<RecordWriteOutcome> RecordWrites::remove(RecordEntry entry) {
    if (!entry.id) co_return RecordWriteOutcome{RecordWriteOutcome::Kind::skipped, {}};
    if (isReadOnlySharedWriteTarget(entry.ledger))
        co_return RecordWriteOutcome{RecordWriteOutcome::Kind::readOnly, {}};
    Json body = Json::object();
    // The id alone names the record to the service; the entry's ledger serves just for the
    // read-only check above.
    body["id"] = *entry.id;
    const ServiceResult reply =
        co_await callService(ServiceMethod::post, kRecordWritesDeletePath, std::move(body));
    if (reply.isOk()) co_return RecordWriteOutcome{};
    if (!reply.answered()) Logger::logWarn(QStringLiteral("记账页删除记录失败：") + reply.error);
    co_return failedWrite(reply);
}

QCoro::Task<std::optional<AcctRecordDraftNotice>> RecordWrites::draftFor(RecordEntry entry, qint64 recordId,
                                                                         QString fundSubjectCode,
                                                                         bool refresh) {
    // The id comes as an argument because a freshly saved entry need not carry it yet. Entries
    // that are not posted get no draft.
    if (!entry.isPosted || recordId <= 0) co_return std::nullopt;
    const LifeGuard alive(this);
    const QString phone = phone_;
    // Read before the wait, so the id belongs to the session as it was when the draft was asked
    // for.
    const std::optional<qint64> sharedLedgerId = loginManager_.sharedLedgerIdOf(entry.ledger);
    co_await LedgerTypeStore::ensureLoaded(phone);
    if (alive.gone()) co_return std::nullopt;
    // The record's own ledger decides, not the current one.
    if (!acctEntryLedgerOf(entry.ledger, phone).isBusiness()) co_return std::nullopt;
    // No member is used after this wait, so life is not tested again.
    const std::optional<AcctRecordDraftOutcome> outcome =
        co_await AcctRecordDraftService::generateForLedgerName(
            {.amount = entry.amount,
             .category = entry.category,
             .description = entry.description,
             .fundSubjectCode = fundSubjectCode,
             .isExpense = entry.isExpense,
             .ledgerId = sharedLedgerId,
             .ledgerName = entry.ledger,
             .phone = phone,
             .recordId = recordId,
             .voucherDate = recordDateText(entry.date.date())});
    if (!outcome) co_return std::nullopt;
    co_return acctRecordDraftNotice(*outcome, refresh);
}

QCoro::Task<RecordDraftConversion> RecordWrites::convertToDraft(RecordEntry entry) {
    RecordDraftConversion conversion;
    // Here, and when the object is gone after a wait, the conversion goes back with its initial
    // kind, and no draft was requested.
    if (!entry.id) co_return conversion;
    const LifeGuard alive(this);
    const std::optional<qint64> ledgerId = co_await currentLedgerId();
    if (alive.gone()) co_return conversion;
    const QDate day = entry.date.date();
    // Set before the checks below, so an answer of noLedgerId or periodClosed also carries the
    // period.
    conversion.period = recordWritesPeriodOf(day);
    if (!ledgerId) {
        conversion.kind = RecordDraftConversion::Kind::noLedgerId;
        co_return conversion;
    }
    const QHash<QString, bool> closed = co_await acctFetchClosedPeriods(*ledgerId, phone_, day.year());
    if (alive.gone()) co_return conversion;
    // A period missing from the map reads as false and counts as open. For a record of 2024-03-15
    // the whole year 2024 is fetched and 2024-03 is looked up.
    if (closed.value(conversion.period)) {
        conversion.kind = RecordDraftConversion::Kind::periodClosed;
        co_return conversion;
    }
    // Says only that a draft was requested; what came of it stands in the outcome.
    conversion.kind = RecordDraftConversion::Kind::tried;
    conversion.outcome =
        co_await AcctRecordDraftService::generateForLedgerName({.amount = entry.amount,
                                                                .category = entry.category,
                                                                .description = entry.description,
                                                                .isExpense = entry.isExpense,
                                                                .ledgerId = ledgerId,
                                                                .ledgerName = entry.ledger,
                                                                .phone = phone_,
                                                                .recordId = *entry.id,
                                                                .voucherDate = recordDateText(day)});
    co_return conversion;
}
