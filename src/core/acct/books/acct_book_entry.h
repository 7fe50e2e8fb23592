#pragma once

#include "base/money.h"

#include <QDate>
#include <QString>
#include <optional>

// A register row as its dialog types it, and the checks of the typed texts. Pure.

// A typed day: yyyy-MM-dd or yyyyMMdd, optionally followed by a time (HH:mm or HH:mm:ss) after a
// blank or "T"; the date must exist. Blanks around it are allowed.
std::optional<QDate> acctParseBookEntryDate(const QString& text);

// What a row dialog answers.
struct AcctBookEntry {
    Money amount;
    std::optional<qint64> attachmentId;
    // The trimmed date as typed.
    QString date;
    // "INCOME" or "EXPENSE".
    QString direction = QStringLiteral("EXPENSE");
    QString summary;
};

// The first thing wrong with a typed row: "日期格式应为 yyyy-MM-dd", then "请填写金额（元）".
std::optional<QString> acctBookEntryError(const QString& date, const QString& amount);
