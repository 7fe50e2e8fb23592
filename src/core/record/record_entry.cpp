#include "core/record/record_entry.h"

#include "base/app_error.h"
#include "core/ledger/ledger_record_query.h"
#include "core/ledger/ledger_record_query_wire.h"
#include "core/record/record_entry_wire.h"

#include <QTimeZone>

namespace {

[[noreturn]] void recordEntryUnreadable(const char* key, const QString& what) {
    throw FormatError(QStringLiteral("记录的 \"%1\" %2").arg(QLatin1String(key), what));
}

QString recordEntryStringOr(const Json& row, const char* key, const QString& fallback) {
    const Json& value = json::member(row, key);
    if (value.is_null()) return fallback;
    if (!value.is_string()) recordEntryUnreadable(key, QStringLiteral("不是文本"));
    return json::toQ(value.get<std::string>());
}

bool recordEntryBoolOr(const Json& row, const char* key, bool fallback) {
    const Json& value = json::member(row, key);
    if (value.is_null()) return fallback;
    if (!value.is_boolean()) recordEntryUnreadable(key, QStringLiteral("不是布尔值"));
    return value.get<bool>();
}

// ASCII digits only: no sign, no blanks, no other numerals.
std::optional<int> strictPart(const QString& part) {
    if (part.isEmpty() || part.size() > 9) return std::nullopt;
    for (const QChar c : part)
        if (c < u'0' || c > u'9') return std::nullopt;
    return part.toInt();
}

QDate strictDay(const QString& text) {
    const QStringList parts = text.split(u'-');
    if (parts.size() != 3) recordEntryUnreadable("record_date", QStringLiteral("不是 YYYY-MM-DD：") + text);
    const auto year = strictPart(parts[0]);
    const auto month = strictPart(parts[1]);
    const auto day = strictPart(parts[2]);
    if (!year || !month || !day)
        recordEntryUnreadable("record_date", QStringLiteral("不是 YYYY-MM-DD：") + text);
    const QDate date(*year, *month, *day);
    if (!date.isValid()) recordEntryUnreadable("record_date", QStringLiteral("不是有效日期：") + text);
    return date;
}

// A part that is missing, not an integer or outside 0..max counts as 0.
int lenientPart(const QStringList& parts, qsizetype index, int max) {
    if (index >= parts.size()) return 0;
    bool ok = false;
    const int value = parts[index].trimmed().toInt(&ok);
    return ok && value >= 0 && value <= max ? value : 0;
}

QDate dayOf(const Json& row, const RecordDaySource& source) {
    if (source.kind == RecordDaySource::Kind::requestedDay) return source.day;
    const Json& value = json::member(row, "record_date");
    if (value.is_null()) {
        if (source.kind == RecordDaySource::Kind::rowOrStart) return source.day;
        recordEntryUnreadable("record_date", QStringLiteral("缺失"));
    }
    if (!value.is_string()) recordEntryUnreadable("record_date", QStringLiteral("不是文本"));
    return strictDay(json::toQ(value.get<std::string>()));
}

}  // namespace

