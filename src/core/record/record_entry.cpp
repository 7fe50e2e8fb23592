/*
 * Converts records between the service's JSON and RecordEntry, and gives the posted filter its
 * label, test and query value. Lists can be read in two ways: readRecordRows takes parsed JSON and
 * throws on bad rows, while scanRecordRows works on the raw text and gives nothing as soon as it
 * meets something it does not plainly understand. recordRowsReading offers both over one shared
 * list. The two must yield equal entries, so a default or rule changed in readRow has to change in
 * RowScanner as well.
 */
#include "core/record/record_entry.h"

#include "base/app_error.h"
#include "base/json_scan.h"
#include "core/ledger/ledger_record_query.h"
#include "core/ledger/ledger_record_query_wire.h"
#include "core/record/record_entry_wire.h"

#include <QTimeZone>
#include <array>
#include <string_view>
#include <unordered_map>

namespace {

// Puts the member's name into the message. Because it does not return, callers can go on after a
// failed check without a dummy value.
[[noreturn]] void recordEntryUnreadable(const char* key, const QString& what) {
    throw FormatError(QStringLiteral("记录的 \"%1\" %2").arg(QLatin1String(key), what));
}

// Only an absent or null member takes the fallback. An empty text is kept, so a "ledger" of ""
// stays "" here and does not become the personal ledger.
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
    // Nine digits fit into an int whatever they are; ten might not.
    if (part.isEmpty() || part.size() > 9) return std::nullopt;
    for (const QChar c : part)
        if (c < u'0' || c > u'9') return std::nullopt;
    return part.toInt();
}

QDate strictDay(const QString& text) {
    // Parts need not be padded, so "2024-3-5" is a valid day. A leading minus yields four parts
    // and is refused.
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

// "record_time" read leniently: the hour before the first ":", the minute after it.
QTime timeOfText(const QString& text) {
    // "8:30:15" gives 08:30, "25:10" gives 00:10 because only the bad part falls to 0, and an
    // empty text gives midnight.
    const QStringList parts = text.split(u':');
    return QTime(lenientPart(parts, 0, 23), lenientPart(parts, 1, 59));
}

// For a requested day the row's own date is not even looked at. rowOrStart falls back to the
// source's day only when the date is absent or null; a date that is present but malformed still
// throws.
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

// Seconds are cut off, not rounded: 08:30:45 gives "08:30".
QString recordTimeText(QTime time) {
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// The members that saving and updating have in common. What identifies the record and its ledger
// is added by the two callers.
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
    // Written even when the record has no request id, then as an empty text, which readRow turns
    // back into none.
    body["client_request_id"] = json::str(entry.clientRequestId.value_or(QString()));
    body.update(ledgerScopeBodyFields(ledgerId, entry.ledger));
    return body;
}

// An update names the record by its id and does not send the client request id; without an id the
// member is left out.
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
        // Without this test an id that json::integer cannot hold would leave the entry without
        // one, and the record would look like one not yet saved.
        if (!entry.id) recordEntryUnreadable("id", QStringLiteral("超出范围"));
    }
    entry.category = recordEntryStringOr(row, "category", QString());

    const Json& amount = json::member(row, "amount");
    // An absent or null amount is no error; the entry keeps the amount it was created with.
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
    const QTime at = timeOfText(recordEntryStringOr(row, "record_time", QString()));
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
    // The zone is looked up once and lent to readRow by pointer, so it has to live until the loop
    // ends. If it is not valid, readRow gets nullptr and uses QDateTime's default.
    const QTimeZone local = QTimeZone::systemTimeZone();
    const QTimeZone* zone = local.isValid() ? &local : nullptr;
    QList<RecordEntry> entries;
    entries.reserve(qsizetype(data.size()));
    qsizetype index = 0;
    for (const Json& row : data) {
        try {
            entries.append(readRow(row, source, zone));
        } catch (const FormatError& e) {
            // One bad row fails the whole list. The index counts from 0 and the message from 1, so
            // a failure at index 2 is reported as row 3.
            throw FormatError(QStringLiteral("记录列表第 %1 行：").arg(index + 1) + e.message());
        }
        ++index;
    }
    return entries;
}

