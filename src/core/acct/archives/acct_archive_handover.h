#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Handovers of the accounting archive to another keeper: the three requests, the lines of one
// handover record and the check of the handover form. The requests never throw; a failure is an
// AcctResult that is not a success.

// GET "/mosstally/api/acct/archive/handovers" with phone and ledger_id.
QCoro::Task<AcctResult> acctFetchArchiveHandovers(qint64 ledgerId, QString phone);
// POST "/mosstally/api/acct/archive/handover" with the values as given; data carries "receipt_no"
// and "download_url" of the receipt.
QCoro::Task<AcctResult> acctCreateArchiveHandover(QList<qint64> archiveIds, QString handoverDate,
                                                  QString handoverPerson, QString handoverUnit,
                                                  qint64 ledgerId, QString phone, QString receiver,
                                                  QString receiverUnit, QString remark, QString supervisor);
// POST "/mosstally/api/acct/archive/handover/receipt" with {"phone", "ledger_id", "handover_id"}.
QCoro::Task<AcctResult> acctRegenerateHandoverReceipt(qint64 handoverId, qint64 ledgerId, QString phone);

// The reply's "file_name" when not blank; else "会计档案移交清册_" + the receipt number (or "未编号")
// + ".pdf".
QString acctHandoverReceiptFileName(const Json& data, const QString& receiptNo);
// The text lines of one handover record; the unit lines and the remark only when not blank.
QStringList acctHandoverRecordLines(const Json& record);
// The first thing wrong with the handover form (texts trimmed; lengths in UTF-16 code units), or
// nothing when it may be sent. "Today" is Clock's local date.
std::optional<QString> acctHandoverFormError(const QList<qint64>& archiveIds, const QString& handoverDate,
                                             const QString& handoverPerson, const QString& handoverUnit,
                                             const QString& receiver, const QString& receiverUnit,
                                             const QString& remark, const QString& supervisor);
