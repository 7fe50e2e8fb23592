/*
 * Turns a saved record into a voucher draft or a register entry, and takes the draft back when the
 * record is no longer posted. syncRecord picks between generateForLedgerName and
 * removeDraftForRecord; both find the ledger id first when the caller has none. Generation then
 * branches on the book type: BASIC books post one register entry, while other books, unknown types
 * included, go through the category map, build two entry lines, save the voucher and bind the
 * attachments. Book types, register maps and ledger ids are cached in process-wide hashes guarded
 * by one generation counter, with no locks, so everything must stay on the event loop.
 */
#include "core/acct/mapping/acct_record_draft_wire.h"

#include "base/acct_books_start_text.h"
#include "base/app_error.h"
#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "base/test_reset.h"
#include "core/acct/acct_book_rows.h"
#include "core/acct/acct_service.h"
#include "core/acct/mapping/acct_entry_ledger.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/ledger_access.h"
#include "core/foundation/startup/startup.h"
#include "core/ledger/ledger_directory.h"
#include "core/ledger/ledger_type_store.h"

#include <QRegularExpression>
#include <cmath>

namespace {

const QString kBasicBookType = QStringLiteral("BASIC");
// Upper case on purpose: fetchVoucherForRecord upper-cases the service's status before
// removeDraftForRecord compares it with this text.
const QString kDraftStatus = QStringLiteral("DRAFT");
const QString kRecordSource = QStringLiteral("record");
const QString kSimpleLedgerPath = QStringLiteral("/mosstally/api/acct/simple-ledger");

// The category-to-register maps read so far, per phone and ledger.
QHash<QString, Json>& acctRecordDraftBookMaps() {
    // Lives outside the class because the free function acctRecordDraftBookMap fills it while
    // invalidate and resetForTesting empty it. The static is never destroyed before process exit,
    // so a reference to it may be held across a co_await; an iterator into it may not, since other
    // coroutines can change the hash meanwhile.
    static QHash<QString, Json> maps;
    return maps;
}

// Rises with every invalidation, so a read that began before one stores nothing.
quint64& acctRecordDraftGeneration() {
    // One counter serves all ledgers and all three caches. Invalidating ledger 5 therefore also
    // stops a running read for ledger 7 from being stored; that read still answers its caller, and
    // the next lookup simply asks the service again.
    static quint64 generation = 0;
    return generation;
}

// The "#" keeps the two numbers apart: phone 100 with ledger 23 gives "100#23", while phone 1002
// with ledger 3 gives "1002#3"; joined directly, both would be "10023". Both register-map and
// book-type lookups use this key, and invalidate must build the same one to hit them.
QString ledgerKey(const QString& phone, qint64 ledgerId) {
    return phone + u'#' + QString::number(ledgerId);
}

QString acctRecordDraftNameKey(const QString& phone, const QString& ledgerName) {
    return phone + u'#' + ledgerName;
}

// The text form of a value read as a whole decimal number.
std::optional<qint64> acctRecordDraftWholeNumber(const Json& value) {
    // The text "12" gives 12; "12.5", "abc", an empty text and anything beyond the qint64 range
    // give none. Zero and negative numbers pass, so callers that need a real id check the range
    // themselves.
    bool ok = false;
    const qint64 number = json::text(value).toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// The direction of a category-to-subject row, read more widely than the mapping rules read it:
// the texts "false" and "income" are income too.
bool acctExpenseFlag(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    // The fraction is dropped before the test, so 0.5 reads as 0 and means income, while 1.0 means
    // expense. Booleans were handled above because a JSON boolean is not a number.
    if (value.is_number_float()) return std::trunc(value.get<double>()) != 0;
    if (value.is_number()) return value != 0;
    // Only the three texts below mean income. Every other text, the empty one included, counts as
    // expense, so a row without a readable direction can match expense records only.
    const QString text = json::text(value).trimmed().toLower();
    return text != u"0" && text != u"false" && text != u"income";
}

AcctRecordDraftOutcome acctRecordDraftOutcomeOf(AcctRecordDraftStatus status, QString message = QString(),
                                                std::optional<qint64> voucherId = std::nullopt) {
    return {status, voucherId, std::move(message)};
}

}  // namespace

QString acctNormalizeLedgerName(const QString& name) {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || trimmed == ledger_names::kAll ? ledger_names::kPersonal : trimmed;
}

QString acctNormalizeVoucherDate(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    // Trimming comes first, so " 2024-05-01 " is kept as "2024-05-01", while "2024-5-1" misses the
    // pattern and becomes today. Today comes from Clock rather than the system directly, which
    // keeps the fallback in step with the app's own idea of now.
    const QString trimmed = text.trimmed();
    if (pattern.match(trimmed).hasMatch()) return trimmed;
    return recordDateText(Clock::instance().now().date());
}

QString acctDraftSummaryFor(const QString& category, const QString& description, bool isExpense) {
    // A note wins whole, with no category or direction added. Without one, category "餐饮" on an
    // expense gives "餐饮支出", so the result is never empty.
    const QString note = description.trimmed();
    if (!note.isEmpty()) return note;
    const QString name = category.trimmed();
    if (!name.isEmpty()) return name + (isExpense ? QStringLiteral("支出") : QStringLiteral("收入"));
    return isExpense ? QStringLiteral("日常支出") : QStringLiteral("日常收入");
}

std::optional<AcctRecordDraftNotice> acctRecordDraftNotice(const AcctRecordDraftOutcome& outcome,
                                                           bool refresh) {
    using namespace std::chrono_literals;
    // The switch has no default, so the compiler can warn when a new status is added without a
    // decision about its notice. The return after it covers values outside the enumeration.
    switch (outcome.status) {
        case AcctRecordDraftStatus::created:
            return AcctRecordDraftNotice{QStringLiteral("已生成记账凭证草稿，可在「记账凭证」中确认")};
        case AcctRecordDraftStatus::noMapping:
            if (refresh) return std::nullopt;
            // Saving a mapping later makes no drafts by itself: the toast names the way that does.
            return AcctRecordDraftNotice{
                QStringLiteral("这条流水还没有科目映射：先到「类别 → 科目映射」配置，"
                               "再在记账页的「数据」里长按这条流水，选「转为草稿凭证」"
                               "生成凭证草稿"),
                6s};
        case AcctRecordDraftStatus::periodClosed:
            // The same code refuses a day before the books start: its own text says so, where the
            // closed month's would send the user looking for a close that never happened.
            if (acctIsBeforeBooksStartMessage(outcome.message))
                return AcctRecordDraftNotice{outcome.message, 5s};
            return AcctRecordDraftNotice{
                QStringLiteral("该月已结账，不能生成凭证草稿；请把流水日期改到未结账期间"), 5s};
        case AcctRecordDraftStatus::registeredToBasicBook:
            return AcctRecordDraftNotice{outcome.message.isEmpty()
                                             ? QStringLiteral("已登记到第三档账册")
                                             : QStringLiteral("已登记到第三档账册的「") + outcome.message +
                                                   QStringLiteral("」")};
        case AcctRecordDraftStatus::noBookMapping:
            if (refresh) return std::nullopt;
            return AcctRecordDraftNotice{
                QStringLiteral("这条流水的类别还没有账册映射，先到「类别 → 账册映射」配置后即可登记"), 4s};
        case AcctRecordDraftStatus::refreshed:
        case AcctRecordDraftStatus::notEnabled:
        case AcctRecordDraftStatus::failed:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Json> acctFindRecordMapping(const Json& rows, const QString& category, bool isExpense) {
    if (!rows.is_array()) return std::nullopt;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        // The row's category is trimmed, the caller's is compared as given, and case matters. The
        // first matching row wins, so the order of the service's list decides between duplicates.
        // The row is returned even when its subject codes are blank; acctBuildDraftEntries finds
        // that out.
        if (json::text(row, "category").trimmed() == category &&
            acctExpenseFlag(json::member(row, "is_expense")) == isExpense)
            return row;
    }
    return std::nullopt;
}

Json acctBuildDraftEntries(const AcctDraftEntryInput& input) {
    QString debitCode = json::text(input.row, "subject_code").trimmed();
    QString creditCode = json::text(input.row, "counter_subject_code").trimmed();
    const QString fund = input.fundSubjectCode.trimmed();
    // Money leaves through the credit side of an expense and arrives on the debit side of an
    // income, so the picked fund subject replaces exactly that side. With a row of debit 5001 and
    // credit 1001 and fund 1002, an expense becomes 5001 / 1002 and an income 1002 / 1001. Doing
    // this before the check below lets a row whose money side is blank still be used.
    if (!fund.isEmpty()) (input.isExpense ? creditCode : debitCode) = fund;
    if (debitCode.isEmpty() || creditCode.isEmpty() || input.amount <= Money()) return Json::array();

    // Rounded once and used for both lines, so debit and credit are equal by construction.
    // Rounding each side on its own would put the balance of the voucher at risk.
    const Json amount = input.amount.roundedToCents().toJson();
    const auto entry = [&input](const QString& code, const Json& debit, const Json& credit) {
        Json line = Json::object();
        line["summary"] = json::str(input.summary);
        line["subject_code"] = json::str(code);
        line["debit"] = debit;
        line["credit"] = credit;
        return line;
    };
    return Json::array({entry(debitCode, amount, 0.0), entry(creditCode, 0.0, amount)});
}

QCoro::Task<std::optional<AcctRecordDraftOutcome>> AcctRecordDraftService::generateForLedgerName(
    AcctRecordDraftRequest request) {
    if (request.ledgerId.value_or(0) < 1) {
        // The name is normalised here because ledgerIdForName refuses "" and "全部" outright; after
        // normalising, both look up the personal ledger instead. Calling it with the raw name
        // would give no draft for records that carry no ledger name.
        request.ledgerId =
            co_await ledgerIdForName(request.phone, acctNormalizeLedgerName(request.ledgerName));
        if (!request.ledgerId) co_return std::nullopt;
    }
    request.voucherDate = acctNormalizeVoucherDate(request.voucherDate);
    co_return co_await generateForRecord(std::move(request));
}

void AcctRecordDraftService::triggerForLedgerName(AcctRecordDraftRequest request) {
    // A QCoro task starts running when it is called and goes on when the returned task is dropped,
    // so nothing needs to be kept here. The request is moved into the coroutine, which then owns
    // it past the caller's return.
    if (request.recordId > 0 && request.amount > Money()) runInBackground(std::move(request));
}

QCoro::Task<> AcctRecordDraftService::runInBackground(AcctRecordDraftRequest request) {
    // Nobody awaits this task, so an exception leaving it would be lost; it is caught and logged
    // here instead.
    try {
        co_await generateForLedgerName(std::move(request));
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("合规凭证草稿：后台生成失败"),
                        {.error = errorText(e), .stackTrace = exceptionTrace(e)});
    }
}

QCoro::Task<AcctRecordDraftOutcome> AcctRecordDraftService::generateForRecord(
    AcctRecordDraftRequest request) {
    const qint64 ledgerId = request.ledgerId.value_or(0);
    if (request.recordId < 1 || request.amount <= Money() || ledgerId < 1)
        co_return acctRecordDraftOutcomeOf(AcctRecordDraftStatus::failed);

    // Built before the branch below because the register path moves the request away.
    const QString summary = acctDraftSummaryFor(request.category, request.description, request.isExpense);
    // An unreadable profile gives "", which is not BASIC, so the record then goes the voucher way
    // and the category map read decides whether anything is made.
    const QString bookType = co_await bookTypeOf(request.phone, ledgerId);
    if (bookType == kBasicBookType)
        co_return co_await registerToBasicBook(std::move(request), ledgerId, summary);

    const AcctResult map = co_await AcctService::categoryMap(request.phone, ledgerId);
    if (!map.success()) co_return acctRecordDraftOutcomeOf(AcctRecordDraftStatus::notEnabled);
    const std::optional<Json> row = acctFindRecordMapping(map.list(), request.category, request.isExpense);
    if (!row) co_return acctRecordDraftOutcomeOf(AcctRecordDraftStatus::noMapping);
    Json entries = acctBuildDraftEntries({.fundSubjectCode = request.fundSubjectCode,
                                          .isExpense = request.isExpense,
                                          .row = *row,
                                          .summary = summary,
                                          .amount = request.amount});
    // A row was found but gives no usable pair of subjects. The amount was already checked above,
    // so a blank code is what leads here, and it is reported just like a missing row.
    if (entries.empty()) co_return acctRecordDraftOutcomeOf(AcctRecordDraftStatus::noMapping);

    Json body = Json::object();
    body["phone"] = json::str(request.phone);
    body["ledger_id"] = ledgerId;
    body["voucher_date"] = json::str(request.voucherDate);
    body["entries"] = std::move(entries);
    body["source"] = json::str(kRecordSource);
    // Together with the source this ties the voucher to the record; fetchVoucherForRecord later
    // finds the voucher by the same record id.
    body["source_record_id"] = request.recordId;
    const AcctResult saved = co_await AcctService::saveVoucher(std::move(body));
    if (!saved.success()) {
        co_return acctRecordDraftOutcomeOf(saved.code() == codes::kPeriodClosed
                                               ? AcctRecordDraftStatus::periodClosed
                                               : AcctRecordDraftStatus::failed,
                                           saved.message());
    }
    const std::optional<qint64> voucherId =
        acctRecordDraftWholeNumber(json::member(saved.data(), "voucher_id"));
    const Json& createdFlag = json::member(saved.data(), "created");
    // Only an explicit JSON false means an existing draft was updated. When the member is absent
    // or of another type, the draft counts as newly created and the user is told so.
    const bool created = !(createdFlag.is_boolean() && !createdFlag.get<bool>());
    // Binding needs the id from the save reply, so it can only come after it. Without a usable id
    // the attachments are left alone and the draft still counts as made. The binding catches its
    // own errors, so it cannot turn a saved draft into a failure.
    if (voucherId && *voucherId > 0)
        co_await bindRecordAttachmentsToVoucher(ledgerId, request.phone, request.recordId, *voucherId);
    co_return acctRecordDraftOutcomeOf(
        created ? AcctRecordDraftStatus::created : AcctRecordDraftStatus::refreshed, QString(), voucherId);
}

QCoro::Task<AcctRecordDraftOutcome> AcctRecordDraftService::registerToBasicBook(
    AcctRecordDraftRequest request, qint64 ledgerId, QString summary) {
    // A failed read arrives as an empty array, the same value as a ledger without any rows.
    const Json rows = co_await acctRecordDraftBookMap(request.phone, ledgerId);
    const QString book = acctBookForCategory(rows, request.category, request.isExpense);
    if (book.isEmpty()) co_return acctRecordDraftOutcomeOf(AcctRecordDraftStatus::noBookMapping);
    // Read only once a register is known, which spares the request when the category has none. The
    // entry has room for one attachment, so the first valid id is used; with none, "attachment_id"
    // is left out of the body.
    const std::optional<qint64> attachmentId = co_await firstRecordAttachmentId(request.recordId);

    Json body = Json::object();
    body["phone"] = json::str(request.phone);
    body["ledger_id"] = ledgerId;
    body["book"] = json::str(book);
    body["date"] = json::str(request.voucherDate);
    body["summary"] = json::str(summary);
    // The register keeps the record's own amount, not rounded.
    body["amount"] = request.amount.toJson();
    body["direction"] = request.isExpense ? "EXPENSE" : "INCOME";
    body["source"] = json::str(kRecordSource);
    body["record_id"] = request.recordId;
    if (attachmentId) body["attachment_id"] = *attachmentId;
    const AcctResult result = co_await AcctService::rawPost(kSimpleLedgerPath, std::move(body));
    if (result.success())
        co_return acctRecordDraftOutcomeOf(AcctRecordDraftStatus::registeredToBasicBook, book);
    co_return acctRecordDraftOutcomeOf(result.code() == codes::kPeriodClosed
                                           ? AcctRecordDraftStatus::periodClosed
                                           : AcctRecordDraftStatus::failed,
                                       result.message());
}

QCoro::Task<QList<qint64>> AcctRecordDraftService::recordAttachmentIds(qint64 recordId) {
    QList<qint64> ids;
    try {
        // The list is read whatever its code.
        const ServiceResult result =
            co_await callService(ServiceMethod::get, ApiConfig::attachmentListPath(recordId));
        // The throw goes no further than the catch below; it brings an unanswered request into the
        // same log line as other errors. Callers then see an empty list, as for a record without
        // attachments.
        if (!result.answered()) throw NetworkError(result.error);
        if (result.data.is_array()) {
            for (const Json& attachment : result.data) {
                if (!attachment.is_object()) continue;
                const std::optional<qint64> id = acctRecordDraftWholeNumber(json::member(attachment, "id"));
                // Ids below 1 and repeats are dropped while the order of the list is kept, which
                // firstRecordAttachmentId relies on: ids 0, 7, 7, 9 become 7, 9 and the register
                // gets 7.
                if (id && *id >= 1 && !ids.contains(*id)) ids.append(*id);
            }
        }
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("合规账簿：流水附件读取失败"), {.error = errorText(e)});
    }
    co_return ids;
}

