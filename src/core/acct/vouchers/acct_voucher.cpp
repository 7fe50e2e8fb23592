/*
 * Turns the service's voucher and subject replies into the values a voucher screen shows. A screen
 * first gets an opening voucher from the little it knows; loading then lays the detail reply over
 * it, and whatever the reply lacks keeps the opening's value where one is passed as fallback. A
 * failed request takes the same path with an empty object, so callers get a voucher either way and
 * no error.
 */
#include "core/acct/vouchers/acct_voucher.h"

#include "core/acct/acct_service.h"

namespace {

Money sideOf(const Json& line, const char* key) {
    const std::optional<Money> amount = Money::fromJson(json::member(line, key));
    return amount.value_or(Money());
}

// The member pointer chooses the side, so debit and credit share one loop. When an addition fails,
// the sum so far stands and the later lines are still tried.
Money total(const QList<AcctVoucherLine>& lines, Money AcctVoucherLine::*side) {
    Money sum;
    for (const AcctVoucherLine& line : lines) sum = sum.tryAdd(line.*side).value_or(sum);
    return sum;
}

}  // namespace

Money AcctVoucher::debitTotal() const {
    return total(lines, &AcctVoucherLine::debit);
}

Money AcctVoucher::creditTotal() const {
    return total(lines, &AcctVoucherLine::credit);
}

AcctVoucher acctVoucherOpening(const Json& voucher, const QString& today) {
    AcctVoucher opening;
    opening.voucherDate = today;
    if (!voucher.is_object()) return opening;
    // An id of 0 or below is left unset, and loadAcctVoucher then returns the opening without
    // asking the service.
    if (const std::optional<qint64> id = json::integer(json::member(voucher, "id")); id && *id > 0)
        opening.id = id;
    opening.status = json::text(json::member(voucher, "status"), opening.status);
    opening.voucherNo = json::text(json::member(voucher, "voucher_no"));
    return opening;
}

// The id comes from the opening alone and is not read from the reply. Summary and lines have no
// fallback: the lines are cleared first, so old ones never mix with those of the reply.
AcctVoucher acctVoucherFrom(const Json& data, const AcctVoucher& opening) {
    AcctVoucher voucher = opening;
    voucher.status = json::text(json::member(data, "status"), opening.status);
    voucher.voucherNo = json::text(json::member(data, "voucher_no"), opening.voucherNo);
    voucher.voucherDate = json::text(json::member(data, "voucher_date"), opening.voucherDate);
    voucher.summary = json::text(json::member(data, "summary"));
    voucher.lines.clear();
    const Json& lines = json::member(data, "entries");
    if (lines.is_array()) {
        for (const Json& line : lines) {
            if (!line.is_object()) continue;
            voucher.lines.append({.summary = json::text(json::member(line, "summary")),
                                  .subjectCode = json::text(json::member(line, "subject_code")).trimmed(),
                                  .debit = sideOf(line, "debit"),
                                  .credit = sideOf(line, "credit")});
        }
    }
    return voucher;
}

AcctSubjectNames acctSubjectNamesFrom(const Json& list) {
    AcctSubjectNames names;
    if (!list.is_array()) return names;
    for (const Json& subject : list) {
        if (!subject.is_object()) continue;
        const QString code = json::text(json::member(subject, "code"));
        if (!names.contains(code)) names.insert(code, json::text(json::member(subject, "name")));
    }
    return names;
}

QString acctSubjectText(const QString& code, const AcctSubjectNames& names) {
    const auto name = names.constFind(code);
    return name == names.constEnd() ? code : code + QStringLiteral(" ") + *name;
}

// The parameters are taken by value because the coroutine may resume after the caller's own
// variables are gone. With the empty result of a failure, acctSubjectText shows bare codes.
QCoro::Task<AcctSubjectNames> loadAcctSubjectNames(QString phone, qint64 ledgerId) {
    const AcctResult result = co_await AcctService::subjects(phone, ledgerId);
    co_return result.success() ? acctSubjectNamesFrom(result.list()) : AcctSubjectNames();
}

QCoro::Task<AcctVoucher> loadAcctVoucher(QString phone, qint64 ledgerId, AcctVoucher opening) {
    if (!opening.id) co_return opening;
    const AcctResult result = co_await AcctService::voucher(phone, ledgerId, *opening.id);
    co_return acctVoucherFrom(result.success() ? result.data() : Json::object(), opening);
}
