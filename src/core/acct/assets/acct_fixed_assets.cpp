#include "core/acct/assets/acct_fixed_assets.h"

#include "base/clock.h"
#include "base/life_guard.h"

namespace {

const QString kAssetsPath = QStringLiteral("/mosstally/api/acct/fixed-assets");
const QString kSeriesPath = QStringLiteral("/mosstally/api/acct/fixed-asset/depreciation");

double realOr(const QString& text, double fallback) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : fallback;
}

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

}  // namespace

Json acctFixedAssetAddBody(const QString& phone, qint64 ledgerId, const AcctFixedAssetInput& input) {
    Json body = scoped(phone, ledgerId);
    body["name"] = json::str(input.name.trimmed());
    body["original_value"] = realOr(input.originalValue, 0);
    body["start_date"] = json::str(input.startDate.trimmed());
    body["useful_life"] = acctFixedAssetsLifeOf(input.usefulLife);
    body["residual_rate"] = realOr(input.residualRate, 5) / 100;
    body["method"] = "straight_line";
    return body;
}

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
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId) {}

qint64 AcctFixedAssetsController::idOf(const Json& asset) {
    return json::integer(json::member(asset, "id")).value_or(-1);
}

QCoro::Task<> AcctFixedAssetsController::load() {
    auto alive = lifeGuard(this);
    const quint64 generation = ++generation_;
    loading_ = true;
    records_.clear();
    truncated_.clear();
    read_.clear();
    ++listRevision_;
    emit changed();
    const AcctResult result = co_await AcctService::rawGet(
        kAssetsPath,
        {{QStringLiteral("phone"), phone_}, {QStringLiteral("ledger_id"), QString::number(ledgerId_)}});
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    error_ = result.success() ? QString() : result.message();
    assets_ = Json::array();
    for (const Json& asset : result.list()) assets_.push_back(asset);
    ++listRevision_;
    emit changed();

    const Json assets = assets_;
    for (const Json& asset : assets) {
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
        read_.insert(id);
        if (!records.empty()) {
            records_.insert(id, records);
            if (json::member(series.data(), "truncated") == Json(true)) truncated_.insert(id);
        }
        emit changed();
    }
}

QCoro::Task<AcctResult> AcctFixedAssetsController::act(Json body) {
    auto alive = lifeGuard(this);
    const AcctResult result = co_await AcctService::rawPost(kAssetsPath, std::move(body));
    if (alive && result.success()) co_await load();
    co_return result;
}

QCoro::Task<AcctResult> AcctFixedAssetsController::add(AcctFixedAssetInput input) {
    return act(acctFixedAssetAddBody(phone_, ledgerId_, input));
}

QCoro::Task<AcctResult> AcctFixedAssetsController::update(Json asset, AcctFixedAssetInput input) {
    return act(acctFixedAssetUpdateBody(phone_, ledgerId_, json::member(asset, "id"), input));
}

QCoro::Task<AcctResult> AcctFixedAssetsController::dispose(Json asset, AcctFixedAssetDisposal disposal) {
    return act(acctFixedAssetDisposeBody(phone_, ledgerId_, json::member(asset, "id"), disposal));
}

QCoro::Task<std::optional<AcctResult>> AcctFixedAssetsController::depreciate() {
    if (depreciating_) co_return std::nullopt;
    auto alive = lifeGuard(this);
    depreciating_ = true;
    emit changed();
    const QString period = Clock::instance().now().toString(QStringLiteral("yyyy-MM"));
    const AcctResult result = co_await act(acctFixedAssetDepreciateBody(phone_, ledgerId_, period));
    if (!alive) co_return result;
    depreciating_ = false;
    emit changed();
    co_return result;
}
