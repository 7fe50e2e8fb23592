#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The ledger picker's reads: the business ledgers of the phone and, in one request, their
// accounting statuses. The readers of the replies are in acct_ledger_picker_wire.h (core only).

// One business ledger of the list, as the picker shows it.
struct AcctPickerLedger {
    // The row's id read as a whole decimal number; none when it does not read (the row is shown
    // but cannot be opened: no other number stands in for it).
    std::optional<qint64> id;
    QString name;
    // "账本来源：" + 他人共享 / 系统预置 / 自定义 (+ " · 默认账本").
    QString sourceLine;
    // "共享自 …" for a shared ledger; "" otherwise.
    QString sharedLine;
};

// The ledger list of the phone; none when it could not be read (no connection, time-out, a body
// that is no JSON object), which is logged as "账本列表加载失败". Never throws.
QCoro::Task<std::optional<QList<AcctPickerLedger>>> acctLoadPickerLedgers(QString phone);

// What the statuses say of the ledgers: enabled or not per id, and the ids whose status is unknown.
struct AcctLedgerStatuses {
    QHash<qint64, bool> enabled;
    QSet<qint64> unknown;
};
// The statuses of the ledgers in one request (see acctReadLedgerStatuses). Never throws.
QCoro::Task<AcctLedgerStatuses> acctLoadLedgerStatuses(QString phone, QList<AcctPickerLedger> ledgers);

// The status line of a ledger and whether it shows the accent (else grey).
struct AcctStatusLine {
    QString text;
    bool accent = false;
};
// `statusesKnown` false: the request is still running.
AcctStatusLine acctStatusLineOf(const AcctLedgerStatuses& statuses, bool statusesKnown, std::optional<qint64> id);
