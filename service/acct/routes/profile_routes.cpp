// The ledger's profile: reading it, the set-up's save (with the chart it seeds), and the
// thresholds of the book-type advice.

#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "service/acct/acct_api.h"
#include "service/acct/engine/acct_opening_math.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/profile_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"
#include "service/ledger/ledger_api.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

namespace accounting::routes {

namespace {

// The three plain registers a third-tier book may keep.
const QStringList kBasicForms{QStringLiteral("收支凭证粘贴簿"), QStringLiteral("进货销货登记簿"),
                              QStringLiteral("税控装置记录")};
// The largest scale figure the set-up takes, as for a record's amount.
const Money kMaxScaleAmount = Money::fromYuan(1'000'000'000'000);
constexpr int kFirstStartYear = 2000;

// The built-in thresholds of the book-type advice, in yuan, in the order they are answered.
struct Threshold {
    const char* key;
    qint64 yuan;
};
constexpr Threshold kThresholds[] = {
    {"full_capital", 200000}, {"simple_capital", 100000}, {"service", 40000},        {"produce", 60000},
    {"retail", 80000},        {"simple_service", 15000},  {"simple_produce", 30000}, {"simple_retail", 40000},
};
const QString kThresholdsFile = QStringLiteral("acct_thresholds.json");

QStringList readForms(const Request& request) {
    const Json& forms = json::member(request.body(), "basic_forms");
    if (!forms.is_array()) validate::malformed();
    QStringList out;
    for (const Json& form : forms) {
        if (!form.is_string()) validate::malformed();
        out.append(json::text(form));
    }
    return out;
}

// "" or a real time written "yyyy-MM-dd HH:mm:ss".
bool isFiledAt(const QString& text) {
    if (text.isEmpty()) return true;
    return text.size() == 19 && QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid();
}

Json thresholdsJson(const QString& dataDir) {
    Json out = Json::object();
    for (const Threshold& row : kThresholds) out[row.key] = row.yuan;
    QFile file(QDir(dataDir).filePath(kThresholdsFile));
    if (dataDir.isEmpty() || !file.exists()) return out;
    // Small by nature; a file of more than 64 KiB is not one of ours.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(64 * 1024 + 1) : QByteArray();
    const std::optional<Json> parsed = bytes.size() > 64 * 1024 ? std::nullopt : json::parse(bytes);
    if (!parsed || !parsed->is_object()) {
        Logger::logWarn(QStringLiteral("建账门槛文件无法读取，按内置门槛答复"),
                        {.ctx = {{QStringLiteral("file"), kThresholdsFile}}, .logger = log_names::kService});
        return out;
    }
    for (const Threshold& row : kThresholds) {
        const Json& value = json::member(*parsed, row.key);
        if (value.is_number() && value.get<double>() > 0) out[row.key] = value;
    }
    return out;
}

// A start month as the audit log writes it: "2028.06" ("" for none, as profiles of older releases).
// Not "2028-06": the audit search by subject finds a code standing whole in a row, and "06" after a
// "-" would be SIMPLE books' 06.
QString startText(int year, int month) {
    if (year <= 0) return QString();
    return QStringLiteral("%1.%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

// An amount of the advice's query: optional, a decimal number when given.
void checkQueryAmount(const Request& request, const QString& key) {
    const QString text = request.query(key).trimmed();
    if (text.isEmpty()) return;
    const std::optional<Money> amount = Money::parse(text);
    if (!amount || *amount < Money()) validate::malformed();
}

}  // namespace

// The ledger's accounting profile: {registered, enabled, filed, book_type, registered_capital,
// monthly_sales, filed_at, basic_forms, start_year, start_month, ledger_name}.
Reply getProfile(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const std::optional<store::ProfileRow> profile = store::profileOf(ctx.db, ledgerId);
    const store::ProfileRow row = profile.value_or(store::ProfileRow{});
    Json forms = Json::array();
    for (const QString& form : row.basicForms) forms.push_back(json::str(form));
    Json data = Json::object();
    data["registered"] = profile.has_value();
    data["enabled"] = profile && row.enabled;
    data["filed"] = profile && row.filed;
    data["book_type"] = json::str(profile ? bookTypeText(row.bookType) : QString());
    data["registered_capital"] = row.registeredCapital.toJson();
    data["monthly_sales"] = row.monthlySales.toJson();
    data["filed_at"] = json::str(row.filedAt);
    data["basic_forms"] = std::move(forms);
    data["start_year"] = profile ? row.startYear : 0;
    data["start_month"] = profile ? row.startMonth : 0;
    data["ledger_name"] = json::str(ledgers::nameOf(ctx.db, ledgerId).value_or(QString()));
    return Reply::ok(std::move(data));
}

// The set-up's answers, saved whole. The first FULL or SIMPLE registration seeds the chart; another
// book type than the stored one clears the old chart, map and openings and seeds the new chart,
// unless the books have started (3817); once the openings are locked neither the type nor the start
// moves (3817). data {book_type, enabled}.
Reply saveProfile(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    store::ProfileRow next;
    next.enabled = validate::boolean(request, "enabled");
    const QString typeText = validate::string(request, "book_type").trimmed();
    next.registeredCapital = validate::money(request, "registered_capital", Money(), kMaxScaleAmount);
    next.monthlySales = validate::money(request, "monthly_sales", Money(), kMaxScaleAmount);
    next.filed = validate::boolean(request, "filed");
    next.filedAt = validate::string(request, "filed_at").trimmed();
    next.basicForms = readForms(request);
    const qint64 startYear = validate::integer(request, "start_year");
    const qint64 startMonth = validate::integer(request, "start_month");

    if (!ledgers::isBusinessLedger(ctx.db, ledgerId))
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("只有经营账本可以建账")));
    const std::optional<BookType> type = bookTypeFromText(typeText);
    const int lastStartYear = Clock::instance().now().date().year() + 1;
    const bool formsOk = QSet<QString>(next.basicForms.begin(), next.basicForms.end()).size() ==
                             next.basicForms.size() &&
                         std::all_of(next.basicForms.begin(), next.basicForms.end(),
                                     [](const QString& form) { return kBasicForms.contains(form); });
    if (!type || !isFiledAt(next.filedAt) || !formsOk || startYear < kFirstStartYear || startYear > lastStartYear ||
        startMonth < 1 || startMonth > 12) {
        refuse(codes::kInvalidInput);
    }
    next.bookType = *type;
    next.startYear = int(startYear);
    next.startMonth = int(startMonth);
    next.registeredCapital = next.registeredCapital.roundedToCents();
    next.monthlySales = next.monthlySales.roundedToCents();