QCoro::Task<std::optional<qint64>> AcctRecordDraftService::firstRecordAttachmentId(qint64 recordId) {
    const QList<qint64> ids = co_await recordAttachmentIds(recordId);
    co_return ids.isEmpty() ? std::nullopt : std::optional<qint64>(ids.first());
}

QCoro::Task<> AcctRecordDraftService::bindRecordAttachmentsToVoucher(qint64 ledgerId, QString phone,
                                                                     qint64 recordId, qint64 voucherId) {
    // The voucher is already saved when this runs, so a refusal or an exception is only logged.
    // Letting one out would make generateForRecord lose the outcome of a draft that exists.
    try {
        const QList<qint64> ids = co_await recordAttachmentIds(recordId);
        if (ids.isEmpty()) co_return;
        Json body = Json::object();
        body["phone"] = json::str(phone);
        body["ledger_id"] = ledgerId;
        body["voucher_id"] = voucherId;
        body["attachment_ids"] = Json(std::vector<qint64>(ids.begin(), ids.end()));
        body["action"] = "bind";
        const AcctResult result = co_await AcctService::bindVoucherAttachment(std::move(body));
        if (!result.success()) {
            Logger::logWarn(
                QStringLiteral("合规凭证草稿：原始凭证附件挂接失败（不影响草稿）：") + result.message(),
                {.logger = log_names::kAcct});
            co_return;
        }
        const qint64 bound = json::integerOr(result.data(), "bound", 0);
        Logger::logInfo(QStringLiteral("合规凭证草稿：已把流水附件挂到凭证（bound=%1，voucher_id=%2）")
                            .arg(bound)
                            .arg(voucherId),
                        {.logger = log_names::kAcct});
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("合规凭证草稿：原始凭证附件挂接异常（不影响草稿）"),
                        {.error = errorText(e), .logger = log_names::kAcct});
    }
}

