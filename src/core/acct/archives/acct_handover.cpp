/*
 * Carries the archive handover between its dialogs and the service. Record and handover replies
 * become picker rows and cards, skipping entries that are not objects, and a form is checked or
 * trimmed by free functions before it is sent. AcctHandovers makes the requests and answers a
 * variant whose QString side is the service's refusal. Registration and regeneration read their
 * replies through the same acctReceiptOf(), so both give the same receipt fields.
 */
#include "core/acct/archives/acct_handover.h"
#include "core/acct/archives/acct_handover_wire.h"

#include "core/acct/archives/acct_archive_handover.h"
#include "core/acct/archives/acct_archive_keep.h"

QList<AcctHandoverPick> acctHandoverPicks(const Json& records) {
    QList<AcctHandoverPick> picks;
    if (!records.is_array()) return picks;
    for (const Json& record : records) {
        if (!record.is_object()) continue;
        AcctHandoverPick pick;
        const Json& id = json::member(record, "id");
        // The number passes through double, so whole ids are exact up to 2^53. An id sent as text
        // leaves the pick without one.
        if (id.is_number()) pick.id = qint64(id.get<double>());
        pick.title = json::text(json::member(record, "title"));
        const QString keep = json::text(json::member(record, "keep_until")).trimmed();
        // `keep` is already trimmed, so a date of blanks counts as unknown too.
        const QString keepText = keep.isEmpty()                   ? QStringLiteral("未知")
                                 : acctIsArchiveKeepForever(keep) ? QStringLiteral("永久")
                                                                  : keep;
        pick.subtitle = acctArchiveKindText(json::text(json::member(record, "kind"))) +
                        QStringLiteral("　保管至：") + keepText;
        picks.append(pick);
    }
    return picks;
}

QList<AcctHandoverCard> acctHandoverCards(const Json& handovers) {
    QList<AcctHandoverCard> cards;
    if (!handovers.is_array()) return cards;
    for (const Json& handover : handovers) {
        if (!handover.is_object()) continue;
        AcctHandoverCard card;
        const Json& id = json::member(handover, "id");
        if (id.is_number()) card.id = qint64(id.get<double>());
        card.heading = json::text(json::member(handover, "receipt_no")) + QStringLiteral("　") +
                       json::text(json::member(handover, "handover_date"));
        card.lines = acctHandoverRecordLines(handover);
        cards.append(card);
    }
    return cards;
}

std::optional<QString> acctHandoverInputError(const AcctHandoverFormInput& form) {
    // The arguments follow the callee's order, not the struct's. They are mostly neighbouring
    // texts, so two swapped ones would still compile.
    return acctHandoverFormError(form.archiveIds, form.handoverDate, form.handoverPerson, form.handoverUnit,
                                 form.receiver, form.receiverUnit, form.remark, form.supervisor);
}

// Works on its own copy, so the caller's form keeps the texts as typed; the ticked ids pass
// through unchanged.
AcctHandoverFormInput acctHandoverTrimmed(AcctHandoverFormInput form) {
    for (QString* text : {&form.handoverDate, &form.handoverPerson, &form.receiver, &form.supervisor,
                          &form.handoverUnit, &form.receiverUnit, &form.remark})
        *text = text->trimmed();
    return form;
}

AcctReceipt acctReceiptOf(const AcctResult& result) {
    AcctReceipt receipt;
    receipt.receiptNo = json::text(json::member(result.data(), "receipt_no")).trimmed();
    receipt.downloadUrl = json::text(json::member(result.data(), "download_url")).trimmed();
    // Must come after receiptNo is set, since the file name is given the trimmed number.
    receipt.fileName = acctHandoverReceiptFileName(result.data(), receipt.receiptNo);
    return receipt;
}

// A ledger without records answers an empty list, which is a success and not the QString side. No
// member is read after the co_await.
QCoro::Task<std::variant<QList<AcctHandoverPick>, QString>> AcctHandovers::picks() const {
    const AcctResult result = co_await AcctService::rawGet(
        QStringLiteral("/mosstally/api/acct/archive/records"),
        {{QStringLiteral("phone"), phone_}, {QStringLiteral("ledger_id"), QString::number(ledgerId_)}});
    if (!result.success()) co_return result.message();
    co_return acctHandoverPicks(result.list());
}

QCoro::Task<std::variant<AcctReceipt, QString>> AcctHandovers::create(AcctHandoverFormInput form) const {
    // Positional like the form check, but with the ledger and phone in the middle of the form's
    // texts.
    const AcctResult result = co_await acctCreateArchiveHandover(
        form.archiveIds, form.handoverDate, form.handoverPerson, form.handoverUnit, ledgerId_, phone_,
        form.receiver, form.receiverUnit, form.remark, form.supervisor);
    if (!result.success()) co_return result.message();
    co_return acctReceiptOf(result);
}

QCoro::Task<std::variant<QList<AcctHandoverCard>, QString>> AcctHandovers::cards() const {
    // The ledger id comes before the phone here, the reverse of the constructor's order.
    const AcctResult result = co_await acctFetchArchiveHandovers(ledgerId_, phone_);
    if (!result.success()) co_return result.message();
    co_return acctHandoverCards(result.list());
}

QCoro::Task<std::variant<AcctReceipt, QString>> AcctHandovers::regenerate(qint64 handoverId) const {
    const AcctResult result = co_await acctRegenerateHandoverReceipt(handoverId, ledgerId_, phone_);
    if (!result.success()) co_return result.message();
    co_return acctReceiptOf(result);
}
