/*
 * Turns the service's JSON lists of attachments and bound records into typed rows, and puts
 * attachment lists in newest-first order. The list readers go through small member helpers that
 * throw FormatError on a value of the wrong JSON type; the readers catch it, so a caller gets
 * nullopt and not a partly filled list. Library entries are built from the result of the
 * attachment reader and so share its checks. Sorting works on the raw JSON and is lenient: an id
 * that is no number counts as 0 there, where the readers would fail the list.
 */
#include "core/attachment/attachment_record.h"
#include "core/attachment/attachment_record_wire.h"

#include "base/app_error.h"

#include <algorithm>

namespace {

// The member when it is absent, null or of `isType`; a value of any other type fails the read.
template <class Check>
const Json* attachmentRecordTyped(const Json& object, const char* key, Check isType) {
    const Json& value = json::member(object, key);
    if (value.is_null()) return nullptr;
    if (!isType(value)) throw FormatError(QStringLiteral("附件字段类型不符：") + QString::fromLatin1(key));
    return &value;
}

// `absent` stands in for a missing or null member only. 5.0 and "5" are not integers to
// is_number_integer, so they throw.
qint64 integerMember(const Json& object, const char* key, qint64 absent) {
    const Json* value =
        attachmentRecordTyped(object, key, [](const Json& v) { return v.is_number_integer(); });
    return value ? value->get<qint64>() : absent;
}

QString attachmentRecordTextMember(const Json& object, const char* key) {
    const Json* value = attachmentRecordTyped(object, key, [](const Json& v) { return v.is_string(); });
    return value ? json::text(*value) : QString();
}

bool boolMember(const Json& object, const char* key, bool absent) {
    const Json* value = attachmentRecordTyped(object, key, [](const Json& v) { return v.is_boolean(); });
    return value ? value->get<bool>() : absent;
}

// Whole numbers pass too: an amount sent as 12 is read as 12.0.
double attachmentRecordNumberMember(const Json& object, const char* key) {
    const Json* value = attachmentRecordTyped(object, key, [](const Json& v) { return v.is_number(); });
    return value ? value->get<double>() : 0;
}

// toLongLong reports through `ok`, so text such as "12a" or a number beyond 64 bits gives 0 and
// sorts behind positive ids of the same date.
qint64 attachmentRecordIdOf(const Json& object) {
    bool ok = false;
    const qint64 id = json::text(object, "id").toLongLong(&ok);
    return ok ? id : 0;
}

}  // namespace

std::optional<QList<AttachmentRecord>> readAttachmentRecords(const Json& data, qint64 absentRefCount) {
    // An empty list means "no rows"; nullopt is kept for data that cannot be read, so a caller
    // must test the optional before using the list.
    if (data.is_null()) return QList<AttachmentRecord>();
    if (!data.is_array()) return std::nullopt;
    QList<AttachmentRecord> records;
    try {
        for (const Json& element : data) {
            if (!element.is_object()) return std::nullopt;
            AttachmentRecord record;
            record.id = integerMember(element, "id", 0);
            record.name = attachmentRecordTextMember(element, "name");
            record.filePath = attachmentRecordTextMember(element, "file_path");
            record.fileSize = integerMember(element, "file_size", 0);
            record.createdAt = attachmentRecordTextMember(element, "created_at");
            record.refCount = integerMember(element, "ref_count", absentRefCount);
            record.voucherRefCount = integerMember(element, "voucher_ref_count", 0);
            record.registerRefCount = integerMember(element, "register_ref_count", 0);
            records.append(record);
        }
    } catch (const FormatError&) {
        // Rows read before the bad value go too: with three elements and a bad size in the third,
        // the first two are not returned.
        return std::nullopt;
    }
    return records;
}

std::optional<QList<ExistingAttachmentItem>> readExistingAttachmentItems(const Json& data) {
    const std::optional<QList<AttachmentRecord>> records = readAttachmentRecords(data);
    if (!records) return std::nullopt;
    QList<ExistingAttachmentItem> items;
    items.reserve(records->size());
    for (const AttachmentRecord& record : *records) {
        // Designated initialisers have to follow the order in which ExistingAttachmentItem
        // declares its fields.
        items.append({.id = record.id,
                      .name = record.name,
                      .filePath = record.filePath,
                      .createdAt = record.createdAt,
                      .refCount = record.refCount,
                      .voucherRefCount = record.voucherRefCount,
                      .registerRefCount = record.registerRefCount});
    }
    return items;
}

std::optional<QList<BoundRecordItem>> readBoundRecordItems(const Json& data) {
    if (data.is_null()) return QList<BoundRecordItem>();
    if (!data.is_array()) return std::nullopt;
    QList<BoundRecordItem> items;
    try {
        for (const Json& element : data) {
            if (!element.is_object()) return std::nullopt;
            integerMember(element, "id", 0);  // read, not kept
            BoundRecordItem item;
            item.category = attachmentRecordTextMember(element, "category");
            item.amount = attachmentRecordNumberMember(element, "amount");
            item.description = attachmentRecordTextMember(element, "description");
            item.isExpense = boolMember(element, "is_expense", true);
            item.isPosted = boolMember(element, "is_posted", true);
            // Null is tested first because the text helper gives an empty string for it, which
            // would replace the default ledger. A ledger sent as "" stays empty.
            if (json::member(element, "ledger").is_null())
                item.ledger = QStringLiteral("私人");
            else
                item.ledger = attachmentRecordTextMember(element, "ledger");
            item.recordDate = attachmentRecordTextMember(element, "record_date");
            item.recordTime = attachmentRecordTextMember(element, "record_time");
            items.append(item);
        }
    } catch (const FormatError&) {
        return std::nullopt;
    }
    return items;
}

// Texts are compared by code unit, which is date order only for texts written year first in one
// form: "2024-05-02" against "2024-05-01" gives -1. With equal or two blank texts the ids decide:
// 9 against 7 gives -1.
int compareAttachmentsNewestFirst(const QString& createdAtA, const QString& createdAtB, qint64 idA,
                                  qint64 idB) {
    const QString a = createdAtA.trimmed();
    const QString b = createdAtB.trimmed();
    if (a.isEmpty() != b.isEmpty()) return a.isEmpty() ? 1 : -1;
    if (!a.isEmpty() && a != b) return a > b ? -1 : 1;
    if (idA == idB) return 0;
    return idA > idB ? -1 : 1;
}

Json sortAttachmentsNewestFirst(const Json& list) {
    if (!list.is_array()) return list;
    std::vector<Json> items(list.begin(), list.end());
    // std::stable_sort needs a strict order, hence "< 0" and not "<= 0"; elements that compare
    // equal keep their incoming order.
    std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
        return compareAttachmentsNewestFirst(json::text(a, "created_at"), json::text(b, "created_at"),
                                             attachmentRecordIdOf(a), attachmentRecordIdOf(b)) < 0;
    });
    Json sorted = Json::array();
    for (Json& item : items) sorted.push_back(std::move(item));
    return sorted;
}
