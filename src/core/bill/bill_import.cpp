/*
 * Turns the service's replies about ledgers and bill imports into plain structs for the import
 * screen, and hands the records an import wrote on to the accounting. The ledger list gives the
 * names and ids from which a request is filled. Posting that request yields a status and, on
 * success only, a summary and the draft targets of the written records. The targets travel inside
 * the reply, so drafting is a separate later step that takes the reply back and needs no second
 * request.
 */
#include "core/bill/bill_import.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "core/acct/mapping/acct_entry_ledger.h"
#include "core/bill/bill_import_wire.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_directory.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Defined here because the header only declares it: holders of a reply can carry the targets
// through a shared_ptr without seeing the accounting's type.
struct BillImportTouched {
    QList<AcctEntryDraftTarget> targets;
};

namespace {

const QString kBillImportPath = u"/mosstally/bill/import"_s;
constexpr std::chrono::milliseconds kBillImportTimeout = 300s;

// The value of a reply member as it comes, "null" when it is missing.
QString billImportShownValue(const Json& object, const char* key) {
    const Json& value = json::member(object, key);
    return value.is_null() ? u"null"_s : json::text(value);
}

// A count of the reply as a whole number; 0 when it is missing.
qint64 billImportCountOf(const Json& data, const char* key) {
    const std::optional<double> value = json::number(json::member(data, key));
    // The cast drops any fraction, so 12.0 gives 12 and 12.7 would too.
    return value ? qint64(*value) : 0;
}

}  // namespace

BillImportSummary billImportSummaryFrom(const Json& data) {
    BillImportSummary summary;
    if (!data.is_object()) return summary;
    summary.isAi = json::isTrue(data, "is_ai");
    summary.total = billImportCountOf(data, "total");
    summary.successCount = billImportCountOf(data, "success_count");
    summary.failCount = billImportCountOf(data, "fail_count");
    summary.skipCount = billImportCountOf(data, "skip_count");
    const auto rowsOf = [&data](const char* key) {
        QList<BillImportFailure> rows;
        // Entries that are no objects are left out, so a list can be shorter than the count the
        // reply states beside it.
        for (const Json& row : json::member(data, key))
            if (row.is_object()) rows.append({billImportShownValue(row, "row"), billImportShownValue(row, "reason")});
        return rows;
    };
    summary.failures = rowsOf("failures");
    summary.skipped = rowsOf("skipped");
    return summary;
}

QCoro::Task<BillImportLedgers> loadBillImportLedgers(QString phone) {
    const ServiceResult reply =
        (co_await LedgerDirectory::read(phone, {.reading = {.successFlagCounts = false},
                                                .sharing = LedgerListSharing::fresh,
                                                .noteInStore = false}))
            .result;
    BillImportLedgers ledgers;
    if (reply.isOk()) {
        // The two fixed names come first and stay even when the service lists neither; a row with
        // the same name adds only its id.
        QStringList names{u"私人"_s, u"个体户"_s};
        if (reply.data.is_array()) {
            for (const Json& row : reply.data) {
                const QString name = json::text(row, "name");
                if (name.isEmpty()) continue;
                if (!names.contains(name)) names << name;
                const qint64 id = json::integer(row, "id").value_or(0);
                // The first row of a name with a positive id wins. For rows A/0, A/7, A/9 the name
                // A is offered once, with id 7; 9 is ignored, even as a shared ledger.
                if (id <= 0 || ledgers.ids.contains(name)) continue;
                ledgers.ids.insert(name, id);
                if (json::isTrue(row, "is_shared")) ledgers.shared.insert(id);
            }
        }
        // Set only after a good reply, so an unset value means the list could not be read, while a
        // list that was read holds at least the two fixed names.
        ledgers.names = names;
    } else {
        ledgers.refused = reply.isRefused();
    }
    co_return ledgers;
}

QString billImportLedgerType(const QString& ledger, const QString& phone) {
    return acctEntryLedgerOf(ledger, phone).isBusiness() ? u"business"_s : u"personal"_s;
}

QCoro::Task<BillImportReply> postBillImport(BillImportRequest request) {
    Json body = Json::object();
    body["phone"] = json::str(request.phone);
    body["ledger"] = json::str(request.ledger);
    // Before the content: the service reads the content for the ledger these members name.
    if (request.ledgerId) body["ledger_id"] = *request.ledgerId;
    body["ledger_type"] = json::str(billImportLedgerType(request.ledger, request.phone));
    body["file_name"] = json::str(request.fileName);
    body["file_format"] = json::str(request.fileFormat);
    // Moved, not copied, as a bill can be large; request.content must not be read after this.
    body["content"] = std::move(request.content);
    body["content_encoding"] = json::str(request.contentEncoding);
    const ServiceResult reply =
        co_await callService(ServiceMethod::post, kBillImportPath, std::move(body),
                             {.reading = {.missingCode = codes::kUnknown, .successFlagCounts = false},
                              .timeout = kBillImportTimeout});
    // The status is kept for every outcome; on failure the summary stays at its zeros and touched
    // stays null.
    BillImportReply read{.status = reply.status()};
    if (reply.isOk()) {
        read.summary = billImportSummaryFrom(reply.data);
        auto touched = std::make_shared<BillImportTouched>();
        const Json& records = json::member(reply.data, "records");
        // Missing records become an empty array, so touched is set after every successful import.
        touched->targets = acctEntryDraftTargetsOf(records.is_null() ? Json::array() : records);
        read.touched = std::move(touched);
    }
    co_return read;
}

QCoro::Task<BillImportDrafts> draftBillImportRecords(BillImportReply reply, QString ledger,
                                                     std::optional<qint64> sharedLedgerId, QString phone) {
    BillImportDrafts drafts;
    // Covers both a failed import (null) and one without targets: all counts stay 0 and the
    // accounting is not called.
    if (!reply.touched || reply.touched->targets.isEmpty()) co_return drafts;
    try {
        const AcctEntryDraftCounts counts =
            co_await acctApplyEntryDraftTargets(ledger, sharedLedgerId, phone, reply.touched->targets);
        // A removed draft counts like a saved one: 3 saved and 1 removed give 4. The counts are
        // assigned only after the await, so an exception from it leaves them all at 0.
        drafts.made = counts.saved + counts.removed;
        drafts.periodClosed = counts.periodClosed;
        drafts.beforeStart = counts.beforeStart;
    } catch (const std::exception& e) {
        // The drafts are the accounting's to report; the import itself is done.
        Logger::logWarn(u"导入数据页可选操作失败（已忽略）："_s + errorText(e));
    }
    co_return drafts;
}
