#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// What a ledger's business information read or save came to: the business name, address and
// opening year that reports and book covers bear and that compliant books need before set-up.
struct LedgerBusinessInfo {
    bool ok = false;
    // Why it failed, fit for the user; empty when ok.
    QString message;
    // Trimmed; empty on failure.
    QString entityName;
    QString address;
    // 0 when unknown and on failure.
    qint64 openYear = 0;

    // All three are there.
    bool complete() const;
};

// The business information of the ledger with that id, read from the phone's ledger list (an entry
// whose "id", as number or text, is the id). Never throws.
QCoro::Task<LedgerBusinessInfo> fetchLedgerBusinessInfo(QString phone, qint64 ledgerId);

// What the user must still fill in before setting up books, or why that could not be read; none
// when all three are there. Never throws.
QCoro::Task<std::optional<QString>> ledgerBusinessInfoMissingMessage(QString phone, qint64 ledgerId);

// Saves the information after checking it (texts trimmed; the opening year from 1900 to the
// current year; at most 50 and 100 UTF-16 code units); a check that fails sends nothing. On success
// the values that were sent. Never throws.
QCoro::Task<LedgerBusinessInfo> saveLedgerBusinessInfo(QString phone, qint64 ledgerId, QString entityName,
                                                       QString address, qint64 openYear);

// "" for none, the item alone, or all but the last joined by "、", then "与" and the last.
QString joinLedgerBusinessInfoItems(const QStringList& items);
