/*
 * Holds the wizard's answers and opening rows, loads profile, openings and subjects through
 * AcctService, judges the book type and saves the result. Judging registers a type that needs
 * subjects and then reads its chart; saving enables the books and posts the rows. saveBlock holds
 * the tests that must pass before saveAndEnable, which does not repeat them. The object can be
 * destroyed while a request runs, so the coroutines check a life guard before they touch members
 * again. Opening reads also carry a generation number, so that only the latest one is applied.
 */
#include "core/acct/setup/acct_setup_wizard.h"

#include "base/acct_setup_lock_text.h"
#include "base/clock.h"
#include "base/life_guard.h"
#include "base/result_codes.h"
#include "base/spawn.h"
#include "core/acct/acct_service.h"
#include "core/acct/mapping/acct_record_draft.h"
#include "core/acct/setup/acct_opening_card_view.h"
#include "core/acct/setup/acct_setup_wire.h"
#include "core/acct/subjects/acct_opening_check.h"
#include "core/acct/subjects/acct_opening_direction_wire.h"
#include "core/acct/subjects/acct_subject_pairing.h"

using namespace Qt::StringLiterals;

// The subject list as the service sent it. It starts as an empty array, so subjectCount is 0
// before the first read.
struct AcctSetupChart {
    Json subjects = Json::array();
};

namespace {

QString setupWizardReadFailureText(const AcctResult& result) {
    return result.message().isEmpty() ? u"建账信息读取失败，请稍后重试"_s : result.message();
}

}  // namespace

const QString AcctSetupWizard::kLockedToast =
    u"本账套已经开始记账，建账设置已锁定；如需更正期初请用「期初调整凭证」"_s;
const QString AcctSetupWizard::kJudgeFirst =
    u"请先在上方点击“帮我判断应该建哪种账”，系统会确定建账类型并自动生成对应科目，然后你再录期初余额并启用。"_s;

// When the lock comes from closed months the toast names them; an empty text means another cause
// and gives the general wording.
QString AcctSetupWizard::lockedToast() const {
    if (lockedClosedMonths_.isEmpty()) return kLockedToast;
    return acctSetupLockedByClosesMessage(lockedClosedMonths_) + u"；如需更正期初请用「期初调整凭证」"_s;
}