QCoro::Task<AcctRecordDraftRemoval> AcctRecordDraftService::removeDraftForRecord(AcctRecordDraftKey key) {
    if (key.recordId <= 0) co_return AcctRecordDraftRemoval::noDraft;
    qint64 ledgerId = key.ledgerId.value_or(0);
    if (ledgerId < 1) {
        const std::optional<qint64> found =
            co_await ledgerIdForName(key.phone, acctNormalizeLedgerName(key.ledgerName));
        if (!found) co_return AcctRecordDraftRemoval::noDraft;
        ledgerId = *found;
    }
    // A failed lookup gives the same empty value as no voucher, so it ends as noDraft and no
    // delete is sent.
    const AcctRecordVoucher voucher = co_await fetchVoucherForRecord(ledgerId, key.phone, key.recordId);
    if (voucher.voucherId <= 0) co_return AcctRecordDraftRemoval::noDraft;
    // A voucher of unknown status counts as a draft; one that moved on stays, without a request.
    if (!voucher.status.isEmpty() && voucher.status != kDraftStatus)
        co_return AcctRecordDraftRemoval::notAllowed;

    // Only the delete needs guarding, as both lookups above catch their own errors. A reply with
    // any code other than success means notAllowed; only an exception means failed.
    try {
        Json body = Json::object();
        body["phone"] = json::str(key.phone);
        body["ledger_id"] = ledgerId;
        body["voucher_id"] = voucher.voucherId;
        const AcctResult result = co_await AcctService::deleteVoucher(std::move(body));
        if (result.success()) co_return AcctRecordDraftRemoval::removed;
        Logger::logInfo(QStringLiteral("合规凭证草稿：流水 %1 的草稿未删除（业务码 %2）")
                            .arg(key.recordId)
                            .arg(result.code()));
        co_return AcctRecordDraftRemoval::notAllowed;
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("合规凭证草稿：删除草稿失败"), {.error = errorText(e)});
        co_return AcctRecordDraftRemoval::failed;
    }
}

