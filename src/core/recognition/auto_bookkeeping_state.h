#pragma once

// Recognition: the persistent state of screenshot bookkeeping (queued captures, remembered
// captures, pending entries, the hotkey setting) and its JSON form, read strictly.

#include "base/json_util.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One recognised income or expense entry waiting for confirmation. Treated as immutable: a change
// replaces the entry in the pending list by a copy.
struct AutoBookkeepingTrigger {
    QString id;
    double amount = 0;
    QString merchant;
    bool isExpense = true;
    std::optional<QString> suggestedCategory;
    QDateTime occurredAt;
    // The microseconds below the millisecond that QDateTime cannot hold (0–999), kept so that a file
    // read and written again is unchanged.
    int occurredMicros = 0;
    // An object: "file_path", "client_request_id", "attachment_name", "category_private",
    // "category_business", "deferred", "ledger".
    Json extras = Json::object();

    // Keys "id", "amount", "merchant", "is_expense", "suggested_category", "occurred_at", "extras".
    Json toJson() const;
    // Missing keys take their defaults ("occurred_at" missing or unreadable: `now`); a present key
    // of the wrong type throws FormatError.
    static AutoBookkeepingTrigger fromJson(const Json& object, const QDateTime& now);

    // The extras value as trimmed text ("" when absent or null).
    QString extraText(const char* key) const;
    bool isDeferred() const;
    // A copy whose extras are a new map with "deferred" true and, when given, "ledger".
    AutoBookkeepingTrigger markedDeferred(const std::optional<QString>& ledger = std::nullopt) const;

    bool operator==(const AutoBookkeepingTrigger&) const = default;
};

// "yyyy-MM-ddTHH:mm:ss.zzz", three more digits when `micros` is not 0.
QString formatOccurredAt(const QDateTime& at, int micros);
// Reads an ISO-8601 date-time ("T" or a blank between date and time, seconds and up to six
// fraction digits optional, a zone converted to local time) or a date alone. None for anything
// else, an impossible day included. `micros` receives the digits below the millisecond.
std::optional<QDateTime> parseOccurredAt(const QString& text, int* micros = nullptr);

struct AutoBookkeepingState {
    QList<AutoBookkeepingTrigger> pending;
    QStringList screenshotFiles;
    QStringList processedCaptureFiles;
    bool captureBubbleEnabled = false;
    bool desktopHotkeyEnabled = false;
    // Normal form; empty stands for "Ctrl+Alt+A".
    QString desktopHotkey;
    bool backgroundGuardConfirmed = false;

    Json toJson() const;
    // Missing keys take their defaults; a present key of the wrong type anywhere throws FormatError.
    // The list caps are not applied here.
    static AutoBookkeepingState fromJson(const Json& object, const QDateTime& now);

    bool operator==(const AutoBookkeepingState&) const = default;
};
