/*
 * Sends the voucher editor's requests for one phone and ledger, both fixed at construction, and
 * turns each reply into a small result the page can show. Reads that fail come back as an empty
 * value or with a failure text, writes as a result with ok false and the service's message. The
 * requests are independent of each other except for detail reads, which share a generation counter
 * so that only the latest one delivers. Building bodies and reading replies is left to the wire
 * and editor functions.
 */
#include "core/acct/vouchers/acct_voucher_edit.h"

#include "base/life_guard.h"
#include "base/result_codes.h"
#include "core/acct/acct_profile.h"
#include "core/acct/acct_service.h"
#include "core/acct/acct_text.h"
#include "core/acct/subjects/acct_subject_chart_wire.h"
#include "core/acct/vouchers/acct_voucher_attachments_wire.h"
#include "core/acct/vouchers/acct_voucher_editor_wire.h"

AcctVoucherEdit::AcctVoucherEdit(QString phone, qint64 ledgerId, const AcctVoucherOpening& opening,
                                 QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId), opening_(opening) {}

AcctVoucherState AcctVoucherEdit::openingState(const QString& today) const {
    return acctVoucherOpeningState(opening_, today);
}

QCoro::Task<AcctChartSubjects> AcctVoucherEdit::subjects() {
    const AcctResult result = co_await AcctService::subjects(phone_, ledgerId_);
    co_return result.success() ? acctChartSubjectsOf(result.list()) : AcctChartSubjects();
}

QCoro::Task<std::optional<AcctVoucherBooksProfile>> AcctVoucherEdit::booksProfile() {
    const AcctResult result = co_await AcctService::profile(phone_, ledgerId_);
    if (!result.success()) co_return std::nullopt;
    AcctVoucherBooksProfile profile;
    // A profile that names no book type counts as "FULL", which is also the default of the struct.
    profile.bookType = acctProfileBookType(result.data()).value_or(QStringLiteral("FULL"));
    profile.start = acctProfileBooksStart(result.data());
    co_return profile;
}

// Overlapping reads are settled by number: if read 1 is still waiting when read 2 starts, the
// counter stands at 2 and read 1 returns nothing, even if its answer arrives last.
QCoro::Task<std::optional<AcctVoucherDetailLoad>> AcctVoucherEdit::loadDetail(qint64 voucherId,
                                                                              AcctVoucherState current) {
    // Taken before the wait, because the page may destroy this object while the request is out.
    auto alive = lifeGuard(this);
    const quint64 generation = ++detailGeneration_;
    const AcctResult result = co_await AcctService::voucher(phone_, ledgerId_, voucherId);
    // `alive` has to be tested first: detailGeneration_ is a member and must not be read once the
    // object is gone.
    if (!alive || generation != detailGeneration_) co_return std::nullopt;
    AcctVoucherDetailLoad load{.state = std::move(current)};
    if (!result.success())
        load.failure = acctVoucherUserFacingMessage(
            result.message().isEmpty() ? QStringLiteral("凭证读取失败，请稍后重试") : result.message());
    // A failed read applies an empty object. The status and number then come from the opening, the
    // date and source stay as they were in `current`, the attachments are cleared and two blank
    // rows are set.
    acctApplyVoucherDetail(load.state, result.success() ? result.data() : Json::object(), opening_);
    co_return load;
}

// The arguments are taken by value, so they stay valid while the coroutine is suspended.
QCoro::Task<AcctVoucherEditWrite> AcctVoucherEdit::save(std::optional<qint64> voucherId, QString voucherDate,
                                                        int pageYear, std::optional<int> pageMonth,
                                                        QList<AcctVoucherRowInput> rows) {
    AcctVoucherSaveBody request =
        acctVoucherSaveBody(phone_, ledgerId_, voucherId, voucherDate, pageYear, pageMonth, rows);
    // Without a body there is nothing to send, and the dereference below relies on this return.
    if (!request.body) co_return AcctVoucherEditWrite{.message = request.refusal};
    const AcctResult result = co_await AcctService::saveVoucher(std::move(*request.body));
    AcctVoucherEditWrite write{.ok = result.success(), .message = result.message()};
    // Set only for a refusal with the closed-period code; other failures leave the message a
    // general one.
    write.dateRefused = !write.ok && result.code() == codes::kPeriodClosed;
    if (write.ok) write.savedId = acctSavedVoucherId(result.data());
    co_return write;
}

QCoro::Task<AcctVoucherEditWrite> AcctVoucherEdit::act(AcctVoucherAction action, qint64 voucherId,
                                                       std::optional<QString> reason) {
    Json body = acctVoucherActionBody(phone_, ledgerId_, voucherId, std::move(reason));
    // Anything that is neither submit nor post is sent as a reversal, so a new action needs its
    // own branch here.
    const AcctResult result =
        co_await (action == AcctVoucherAction::submit ? AcctService::submitVoucher(body)
                  : action == AcctVoucherAction::post ? AcctService::postVoucher(body)
                                                      : AcctService::reverseVoucher(body));
    co_return AcctVoucherEditWrite{.ok = result.success(),
                                   .message = result.message(),
                                   .dateRefused = !result.success() && result.code() == codes::kPeriodClosed};
}

QCoro::Task<std::optional<QString>> AcctVoucherEdit::closedPeriodLabel(AcctVoucherPeriod period) {
    // The periods are asked for the one year in question, because acctClosedPeriodLabel compares
    // months only and takes the year from `period`.
    const AcctResult result = co_await AcctService::periods(phone_, ledgerId_, period.year);
    if (!result.success()) co_return std::nullopt;
    co_return acctClosedPeriodLabel(period, result.list());
}

QCoro::Task<AcctVoucherEditWrite> AcctVoucherEdit::changeAttachment(qint64 voucherId, QString attachmentId,
                                                                    bool bind) {
    const AcctResult result = co_await AcctService::bindVoucherAttachment(
        acctVoucherAttachmentBindBody(phone_, ledgerId_, voucherId, attachmentId, bind));
    AcctVoucherEditWrite write{.ok = result.success(), .message = result.message()};
    // An accepted request may still have bound nothing: `ok` covers the request, and doneText
    // tells what became of the attachment.
    if (write.ok) write.doneText = acctAttachmentChangeText(bind, result.data());
    co_return write;
}

QCoro::Task<std::optional<QList<AcctLibraryAttachmentLine>>> AcctVoucherEdit::libraryLines(
    QList<AcctBoundAttachment> bound) {
    const std::optional<Json> list = co_await acctFetchVoucherPickList();
    // Keeps an unreadable library apart from an empty one, which goes on and gives an empty list
    // of lines.
    if (!list) co_return std::nullopt;
    co_return acctLibraryAttachmentLines(*list, bound);
}