QCoro::Task<AcctRecordVoucher> AcctRecordDraftService::fetchVoucherForRecord(qint64 ledgerId, QString phone,
                                                                             qint64 recordId) {
    if (recordId <= 0) co_return AcctRecordVoucher();
    try {
        const AcctResult result = co_await AcctService::voucherBySource(phone, ledgerId, recordId);
        if (!result.success()) co_return AcctRecordVoucher();
        const qint64 voucherId =
            acctRecordDraftWholeNumber(json::member(result.data(), "voucher_id")).value_or(0);
        if (voucherId < 1) co_return AcctRecordVoucher();
        co_return AcctRecordVoucher{json::text(result.data(), "status").trimmed().toUpper(), voucherId};
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("合规凭证草稿：按流水查询凭证失败"), {.error = errorText(e)});
        co_return AcctRecordVoucher();
    }
}

QCoro::Task<std::optional<qint64>> AcctRecordDraftService::ledgerIdForName(QString phone,
                                                                           QString ledgerName) {
    if (ledgerName.isEmpty() || ledgerName == ledger_names::kAll) co_return std::nullopt;
    const QString key = acctRecordDraftNameKey(phone, ledgerName);
    if (const auto it = ledgerIds_.constFind(key); it != ledgerIds_.constEnd()) co_return *it;

    // Taken before the request goes out. If invalidate or resetForTesting runs while the reply is
    // awaited, the counter no longer matches and the old reply is not stored over the cleared
    // cache.
    const quint64 generation = acctRecordDraftGeneration();
    QHash<QString, qint64> read;
    try {
        // The list is read whatever its code.
        const ServiceResult result = (co_await LedgerDirectory::read(phone, {.noteInStore = false})).result;
        if (!result.answered()) throw NetworkError(result.error);
        if (result.data.is_array()) {
            for (const Json& ledger : result.data) {
                // Skipping shared ledgers keeps another user's ledger of the same name from taking
                // the place of the user's own. If two own ledgers share a name, the later one in
                // the list stands.
                if (!ledger.is_object() || json::isTrue(ledger, "is_shared")) continue;
                const QString name = json::text(ledger, "name");
                const std::optional<qint64> id = acctRecordDraftWholeNumber(json::member(ledger, "id"));
                if (id && !name.isEmpty()) read.insert(acctRecordDraftNameKey(phone, name), *id);
            }
        }
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("合规凭证草稿：账本列表读取失败"), {.error = errorText(e)});
    }
    // All names of the reply are stored at once, so the next name needs no request. An unanswered
    // request leaves the hash empty, so nothing is stored and no miss is remembered.
    if (generation == acctRecordDraftGeneration()) ledgerIds_.insert(read);
    // Searches the fresh reply rather than the cache, so the caller gets its answer even when the
    // generation check kept it from being stored.
    if (const auto it = read.constFind(key); it != read.constEnd()) co_return *it;
    co_return std::nullopt;
}