    Database::Transaction transaction(ctx.db);
    const std::optional<store::ProfileRow> stored = store::profileOf(ctx.db, ledgerId);
    next.chartSeeded = stored && stored->chartSeeded;
    // Once the openings are locked (a voucher posted, a register row kept, a month closed) the books'
    // frame stays: another start or book type would move posted or closed months out of the books,
    // leave closed months above open ones, or bring back openings the books no longer match. The
    // other answers still save.
    if (stored && store::openingsLocked(ctx.db, ledgerId) &&
        profileFrameChanged({stored->bookType, {stored->startYear, stored->startMonth}},
                            {next.bookType, {next.startYear, next.startMonth}}))
        refuseSetupLocked(store::lockingClosedMonths(ctx.db, ledgerId));
    if (stored && stored->bookType != next.bookType) {
        if (store::booksStarted(ctx.db, ledgerId)) refuseSetupLocked();
        const store::ClearedBooks cleared = store::clearBooks(ctx.db, ledgerId);
        next.chartSeeded = false;
        audit(ctx.db, request, ledgerId, QStringLiteral("BOOK_TYPE_CHANGED"), QStringLiteral("profile"),
              QString::number(ledgerId),
              AuditDetail()
                  .add(QStringLiteral("from"), bookTypeText(stored->bookType))
                  .add(QStringLiteral("to"), bookTypeText(next.bookType))
                  .add(QStringLiteral("subjects_removed"), cleared.subjects)
                  .add(QStringLiteral("category_maps_cleared"), cleared.categoryMaps));
    }
    store::saveProfile(ctx.db, ledgerId, next);
    if (!next.chartSeeded) store::seedChart(ctx.db, ledgerId, next.bookType);
    if (next.bookType == BookType::basic) acct_api::ensureCategoryBooks(ctx.db, ctx.hooks, ledgerId);
    // The start as it was and as it is now, when it moved.
    const QString start = startText(next.startYear, next.startMonth);
    AuditDetail detail;
    detail.add(QStringLiteral("book_type"), bookTypeText(next.bookType))
        .add(QStringLiteral("enabled"), next.enabled);
    if (stored && (stored->startYear != next.startYear || stored->startMonth != next.startMonth)) {
        detail.change(QStringLiteral("start"), startText(stored->startYear, stored->startMonth), start);
    } else {
        detail.add(QStringLiteral("start"), start);
    }
    audit(ctx.db, request, ledgerId, QStringLiteral("PROFILE_SAVE"), QStringLiteral("profile"),
          QString::number(ledgerId), detail);
    transaction.commit();

    Reply reply = Reply::ok(Json{{"book_type", json::str(bookTypeText(next.bookType))}, {"enabled", next.enabled}});
    reply.message = QStringLiteral("已保存建账设置");
    return reply;
}

// The thresholds of the book-type advice: the built-in ones, with the keys of the data folder's
// acct_thresholds.json (read on every request) in their place. data {thresholds}.
Reply setupAdvice(ServiceContext& ctx, Request& request) {
    requestLedger(ctx.db, request);
    checkQueryAmount(request, QStringLiteral("registered_capital"));
    checkQueryAmount(request, QStringLiteral("monthly_sales"));
    Json data = Json::object();
    data["thresholds"] = thresholdsJson(ctx.dataDir);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
