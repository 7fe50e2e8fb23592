/*
 * Keeps one ledger's asset cards and their depreciation months in step with the service. A load
 * fetches the list, announces it, then fetches the months card by card; an action builds a body,
 * posts it through one shared helper and reloads on success. A coroutine may resume after the
 * controller is gone or a newer load has begun, so a life guard, and in the load a generation
 * number, is tested before members are touched again. The raw records are kept beside the parsed
 * cards because charts and action bodies are built from them.
 */
#include "core/acct/assets/acct_fixed_assets.h"

#include "base/clock.h"
#include "base/life_guard.h"
#include "core/acct/acct_service.h"
#include "core/acct/assets/acct_fixed_asset_wire.h"

namespace {

const QString kAssetsPath = QStringLiteral("/mosstally/api/acct/fixed-assets");
const QString kSeriesPath = QStringLiteral("/mosstally/api/acct/fixed-asset/depreciation");

// An empty or unreadable text gives the fallback instead of an error: "1,200" with fallback 0
// sends 0.
double realOr(const QString& text, double fallback) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : fallback;
}

// Whole numbers only: "5.5" does not parse and becomes 5, the default life.
qint64 acctFixedAssetsLifeOf(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 5;
}

Json scoped(const QString& phone, qint64 ledgerId) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    return body;
}

AcctFixedAssetOutcome acctFixedAssetOutcomeOf(const AcctResult& result) {
    return {result.success(), result.message(), json::integerOr(result.data(), "voucher_id", 0)};
}

// Posts the body; a success reloads the cards before it answers.
QCoro::Task<AcctFixedAssetOutcome> acctFixedAssetsAct(AcctFixedAssetsController* assets, Json body) {
    // Taken before the wait, because the controller may be destroyed while the request is under
    // way. The answer is then still returned, only without a reload.
    auto alive = lifeGuard(assets);
    const AcctResult result = co_await AcctService::rawPost(kAssetsPath, std::move(body));
    // Waits for the whole reload, the months included, unless a newer load cuts it short. A failed
    // reload shows up in the controller's error, not in this outcome.
    if (alive && result.success()) co_await assets->load();
    co_return acctFixedAssetOutcomeOf(result);
}

}  // namespace

AcctFixedAsset acctFixedAssetOf(const Json& asset) {
    return {.id = json::integer(json::member(asset, "id")).value_or(-1),
            .disposed = acctFixedAssetIsDisposed(asset),
            .netValue = acctFixedAssetNetValue(asset),
            .lastPeriod = json::text(json::member(asset, "last_period")).trimmed(),
            .texts = acctFixedAssetCardTexts(asset)};
}

struct AcctFixedAssetsController::Wire {
    // Each card's record by id, and its recorded months when it has any.
    QHash<qint64, Json> assets;
    QHash<qint64, Json> records;
};

Json acctFixedAssetAddBody(const QString& phone, qint64 ledgerId, const AcctFixedAssetInput& input) {
    Json body = scoped(phone, ledgerId);
    body["name"] = json::str(input.name.trimmed());
    body["original_value"] = realOr(input.originalValue, 0);
    body["start_date"] = json::str(input.startDate.trimmed());
    body["useful_life"] = acctFixedAssetsLifeOf(input.usefulLife);
    // Typed in percent, sent as a fraction: "12.5" becomes 0.125, and an unreadable text 5 / 100 =
    // 0.05.
    body["residual_rate"] = realOr(input.residualRate, 5) / 100;
    body["method"] = "straight_line";
    return body;
}

// Only name, life and rate are sent; the original value and start date in the input are ignored.
// The id is passed on as the JSON value it is given, not converted to a number.
Json acctFixedAssetUpdateBody(const QString& phone, qint64 ledgerId, const Json& id,
                              const AcctFixedAssetInput& input) {
    Json body = scoped(phone, ledgerId);
    body["action"] = "update";
    body["id"] = id;
    body["name"] = json::str(input.name.trimmed());
    body["useful_life"] = acctFixedAssetsLifeOf(input.usefulLife);
    body["residual_rate"] = realOr(input.residualRate, 5) / 100;
    return body;
}

Json acctFixedAssetDisposeBody(const QString& phone, qint64 ledgerId, const Json& id,
                               const AcctFixedAssetDisposal& disposal) {
    Json body = scoped(phone, ledgerId);
    body["action"] = "dispose";
    body["id"] = id;
    body["dispose_type"] = json::str(disposal.type);
    body["dispose_date"] = json::str(disposal.date.trimmed());
    body["income"] = realOr(disposal.income, 0);
    body["expense"] = realOr(disposal.expense, 0);
    return body;
}

Json acctFixedAssetDepreciateBody(const QString& phone, qint64 ledgerId, const QString& period) {
    Json body = scoped(phone, ledgerId);
    body["action"] = "depreciate";
    body["period"] = json::str(period);
    return body;
}

AcctFixedAssetsController::AcctFixedAssetsController(QString phone, qint64 ledgerId, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId), wire_(std::make_unique<Wire>()) {}

