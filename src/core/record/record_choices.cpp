/*
 * Reads the two lists of names the edit dialog offers and posts the changed record. Both fetches
 * end in recordChoicesRowsOf, which turns a reply into rows plus, on failure, a reason in one of
 * two text fields. The helpers report a wrong shape by throwing FormatError, which is caught there
 * and becomes the `unreadable` text.
 */
#include "core/record/record_choices.h"

#include "base/app_error.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_directory.h"
#include "core/record/record_entry_wire.h"

namespace {

const QString kRecordChoicesUpdatePath = QStringLiteral("/mosstally/record/update");

// A member read as text: absent or null is "", anything but a string makes the list unreadable.
QString recordChoicesTextMember(const Json& item, const char* key) {
    const Json& value = json::member(item, key);
    if (value.is_null()) return QString();
    if (!value.is_string()) throw FormatError(QStringLiteral("列表项的 %1 不是文本").arg(QLatin1String(key)));
    return json::text(value);
}

// The items of a list reply's "data" (absent counts as empty); each must be an object.
QList<Json> listItems(const Json& data) {
    if (data.is_null()) return {};
    if (!data.is_array()) throw FormatError(QStringLiteral("列表不是数组"));
    QList<Json> items;
    for (const Json& item : data) {
        if (!item.is_object()) throw FormatError(QStringLiteral("列表项不是对象"));
        items.append(item);
    }
    return items;
}

// A reply may carry a code and no error text; code 500 then gives "code 500", so `failed` is not
// left blank.
QString failedText(const ServiceResult& result) {
    return result.error.isEmpty() ? QStringLiteral("code %1").arg(result.code) : result.error;
}

// The named rows of an ok reply; a type is read only for rows with a name, and only `withType`.
RecordChoiceRows recordChoicesRowsOf(const ServiceResult& reply, bool withType) {
    RecordChoiceRows read;
    if (!reply.isOk()) {
        // A refusal sets neither reason, so the caller sees it as an empty list and has nothing to
        // log.
        if (!reply.isRefused()) read.failed = failedText(reply);
        return read;
    }
    try {
        // listItems checks the whole list before the first pass. An item that is no object
        // therefore leaves `rows` empty wherever it stands, while a name or type that is not text
        // keeps the rows read before it.
        for (const Json& item : listItems(reply.data)) {
            const QString name = recordChoicesTextMember(item, "name");
            if (name.isEmpty()) continue;
            read.rows.append({name, withType ? recordChoicesTextMember(item, "type") : QString()});
        }
    } catch (const FormatError& e) {
        read.unreadable = errorText(e);
    }
    return read;
}

}  // namespace

QCoro::Task<RecordChoiceRows> fetchCategoryChoiceRows(QString phone, QueryParams query) {
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::categoryListPath(phone), nullptr,
                             {.reading = {.successFlagCounts = false}, .query = std::move(query)});
    co_return recordChoicesRowsOf(reply, true);
}

QCoro::Task<RecordChoiceRows> fetchLedgerChoiceRows(QString phone) {
    const LedgerListReply list = co_await LedgerDirectory::read(
        phone, {.reading = {.successFlagCounts = false}, .sharing = LedgerListSharing::fresh});
    co_return recordChoicesRowsOf(list.result, false);
}

QCoro::Task<ServiceStatus> postRecordUpdate(RecordEntry record, std::optional<qint64> sharedLedgerId) {
    const ServiceResult reply = co_await callService(ServiceMethod::post, kRecordChoicesUpdatePath,
                                                     recordUpdateBody(record, sharedLedgerId),
                                                     {.reading = {.successFlagCounts = false}});
    co_return reply.status();
}
