/*
 * Fetches account books for the chosen tab, turns each reply into display rows and makes the text
 * for copying. A setter stores its choice and calls reload, which spawns load; load numbers the
 * request, waits for acctBookFetch and has acctBookPageOf build a replacement page. The subject
 * and profile loads run beside it, fill wire_ and, on success, reload the shown tab.
 * copyCurrentBook sends a request of its own and leaves pages_ alone.
 */
#include "core/acct/books/acct_book_query.h"

#include "base/clock.h"
#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/acct/acct_service.h"
#include "core/acct/books/acct_book_clipboard.h"
#include "core/acct/books/acct_book_text.h"
#include "core/acct/books/acct_trial_wire.h"

using namespace Qt::StringLiterals;
namespace text = acct_book_text;

namespace {

// What a book's request asks for.
struct AcctBookRequest {
    QString phone;
    qint64 ledgerId = 0;
    int year = 0;
    std::optional<int> month;
    // The journal's subject ("101" without one).
    QString journalCode;
};

// Hands back the service's own task without awaiting it. Trial breaks out of the switch to the
// last return, so every path gives a value.
QCoro::Task<AcctResult> acctBookFetch(AcctBookType book, const AcctBookRequest& r) {
    switch (book) {
        case AcctBookType::general:
            return AcctService::generalLedger(r.phone, r.ledgerId, r.month, r.year);
        case AcctBookType::detail:
            return AcctService::detailLedger(r.phone, r.ledgerId, r.month, r.year);
        case AcctBookType::journal:
            return AcctService::journal(r.phone, r.ledgerId, r.month, r.journalCode, r.year);
        case AcctBookType::trial:
            break;
    }
    return AcctService::trialBalance(r.phone, r.ledgerId, r.month, r.year);
}

// One tab's answer read once into what the tab shows.
AcctBookQueryController::Page acctBookPageOf(AcctBookType book, const AcctResult& result,
                                             const std::optional<QString>& detailCode,
                                             const text::DirectionMap& directions) {
    // Starting from a fresh page leaves loading false and, on failure, the rows, options and trial
    // columns at their defaults, so no old book stands beside a new error.
    AcctBookQueryController::Page page;
    page.answered = true;
    if (!result.success()) {
        // A failure without a message still gets a text, because an empty error means that the
        // book came.
        page.error = result.message().isEmpty() ? u"加载失败"_s : result.message();
        return page;
    }
    const Json& list = result.list();
    switch (book) {
        case AcctBookType::detail:
            // The options come from the unfiltered list, so choosing one subject does not remove
            // the others from the filter.
            page.detailOptions = text::detailSubjectOptions(list);
            page.lines = text::bookLinesOf(text::detailRowsForDisplay(list, detailCode), directions);
            break;
        case AcctBookType::trial:
            page.trial = acct_trial::trialColumns(list);
            break;
        default:
            page.lines = text::bookLinesOf(list, directions);
    }
    return page;
}

}  // namespace

// The header only declares this type, so the constructor and destructor must stay in this file,
// where unique_ptr sees it complete.
struct AcctBookQueryController::Wire {
    Json profile = Json::object();
    text::JournalSubjects journal;
};

QString acctBookTabLabel(AcctBookType book) {
    switch (book) {
        case AcctBookType::general:
            return u"总分类账"_s;
        case AcctBookType::detail:
            return u"明细分类账"_s;
        case AcctBookType::journal:
            return u"日记账"_s;
        case AcctBookType::trial:
            break;
    }
    return u"试算平衡"_s;
}

AcctBookQueryController::AcctBookQueryController(QString phone, qint64 ledgerId, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId), wire_(std::make_unique<Wire>()) {
    const QDate today = Clock::instance().now().date();
    currentYear_ = today.year();
    year_ = today.year();
    month_ = today.month();
}

AcctBookQueryController::~AcctBookQueryController() = default;

QString AcctBookQueryController::headerText() const {
    return text::headerText(wire_->profile, phone_);
}

const text::DirectionMap& AcctBookQueryController::directions() const {
    return wire_->journal.directions;
}

void AcctBookQueryController::open() {
    spawn(loadJournalSubjects(), this, [] {});
    spawn(loadProfile(), this, [] {});
    reload();
}

