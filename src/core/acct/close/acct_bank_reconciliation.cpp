/*
 * Holds the editable bank reconciliation of one month and computes whether its two sides meet.
 * open() settles on a starting period and select() changes it; both then go through loadSaved(),
 * which fills the texts and items from the service. The setters edit those texts as typed, and
 * they become amounts only when a verdict or a request needs them. save() works only after the
 * current period has been read successfully, then checks the input, then the difference, and posts
 * last. Replies are applied only after a life guard shows that the object still exists.
 */
#include "core/acct/close/acct_bank_reconciliation.h"

#include "core/acct/acct_profile.h"
#include "core/acct/acct_service.h"
#include "core/acct/close/acct_bank_reconciliation_wire.h"

#include "base/life_guard.h"
#include "base/logger.h"
#include "core/acct/close/acct_period_close.h"
#include "core/acct/close/acct_period_close_wire.h"
#include "core/acct/subjects/acct_opening_check.h"

namespace {

// Type of a freshly added item, and of a saved item whose type is null.
const QString kFirstType = QStringLiteral("银行已收企业未收");

Money amountOfReply(const Json& value) {
    return Money::fromJson(value).value_or(Money());
}

}  // namespace

// The order carries meaning: acctBankVerdict picks the side and the sign by position, so moving an
// entry would change the sums.
QStringList acctBankItemTypes() {
    return {kFirstType, QStringLiteral("银行已付企业未付"), QStringLiteral("企业已收银行未收"),
            QStringLiteral("企业已付银行未付")};
}

// Text for an input field: amounts under 0.004, and values that do not read, become blank, and
// trailing zeros go. 12.00 gives "12", 12.50 gives "12.5" and 12.34 stays.
QString acctBankMoneyText(const Json& value) {
    const Money amount = amountOfReply(value);
    if (amount.abs() < Money::fromMicros(4000)) return QString();
    QString text = formatFixed(amount, 2);
    // Tested before the single zero, otherwise 12.00 would end as "12.0".
    if (text.endsWith(u".00")) {
        text.chop(3);
    } else if (text.endsWith(u'0')) {
        text.chop(1);
    }
    return text;
}

// Blank and unreadable text both count as 0, so a caller that must tell them apart runs
// acctBankInputError first.
Money acctBankTypedAmount(const QString& text) {
    return acctParseTypedAmount(text).value_or(Money());
}

AcctBankVerdict acctBankVerdict(const QString& bookText, const QString& bankText,
                                const QList<AcctBankItem>& items) {
    const QStringList types = acctBankItemTypes();
    AcctBankVerdict verdict;
    verdict.adjustedBook = acctBankTypedAmount(bookText);
    verdict.adjustedBank = acctBankTypedAmount(bankText);
    for (const AcctBankItem& item : items) {
        const Money amount = acctBankTypedAmount(item.amount);
        // What the bank has already booked adjusts the company's side, and the reverse for the
        // last two types. Book 1000 with 200 received and 50 paid by the bank becomes 1150, which
        // meets a bank balance of 1150. An item of some other type moves neither side.
        if (item.type == types[0]) verdict.adjustedBook += amount;
        if (item.type == types[1]) verdict.adjustedBook -= amount;
        if (item.type == types[2]) verdict.adjustedBank += amount;
        if (item.type == types[3]) verdict.adjustedBank -= amount;
    }
    const Money gap = (verdict.adjustedBook - verdict.adjustedBank).abs();
    const Money cent = Money::fromCents(1);
    // Equal and refused are not opposites: a gap of exactly 0.01 is neither, so the text reports a
    // difference while save() still accepts it.
    verdict.equal = gap < cent;
    verdict.refused = gap > cent;
    verdict.text = verdict.equal ? QStringLiteral("✓ 两边相等，差额已查明")
                                 : QStringLiteral("✗ 仍有差额 ¥") + formatFixed(gap, 2);
    return verdict;
}

// Returns the first problem only: book balance, bank balance, then the items, counted from 1.
// Blank fields pass, as they stand for 0.
std::optional<QString> acctBankInputError(const QString& bookText, const QString& bankText,
                                          const QList<AcctBankItem>& items) {
    const auto unreadable = [](const QString& text) {
        return !text.trimmed().isEmpty() && !acctParseTypedAmount(text);
    };
    if (unreadable(bookText)) return QStringLiteral("「企业账面余额（元）」请填写数字");
    if (unreadable(bankText)) return QStringLiteral("「银行对账单余额（元）」请填写数字");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (unreadable(items[i].amount)) return QStringLiteral("第 %1 条未达账项的金额请填写数字").arg(i + 1);
    }
    return std::nullopt;
}

