/*
 * Runs the report screen: it loads each report type for the chosen year and month, the period's
 * status and the year's note figures, and it saves those figures and exports the reports. Requests
 * run as coroutines that can overlap, so each takes a life guard and copies what it asked for
 * before waiting, then checks both before touching members. Loaders also number their requests,
 * and an answer overtaken by a newer request of the same sort is dropped. Tabs hold what is shown,
 * while the store holds copy texts for the current period and is emptied whenever that period or
 * its figures change.
 */
#include "core/acct/reports/acct_report_controller.h"

#include "base/life_guard.h"
#include "base/result_codes.h"
#include "base/spawn.h"
#include "core/acct/acct_download.h"
#include "core/acct/acct_profile.h"
#include "core/acct/acct_service.h"
#include "core/acct/close/acct_month_close.h"
#include "core/acct/close/acct_month_close_wire.h"
#include "core/acct/reports/acct_report.h"
#include "core/acct/reports/acct_report_wire.h"
#include "core/acct/subjects/acct_report_line.h"
#include "core/ledger/ledger_business_info.h"

#include <algorithm>

namespace {

const QString kInputsRefused = QStringLiteral("报表附注项需为不小于 0 的数字（元）");

}  // namespace

QList<int> acctReportYearOptions(int todayYear, const std::optional<AcctBooksStart>& start) {
    // Reaches five years back but not before the books began. For 2024, a start in 2022 gives 2022
    // to 2024, no start gives 2019 to 2024, and a start in 2026 gives 2026 alone, so the list is
    // never empty.
    const int first = start ? std::max(todayYear - 5, start->year) : todayYear - 5;
    const int last = start ? std::max(todayYear, start->year) : todayYear;
    QList<int> years;
    for (int year = first; year <= last; ++year) years.append(year);
    return years;
}

QList<int> acctReportMonthOptions(int year, const std::optional<AcctBooksStart>& start) {
    // Only the starting year is cut short: books begun in April offer months 4 to 12 that year and
    // all twelve in the others.
    const int first = start && year == start->year ? start->month : 1;
    QList<int> months;
    for (int month = first; month <= 12; ++month) months.append(month);
    return months;
}