QCoro::Task<QString> AcctRecordDraftService::bookTypeOf(QString phone, qint64 ledgerId) {
    const QString key = ledgerKey(phone, ledgerId);
    // The copy matters: the entry may be removed by invalidate once this coroutine has finished.
    if (const auto it = bookTypes_.constFind(key); it != bookTypes_.constEnd()) co_return QString(*it);

    const quint64 generation = acctRecordDraftGeneration();
    try {
        const AcctResult result = co_await AcctService::profile(phone, ledgerId);
        if (!result.success()) co_return QString();
        const QString type = acctNormalizeBookType(json::member(result.data(), "book_type"));
        // An empty type is not kept, so an unknown book type is asked for again at the next record
        // instead of sending a BASIC ledger down the voucher path for good.
        if (!type.isEmpty() && generation == acctRecordDraftGeneration()) bookTypes_.insert(key, type);
        co_return type;
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("合规账簿：账套建账类型读取失败"), {.error = errorText(e)});
        co_return QString();
    }
}

QCoro::Task<Json> acctRecordDraftBookMap(QString phone, qint64 ledgerId) {
    QHash<QString, Json>& bookMaps = acctRecordDraftBookMaps();
    const QString key = ledgerKey(phone, ledgerId);
    if (const auto it = bookMaps.constFind(key); it != bookMaps.constEnd()) co_return Json(*it);

    const quint64 generation = acctRecordDraftGeneration();
    try {
        const AcctResult result = co_await AcctService::categoryBookMap(phone, ledgerId);
        if (!result.success()) co_return Json::array();
        // A successful empty map is cached too. A category mapped afterwards stays unseen until
        // invalidate is called for this ledger, which is why screens that save the map must call
        // it.
        if (generation == acctRecordDraftGeneration()) bookMaps.insert(key, result.list());
        co_return Json(result.list());
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("合规账簿：类别 → 账册映射读取失败"), {.error = errorText(e)});
        co_return Json::array();
    }
}

