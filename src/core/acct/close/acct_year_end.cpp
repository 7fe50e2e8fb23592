/*
 * Prepares the year-end data: the archive records by retention group, the year to show, the carry
 * forward and the destruction of a record. open() reads the profile, looks at the previous
 * December if no year was given, and ends in load(), which selectYear() runs too. load() turns
 * each reply row into an AcctArchiveRecord, which acctArchiveGroupRecords later picks out by
 * label. Reads can overlap, so yearGiven_, year_ and generation_ decide which late answers still
 * count. changed() is emitted whenever a step has altered what is shown.
 */
#include "core/acct/close/acct_year_end.h"
#include "core/acct/close/acct_year_end_wire.h"

#include "base/clock.h"
#include "base/life_guard.h"
#include "core/acct/archives/acct_archive_keep.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>

namespace {

// Records join a group by comparing text, so the label list and acctArchiveRecordOf must both use
// this same constant.
const QString kLong = QStringLiteral("长期");

QString kindOf(const Json& record) {
    return json::text(json::member(record, "kind"));
}

QString keepUntilOf(const Json& record) {
    return json::text(json::member(record, "keep_until"));
}

// Either sign is enough: the record's own keep-until value, or the retention text of its kind.
bool permanentRecord(const Json& record) {
    return acctIsArchiveKeepForever(keepUntilOf(record)) ||
           acctArchiveKindKeepText(kindOf(record)) == u"永久";
}

// A numeric count loses any fraction. What json::number cannot read is tried as whole-number text,
// so "3" gives 3, and blank or unreadable text gives 0.
int acctYearEndCountOf(const Json& record, const char* key) {
    const std::optional<double> value = json::number(json::member(record, key));
    if (value) return int(*value);
    bool ok = false;
    const int parsed = json::text(json::member(record, key)).trimmed().toInt(&ok);
    return ok ? parsed : 0;
}

}  // namespace

QStringList acctArchiveGroupLabels() {
    return {QStringLiteral("10 年"), QStringLiteral("30 年"), kLong};
}

QList<AcctArchiveRecord> acctArchiveGroupRecords(const QList<AcctArchiveRecord>& records,
                                                 const QString& label) {
    QList<AcctArchiveRecord> out;
    for (const AcctArchiveRecord& record : records)
        if (record.group == label) out.append(record);
    return out;
}

AcctArchiveRecord acctArchiveRecordOf(const Json& record) {
    AcctArchiveRecord out;
    const QString keep = acctArchiveKindKeepText(kindOf(record));
    // Three cases: a permanent record goes to the long-term group; a kind whose text is the
    // long-term label, but whose record is not permanent, gets an empty group and shows under none
    // of the labels; otherwise the retention text is itself the group, such as "30 年".
    out.group = permanentRecord(record) ? kLong : keep == kLong ? QString() : keep;
    const Json& title = json::member(record, "title");
    // Only a null title gives way to the scope; a title that is present but blank stays blank.
    out.heading = !title.is_null() ? json::text(title) : json::text(json::member(record, "scope"));
    out.subtitleLines = acctArchiveSubtitleLines(record);
    out.keepUntil = keepUntilOf(record);
    out.idText = json::text(json::member(record, "id"));
    // Kept as an optional number beside the text because destroy() sends the number; it is empty
    // when the id does not read as an integer.
    out.id = json::integer(record, "id");
    return out;
}

QString acctCarryForwardVoucherNo(const AcctResult& result) {
    return json::text(json::member(result.data(), "voucher_no")).trimmed();
}

QStringList acctArchiveSubtitleLines(const Json& record) {
    const QString kind = kindOf(record);
    QStringList lines{
        QStringLiteral("分档：") + acctArchiveKindText(kind) + QStringLiteral("（法定保管期限 ") +
            acctArchiveKindKeepText(kind) + QStringLiteral("）"),
        QStringLiteral("归档时间：") + json::text(json::member(record, "created_at")),
        QStringLiteral("保管至：") + acctArchiveKeepUntilText(keepUntilOf(record)),
        QStringLiteral("状态：") + acctArchiveStatusText(json::text(json::member(record, "status"))),
    };
    const int attachments = acctYearEndCountOf(record, "attachment_count");
    const int missing = acctYearEndCountOf(record, "missing_attachments");
    // Missing files alone are enough for the line: 0 attached and 2 missing give "随包原始凭证附件：0 份（缺失
    // 2 份）".
    if (attachments > 0 || missing > 0) {
        QString line = QStringLiteral("随包原始凭证附件：%1 份").arg(attachments);
        if (missing > 0) line += QStringLiteral("（缺失 %1 份）").arg(missing);
        lines.append(line);
    }
    const QString note = acctArchiveKindRecordOnlyNote(kind);
    if (!note.isEmpty()) lines.append(note);
    return lines;
}