// types_ is computed from single_, so single_ must stay declared before it in the class: members
// are initialised in declaration order, not in the order written here.
AcctReportController::AcctReportController(QString phone, qint64 ledgerId, QString bookType, int year, int month,
                                           QObject* parent)
    : QObject(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      single_(acctSingleReport(bookType)),
      basic_(bookType == u"BASIC"),
      bookType_(bookType),
      types_(acctReportTypes(single_)),
      year_(year),
      month_(month) {
    for (const QString& type : types_) tabs_.insert(type, Tab{});
}

const AcctReportController::Tab& AcctReportController::tab(const QString& type) const {
    // An unknown type gets a shared empty tab, so the reference is valid in either case. Do not
    // keep it across a reload, which replaces the tab.
    static const Tab none;
    auto it = tabs_.constFind(type);
    return it == tabs_.constEnd() ? none : *it;
}

std::optional<AcctReportController::Stored> AcctReportController::stored(const QString& type) const {
    auto it = store_.constFind(type);
    if (it == store_.constEnd()) return std::nullopt;
    return *it;
}

// Takes over what is being typed without a signal; saveInputs later parses these texts.
void AcctReportController::setInputTexts(QString loss, QString overdue) {
    lossText_ = std::move(loss);
    overdueText_ = std::move(overdue);
}

// Nothing here waits for anything else. The figures and the status each refresh the reports once
// more when they arrive, and the request numbers in loadReport let the newest answer win.
void AcctReportController::open() {
    spawn(loadBooksStart(), this, [] {});
    spawn(loadInputs(), this, [] {});
    spawn(loadPeriodStatus(), this, [] {});
    refresh();
}

void AcctReportController::setYear(int year) {
    year_ = year;
    // Old copy texts and the old status go before the signal, so listeners never read them under
    // the new year. setMonth leaves the note figures alone because they belong to a whole year.
    store_.clear();
    inputsLoaded_ = false;
    periodStatus_.clear();
    emit changed();
    spawn(loadInputs(), this, [] {});
    spawn(loadPeriodStatus(), this, [] {});
    refresh();
}

void AcctReportController::setMonth(int month) {
    month_ = month;
    store_.clear();
    periodStatus_.clear();
    emit changed();
    spawn(loadPeriodStatus(), this, [] {});
    refresh();
}

QCoro::Task<> AcctReportController::loadBooksStart() {
    auto alive = lifeGuard(this);
    const AcctResult profile = co_await AcctService::profile(phone_, ledgerId_);
    if (!alive || !profile.success()) co_return;
    booksStart_ = acctProfileBooksStart(profile.data());
    if (booksStart_) emit changed();
}

void AcctReportController::refresh() {
    for (const QString& type : types_) spawn(loadReport(type), this, [] {});
}

QCoro::Task<> AcctReportController::loadReport(QString type) {
    auto alive = lifeGuard(this);
    const int year = year_;
    const int month = month_;
    // Numbered per type, so reloading one report does not cancel another. If requests 4 and 5 are
    // both under way, the answer to 4 finds 5 here and is dropped, whichever comes first.
    const quint64 generation = ++generations_[type];
    // This reference is used only before the wait, as the map may change during it. Rows already
    // loaded stay in place while the new ones are on their way.
    Tab& loading = tabs_[type];
    loading.loading = true;
    loading.revision = ++revisions_;
    emit changed();
    const AcctResult result = co_await AcctService::report(phone_, ledgerId_, type, year, month);
    if (!alive || generation != generations_.value(type)) co_return;
    Tab tab;
    tab.loading = false;
    // Drawn from one counter shared by all tabs, so every change of a tab gives it a number not
    // used before.
    tab.revision = ++revisions_;
    tab.success = result.success();
    tab.message = result.message();
    const Json& rows = result.success() ? result.list() : Json::array();
    if (result.success()) {
        tab.rows = acctReportRowsOf(rows);
        if (type == kAcctBalanceSheetReport) tab.sheet = acctBalanceSheetRowsOf(rows);
        const Json& snapshot = json::member(result.data(), "from_snapshot");
        tab.fromSnapshot = snapshot.is_boolean() && snapshot.get<bool>();
        tab.unclassifiedNotice = acctUnclassifiedNoticeText(acctUnclassifiedOf(result.data()));
    }
    tabs_[type] = tab;
    // The copy text is built from the same rows as the tab, and is kept only while its period is
    // still the selected one.
    if (year == year_ && month == month_)
        store_[type] = Stored{tab.rows, acctReportClipboardText(type, year, month, rows),
                              acctReportClipboardCount(type, rows)};
    emit changed();
}

QCoro::Task<> AcctReportController::loadPeriodStatus() {
    auto alive = lifeGuard(this);
    const int year = year_;
    const int month = month_;
    const quint64 generation = ++statusGeneration_;
    const AcctResult result = co_await AcctService::periods(phone_, ledgerId_, year);
    if (!alive || generation != statusGeneration_ || year != year_ || month != month_) co_return;
    // A failed request leaves the status empty, which shows no status text, rather than claiming
    // the period is open.
    periodStatus_ = result.success() ? acctPeriodStatusOf(result.list(), month) : QString();
    emit changed();
    refresh();
}

QCoro::Task<> AcctReportController::loadInputs() {
    auto alive = lifeGuard(this);
    const int year = year_;
    const quint64 generation = ++inputsGeneration_;
    const AcctResult result = co_await AcctService::reportInputs(phone_, ledgerId_, year);
    if (!alive || generation != inputsGeneration_ || year != year_) co_return;
    // On failure the typed texts stay as they are and only the error is recorded. On success both
    // are overwritten, and inputTextsReplaced tells the fields to take the new texts.
    if (!result.success()) {
        inputsError_ = result.message();
        inputsLoaded_ = false;
        emit changed();
    } else {
        inputsError_.clear();
        inputsLoaded_ = true;
        const Json& closed = json::member(result.data(), "year_closing_done");
        yearClosed_ = closed.is_boolean() && closed.get<bool>();
        yearEndDone_ = acctYearEndDoneOf(result.data());
        lossText_ = acctInputAmountText(json::member(result.data(), "loss_compensation"));
        overdueText_ = acctInputAmountText(json::member(result.data(), "overdue_loss"));
        emit inputTextsReplaced();
        emit changed();
    }
    refresh();
}

// Makes the same request as loadInputs but reads only the year-end flags, so figures being typed
// are not overwritten. It has its own request number, so neither loader cancels the other, and a
// failure changes nothing.
QCoro::Task<> AcctReportController::loadYearState() {
    auto alive = lifeGuard(this);
    const int year = year_;
    const quint64 generation = ++yearStateGeneration_;
    const AcctResult result = co_await AcctService::reportInputs(phone_, ledgerId_, year);
    if (!alive || generation != yearStateGeneration_ || year != year_ || !result.success()) co_return;
    inputsLoaded_ = true;
    inputsError_.clear();
    const Json& closed = json::member(result.data(), "year_closing_done");
    yearClosed_ = closed.is_boolean() && closed.get<bool>();
    yearEndDone_ = acctYearEndDoneOf(result.data());
    emit changed();
    refresh();
}

// Returns the toast to show; it is empty when a save is already running or the controller is gone.
// Both figures are parsed before saving_ is set, so a refused figure cannot leave the screen
// locked in saving.
QCoro::Task<QString> AcctReportController::saveInputs() {
    if (saving_) co_return QString();
    const std::optional<Money> loss = acctParseInputAmount(lossText_);
    if (!loss) co_return kInputsRefused;
    const std::optional<Money> overdue = acctParseInputAmount(overdueText_);
    if (!overdue) co_return kInputsRefused;
    auto alive = lifeGuard(this);
    saving_ = true;
    emit changed();
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["year"] = year_;
    body["loss_compensation"] = loss->toJson();
    body["overdue_loss"] = overdue->toJson();
    const AcctResult result = co_await AcctService::saveReportInputs(std::move(body));
    if (!alive) co_return QString();
    saving_ = false;
    QString toast;
    if (result.success()) {
        lossText_ = acctInputAmountText(json::member(result.data(), "loss_compensation"));
        overdueText_ = acctInputAmountText(json::member(result.data(), "overdue_loss"));
        const Json& closed = json::member(result.data(), "year_closing_done");
        yearClosed_ = closed.is_boolean() && closed.get<bool>();
        yearEndDone_ = acctYearEndDoneOf(result.data());
        // The stored copies were made with the old figures; refresh below fills them again.
        store_.clear();
        emit inputTextsReplaced();
        toast = QStringLiteral("已保存报表附注项，报表已按新的亏损弥补数重算");
        refresh();
    } else if (result.code() == codes::kReportInputsLocked) {
        // The refusal itself shows that the year-end closing is done, so the flags are set without
        // asking the service again.
        yearClosed_ = true;
        yearEndDone_ = true;
        toast = QStringLiteral("本年度已完成年末结转，不可修改附注项");
    } else {
        toast = result.message();
    }
    emit changed();
    co_return toast;
}

QCoro::Task<AcctReportController::ExportOutcome> AcctReportController::exportReports() {
    auto alive = lifeGuard(this);
    // Fixed before the first wait, so the request and the fallback file name agree even if another
    // month is picked meanwhile.
    const int year = year_;
    const int month = month_;
    const LedgerBusinessInfo info = co_await fetchLedgerBusinessInfo(phone_, ledgerId_);
    if (!alive) co_return {};
    if (!info.ok) co_return {false, info.message};
    // True in the first place marks the one outcome that lists missing cover details; failures and
    // finished exports return false with their message.
    if (!info.complete()) co_return {true, acctReportExportMissingText(acctReportExportMissingItems(info))};
    const AcctResult result = co_await AcctService::rawPost(
        QStringLiteral("/mosstally/api/acct/report/export"),
        acctReportExportBody(phone_, ledgerId_, year, month, single_, info));
    if (!alive) co_return {};
    if (!result.success()) co_return {false, QStringLiteral("导出失败：") + result.message()};
    const QString address = json::text(json::member(result.data(), "download_url")).trimmed();
    const QString format = json::text(json::member(result.data(), "format"));
    const QString pages = json::text(json::member(result.data(), "pages"));
    if (address.isEmpty())
        co_return {false, QStringLiteral("报表已生成，但暂时无法获取下载文件，请稍后重试或联系客服")};
    QString fileName = json::text(json::member(result.data(), "file_name")).trimmed();
    // The service's own file name takes priority; the default is built only when it is missing or
    // blank.
    if (fileName.isEmpty()) fileName = acctReportExportFileName(year, month, format);
    const AcctDownloadResult download = co_await downloadAndOpenAcctFile(address, fileName);
    if (!alive) co_return {};
    co_return {false, download.success ? acctReportExportToast(format, pages, download.message) : download.message};
}
