/*
 * Turns the service's voucher replies into typed rows with their display words, and runs the paged
 * reading and draft deletion behind the list page. Each read takes a page request from pages_,
 * awaits the service, then hands the parsed rows or the failure back under that same request, with
 * changed() emitted before the wait and after an accepted answer. After a setter, load() must run
 * before loadMore(): both read the same selection fields, so loadMore() would otherwise append a
 * page of the new selection to the old rows.
 */
#include "core/acct/vouchers/acct_voucher_list.h"
#include "core/acct/vouchers/acct_voucher_list_wire.h"

#include "base/life_guard.h"
#include "base/money.h"
#include "core/acct/acct_text.h"
#include "core/acct/vouchers/acct_voucher_delete_reason.h"
#include "core/acct/vouchers/acct_voucher_editor_wire.h"

#include <algorithm>

AcctVoucherListRow acctVoucherListRowOf(const Json& row) {
    AcctVoucherListRow out;
    // A reply that is no object yields the default row, whose id 0 keeps it from being deleted.
    if (!row.is_object()) return out;
    out.opening = acctVoucherOpeningOf(row);
    out.id = json::integer(row, "id").value_or(0);
    out.voucherNo = json::text(row, "voucher_no");
    out.voucherDate = json::text(row, "voucher_date");
    out.status = json::text(row, "status");
    out.source = json::text(row, "source");
    // Clamped while still 64-bit, so the narrowing to int cannot overflow: -3 becomes 0 and
    // 5000000000 becomes 1073741824.
    out.attachmentsCount =
        int(std::clamp<qint64>(json::integer(row, "attachments_count").value_or(0), 0, 1 << 30));
    out.summary = json::text(row, "summary");
    const Json& amount = json::member(row, "amount");
    if (const std::optional<Money> money = Money::fromJson(amount)) {
        out.amountText = formatFixed(*money, 2);
    } else {
        // An amount Money cannot read is shown as its trimmed text, without rounding to two
        // decimals.
        out.amountText = json::text(amount).trimmed();
    }
    return out;
}

QString acctVoucherRowSubtitle(const AcctVoucherListRow& row) {
    const bool red = row.source == u"reverse";
    // The source is tested before the status, so a red voucher that is itself REVERSED still gets
    // the red label.
    const QString label = red                         ? QStringLiteral("红字凭证（已记账）")
                          : row.status == u"REVERSED" ? QStringLiteral("已红冲（原件保留）")
                                                      : acctVoucherStatusText(row.status);
    if (red && row.attachmentsCount == 0)
        return label + QStringLiteral(" · ") + QStringLiteral("附件 0（原件留在被红冲凭证上）");
    return label + QStringLiteral(" · ") + QStringLiteral("附件 ") + QString::number(row.attachmentsCount);
}

QString acctVoucherRowSummaryLine(const AcctVoucherListRow& row) {
    const QString summary = row.summary.trimmed();
    return QStringLiteral("摘要：") + (summary.isEmpty() ? QStringLiteral("---") : summary);
}

QString acctVoucherRowTitle(const AcctVoucherListRow& row) {
    return row.voucherNo + QStringLiteral("　") + row.voucherDate;
}

bool acctVoucherRowDeletable(const AcctVoucherListRow& row) {
    // The status must match exactly, so "draft" does not qualify; id 0 stands for a missing id and
    // could not name a voucher to delete.
    return row.status == u"DRAFT" && row.id > 0;
}

QString acctVoucherListTitle(int year, std::optional<int> month) {
    QString title = QStringLiteral("记账凭证 ") + QString::number(year);
    if (month) title += u'-' + QStringLiteral("%1").arg(*month, 2, 10, QLatin1Char('0'));
    return title;
}

AcctVoucherQuery acctVoucherListQuery(int year, std::optional<int> month, const QString& status, int page) {
    AcctVoucherQuery query;
    query.year = year;
    query.month = month;
    query.status = status;
    query.page = page;
    query.limit = AcctVoucherList::kPageSize;
    return query;
}