QList<int> acctBankYearOptions(const QDate& today, const std::optional<AcctBooksStart>& start) {
    QList<int> years;
    for (const int year : {today.year(), today.year() - 1}) {
        // An invalid date has year 0, so both candidates fail the first test. The list is also
        // empty when the books start in a later year.
        if (year > 0 && (!start || year >= start->year)) years.append(year);
    }
    return years;
}

QList<int> acctBankMonthOptions(int year, const QDate& today, const std::optional<AcctBooksStart>& start) {
    // With today in May and a start in September of last year, last year offers months 9 to 12 and
    // this year 1 to 5. A start later than the current month in the same year gives no months.
    const int first = start && year == start->year ? start->month : 1;
    const int last = year < today.year() ? 12 : today.month();
    QList<int> months;
    for (int month = first; month <= last; ++month) months.append(month);
    return months;
}

AcctBankReconciliation::AcctBankReconciliation(QString phone, qint64 ledgerId, QDate today, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId), today_(today) {
    // Provisional period: open() may move it once the profile and the period states are known.
    const AcctMonth start = acctBankDefaultPeriod(today_);
    year_ = start.year;
    month_ = start.month;
}

QString AcctBankReconciliation::periodHint() const {
    const QString key = acctBankPeriodKey(year_, month_);
    // Asked first because saved_ still describes the previously read period while a new one is
    // loading.
    if (loading_) return QStringLiteral("正在读取该期间已保存的调节表…");
    if (saved_)
        return QStringLiteral("已载入 ") + key + QStringLiteral(" 已保存的调节表，修改后保存会覆盖该期间");
    return key + QStringLiteral(" 尚未编制：月末结账前应完成核对；年度终了（12 月）必须编制");
}

void AcctBankReconciliation::setBookText(const QString& text) {
    bookText_ = text;
    emit changed();
}

void AcctBankReconciliation::setBankText(const QString& text) {
    bankText_ = text;
    emit changed();
}

void AcctBankReconciliation::addItem() {
    // Keys only count up and are not reused, so a key still names its item after a removal has
    // shifted the positions.
    items_.append({nextKey_++, kFirstType, QString()});
    emit fieldsReplaced();
    emit changed();
}

// An unknown key removes nothing, but both signals are still sent.
void AcctBankReconciliation::removeItem(quint64 key) {
    items_.removeIf([key](const AcctBankItem& item) { return item.key == key; });
    emit fieldsReplaced();
    emit changed();
}

void AcctBankReconciliation::setItemType(quint64 key, const QString& type) {
    for (AcctBankItem& item : items_) {
        if (item.key == key) item.type = type;
    }
    emit changed();
}

void AcctBankReconciliation::setItemAmount(quint64 key, const QString& text) {
    for (AcctBankItem& item : items_) {
        if (item.key == key) item.amount = text;
    }
    emit changed();
}

// Both reads here only improve the starting period. A refused reply or an exception leaves the
// period reached so far, and the saved table is still loaded for it. The profile comes first
// because the start of the books limits what the second read may choose.
QCoro::Task<> AcctBankReconciliation::open() {
    auto alive = lifeGuard(this);
    try {
        const AcctResult profile = co_await AcctService::profile(phone_, ledgerId_);
        if (!alive) co_return;
        if (profile.success()) booksStart_ = acctProfileBooksStart(profile.data());
    } catch (const std::exception& e) {
        // The wait can also end in an exception after the object is gone, so the guard is needed
        // on this path too.
        if (!alive) co_return;
        Logger::logWarn(QStringLiteral("读取建账设置失败，调节表按默认期间打开：") + QString::fromUtf8(e.what()));
    }
    // A month before the books start has no statement of the books: the start month instead.
    if (booksStart_ && (year_ < booksStart_->year || (year_ == booksStart_->year && month_ < booksStart_->month))) {
        year_ = booksStart_->year;
        month_ = booksStart_->month;
    }
    if (booksStart_) emit changed();
    // The answer about the periods holds for this year only; if another year is selected during
    // the wait, it is not applied.
    const int year = year_;
    try {
        const AcctResult periods = co_await AcctService::periods(phone_, ledgerId_, year);
        if (!alive) co_return;
        if (periods.success()) {
            const std::optional<AcctMonth> latest =
                acctBankLatestUnclosedEndedPeriod(periods.list(), today_, year);
            // Comparing within the start year is enough, since the year asked for was raised to
            // the start year above.
            const bool beforeStart = latest && booksStart_ && latest->year == booksStart_->year &&
                                     latest->month < booksStart_->month;
            if (latest && !beforeStart && latest->month != month_ && year_ == year) {
                month_ = latest->month;
                emit changed();
            }
        }
    } catch (const std::exception& e) {
        if (!alive) co_return;
        Logger::logWarn(QStringLiteral("读取期间状态失败，调节表按默认期间打开：") +
                        QString::fromUtf8(e.what()));
    }
    // Reads whichever period stands now, including one selected during the waits above.
    co_await loadSaved();
}