QCoro::Task<AcctRecordSync> AcctRecordDraftService::syncRecord(QString phone, RecordEntry record,
                                                               AcctRecordSyncOptions options) {
    if (!record.id || *record.id < 1) co_return AcctRecordSync();
    // Must finish before acctEntryLedgerOf, which judges whether the ledger is a business one from
    // the loaded kinds.
    co_await LedgerTypeStore::ensureLoaded(phone);
    const AcctEntryLedger ledger = acctEntryLedgerOf(record.ledger, phone);
    if (!ledger.isBusiness()) co_return AcctRecordSync();

    AcctRecordSync sync;
    if (record.isPosted) {
        // At most one of the two members of the result is set: outcome here, removal in the other
        // branch. Even then outcome stays empty when the ledger name leads to no id.
        sync.outcome = co_await generateForLedgerName({
            .amount = record.amount,
            .category = record.category,
            .description = record.description,
            .fundSubjectCode = options.fundSubjectCode,
            .isExpense = record.isExpense,
            .ledgerId = options.ledgerId,
            .ledgerName = ledger.ledgerName(),
            .phone = phone,
            .recordId = *record.id,
            .voucherDate = recordDateText(record.date.date()),
        });
    } else {
        sync.removal = co_await removeDraftForRecord({.ledgerId = options.ledgerId,
                                                      .ledgerName = ledger.ledgerName(),
                                                      .phone = phone,
                                                      .recordId = *record.id});
    }
    co_return sync;
}

void AcctRecordDraftService::invalidate(const QString& phone, qint64 ledgerId) {
    // Ledger ids are cached by name, not by this key, so they stay. There is no suspension point
    // between the removals and the counter, so no other coroutine can see the caches cleared but
    // the generation unchanged.
    const QString key = ledgerKey(phone, ledgerId);
    bookTypes_.remove(key);
    acctRecordDraftBookMaps().remove(key);
    ++acctRecordDraftGeneration();
}

void AcctRecordDraftService::resetForTesting() {
    bookTypes_.clear();
    acctRecordDraftBookMaps().clear();
    ledgerIds_.clear();
    // Raised here as well, so a read left over from one test cannot fill the caches of the next.
    ++acctRecordDraftGeneration();
}

MOSS_TEST_RESET(AcctRecordDraftService::resetForTesting)