// Defined here because the header only declares Wire, and the unique_ptr needs the complete type
// to delete it.
AcctFixedAssetsController::~AcctFixedAssetsController() = default;

// Answers a copy, which stays valid when a later load clears the list.
std::optional<AcctFixedAsset> AcctFixedAssetsController::asset(qint64 id) const {
    for (const AcctFixedAsset& asset : assets_)
        if (asset.id == id) return asset;
    return std::nullopt;
}

QList<AcctDepreciationPoint> AcctFixedAssetsController::records(qint64 id) const {
    const Json records = wire_->records.value(id, Json());
    return acctFixedAssetSeriesPoints(
        records, json::number(json::member(wire_->assets.value(id), "original_value")).value_or(0));
}

// A card whose months have not been read counts as still loading, which keeps "not yet here" apart
// from "read, but empty".
AcctDepreciationChartModel AcctFixedAssetsController::chart(qint64 id) const {
    return acctDepreciationChartModel(wire_->assets.value(id, Json::object()),
                                      wire_->records.value(id, Json()), truncated(id), !read(id));
}

QCoro::Task<> AcctFixedAssetsController::load() {
    auto alive = lifeGuard(this);
    // Each load takes the next number. If load 3 resumes when the number is already 4, it stops
    // without changing anything and leaves the loading flag to load 4.
    const quint64 generation = ++generation_;
    loading_ = true;
    // The months go at once, but the cards stay until the list arrives, so the old cards remain on
    // screen meanwhile.
    wire_->records.clear();
    truncated_.clear();
    read_.clear();
    ++listRevision_;
    emit changed();
    const AcctResult result = co_await AcctService::rawGet(
        kAssetsPath,
        {{QStringLiteral("phone"), phone_}, {QStringLiteral("ledger_id"), QString::number(ledgerId_)}});
    // The guard must be tested first: when it fails, the generation can no longer be read.
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    error_ = result.success() ? QString() : result.message();
    assets_.clear();
    wire_->assets.clear();
    // A copy owned by this coroutine. The loop below runs across waits, during which a newer load
    // may clear the stored records.
    const Json assets = result.list();
    for (const Json& asset : assets) {
        assets_.append(acctFixedAssetOf(asset));
        wire_->assets.insert(assets_.last().id, asset);
    }
    ++listRevision_;
    emit changed();

    for (const Json& asset : assets) {
        // Read as a number, so an id sent as 7.0 also works. Records without a positive id get no
        // series request.
        const std::optional<double> number = json::number(json::member(asset, "id"));
        if (!number || qint64(*number) <= 0) continue;
        const qint64 id = qint64(*number);
        const AcctResult series = co_await AcctService::rawGet(
            kSeriesPath, {{QStringLiteral("phone"), phone_},
                          {QStringLiteral("ledger_id"), QString::number(ledgerId_)},
                          {QStringLiteral("asset_id"), QString::number(id)}});
        if (!alive || generation != generation_) co_return;
        Json records = Json::array();
        if (series.success())
            for (const Json& record : series.list()) records.push_back(record);
        // Marked even when the request failed, so the card stops counting as loading; it then
        // simply has no recorded months.
        read_.insert(id);
        if (!records.empty()) {
            wire_->records.insert(id, records);
            if (json::member(series.data(), "truncated") == Json(true)) truncated_.insert(id);
        }
        emit changed();
    }
}

QCoro::Task<AcctFixedAssetOutcome> AcctFixedAssetsController::add(AcctFixedAssetInput input) {
    // The body is complete before the request starts and is handed over by value, so the running
    // task does not depend on the input.
    return acctFixedAssetsAct(this, acctFixedAssetAddBody(phone_, ledgerId_, input));
}

QCoro::Task<AcctFixedAssetOutcome> AcctFixedAssetsController::update(qint64 id, AcctFixedAssetInput input) {
    return acctFixedAssetsAct(
        this,
        acctFixedAssetUpdateBody(phone_, ledgerId_, json::member(wire_->assets.value(id), "id"), input));
}

QCoro::Task<AcctFixedAssetOutcome> AcctFixedAssetsController::dispose(qint64 id,
                                                                      AcctFixedAssetDisposal disposal) {
    return acctFixedAssetsAct(
        this,
        acctFixedAssetDisposeBody(phone_, ledgerId_, json::member(wire_->assets.value(id), "id"), disposal));
}

QCoro::Task<std::optional<AcctFixedAssetOutcome>> AcctFixedAssetsController::depreciate() {
    if (depreciating_) co_return std::nullopt;
    auto alive = lifeGuard(this);
    // Set before the first wait, so a second call made meanwhile already sees it. It stays set
    // through the reload after a success, not just the post.
    depreciating_ = true;
    emit changed();
    const QString period = Clock::instance().now().toString(QStringLiteral("yyyy-MM"));
    const AcctFixedAssetOutcome result =
        co_await acctFixedAssetsAct(this, acctFixedAssetDepreciateBody(phone_, ledgerId_, period));
    if (!alive) co_return result;
    depreciating_ = false;
    emit changed();
    co_return result;
}