QList<int> acctYearEndYearOptions(int currentYear, int year, int startYear) {
    QList<int> years;
    // At most six years: 2025 with an unknown start (0) gives 2025 to 2020, and a start of 2023
    // stops at 2023.
    for (int y = currentYear; y > currentYear - 6 && y >= startYear; --y) years.append(y);
    // Keeps the selected year in the list when it lies outside those six, for instance 2018. A
    // year before the start is added only when the list would otherwise be empty, so there is
    // always something to select.
    if (!years.contains(year) && (year >= startYear || years.isEmpty())) {
        years.append(year);
        std::sort(years.begin(), years.end(), std::greater<int>());
    }
    return years;
}

QString acctCarryForwardStatusLine(const QString& voucherNo, int year) {
    const QString y = QString::number(year);
    if (!voucherNo.isEmpty())
        return QStringLiteral("本次生成的结转凭证：") + voucherNo + QStringLiteral("（") + y +
               QStringLiteral(" 年 12 月，已记账）。");
    return QStringLiteral("生成的结转凭证落在 ") + y +
           QStringLiteral(" 年 12 月、状态为「已记账」；在「记账凭证」页把年月切到 12 月即可看到。");
}

QString acctCarryForwardToast(const QString& voucherNo, int year) {
    if (voucherNo.isEmpty())
        return QStringLiteral("已生成期末结转凭证：损益类转入本年应税所得，税后列支费用转入留存利润");
    return QStringLiteral("已生成期末结转凭证 ") + voucherNo + QStringLiteral("（") + QString::number(year) +
           QStringLiteral(" 年 12 月，已记账）：可在「记账凭证」把年月切到 12 月查看");
}

// Checks that the three appraisal fields are filled before it looks at the date's format, so a
// blank date gets the first message. The reason is not checked and may be blank.
std::optional<QString> acctDestroyFormError(const AcctDestroyForm& form) {
    if (form.conclusion.trimmed().isEmpty() || form.appraiser.trimmed().isEmpty() ||
        form.appraisalDate.trimmed().isEmpty())
        return QStringLiteral("请先完成鉴定：填写鉴定意见、鉴定人与鉴定日期");
    const QString date = form.appraisalDate.trimmed();
    // An ISO date or an ISO date with a time passes; a day that does not exist, such as
    // 2024-02-30, fails both.
    if (!QDate::fromString(date, Qt::ISODate).isValid() &&
        !QDateTime::fromString(date, Qt::ISODate).isValid())
        return QStringLiteral("鉴定日期格式不正确，请按 yyyy-MM-dd 填写");
    return std::nullopt;
}

QString acctCarryForwardNote(const QString& bookType) {
    if (bookType == u"SIMPLE")
        return QStringLiteral("将营业收入、营业费用转入“本年应税所得”。结转后损益类科目应无余额。");
    return QStringLiteral(
        "将营业收入、营业成本、营业税金、营业费用、营业外收支转入“本年应税所得”，将“税后列支费用”转入“留存利"
        "润”。"
        "结转后损益类科目应无余额。");
}

// An empty type means none is known, and only then does the carry-forward flag matter. For any
// known type other than BASIC the tip stays hidden.
bool acctArchiveTipShown(const QString& bookType, bool carryForwardOffered) {
    return bookType == u"BASIC" || (bookType.isEmpty() && !carryForwardOffered);
}

// In 2025 with books from 2023, an open December 2024 gives 2024, so that year can be finished
// first; otherwise 2025. Books that start in 2026 give 2026, since no earlier year belongs to
// them.
int acctYearEndOpeningYear(int currentYear, int startYear, bool previousDecemberOpen) {
    if (previousDecemberOpen && currentYear - 1 >= startYear) return currentYear - 1;
    return std::max(currentYear, startYear);
}