QList<int> AcctBookQueryController::years() const {
    QList<int> out;
    // Both ends count: a current year of 2024 gives the six years 2019 to 2024.
    for (int y = currentYear_ - 5; y <= currentYear_; ++y) out.append(y);
    return out;
}

void AcctBookQueryController::setType(AcctBookType book) {
    if (book == type_) return;
    type_ = book;
    reload();
}

void AcctBookQueryController::setYear(int year) {
    year_ = year;
    // The chosen subject came from the rows of the old period and may have none in the new one.
    detailCode_.reset();
    reload();
}

void AcctBookQueryController::setMonth(std::optional<int> month) {
    month_ = month;
    detailCode_.reset();
    reload();
}

void AcctBookQueryController::setJournalCode(const QString& code) {
    journalCode_ = code;
    reload();
}

void AcctBookQueryController::setDetailCode(std::optional<QString> code) {
    detailCode_ = std::move(code);
    reload();
}

QCoro::Task<AcctBookCopy> AcctBookQueryController::copyCurrentBook() const {
    const AcctBookType book = type_;
    acct_book_clip::Context context;
    context.year = year_;
    context.month = month_;
    context.journalSubjects = wire_->journal.subjects;
    context.journalCode = journalCode_;
    context.detailCode = detailCode_;
    context.directions = wire_->journal.directions;
    const AcctBookRequest request{phone_, ledgerId_, year_, month_, journalCode_.value_or(u"101"_s)};
    // Nothing of this object is touched after the wait: the screen may be gone by then.
    const AcctResult result = co_await acctBookFetch(book, request);
    if (!result.success()) co_return AcctBookCopy{QString(), result.message()};
    if (result.list().empty()) co_return AcctBookCopy{QString(), u"本期暂无账簿数据，无法复制"_s};
    co_return AcctBookCopy{
        acct_book_clip::clipboardText(book, result.list(), context),
        u"已复制"_s + acct_book_clip::bookSourceName(book, context) + u" "_s +
            QString::number(acct_book_clip::clipboardRowCount(book, result.list(), context)) +
            u" 行数据到剪贴板"_s};
}

void AcctBookQueryController::reload() {
    spawn(load(type_), this, [] {});
}

QCoro::Task<> AcctBookQueryController::load(AcctBookType book) {
    // After the wait the guard must be tested before any member is read; the condition below
    // relies on that order, since generations_ is gone with the object.
    auto alive = lifeGuard(this);
    const size_t index = size_t(book);
    // Counted per tab before the wait. With requests 4 and 5 running, answer 4 finds the counter
    // at 5 and is dropped whether it comes first or last, and the page stays loading until 5
    // answers.
    const quint64 generation = ++generations_[index];
    pages_[index].loading = true;
    emit changed();
    const AcctResult result =
        co_await acctBookFetch(book, {phone_, ledgerId_, year_, month_, journalCode_.value_or(u"101"_s)});
    // An answer overtaken by a later request of the same tab is never shown.
    if (!alive || generation != generations_[index]) co_return;
    // The detail filter and the directions are read now, not when the request was sent. The
    // assignment replaces the whole page, which ends loading and resets generation to 0, so the
    // number is set afterwards.
    pages_[index] = acctBookPageOf(book, result, detailCode_, wire_->journal.directions);
    pages_[index].generation = generation;
    emit changed();
}

QCoro::Task<> AcctBookQueryController::loadJournalSubjects() {
    auto alive = lifeGuard(this);
    const AcctResult result = co_await AcctService::subjects(phone_, ledgerId_);
    if (!alive || !result.success()) co_return;
    wire_->journal = text::journalSubjectsOf(result.list());
    journalEntries_ = text::journalEntries(wire_->journal.subjects);
    // An empty subject list leaves no code, and requests then use 101; otherwise the first subject
    // is selected in place of any earlier choice.
    journalCode_.reset();
    if (!wire_->journal.subjects.empty()) journalCode_ = json::text(wire_->journal.subjects.front(), "code");
    // Lines built before this lack the new directions, and the journal request depends on the new
    // code.
    reload();
}

QCoro::Task<> AcctBookQueryController::loadProfile() {
    auto alive = lifeGuard(this);
    const AcctResult result = co_await AcctService::profile(phone_, ledgerId_);
    if (!alive || !result.success()) co_return;
    wire_->profile = result.data();
    reload();
}