QString recordDateText(QDate day) {
    // Four year digits always: the service reads "yyyy-MM-dd" and refuses a day of year 24 written
    // as "24-03-05" (a bill row of year 0024 makes that the earliest record date).
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString recordTimeText(QTime time) {
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

Json recordWriteFields(const RecordEntry& entry) {
    Json fields = Json::object();
    fields["category"] = json::str(entry.category);
    // A real number always, so 12 goes as 12.0.
    fields["amount"] = entry.amount.toDouble();
    fields["description"] = json::str(entry.description);
    fields["is_expense"] = entry.isExpense;
    fields["is_posted"] = entry.isPosted;
    fields["record_date"] = json::str(recordDateText(entry.date.date()));
    fields["record_time"] = json::str(recordTimeText(entry.date.time()));
    return fields;
}

Json recordSaveBody(const QString& phone, const RecordEntry& entry, std::optional<qint64> ledgerId) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body.update(recordWriteFields(entry));
    body["client_request_id"] = json::str(entry.clientRequestId.value_or(QString()));
    body.update(ledgerScopeBodyFields(ledgerId, entry.ledger));
    return body;
}

Json recordUpdateBody(const RecordEntry& entry, std::optional<qint64> ledgerId) {
    Json body = Json::object();
    if (entry.id) body["id"] = *entry.id;
    body.update(recordWriteFields(entry));
    body.update(ledgerScopeBodyFields(ledgerId, entry.ledger));
    return body;
}

namespace {

// `zone`: the local zone, looked up once by the caller for many rows; none reads local time
// through the C library, which looks the zone up again on every call.
RecordEntry readRow(const Json& row, const RecordDaySource& source, const QTimeZone* zone) {
    if (!row.is_object()) throw FormatError(QStringLiteral("记录不是 JSON 对象"));
    RecordEntry entry;

    const Json& id = json::member(row, "id");
    if (!id.is_null()) {
        if (!id.is_number_integer()) recordEntryUnreadable("id", QStringLiteral("不是整数"));
        entry.id = json::integer(id);
        if (!entry.id) recordEntryUnreadable("id", QStringLiteral("超出范围"));
    }
    entry.category = recordEntryStringOr(row, "category", QString());

    const Json& amount = json::member(row, "amount");
    if (!amount.is_null()) {
        if (!amount.is_number()) recordEntryUnreadable("amount", QStringLiteral("不是数字"));
        const std::optional<Money> money = Money::fromJson(amount);
        if (!money) recordEntryUnreadable("amount", QStringLiteral("超出范围"));
        entry.amount = *money;
    }
    entry.description = recordEntryStringOr(row, "description", QString());
    entry.isExpense = recordEntryBoolOr(row, "is_expense", true);
    entry.isPosted = recordEntryBoolOr(row, "is_posted", true);
    entry.hasAttachment = recordEntryBoolOr(row, "has_attachment", false);
    entry.ledger = recordEntryStringOr(row, "ledger", ledger_names::kPersonal);

    const QDate day = dayOf(row, source);
    const QStringList time = recordEntryStringOr(row, "record_time", QString()).split(u':');
    const QTime at(lenientPart(time, 0, 23), lenientPart(time, 1, 59));
    entry.date = zone ? QDateTime(day, at, *zone) : QDateTime(day, at);

    const QString requestId = recordEntryStringOr(row, "client_request_id", QString());
    if (!requestId.isEmpty()) entry.clientRequestId = requestId;
    return entry;
}

}  // namespace

RecordEntry readRecordRow(const Json& row, const RecordDaySource& source) {
    return readRow(row, source, nullptr);
}

QList<RecordEntry> readRecordRows(const Json& data, const RecordDaySource& source) {
    if (data.is_null()) return {};
    if (!data.is_array()) throw FormatError(QStringLiteral("记录列表的 data 不是列表"));
    const QTimeZone local = QTimeZone::systemTimeZone();
    const QTimeZone* zone = local.isValid() ? &local : nullptr;
    QList<RecordEntry> entries;
    entries.reserve(qsizetype(data.size()));
    qsizetype index = 0;
    for (const Json& row : data) {
        try {
            entries.append(readRow(row, source, zone));
        } catch (const FormatError& e) {
            throw FormatError(QStringLiteral("记录列表第 %1 行：").arg(index + 1) + e.message());
        }
        ++index;
    }
    return entries;
}

QString statsFilterLabel(StatsFilter filter) {
    switch (filter) {
        case StatsFilter::posted:
            return QStringLiteral("入账");
        case StatsFilter::unposted:
            return QStringLiteral("未入账");
        case StatsFilter::all:
            break;
    }
    return QStringLiteral("全部");
}

bool statsFilterPasses(StatsFilter filter, const RecordEntry& entry) {
    switch (filter) {
        case StatsFilter::posted:
            return entry.isPosted;
        case StatsFilter::unposted:
            return !entry.isPosted;
        case StatsFilter::all:
            break;
    }
    return true;
}

std::optional<QPair<QString, QString>> statsFilterQuery(StatsFilter filter) {
    switch (filter) {
        case StatsFilter::posted:
            return QPair<QString, QString>{QStringLiteral("is_posted"), QStringLiteral("true")};
        case StatsFilter::unposted:
            return QPair<QString, QString>{QStringLiteral("is_posted"), QStringLiteral("false")};
        case StatsFilter::all:
            break;
    }
    return std::nullopt;
}
