/*
 * Turns the screenshot bookkeeping state into JSON and back. Reading goes from the top down: the
 * state's fromJson hands every pending item to the trigger's fromJson, and both take their fields
 * through the small readers in the anonymous namespace. Those readers treat absent and null alike
 * and throw FormatError for a value of the wrong type, so one bad field rejects the whole state
 * instead of yielding half of it. Times pass through formatOccurredAt and parseOccurredAt, which
 * divide a timestamp between a QDateTime and the microseconds it cannot hold.
 */
#include "core/recognition/auto_bookkeeping_state.h"

#include "base/app_error.h"

#include <QRegularExpression>

namespace {

[[noreturn]] void autoBookkeepingStateWrongType(const char* key, const char* expected) {
    throw FormatError(
        QStringLiteral("字段 %1 不是%2").arg(QString::fromUtf8(key), QString::fromUtf8(expected)));
}

// The member, or nullptr when it is absent or null (both read as the default).
const Json* autoBookkeepingStatePresent(const Json& object, const char* key) {
    // The result points into `object`, so it may be used only while that object lives and is not
    // modified.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

QString autoBookkeepingStateStringOr(const Json& object, const char* key, const QString& fallback) {
    const Json* v = autoBookkeepingStatePresent(object, key);
    if (!v) return fallback;
    if (!v->is_string()) autoBookkeepingStateWrongType(key, "文本");
    return json::toQ(v->get<std::string>());
}

// Nothing is converted: a number such as 1 or the text "true" throws, and the fallback serves only
// for absent or null.
bool autoBookkeepingStateBoolOr(const Json& object, const char* key, bool fallback) {
    const Json* v = autoBookkeepingStatePresent(object, key);
    if (!v) return fallback;
    if (!v->is_boolean()) autoBookkeepingStateWrongType(key, "布尔值");
    return v->get<bool>();
}

QStringList stringListOr(const Json& object, const char* key) {
    const Json* v = autoBookkeepingStatePresent(object, key);
    if (!v) return {};
    if (!v->is_array()) autoBookkeepingStateWrongType(key, "列表");
    QStringList out;
    for (const Json& item : *v) {
        // A null inside the list is not a string and throws, although null in place of the whole
        // list reads as empty.
        if (!item.is_string()) autoBookkeepingStateWrongType(key, "文本列表");
        out << json::toQ(item.get<std::string>());
    }
    return out;
}

}  // namespace

QString formatOccurredAt(const QDateTime& at, int micros) {
    // No zone is written. parseOccurredAt reads text without a zone as local time, so `at` has to
    // be in local time for the value to survive a round trip.
    QString text = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The zero padding keeps the digits in their decimal places: 123 ms with 45 µs gives
    // ".123045", whereas an unpadded ".12345" would read back as 123 ms and 450 µs.
    if (micros > 0) text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<QDateTime> parseOccurredAt(const QString& text, int* micros) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,6}))?)?(Z|[+-]\d{2}:?\d{2})?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // The pattern checks only the digit counts, so a date such as 2024-02-30 gets this far and is
    // turned away by isValid().
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    QString fraction = m.captured(7);
    // Padding on the right turns the fraction into microseconds: "5" becomes "500000", which is
    // 500 ms and 0 µs, and "123045" splits into 123 ms and 45 µs. A missing fraction becomes six
    // zeros.
    fraction = fraction.leftJustified(6, u'0');
    const int totalMicros = fraction.toInt();
    // Groups that did not take part in the match are empty and toInt() gives 0 for them, so a date
    // alone means midnight and missing seconds mean 0. An hour of 24 or a second of 60 fails the
    // check below.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), totalMicros / 1000);
    if (!time.isValid()) return std::nullopt;
    QDateTime at;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        at = QDateTime(date, time);
    } else if (zone == u"Z") {
        at = QDateTime(date, time, Qt::UTC).toLocalTime();
    } else {
        QString digits = zone.mid(1);
        digits.remove(u':');
        // With the colon removed both spellings of a zone look the same: "+05:30" and "+0530" give
        // "0530", hence (5 * 60 + 30) * 60 = 19800 seconds east of UTC.
        const int offset = (digits.left(2).toInt() * 60 + digits.mid(2).toInt()) * 60;
        at = QDateTime(date, time, Qt::OffsetFromUTC, zone.startsWith(u'-') ? -offset : offset).toLocalTime();
    }
    if (!at.isValid()) return std::nullopt;
    // Written only on success; after a nullopt the caller's variable still has its former value.
    if (micros) *micros = totalMicros % 1000;
    return at;
}

Json AutoBookkeepingTrigger::toJson() const {
    Json out = Json::object();
    out["id"] = json::str(id);
    out["amount"] = amount;
    out["merchant"] = json::str(merchant);
    out["is_expense"] = isExpense;
    // The key is written even without a category, as null, which fromJson reads back as no
    // category.
    out["suggested_category"] = suggestedCategory ? json::str(*suggestedCategory) : Json(nullptr);
    out["occurred_at"] = json::str(formatOccurredAt(occurredAt, occurredMicros));
    // Anything but an object is replaced by an empty one, because fromJson would throw on extras
    // of another type and the saved state could then not be loaded.
    out["extras"] = extras.is_object() ? extras : Json::object();
    return out;
}