Json acctVoucherDeleteBody(const QString& phone, qint64 ledgerId, qint64 voucherId, const QString& reason) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["voucher_id"] = voucherId;
    // Normalised here, so callers pass the reason as typed.
    body["reason"] = json::str(acctVoucherDeleteReasonNormalize(reason));
    return body;
}

AcctVoucherList::AcctVoucherList(QString phone, qint64 ledgerId, int year, std::optional<int> month,
                                 QObject* parent)
    : QObject(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      year_(year),
      month_(month),
      // A voucher deleted or added meanwhile shifts the pages: a row already shown is not repeated.
      pages_({.limit = kPageSize}, [](const AcctVoucherListRow& shown, const AcctVoucherListRow& row) {
          // Rows without an id all carry 0; without the first test they would count as repeats of
          // one another and all but one would be lost.
          return row.id > 0 && shown.id == row.id;
      }) {}

namespace {

QList<AcctVoucherListRow> acctVoucherListRowsOf(const AcctResult& result) {
    QList<AcctVoucherListRow> rows;
    for (const Json& row : result.list())
        if (row.is_object()) rows.append(acctVoucherListRowOf(row));
    return rows;
}

std::optional<qint64> acctVoucherListTotalOf(const AcctResult& result) {
    // No integer total gives nullopt, not 0, which lets total() fall back to the count of rows.
    return json::integer(result.data(), "total");
}

}  // namespace

QCoro::Task<> AcctVoucherList::load() {
    auto alive = lifeGuard(this);
    // A newer selection overtakes this one: its answer is dropped below.
    const PagedQuery asked = pages_.reload();
    // Only the error of loadMore() goes now; errorText_ keeps the last first-page failure until
    // this request succeeds.
    moreError_.clear();
    emit changed();
    const AcctResult result = co_await AcctService::vouchers(
        phone_, ledgerId_, acctVoucherListQuery(year_, month_, status_, asked.page));
    // alive must be tested first: once the object is gone, pages_ may not be touched. An overtaken
    // answer leaves without changed(), since the newer request reports for itself.
    if (!alive || !pages_.current(asked)) co_return;
    if (result.success()) {
        errorText_.clear();
        pages_.take(asked, acctVoucherListRowsOf(result), acctVoucherListTotalOf(result));
    } else {
        errorText_ = acctVoucherUserFacingMessage(result.message());
        pages_.fail(asked);
    }
    emit changed();
}

QCoro::Task<> AcctVoucherList::loadMore() {
    const std::optional<PagedQuery> asked = pages_.more();
    // Returns before anything is cleared or emitted, so a surplus call, such as one made during a
    // running load, has no visible effect.
    if (!asked) co_return;
    auto alive = lifeGuard(this);
    moreError_.clear();
    emit changed();
    const AcctResult result = co_await AcctService::vouchers(
        phone_, ledgerId_, acctVoucherListQuery(year_, month_, status_, asked->page));
    if (!alive || !pages_.current(*asked)) co_return;
    if (result.success()) {
        pages_.take(*asked, acctVoucherListRowsOf(result), acctVoucherListTotalOf(result));
    } else {
        // Kept apart from errorText_, so a failed later page does not read as a failure of the
        // whole list.
        moreError_ = acctVoucherUserFacingMessage(result.message());
        pages_.fail(*asked);
    }
    emit changed();
}

// Reads no member after the await, hence no lifeGuard as in load(). It leaves the rows as they are
// and emits nothing: the deleted draft stays listed until the caller runs load().
QCoro::Task<std::optional<QString>> AcctVoucherList::deleteDraft(qint64 voucherId, QString reason) {
    const AcctResult result =
        co_await AcctService::deleteVoucher(acctVoucherDeleteBody(phone_, ledgerId_, voucherId, reason));
    if (result.success()) co_return std::nullopt;
    co_return acctVoucherUserFacingMessage(result.message());
}
