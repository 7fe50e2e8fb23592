#include "core/acct/books/acct_book_query.h"

#include "base/clock.h"
#include "base/life_guard.h"
#include "base/spawn.h"

using namespace Qt::StringLiterals;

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
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId) {
    const QDate today = Clock::instance().now().date();
    currentYear_ = today.year();
    year_ = today.year();
    month_ = today.month();
}

void AcctBookQueryController::open() {
    spawn(loadJournalSubjects(), this, [] {});
    spawn(loadProfile(), this, [] {});
    reload();
}

QList<int> AcctBookQueryController::years() const {
    QList<int> out;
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

QCoro::Task<AcctResult> AcctBookQueryController::fetch(AcctBookType book) const {
    switch (book) {
        case AcctBookType::general:
            return AcctService::generalLedger(phone_, ledgerId_, month_, year_);
        case AcctBookType::detail:
            return AcctService::detailLedger(phone_, ledgerId_, month_, year_);
        case AcctBookType::journal:
            return AcctService::journal(phone_, ledgerId_, month_, journalCode_.value_or(u"101"_s), year_);
        case AcctBookType::trial:
            break;
    }
    return AcctService::trialBalance(phone_, ledgerId_, month_, year_);
}

void AcctBookQueryController::reload() {
    spawn(load(type_), this, [] {});
}

QCoro::Task<> AcctBookQueryController::load(AcctBookType book) {
    auto alive = lifeGuard(this);
    const size_t index = size_t(book);
    const quint64 generation = ++generations_[index];
    pages_[index].loading = true;
    emit changed();
    AcctResult result = co_await fetch(book);
    // An answer overtaken by a later request of the same tab is never shown.
    if (!alive || generation != generations_[index]) co_return;
    pages_[index] = {false, std::move(result), generation};
    emit changed();
}

QCoro::Task<> AcctBookQueryController::loadJournalSubjects() {
    auto alive = lifeGuard(this);
    const AcctResult result = co_await AcctService::subjects(phone_, ledgerId_);
    if (!alive || !result.success()) co_return;
    journal_ = acct_book_text::journalSubjectsOf(result.list());
    journalCode_.reset();
    if (!journal_.subjects.empty()) journalCode_ = json::text(journal_.subjects.front(), "code");
    reload();
}

QCoro::Task<> AcctBookQueryController::loadProfile() {
    auto alive = lifeGuard(this);
    const AcctResult result = co_await AcctService::profile(phone_, ledgerId_);
    if (!alive || !result.success()) co_return;
    profile_ = result.data();
    reload();
}