AutoBookkeepingTrigger AutoBookkeepingTrigger::fromJson(const Json& object, const QDateTime& now) {
    if (!object.is_object()) throw FormatError(QStringLiteral("待确认条目不是对象"));
    AutoBookkeepingTrigger t;
    // Set before the key is looked at, so a missing time and an unreadable one both leave `now` in
    // place, with occurredMicros still 0.
    t.occurredAt = now;
    if (const Json* at = autoBookkeepingStatePresent(object, "occurred_at")) {
        // A text that is no date-time reads as the load time, like a missing one.
        if (!at->is_string()) autoBookkeepingStateWrongType("occurred_at", "文本");
        int micros = 0;
        if (const auto parsed = parseOccurredAt(json::toQ(at->get<std::string>()), &micros)) {
            t.occurredAt = *parsed;
            t.occurredMicros = micros;
        }
    }
    t.id = autoBookkeepingStateStringOr(object, "id", QString());
    if (const Json* amount = autoBookkeepingStatePresent(object, "amount")) {
        if (!amount->is_number()) autoBookkeepingStateWrongType("amount", "数字");
        t.amount = amount->get<double>();
    }
    t.merchant = autoBookkeepingStateStringOr(object, "merchant", QString());
    t.isExpense = autoBookkeepingStateBoolOr(object, "is_expense", true);
    if (const Json* category = autoBookkeepingStatePresent(object, "suggested_category")) {
        if (!category->is_string()) autoBookkeepingStateWrongType("suggested_category", "文本");
        t.suggestedCategory = json::toQ(category->get<std::string>());
    }
    if (const Json* extras = autoBookkeepingStatePresent(object, "extras")) {
        if (!extras->is_object()) autoBookkeepingStateWrongType("extras", "对象");
        t.extras = *extras;
    }
    return t;
}

QString AutoBookkeepingTrigger::extraText(const char* key) const {
    return json::text(json::member(extras, key)).trimmed();
}

bool AutoBookkeepingTrigger::isDeferred() const {
    return json::isTrue(extras, "deferred");
}

// Leaves this entry untouched and returns the changed copy. Without `ledger`, a "ledger" already
// in the extras is carried over, not removed.
AutoBookkeepingTrigger AutoBookkeepingTrigger::markedDeferred(const std::optional<QString>& ledger) const {
    AutoBookkeepingTrigger copy = *this;
    Json extrasCopy = extras.is_object() ? extras : Json::object();
    extrasCopy["deferred"] = true;
    if (ledger) extrasCopy["ledger"] = json::str(*ledger);
    copy.extras = std::move(extrasCopy);
    return copy;
}

Json AutoBookkeepingState::toJson() const {
    Json out = Json::object();
    Json list = Json::array();
    for (const AutoBookkeepingTrigger& t : pending) list.push_back(t.toJson());
    out["pending"] = std::move(list);
    auto strings = [](const QStringList& items) {
        Json a = Json::array();
        for (const QString& s : items) a.push_back(json::str(s));
        return a;
    };
    out["screenshot_files"] = strings(screenshotFiles);
    out["processed_capture_files"] = strings(processedCaptureFiles);
    out["capture_bubble_enabled"] = captureBubbleEnabled;
    out["desktop_hotkey_enabled"] = desktopHotkeyEnabled;
    out["desktop_hotkey"] = json::str(desktopHotkey);
    out["background_guard_confirmed"] = backgroundGuardConfirmed;
    return out;
}

AutoBookkeepingState AutoBookkeepingState::fromJson(const Json& object, const QDateTime& now) {
    if (!object.is_object()) throw FormatError(QStringLiteral("状态文件不是 JSON 对象"));
    AutoBookkeepingState s;
    if (const Json* pending = autoBookkeepingStatePresent(object, "pending")) {
        if (!pending->is_array()) autoBookkeepingStateWrongType("pending", "列表");
        // The order of the list is kept, and every item gets the same `now`, so entries without a
        // time of their own end up with equal timestamps.
        for (const Json& item : *pending) s.pending << AutoBookkeepingTrigger::fromJson(item, now);
    }
    s.screenshotFiles = stringListOr(object, "screenshot_files");
    s.processedCaptureFiles = stringListOr(object, "processed_capture_files");
    s.captureBubbleEnabled = autoBookkeepingStateBoolOr(object, "capture_bubble_enabled", false);
    s.desktopHotkeyEnabled = autoBookkeepingStateBoolOr(object, "desktop_hotkey_enabled", false);
    s.desktopHotkey = autoBookkeepingStateStringOr(object, "desktop_hotkey", QString());
    s.backgroundGuardConfirmed = autoBookkeepingStateBoolOr(object, "background_guard_confirmed", false);
    return s;
}
