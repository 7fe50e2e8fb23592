#pragma once

#include "service/acct/engine/voucher.h"

#include <QHash>
#include <QList>
#include <optional>
#include <vector>

class Database;

// acct_vouchers, acct_voucher_entries and acct_voucher_attachments: vouchers with their entries and
// the attachments bound to them. A stored status that is none of the four throws DatabaseError.
namespace accounting::store {

// Which vouchers a list shows; `status` compared as written, "" for any.
struct VoucherFilter {
    std::optional<int> year;
    std::optional<int> month;
    QString status;
};

// How many vouchers of the ledger pass the filter.
qint64 countVouchers(Database& db, qint64 ledgerId, const VoucherFilter& filter);
// One page of them by date, number and id, without entries.
std::vector<Voucher> pageOfVouchers(Database& db, qint64 ledgerId, const VoucherFilter& filter, qint64 page,
                                    qint64 limit);

// The debit total of each of the vouchers (summed in the database), and how many attachments each
// has bound; a voucher without entries or attachments is absent.
QHash<qint64, Money> debitTotalsOf(Database& db, const QList<qint64>& voucherIds);
QHash<qint64, qint64> attachmentCountsOf(Database& db, const QList<qint64>& voucherIds);

// The voucher of the ledger with that id, without entries; none when the ledger has no such one.
std::optional<Voucher> voucherOf(Database& db, qint64 ledgerId, qint64 voucherId);
// The voucher drafted from the record, without entries.
std::optional<Voucher> voucherOfRecord(Database& db, qint64 ledgerId, qint64 recordId);
// The entries of a voucher in their order.
std::vector<Entry> entriesOf(Database& db, qint64 voucherId);

// The numbers the ledger's vouchers of that month carry.
QStringList numbersOfMonth(Database& db, qint64 ledgerId, Period period);

// Inserts the voucher's head (number, date, status, source, summary) and answers its id.
qint64 insertVoucher(Database& db, qint64 ledgerId, const Voucher& voucher);
// Writes number, date, status and summary of a stored voucher.
void updateVoucherHead(Database& db, const Voucher& voucher);
// Writes the status and the posting time of a stored voucher.
void setVoucherStatus(Database& db, qint64 voucherId, VoucherStatus status, const QString& postedAt);
// Replaces the entries of the ledger's voucher.
void replaceEntries(Database& db, qint64 ledgerId, qint64 voucherId, const std::vector<Entry>& entries);
// Deletes the voucher with its entries and bindings.
void deleteVoucher(Database& db, qint64 voucherId);

// How many vouchers the ledger's books hold, whatever their state.
qint64 voucherCount(Database& db, qint64 ledgerId);

// How many attachments are bound to the year's vouchers in the books.
int attachmentsInBooksOf(Database& db, qint64 ledgerId, int year);

// The attachments bound to a voucher, in the order they were bound.
QList<qint64> boundAttachments(Database& db, qint64 voucherId);
// One binding of an attachment: when, and by what ("record": the record's draft, else "voucher").
struct BoundAttachment {
    qint64 attachmentId = 0;
    QString boundAt;
    QString source;
};
// The bindings of a voucher, in the order they were bound.
std::vector<BoundAttachment> bindingsOf(Database& db, qint64 voucherId);
// Binds an attachment; false when it was bound already.
bool bindAttachment(Database& db, qint64 voucherId, qint64 attachmentId);
// Binds an attachment at `boundAt` ("yyyy-MM-dd HH:mm:ss"); false when it was bound already.
bool bindAttachmentAt(Database& db, qint64 voucherId, qint64 attachmentId, const QString& boundAt);
// When the attachment was bound to the voucher; nothing when it is not.
std::optional<QString> boundAtOf(Database& db, qint64 voucherId, qint64 attachmentId);
// Lets go of a bound attachment; false when it was not bound.
bool unbindAttachment(Database& db, qint64 voucherId, qint64 attachmentId);

}  // namespace accounting::store