QCoro::Task<> AcctBankReconciliation::select(int year, int month) {
    // Both are set before loadSaved(), which notes the pair it reads for. Neither is range-checked
    // here.
    year_ = year;
    month_ = month;
    emit changed();
    co_await loadSaved();
}

QCoro::Task<> AcctBankReconciliation::loadSaved() {
    auto alive = lifeGuard(this);
    const int year = year_;
    const int month = month_;
    loading_ = true;
    // Blocks save() until this period has been read. Without it, the fields of the period shown
    // before could be written over the new one.
    periodRead_ = false;
    emit changed();
    const AcctResult result = co_await AcctService::bankReconciliation(phone_, ledgerId_, year, month);
    // If another period was selected meanwhile, this reply is dropped and the loading flag is left
    // to the newer read.
    if (!alive || year != year_ || month != month_) co_return;
    loading_ = false;
    // Cleared for failures as well, so a failed read shows an empty form and not the items of
    // another month.
    items_.clear();
    if (!result.success()) {
        saved_ = false;
        bookText_.clear();
        bankText_.clear();
    } else {
        const Json& data = result.data();
        // A period with no saved table is still a successful read: saved_ is false, and
        // periodRead_ below allows a first save.
        saved_ = acctBankReconciliationExists(data);
        bookText_ = acctBankMoneyText(json::member(data, "book_balance"));
        bankText_ = acctBankMoneyText(json::member(data, "bank_balance"));
        const Json& items = json::member(data, "items");
        if (items.is_array()) {
            for (const Json& item : items) {
                if (!item.is_object()) continue;
                const Json& type = json::member(item, "type");
                items_.append({nextKey_++, type.is_null() ? kFirstType : json::text(type),
                               acctBankMoneyText(json::member(item, "amount"))});
            }
        }
        periodRead_ = true;
    }
    // The items now carry new keys, so anything still holding an old key no longer finds its item.
    emit fieldsReplaced();
    emit changed();
}

QCoro::Task<AcctBankReconciliation::SaveOutcome> AcctBankReconciliation::save() {
    // The first value of the outcome is false when the save was stopped here, and true once a
    // request was sent, even if the service refused it. The message tells those cases apart.
    if (!periodRead_)
        co_return SaveOutcome{
            false, loading_ ? QStringLiteral("正在读取该期间已保存的调节表，请稍候再保存")
                            : QStringLiteral("该期间的调节表没有读取成功，请重新选择期间后再保存")};
    if (const std::optional<QString> error = acctBankInputError(bookText_, bankText_, items_))
        co_return SaveOutcome{false, *error};
    // Has to follow the input check, because acctBankVerdict counts unreadable text as 0 and could
    // find two sides equal that are not.
    if (verdict().refused)
        co_return SaveOutcome{false, QStringLiteral("调节后余额不相等，请检查未达账项（差额需查明原因）")};
    auto alive = lifeGuard(this);
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["year"] = year_;
    body["month"] = month_;
    // Balances go out as parsed amounts, a blank one as 0, while each item's amount below is sent
    // as typed.
    body["book_balance"] = acctBankTypedAmount(bookText_).toJson();
    body["bank_balance"] = acctBankTypedAmount(bankText_).toJson();
    Json items = Json::array();
    for (const AcctBankItem& item : items_) {
        Json row = Json::object();
        row["type"] = json::str(item.type);
        row["amount"] = json::str(item.amount);
        items.push_back(std::move(row));
    }
    body["items"] = std::move(items);
    const AcctResult result = co_await AcctService::rawPost(
        QStringLiteral("/mosstally/api/acct/bank-reconciliation"), std::move(body));
    // The members are gone at this point, so neither saved_ nor a signal may be touched; the empty
    // message leaves the result unsaid.
    if (!alive) co_return SaveOutcome{true, QString()};
    if (!result.success()) co_return SaveOutcome{true, result.message()};
    // From here periodHint() says that saving again overwrites this period.
    saved_ = true;
    emit changed();
    co_return SaveOutcome{true, QStringLiteral("已保存调节表")};
}