// Members initialise in the order they are declared, so currentYear_ has to be declared before
// year_, which falls back on it. The current year is read once and stays fixed for the object's
// life.
AcctYearEnd::AcctYearEnd(QString phone, qint64 ledgerId, std::optional<int> year, QObject* parent)
    : QObject(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      yearGiven_(year.has_value()),
      currentYear_(Clock::instance().now().date().year()),
      year_(year.value_or(currentYear_)) {}

QCoro::Task<> AcctYearEnd::open() {
    // The object may be destroyed while a reply is pending, so test this after an await before
    // touching any member.
    auto alive = lifeGuard(this);
    const AcctResult profile = co_await AcctService::profile(phone_, ledgerId_);
    if (!alive) co_return;
    bool known = false;
    const int start = json::text(profile.data(), "start_year").trimmed().toInt(&known);
    // 0 stands for an unknown start year, and then none of the comparisons with it exclude a real
    // year.
    startYear_ = profile.success() && known && start > 0 ? start : 0;
    if (profile.success()) bookType_ = json::text(profile.data(), "book_type").trimmed().toUpper();
    if (!yearGiven_) {
        const int previous = currentYear_ - 1;
        // Stays false when the periods cannot be read or hold no row for month 12, so the screen
        // then opens on the current year.
        bool decemberOpen = false;
        // A year before the books has no December to close.
        if (previous >= startYear_) {
            const AcctResult periods = co_await AcctService::periods(phone_, ledgerId_, previous);
            if (!alive) co_return;
            if (periods.success()) {
                for (const Json& row : periods.list()) {
                    if (json::integer(row, "month") == 12)
                        decemberOpen = json::text(json::member(row, "status")).trimmed().toUpper() != u"CLOSED";
                }
            }
        }
        // Chosen once: a year picked meanwhile stays.
        if (!yearGiven_) year_ = acctYearEndOpeningYear(currentYear_, startYear_, decemberOpen);
        // Also keeps a later open() from choosing the year again.
        yearGiven_ = true;
    }
    emit changed();
    co_await load();
}

QCoro::Task<> AcctYearEnd::selectYear(int year) {
    // Set before anything is awaited, so an open() still waiting for its replies does not replace
    // this choice.
    yearGiven_ = true;
    year_ = year;
    // The number belongs to the voucher of the year being left and would be shown against the
    // wrong one.
    carryVoucherNo_.clear();
    emit changed();
    co_await load();
}

QCoro::Task<> AcctYearEnd::load() {
    auto alive = lifeGuard(this);
    // Each load takes a new number. If 2023 is selected and then 2024, the late reply for 2023
    // finds a higher number and is dropped, leaving loading_ set until the reply for 2024 arrives.
    const quint64 generation = ++generation_;
    const int year = year_;
    loading_ = true;
    emit changed();
    const AcctResult result =
        co_await AcctService::rawGet(QStringLiteral("/mosstally/api/acct/archive/records"),
                                     {{QStringLiteral("phone"), phone_},
                                      {QStringLiteral("ledger_id"), QString::number(ledgerId_)},
                                      {QStringLiteral("year"), QString::number(year)}});
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    errorText_ = result.success() ? QString() : result.message();
    // Cleared after a failure too, so an error does not stand beside records of an earlier read.
    records_.clear();
    for (const Json& record : result.list()) {
        if (record.is_object()) records_.append(acctArchiveRecordOf(record));
    }
    emit changed();
}

QCoro::Task<AcctCarryForwardResult> AcctYearEnd::carryForward() {
    auto alive = lifeGuard(this);
    const int year = year_;
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["year"] = year;
    const AcctResult result = co_await AcctService::rawPost(
        QStringLiteral("/mosstally/api/acct/year-end/carry-forward"), std::move(body));
    if (!result.success()) co_return AcctCarryForwardResult{result.message(), QString()};
    const QString voucherNo = acctCarryForwardVoucherNo(result);
    // The voucher exists whichever year is now selected, so the caller gets its number in any
    // case; the screen keeps it only while the year it was made for is still selected.
    if (alive && year == year_) {
        carryVoucherNo_ = voucherNo;
        emit changed();
    }
    co_return AcctCarryForwardResult{std::nullopt, voucherNo};
}

// Sends the form without checking it, so acctDestroyFormError has to pass first. Nothing means
// success. No member is touched after the await, which is why there is no life guard here, and the
// record list is not refreshed: that takes a new load().
QCoro::Task<std::optional<QString>> AcctYearEnd::destroy(AcctArchiveRecord record, AcctDestroyForm form) {
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    // A record without a numeric id is sent with a null archive_id.
    body["archive_id"] = record.id ? Json(*record.id) : Json();
    body["reason"] = json::str(form.reason.trimmed());
    body["appraisal_conclusion"] = json::str(form.conclusion.trimmed());
    body["appraiser"] = json::str(form.appraiser.trimmed());
    body["appraisal_date"] = json::str(form.appraisalDate.trimmed());
    const AcctResult result =
        co_await AcctService::rawPost(QStringLiteral("/mosstally/api/acct/archive/destroy"), std::move(body));
    if (result.success()) co_return std::nullopt;
    co_return result.message();
}