namespace {

// The members of a list row that a row's entry is made of, in no particular order.
enum class RowKey {
    id,
    category,
    amount,
    description,
    isExpense,
    isPosted,
    hasAttachment,
    ledger,
    recordDate,
    recordTime,
    clientRequestId,
};
// Sizes the array that RowScanner indexes by RowKey. A member added to the enum must raise it too,
// or the last key would index past the end.
constexpr int kRowKeys = 11;

// A name outside the table gives nothing; RowScanner still reads its value to get past it, then
// drops it.
std::optional<RowKey> rowKeyOf(QByteArrayView name) {
    static const std::pair<QByteArrayView, RowKey> kKeys[] = {
        {"id", RowKey::id},
        {"category", RowKey::category},
        {"amount", RowKey::amount},
        {"description", RowKey::description},
        {"is_expense", RowKey::isExpense},
        {"is_posted", RowKey::isPosted},
        {"has_attachment", RowKey::hasAttachment},
        {"ledger", RowKey::ledger},
        {"record_date", RowKey::recordDate},
        {"record_time", RowKey::recordTime},
        {"client_request_id", RowKey::clientRequestId},
    };
    for (const auto& [key, which] : kKeys)
        if (key == name) return which;
    return std::nullopt;
}

// One member's value as written: absent, null, a string, a number or a boolean.
struct ScannedValue {
    // Starting as absent is what lets row() notice a repeated member and entryOf() fall back to a
    // default.
    enum class Type { absent, null, string, number, boolean } type = Type::absent;
    // A view into the scanned text, set for strings and numbers; it must not be used once that
    // text is gone.
    QByteArrayView raw;
    bool escaped = false;
    bool flag = false;
};

// A scalar at the cursor; false for an array, an object or anything else.
bool scanScalar(JsonScan& scan, ScannedValue& value) {
    scan.skipSpace();
    switch (scan.peek()) {
        case '"':
            value.type = ScannedValue::Type::string;
            return scan.string(value.raw, value.escaped);
        case 't':
        case 'f':
        case 'n': {
            QByteArrayView word;
            if (!scan.literal(word)) return false;
            value.type =
                word == QByteArrayView("null") ? ScannedValue::Type::null : ScannedValue::Type::boolean;
            value.flag = word == QByteArrayView("true");
            return true;
        }
        case '[':
        case '{':
            // Nested values are not skipped. One array or object in a row, even under a name no
            // entry needs, ends the scan and leaves the list to the parser.
            return false;
        default:
            value.type = ScannedValue::Type::number;
            return scan.number(value.raw);
    }
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// A run of ASCII digits as a number; the run is at most 15 digits.
qint64 digitsValue(const char* p, const char* end) {
    // No overflow check is needed: fifteen digits stay below 10^15, far under the limit of qint64.
    qint64 value = 0;
    for (; p < end; ++p) value = value * 10 + (*p - '0');
    return value;
}

// An integer of at most 15 digits (JSON's grammar already checked), nothing for any other number.
std::optional<qint64> plainInteger(QByteArrayView token) {
    const char* p = token.data();
    const char* const end = p + token.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // Refuses a lone "-" and anything too long for digitsValue. The loop after it refuses tokens
    // such as 12.0 or 1e3.
    if (p == end || end - p > 15) return std::nullopt;
    for (const char* q = p; q < end; ++q)
        if (!isAsciiDigit(*q)) return std::nullopt;
    const qint64 value = digitsValue(p, end);
    return negative ? -value : value;
}

// The amount of a number as Money::fromJson reads the parser's value of it, for the numbers where
// that is plainly the number's own decimal value: integers of at most 15 digits, and decimals
// without exponent of at most 15 digits, 12 before the point and 6 after it (a decimal of at most 15
// significant digits reads back from its double as written, and Money takes 18 digits at most with 6
// decimals). Nothing for any other number.
std::optional<Money> plainAmount(QByteArrayView token) {
    if (const std::optional<qint64> yuan = plainInteger(token)) return Money::tryFromYuan(*yuan);
    const char* p = token.data();
    const char* const end = p + token.size();
    // Reads the first character without testing the size, so the token must not be empty.
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* const whole = p;
    while (p < end && isAsciiDigit(*p)) ++p;
    const auto wholeDigits = p - whole;
    if (p == end || *p != '.') return std::nullopt;
    const char* const fraction = ++p;
    while (p < end && isAsciiDigit(*p)) ++p;
    const auto fractionDigits = p - fraction;
    // `p != end` catches what follows the fraction, such as the exponent in 1.5e3. The digit
    // limits also keep the arithmetic below within qint64.
    if (p != end || wholeDigits > 12 || fractionDigits > 6 || wholeDigits + fractionDigits > 15)
        return std::nullopt;
    // For 12.5 the whole part gives 12'000'000; the fraction 5 has one digit, is multiplied by ten
    // five times to 500'000, and the sum is 12'500'000 micros.
    qint64 micros = digitsValue(whole, whole + wholeDigits) * 1'000'000;
    qint64 part = digitsValue(fraction, end);
    for (auto i = fractionDigits; i < 6; ++i) part *= 10;
    micros += part;
    // The sign is applied last, to the whole magnitude. Taken from the whole part alone it would
    // be lost for -0.5, whose whole part is 0.
    return Money::fromMicros(negative ? -micros : micros);
}

// "yyyy-MM-dd" with ASCII digits, as strictDay reads it; an invalid QDate for any other text.
QDate plainDay(QByteArrayView raw) {
    // Checks the fixed shape before reading by position. A day that is not in the calendar, such
    // as 2024-02-30, still comes out invalid through QDate itself.
    if (raw.size() != 10 || raw[4] != '-' || raw[7] != '-') return QDate();
    for (const qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isAsciiDigit(raw[i])) return QDate();
    const char* p = raw.data();
    return QDate(int(digitsValue(p, p + 4)), int(digitsValue(p + 5, p + 7)), int(digitsValue(p + 8, p + 10)));
}

// Reads the rows of a list straight from its text. Every step that is not plainly what readRow
// reads from the parsed row answers false; the list is then read from the document.
class RowScanner {
public:
    // Keeps a reference to the source and a pointer to the zone, so both must outlive the scanner,
    // as they do in scanRecordRows.
    RowScanner(const RecordDaySource& source, const QTimeZone* zone) : source_(source), zone_(zone) {}

    std::optional<QList<RecordEntry>> read(QByteArrayView text) {
        JsonScan scan(text);
        QList<RecordEntry> entries;
        if (!scan.take('[')) return std::nullopt;
        if (!scan.take(']')) {
            // A comma demands another row, so a trailing one as in "[{},]" fails when row() finds
            // no opening brace.
            do {
                RecordEntry entry;
                if (!row(scan, entry)) return std::nullopt;
                entries.append(std::move(entry));
            } while (scan.take(','));
            if (!scan.take(']')) return std::nullopt;
        }
        scan.skipSpace();
        // Text left over after the closing bracket rejects the list, although its rows were read.
        if (!scan.atEnd()) return std::nullopt;
        return entries;
    }

private:
    bool row(JsonScan& scan, RecordEntry& entry) {
        // Members may come in any order, so their values are gathered first and interpreted
        // together after the closing brace.
        std::array<ScannedValue, kRowKeys> values{};
        if (!scan.take('{')) return false;
        if (!scan.take('}')) {
            do {
                QByteArrayView name;
                bool escaped = false;
                if (!scan.string(name, escaped) || escaped || !scan.take(':')) return false;
                const std::optional<RowKey> key = rowKeyOf(name);
                // Made anew for each member, so an unknown name may occur twice without tripping
                // the repeat test below.
                ScannedValue ignored;
                ScannedValue& value = key ? values[size_t(*key)] : ignored;
                // A member named twice: the parser keeps the last; left to it.
                if (value.type != ScannedValue::Type::absent) return false;
                if (!scanScalar(scan, value)) return false;
            } while (scan.take(','));
            if (!scan.take('}')) return false;
        }
        return entryOf(values, entry);
    }

    bool entryOf(const std::array<ScannedValue, kRowKeys>& values, RecordEntry& entry) {
        const auto at = [&](RowKey key) -> const ScannedValue& { return values[size_t(key)]; };
        using Type = ScannedValue::Type;

        // A type that readRow would refuse gives false here, so the error with its row number
        // comes from reading the parsed list.
        const ScannedValue& id = at(RowKey::id);
        if (id.type == Type::number) {
            // An id of 16 digits or more also ends the scan, although it may be valid; readRow can
            // still take it.
            entry.id = plainInteger(id.raw);
            if (!entry.id) return false;
        } else if (id.type != Type::absent && id.type != Type::null) {
            return false;
        }
        const ScannedValue& amount = at(RowKey::amount);
        if (amount.type == Type::number) {
            const std::optional<Money> money = plainAmount(amount.raw);
            if (!money) return false;
            entry.amount = *money;
        } else if (amount.type != Type::absent && amount.type != Type::null) {
            return false;
        }
        QString time;
        QString requestId;
        // The chain stops at the first member that fails and can leave the entry half filled. That
        // does no harm, since read() then discards the whole list.
        if (!text(at(RowKey::category), QString(), entry.category) ||
            !text(at(RowKey::description), QString(), entry.description) ||
            !text(at(RowKey::ledger), ledger_names::kPersonal, entry.ledger) ||
            !flag(at(RowKey::isExpense), true, entry.isExpense) ||
            !flag(at(RowKey::isPosted), true, entry.isPosted) ||
            !flag(at(RowKey::hasAttachment), false, entry.hasAttachment) ||
            !text(at(RowKey::clientRequestId), QString(), requestId))
            return false;
        if (!requestId.isEmpty()) entry.clientRequestId = requestId;

        QDate day;
        if (!dayOf(at(RowKey::recordDate), day)) return false;
        QTime clock;
        if (!timeOf(at(RowKey::recordTime), clock)) return false;
        entry.date = zone_ ? QDateTime(day, clock, *zone_) : QDateTime(day, clock);
        return true;
    }

    bool dayOf(const ScannedValue& value, QDate& day) {
        using Type = ScannedValue::Type;
        // Tested before the value, as in the dayOf that works on parsed rows, so a malformed date
        // does not matter when the day was requested.
        if (source_.kind == RecordDaySource::Kind::requestedDay) {
            day = source_.day;
            return true;
        }
        if (value.type == Type::absent || value.type == Type::null) {
            day = source_.day;
            // Unless the source allows its own day as a substitute, a missing date ends the scan;
            // readRow throws for the same row.
            return source_.kind == RecordDaySource::Kind::rowOrStart;
        }
        if (value.type != Type::string) return false;
        if (!value.escaped) {
            day = plainDay(value.raw);
            if (day.isValid()) return true;
        }
        // Reached by escaped texts and by those plainDay does not take. "2024-3-5" is one:
        // strictDay accepts it, so it must not fail here.
        QString written;
        if (!JsonScan::text(value.raw, value.escaped, written)) return false;
        try {
            day = strictDay(written);
        } catch (const FormatError&) {
            // The reason is dropped here, as the scan only answers yes or no; readRecordRows meets
            // the same text and throws it with the row number.
            return false;
        }
        return true;
    }

    bool timeOf(const ScannedValue& value, QTime& clock) {
        // A shortcut for the usual "08:30" that makes no QString. Anything else, such as "25:10",
        // goes on to timeOfText and gets the same lenient reading as in readRow.
        if (value.type == ScannedValue::Type::string && !value.escaped) {
            const QByteArrayView raw = value.raw;
            if (raw.size() == 5 && raw[2] == ':' && isAsciiDigit(raw[0]) && isAsciiDigit(raw[1]) &&
                isAsciiDigit(raw[3]) && isAsciiDigit(raw[4])) {
                const int hour = int(digitsValue(raw.data(), raw.data() + 2));
                const int minute = int(digitsValue(raw.data() + 3, raw.data() + 5));
                if (hour <= 23 && minute <= 59) {
                    clock = QTime(hour, minute);
                    return true;
                }
            }
        }
        QString written;
        // An absent or null time becomes an empty text, which timeOfText reads as midnight; a
        // number or boolean ends the scan.
        if (!text(value, QString(), written)) return false;
        clock = timeOfText(written);
        return true;
    }

    static bool flag(const ScannedValue& value, bool fallback, bool& out) {
        switch (value.type) {
            case ScannedValue::Type::absent:
            case ScannedValue::Type::null:
                out = fallback;
                return true;
            case ScannedValue::Type::boolean:
                out = value.flag;
                return true;
            default:
                return false;
        }
    }

    // A text member; the same text met again shares the first one's QString.
    bool text(const ScannedValue& value, const QString& fallback, QString& out) {
        switch (value.type) {
            case ScannedValue::Type::absent:
            case ScannedValue::Type::null:
                out = fallback;
                return true;
            case ScannedValue::Type::string:
                break;
            default:
                return false;
        }
        // Escaped texts are decoded each time and are not shared, because the map is keyed by the
        // raw text.
        if (value.escaped) return JsonScan::text(value.raw, true, out);
        const std::string_view key(value.raw.data(), size_t(value.raw.size()));
        if (const auto found = seen_.find(key); found != seen_.end()) {
            out = found->second;
            return true;
        }
        JsonScan::text(value.raw, false, out);
        // Once the map is full, new texts are still read but no longer kept, so a long list of
        // differing notes cannot make it grow without end.
        if (seen_.size() < kSeenTexts) seen_.emplace(key, out);
        return true;
    }

    // The texts kept for sharing: categories, ledgers and repeated notes are few.
    static constexpr size_t kSeenTexts = 1024;

    const RecordDaySource& source_;
    const QTimeZone* zone_;
    // The keys point into the text being read, so the map is usable only while that text lives.
    // scanRecordRows makes a new scanner for each text.
    std::unordered_map<std::string_view, QString> seen_;
};

}  // namespace

std::optional<QList<RecordEntry>> scanRecordRows(QByteArrayView text, const RecordDaySource& source) {
    // The zone is chosen as in readRecordRows, so that both ways of reading give the same date and
    // time.
    const QTimeZone local = QTimeZone::systemTimeZone();
    RowScanner scanner(source, local.isValid() ? &local : nullptr);
    return scanner.read(text);
}

// The first callback reads parsed data and lets FormatError through. The second reads raw text and
// answers false with `*rows` untouched when the scan gives up. Both replace the whole list instead
// of adding to it, and both hold the list and the source by value, so they can run after this
// function has returned.
ReplyDataReading recordRowsReading(std::shared_ptr<QList<RecordEntry>> rows, RecordDaySource source) {
    return {[rows, source](const Json& data) { *rows = readRecordRows(data, source); },
            [rows, source](QByteArrayView text) {
                std::optional<QList<RecordEntry>> read = scanRecordRows(text, source);
                if (!read) return false;
                *rows = std::move(*read);
                return true;
            }};
}

QString statsFilterLabel(StatsFilter filter) {
    switch (filter) {
        case StatsFilter::posted:
            return QStringLiteral("入账");
        case StatsFilter::unposted:
            return QStringLiteral("未入账");
        case StatsFilter::all:
            // Leaves the switch for the return below, which also serves a value outside the enum.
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

// `all` gives no pair, so the caller has no "is_posted" parameter to add. The two other filters
// ask for the same records that statsFilterPasses lets through in memory.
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