AcctSetupWizard::AcctSetupWizard(QString phone, qint64 ledgerId, int year, QObject* parent)
    : QObject(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      year_(year),
      chart_(std::make_unique<AcctSetupChart>()) {}

// Defined here, where AcctSetupChart is complete, because unique_ptr needs the full type to delete
// it.
AcctSetupWizard::~AcctSetupWizard() = default;

// Parses both texts directly, since acctSetupAmountOf would turn an unreadable one into 0 and hide
// that it is missing.
bool AcctSetupWizard::scaleReady() const {
    return acctParseTypedAmount(capitalText_.trimmed()).has_value() &&
           acctParseTypedAmount(salesText_.trimmed()).has_value();
}

int AcctSetupWizard::subjectCount() const {
    return int(chart_->subjects.size());
}

AcctOpeningCardView AcctSetupWizard::openingCardView(int activeRow, const QString& activeSide) const {
    return acctOpeningCardView(rows_, chart_->subjects, activeRow, activeSide);
}

AcctOpeningGuideLists AcctSetupWizard::openingGuideLists() const {
    return acctOpeningGuideLists(chart_->subjects);
}

QString AcctSetupWizard::ownerSubjectLabel() const {
    return acctOpeningOwnerSubjectLabel(chart_->subjects);
}

void AcctSetupWizard::setBasicForm(const QString& form, bool on) {
    if (on && !basicForms_.contains(form)) basicForms_.append(form);
    if (!on) basicForms_.removeAll(form);
}

// Rows belong to one year, so they go with it. Clearing also matters for the next loadOpening,
// which fills the rows only when there are none. This starts no read itself.
void AcctSetupWizard::setYear(int year) {
    year_ = year;
    clearOpeningRows();
}

// Leaves year_ alone, so the start year that gets saved does not change with the year being
// viewed.
void AcctSetupWizard::setViewedYear(int year) {
    viewedYear_ = year;
    clearOpeningRows();
}

// The values are matched by position, so their order must follow the fields of AcctSetupAnswers.
// Swapping neighbours of one type, such as capital and sales, would still compile.
AcctSetupAnswers AcctSetupWizard::answers() const {
    return {phone_, ledgerId_, bookType_, capitalText_, salesText_, filed_, basicForms_, year_, startMonth_};
}

// Replaces the whole list, so an old active index could point at a different row; -1 means no row
// is active.
void AcctSetupWizard::setOpeningRows(QList<AcctOpeningRowText> rows) {
    rows_ = std::move(rows);
    activeRow_ = -1;
    emit openingRowsChanged();
}

// A bad index or read-only openings give false, with nothing changed and no signal sent.
bool AcctSetupWizard::setRowCode(int index, const QString& code) {
    if (index < 0 || index >= rows_.size() || isOpeningReadOnly()) return false;
    rows_[index].code = code;
    activeRow_ = index;
    emit openingRowsChanged();
    return true;
}

// Any side other than "debit" writes the credit column. The opposite column is not cleared, so a
// row can hold both amounts until saveBlock refuses it.
bool AcctSetupWizard::setRowAmount(int index, const QString& side, const QString& text) {
    if (index < 0 || index >= rows_.size() || isOpeningReadOnly()) return false;
    (side == u"debit" ? rows_[index].debit : rows_[index].credit) = text;
    activeRow_ = index;
    activeSide_ = side;
    emit openingRowsChanged();
    return true;
}

bool AcctSetupWizard::removeRow(int index) {
    if (index < 0 || index >= rows_.size() || isOpeningReadOnly()) return false;
    rows_.removeAt(index);
    // Later rows move up by one: after removing row 0, the old row 1 is row 0, so a kept index
    // could name the wrong row.
    activeRow_ = -1;
    emit openingRowsChanged();
    return true;
}

// No value means a row may be added. Rows written by the year-end close give a value with an empty
// text, a refusal without words, so test the optional and not the text.
std::optional<QString> AcctSetupWizard::addRowRefusal() const {
    if (locked_) return lockedToast();
    if (isBasicBook()) return u"第三档账册不涉及会计科目，无需录入期初余额"_s;
    if (writtenByClose_) return QString();
    return std::nullopt;
}

// Does not test the lock or the book type; those conditions are in addRowRefusal. An empty side
// keeps the active side as it was.
void AcctSetupWizard::addRow(const QString& debit, const QString& credit, const QString& side) {
    rows_.append({QString(), debit, credit});
    activeRow_ = int(rows_.size()) - 1;
    if (!side.isEmpty()) activeSide_ = side;
    emit openingRowsChanged();
}

// Sends no signal; judge and loadProfile, which reach it, emit changed afterwards.
void AcctSetupWizard::clearOpeningRows() {
    rows_.clear();
    activeRow_ = -1;
}

QCoro::Task<> AcctSetupWizard::loadSubjects() {
    auto alive = lifeGuard(this);
    // The pairing data is awaited first, so that its load has finished before changed announces
    // the new subjects.
    co_await AcctPairingStore::ensureLoaded(phone_, ledgerId_);
    if (!alive) co_return;
    const AcctResult result = co_await AcctService::subjects(phone_, ledgerId_);
    if (!alive) co_return;
    // A failed read empties the chart instead of keeping the former one, which may belong to
    // another book type.
    chart_->subjects = result.success() ? result.list() : Json::array();
    subjectsRead_ = true;
    noteFirstReads();
    emit changed();
}

// Becomes true once all three reads have answered, successfully or not, and is not reset here. A
// pending opening read holds it back, so a re-read for another start year is waited for as well.
void AcctSetupWizard::noteFirstReads() {
    if (!firstReadsDone_ && subjectsRead_ && profileReads_ > 0 && openingReads_ > 0 && !openingPending_)
        firstReadsDone_ = true;
}

QCoro::Task<> AcctSetupWizard::loadProfile() {
    auto alive = lifeGuard(this);
    const AcctResult result = co_await AcctService::profile(phone_, ledgerId_);
    if (!alive) co_return;
    ++profileReads_;
    if (!result.success()) {
        profileFailure_ = setupWizardReadFailureText(result);
        noteFirstReads();
        emit changed();
        co_return;
    }
    profileFailure_.reset();
    // A successful reply without data changes none of the answers, unlike an unregistered profile,
    // which resets the type to FULL.
    if (result.data().empty()) {
        noteFirstReads();
        emit changed();
        co_return;
    }
    const AcctSetupProfile profile = acctReadSetupProfile(result.data());
    // Only the type and the judgement are reset; capital, sales and rows stay as they are.
    if (!profile.registered) {
        bookType_ = u"FULL"_s;
        registeredBookType_.reset();
        judgedOnThisVisit_ = false;
        judgedText_.clear();
        noteFirstReads();
        emit changed();
        co_return;
    }
    if (profile.bookType) {
        bookType_ = *profile.bookType;
        registeredBookType_ = *profile.bookType;
    }
    // What the user typed since stays; the page is told only what it takes.
    const std::optional<QString> capital = capitalTyped_ ? std::nullopt : profile.capitalText;
    // A typed field is left empty here, so it is neither overwritten nor announced. With capital
    // typed and sales not, scaleTextsRead carries an empty capital and the stored sales.
    const std::optional<QString> sales = salesTyped_ ? std::nullopt : profile.salesText;
    if (capital) capitalText_ = *capital;
    if (sales) salesText_ = *sales;
    filed_ = profile.filed;
    startMonth_ = profile.startMonth.value_or(startMonth_);
    if (profile.basicForms) basicForms_ = *profile.basicForms;
    judgedOnThisVisit_ = false;
    // Must follow the update of bookType_ above, because the wording depends on the type.
    judgedText_ = acctSetupStatusText(profile.enabled, bookType_);
    // The rows follow the stored start year: those of another year are dropped and read again.
    if (profile.startYear && *profile.startYear != year_) {
        // setYear comes first so that the read asks with the new year and finds no old rows. A
        // QCoro task runs at once up to its first suspension, so openingPending_ is already set
        // when noteFirstReads is called below.
        setYear(*profile.startYear);
        spawn(loadOpening(), this, [] {});
    }
    if (capital || sales) emit scaleTextsRead(capital.value_or(QString()), sales.value_or(QString()));
    noteFirstReads();
    emit changed();
    // The basis line of a stored judgement names the thresholds it stands on, as a new one does.
    if (!serverThresholds_) spawn(loadThresholds(), this, [] {});
}

QCoro::Task<> AcctSetupWizard::loadThresholds() {
    auto alive = lifeGuard(this);
    // Asks for advice only to get the thresholds; the stored judgement is not changed by the
    // reply, and a failure is passed over silently.
    const AcctResult result = co_await AcctService::setupAdvice(phone_, ledgerId_, acctSetupAmountOf(capitalText_),
                                                                acctSetupAmountOf(salesText_));
    if (!alive || !result.success()) co_return;
    // A judgement made meanwhile stands on what its own request brought.
    if (serverThresholds_ || judging_ || judgedOnThisVisit_) co_return;
    serverThresholds_ = acctParseThresholds(result.data());
    emit changed();
}

QCoro::Task<> AcctSetupWizard::loadOpening() {
    auto alive = lifeGuard(this);
    // Numbers each read. If read 2 starts while read 1 is under way, the reply to read 1 finds 1
    // against 2 and is dropped. It returns before openingPending_ is cleared, as that flag now
    // belongs to read 2.
    const quint64 generation = ++openingGeneration_;
    openingPending_ = true;
    const AcctResult result = co_await AcctService::opening(phone_, ledgerId_, openingYear());
    if (!alive) co_return;
    ++openingReads_;
    if (generation != openingGeneration_) co_return;
    openingPending_ = false;
    noteFirstReads();
    if (!result.success()) {
        // Rows and lock flags keep their values from the last good read; only the loaded mark and
        // the failure text change.
        openingLoaded_ = false;
        // A ledger whose books are not enabled yet has no openings: known, not failed.
        if (result.code() == codes::kAcctNotEnabled) {
            openingFailure_.reset();
        } else {
            openingFailure_ = setupWizardReadFailureText(result);
        }
        emit changed();
        co_return;
    }
    openingFailure_.reset();
    const AcctSetupOpening opening = acctReadSetupOpening(result.data());
    openingLoaded_ = true;
    carriedForward_ = opening.carriedForward;
    sourceYear_ = opening.sourceYear;
    locked_ = opening.locked;
    lockedClosedMonths_ = opening.lockedClosedMonths;
    carriedBalanceOk_ = opening.carriedBalanceOk;
    writtenByClose_ = opening.writtenByClose;
    openingYears_ = opening.years;
    // Rows already present, such as those typed while the request ran, win over the reply. To take
    // the service's rows the list must be cleared first, as reloadOpening and setYear do.
    if (rows_.isEmpty()) rows_ = opening.rows;
    emit changed();
}

// A profile failure hides an opening failure until it is resolved.
std::optional<QString> AcctSetupWizard::readFailure() const {
    return profileFailure_ ? profileFailure_ : openingFailure_;
}

QCoro::Task<> AcctSetupWizard::retryFailedReads() {
    auto alive = lifeGuard(this);
    // Noted before the wait, since members can change meanwhile. If loadProfile also starts an
    // opening read for a new start year, the generation number lets only the later one be applied.
    const bool opening = openingFailure_.has_value();
    if (profileFailure_) co_await loadProfile();
    if (!alive) co_return;
    if (opening) co_await loadOpening();
}

// Not a coroutine itself: the rows are cleared during the call, then the task of loadOpening is
// handed back.
QCoro::Task<> AcctSetupWizard::reloadOpening() {
    clearOpeningRows();
    return loadOpening();
}

// Returns a text to show, or nothing when there is none to tell. A judged type other than BASIC
// goes on to applyJudgedType.
QCoro::Task<std::optional<QString>> AcctSetupWizard::judge() {
    if (locked_) co_return lockedToast();
    auto alive = lifeGuard(this);
    const double capital = acctSetupAmountOf(capitalText_);
    const double sales = acctSetupAmountOf(salesText_);
    // While this is set, a loadThresholds reply that arrives is discarded, so it cannot replace
    // the thresholds of this judgement.
    judging_ = true;
    emit changed();
    const AcctResult result = co_await AcctService::setupAdvice(phone_, ledgerId_, capital, sales);
    if (!alive) co_return std::nullopt;
    // A failed request does not stop the judgement: it goes on without service thresholds.
    serverThresholds_ = result.success() ? acctParseThresholds(result.data()) : std::nullopt;
    // Sales come before capital here, the reverse of the setupAdvice call; both are doubles, so a
    // mix-up would compile.
    const AcctBookTypeAdvice advice = acctJudgeBookType(businessType_, serverThresholds_, sales, capital);
    judging_ = false;
    judgedOnThisVisit_ = true;
    bookType_ = advice.bookType;
    judgedText_ = advice.reason;
    // This type has no opening rows. Nothing is registered at this point either; the profile is
    // saved when the user enables the books.
    if (bookType_ == u"BASIC") clearOpeningRows();
    emit changed();
    if (bookType_ == u"BASIC") co_return std::nullopt;
    co_return co_await applyJudgedType(bookType_);
}

// Takes the type by value because bookType_ can change while the coroutine waits, for instance
// when a profile read finishes.
QCoro::Task<std::optional<QString>> AcctSetupWizard::applyJudgedType(QString type) {
    auto alive = lifeGuard(this);
    // The type is already stored, so only the chart is refreshed and no profile is posted.
    if (registeredBookType_ == type) {
        co_await loadSubjects();
        co_return std::nullopt;
    }
    saving_ = true;
    emit changed();
    const AcctResult saved =
        co_await AcctService::saveProfile(acctSetupProfileBody(answers(), false, Clock::instance().now()));
    if (!alive) co_return std::nullopt;
    const QString name = acctSetupBookTypeName(type);
    if (saved.success()) {
        AcctRecordDraftService::invalidate(phone_, ledgerId_);
        co_await loadSubjects();
        if (!alive) co_return std::nullopt;
        co_await loadOpening();
        if (!alive) co_return std::nullopt;
        saving_ = false;
        // Set only after the chart and the openings were read again, so leaving early does not
        // mark the type as registered.
        registeredBookType_ = type;
        emit changed();
        // An empty chart after a good save is still reported as registered, with a text that says
        // the subjects are not there yet.
        co_return subjectCount() > 0
            ? u"已按判定结果生成「%1」科目表（共 %2 个），现在可以用下拉选择科目录入期初余额了。"_s.arg(name)
                  .arg(subjectCount())
            : u"建账类型已按判定结果登记为「%1」，科目表暂未取到，可稍后重新进入本页或用下拉继续录入期初余额。"_s
                  .arg(name);
    }
    saving_ = false;
    emit changed();
    const QString failed = u"建账类型已判定为「%1」，但登记未成功："_s.arg(name) + saved.message();
    // The shown type goes back to the stored one.
    co_await loadProfile();
    if (!alive) co_return std::nullopt;
    co_await loadSubjects();
    co_return failed;
}

// No value means the save may go ahead. The first failing test decides the answer: a plain text
// for simple refusals, a notice for those that need explaining. BASIC returns before the row
// tests, as it has no openings.
std::optional<AcctSetupSaveBlock> AcctSetupWizard::saveBlock() const {
    if (locked_) return AcctSetupSaveBlock{lockedToast(), std::nullopt};
    if (!isJudged()) return AcctSetupSaveBlock{kJudgeFirst, std::nullopt};
    if (isBasicBook()) return std::nullopt;
    if (acctOpeningHasBothColumns(rows_))
        return AcctSetupSaveBlock{u"期初余额一个科目一行，金额只能填在借方或贷方，请清空同一行多填的那一列"_s,
                                  std::nullopt};
    const Json& subjects = chart_->subjects;
    // Uses the unfiltered rows, because the returned indexes are looked up in rows_ below; the
    // filtered list would shift them.
    const QList<int> pnl = acctOpeningPnlRowIndexes(acctOpeningRowsAsStrings(rows_), subjects);
    if (!pnl.isEmpty()) {
        QStringList labels;
        for (const int index : pnl) {
            const QString code = rows_.value(index).code.trimmed();
            if (!code.isEmpty()) labels.append(acctOpeningLabelOf(subjects, code));
        }
        return AcctSetupSaveBlock{QString(),
                                  AcctSetupNotice{u"期初余额的科目需要调整"_s, acctOpeningPnlGuidance(labels),
                                                  u"知道了"_s, u"setup_pnl_ok"_s}};
    }
    // Only filled rows enter the balance check, so a row added but left blank does not block the
    // save.
    const AcctOpeningCheck check = acctCheckOpening(acctFilledOpeningRows(rows_));
    if (!check.balanced)
        return AcctSetupSaveBlock{QString(), AcctSetupNotice{u"期初余额不平衡"_s, acctOpeningGuidance(check),
                                                             u"去调整"_s, u"setup_unbalanced_ok"_s}};
    return std::nullopt;
}

// The profile is saved before the openings, and if that fails no rows are posted. BASIC takes the
// shorter path without subjects or rows.
QCoro::Task<AcctSetupSaveOutcome> AcctSetupWizard::saveAndEnable() {
    if (isBasicBook()) co_return co_await enableProfileOnly();
    auto alive = lifeGuard(this);
    const Json filled = acctFilledOpeningRows(rows_);
    saving_ = true;
    emit changed();
    const AcctResult profile =
        co_await AcctService::saveProfile(acctSetupProfileBody(answers(), true, Clock::instance().now()));
    if (!alive) co_return AcctSetupSaveOutcome{};
    if (!profile.success()) {
        saving_ = false;
        emit changed();
        co_return AcctSetupSaveOutcome{AcctSetupSaveOutcome::Kind::failed, profile.message()};
    }
    AcctRecordDraftService::invalidate(phone_, ledgerId_);
    co_await loadSubjects();
    if (!alive) co_return AcctSetupSaveOutcome{};
    AcctSetupSaveOutcome outcome{AcctSetupSaveOutcome::Kind::done, profile.message()};
    outcome.withRows = bookType_ != u"BASIC" && !filled.empty();
    if (outcome.withRows) {
        const AcctResult opening =
            co_await AcctService::saveOpening(acctSetupOpeningBody(phone_, ledgerId_, year_, rows_));
        if (!alive) co_return AcctSetupSaveOutcome{};
        if (!opening.success()) {
            outcome.message = opening.message();
            // By now the profile is saved, so both outcomes mean enabled books with refused
            // openings. A mismatch with last year's carry forward is kept apart from other
            // failures.
            outcome.kind = opening.code() == codes::kOpeningCarryMismatch
                               ? AcctSetupSaveOutcome::Kind::carryMismatch
                               : AcctSetupSaveOutcome::Kind::openingFailed;
        }
    }
    saving_ = false;
    // Set even when the openings were refused, since the type itself was stored.
    registeredBookType_ = bookType_;
    emit changed();
    co_return outcome;
}

// Posts the same profile body as the full save but neither reads the chart again nor sends rows.
// The registered type changes only on success, and the outcome is marked basic in both cases.
QCoro::Task<AcctSetupSaveOutcome> AcctSetupWizard::enableProfileOnly() {
    auto alive = lifeGuard(this);
    saving_ = true;
    emit changed();
    const AcctResult saved =
        co_await AcctService::saveProfile(acctSetupProfileBody(answers(), true, Clock::instance().now()));
    if (!alive) co_return AcctSetupSaveOutcome{};
    saving_ = false;
    if (saved.success()) {
        registeredBookType_ = bookType_;
        AcctRecordDraftService::invalidate(phone_, ledgerId_);
    }
    emit changed();
    AcctSetupSaveOutcome outcome{
        saved.success() ? AcctSetupSaveOutcome::Kind::done : AcctSetupSaveOutcome::Kind::failed,
        saved.message()};
    outcome.basic = true;
    co_return outcome;
}
