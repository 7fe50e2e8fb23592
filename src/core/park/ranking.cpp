/*
 * Words the leaderboards and keeps the state behind their two screens, talking to the service in
 * coroutines. RankingBoard holds one choice of metric and period; fetch asks for that choice and
 * stores the answer if it is still the current one when it arrives. RankingConsent has to load the
 * stored choice before its setters accept a change, and then saves the whole choice through a
 * single running saveLoop. Both classes look at their life guard after every wait before they
 * touch a member, and report new state through changed.
 */
#include "core/park/ranking.h"

#include "base/error_code.h"
#include "base/json_util.h"
#include "base/life_guard.h"
#include "base/money.h"
#include "base/spawn.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/park/game_park_config.h"

#include <cmath>

namespace {

const QString kRankingSavePath = QStringLiteral("/mosstally/ranking/authorization/save");
// Shared by the board's read and the consent's read and save, so all three judge a reply by the
// same options.
constexpr ServiceReadOptions kRankingReading = {.codeForm = CodeForm::anyNumber, .successFlagCounts = false};

// What a read of the leaderboards that did not succeed shows: a refusal its code's text ("加载失败"
// for a code the table lacks), anything else the network text.
QString rankingReadFailure(const ServiceResult& reply) {
    if (!reply.isRefused()) return QStringLiteral("网络异常，请稍后重试");
    return reply.hasCode && ErrorCode::contains(int(reply.code)) ? ErrorCode::getMessage(int(reply.code))
                                                                 : QStringLiteral("加载失败");
}

}  // namespace

const QList<RankingMetric>& rankingMetrics() {
    static const QList<RankingMetric> metrics = {
        {QStringLiteral("balance"), QStringLiteral("结余榜"), QStringLiteral("trending_up"), true},
        {QStringLiteral("active"), QStringLiteral("活跃榜"), QStringLiteral("local_fire_department"), false},
        {QStringLiteral("expense"), QStringLiteral("支出榜"), QStringLiteral("south_west"), true},
        {QStringLiteral("income"), QStringLiteral("收入榜"), QStringLiteral("north_east"), true},
    };
    return metrics;
}

const RankingMetric& rankingMetric(const QString& key) {
    for (const RankingMetric& metric : rankingMetrics())
        if (metric.key == key) return metric;
    // Any unknown key gets the first entry, so balance has to stay at the head of the list. The
    // reference points into a static list and stays valid after the call.
    return rankingMetrics().first();
}

const QList<QPair<QString, QString>>& rankingPeriods() {
    static const QList<QPair<QString, QString>> periods = {{QStringLiteral("day"), QStringLiteral("今日")},
                                                           {QStringLiteral("week"), QStringLiteral("本周")},
                                                           {QStringLiteral("month"), QStringLiteral("本月")},
                                                           {QStringLiteral("year"), QStringLiteral("本年")}};
    return periods;
}

// For -1234567.5 the fixed text "-1234567.50" splits into "-1234567" and "50", the sign comes off,
// commas go in at 4 and then at 1, and the result is "¥-1,234,567.50".
QString rankingFormatMoney(double value) {
    const QString fixed = formatFixed(value, 2);
    const qsizetype point = fixed.indexOf(u'.');
    QString integer = point < 0 ? fixed : fixed.left(point);
    const QString decimals = point < 0 ? QStringLiteral("00") : fixed.mid(point + 1);
    const bool negative = integer.startsWith(u'-');
    // With the sign left in, -123 would count as four characters and be grouped as "-,123".
    if (negative) integer.remove(0, 1);
    // Working from the right keeps the positions still to come unshifted by the commas already
    // inserted.
    for (qsizetype at = integer.size() - 3; at > 0; at -= 3) integer.insert(at, u',');
    return QStringLiteral("¥") + (negative ? QStringLiteral("-") : QString()) + integer + u'.' + decimals;
}

QString rankingFormatValue(double value, bool money) {
    return money ? rankingFormatMoney(value) : formatFixed(value, 0) + QStringLiteral(" 笔");
}

QString rankingMyRankText(qint64 rank, qint64 total) {
    // fetch stores 0 when the reply has no readable rank, so that case also reads as not ranked.
    if (rank < 1) return QStringLiteral("暂未上榜（参与人数 %1）").arg(total);
    return QStringLiteral("我的排名 第%1名 · 总人数 %2").arg(rank).arg(total);
}

QString rankingConditionText(const QStringList& conditions) {
    if (conditions.isEmpty()) return QStringLiteral("排行范围：全部用户");
    QStringList labels;
    for (const QString& c : conditions) {
        if (c == u"region")
            labels << QStringLiteral("同城");
        else if (c == u"gender")
            labels << QStringLiteral("同性");
        else if (c == u"age")
            labels << QStringLiteral("同龄");
        else if (c == u"occupation")
            labels << QStringLiteral("同职业");
        else
            labels << c;
    }
    return QStringLiteral("排行范围：") + labels.join(QStringLiteral(" · "));
}

quint32 rankingBadgeColor(qint64 rank) {
    if (rank == 1) return 0xFFFFB300;
    if (rank == 2) return 0xFF90A4AE;
    if (rank == 3) return 0xFFBF8970;
    return 0xFF78909C;
}

// An empty shown counts as a screen that is always shown.
RankingBoard::RankingBoard(QString phone, std::function<bool()> shown, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), shown_(std::move(shown)) {}

// Records the choice and emits changed, but sends no request itself: the rows held are still those
// of the earlier choice until a fetch for the new one is stored. True tells the caller that the
// choice changed.
bool RankingBoard::selectMetric(const QString& key) {
    if (key == metric_) return false;
    metric_ = key;
    emit changed();
    return true;
}

bool RankingBoard::selectPeriod(const QString& key) {
    if (key == period_) return false;
    period_ = key;
    emit changed();
    return true;
}

QCoro::Task<> RankingBoard::fetch() {
    // Taken before the wait, because the board may be destroyed while the request runs.
    auto alive = lifeGuard(this);
    loading_ = true;
    errorText_.clear();
    emit changed();
    // Copies of the choice as asked: metric_ and period_ can change during the wait, and the check
    // after it compares against these.
    const QString metric = metric_;
    const QString period = period_;
    const QString path = ApiConfig::rankingPath(phone_) + QStringLiteral("?metric=") + metric +
                         QStringLiteral("&period=") + period + QStringLiteral("&limit=300");
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, path, nullptr, {.reading = kRankingReading});
    // The guard is asked first, since shown_ is itself a member and must not be read once the
    // board is gone.
    if (alive.gone() || (shown_ && !shown_())) co_return;
    // An answer for a board no longer chosen would show under the wrong label.
    if (metric != metric_ || period != period_) co_return;
    // An answer dropped above leaves loading_ and the rows as they were, so a late reply to an old
    // choice does not end the loading state of a newer request.
    loading_ = false;
    if (reply.isOk()) {
        // A successful reply whose data is not an object gives an empty board with zeros, not an
        // error.
        const Json data = reply.data.is_object() ? reply.data : Json::object();
        items_.clear();
        const Json& list = json::member(data, "list");
        if (list.is_array()) {
            for (const Json& row : list) {
                if (!row.is_object()) continue;
                items_.append({parkTruncatedInt(json::member(row, "rank")).value_or(0),
                               json::text(row, "nickname"),
                               json::number(json::member(row, "value")).value_or(0)});
            }
        }
        totalUsers_ = parkTruncatedInt(json::member(data, "total_users")).value_or(0);
        myRank_ = parkTruncatedInt(json::member(data, "my_rank")).value_or(0);
        myValue_ = json::number(json::member(data, "my_value")).value_or(0);
        conditions_.clear();
        const Json& conditions = json::member(data, "conditions");
        if (conditions.is_array())
            for (const Json& c : conditions)
                if (c.is_string()) conditions_ << json::text(c);
    } else {
        // The rows and the user's place from an earlier answer are kept beside the error text.
        errorText_ = rankingReadFailure(reply);
    }
    emit changed();
}

const QList<QPair<QString, QString>>& RankingConsent::conditionItems() {
    static const QList<QPair<QString, QString>> items = {
        {QStringLiteral("region"), QStringLiteral("所在位置")},
        {QStringLiteral("gender"), QStringLiteral("性别")},
        {QStringLiteral("age"), QStringLiteral("年龄")},
        {QStringLiteral("occupation"), QStringLiteral("职业")}};
    return items;
}

RankingConsent::RankingConsent(QString phone, std::function<bool()> shown, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), shown_(std::move(shown)) {
    // Seeds every condition as off. load walks the keys of this map to know which items to read,
    // so a key absent here would not be read.
    for (const auto& [key, label] : conditionItems()) items_.insert(key, false);
}

QCoro::Task<> RankingConsent::load() {
    auto alive = lifeGuard(this);
    loading_ = true;
    errorText_.clear();
    emit changed();
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::rankingAuthorizationPath(phone_), nullptr,
                             {.reading = kRankingReading});
    if (alive.gone() || (shown_ && !shown_())) co_return;
    loading_ = false;
    // An answer of another shape is a failed read too.
    errorText_ = reply.isOk() ? QStringLiteral("加载失败") : rankingReadFailure(reply);
    if (reply.isOk() && (reply.data.is_null() || reply.data.is_object())) {
        const Json& authorized = json::member(reply.data, "authorized");
        const Json& items = json::member(reply.data, "items");
        bool valid =
            (authorized.is_null() || authorized.is_boolean()) && (items.is_null() || items.is_object());
        // Read into a copy, so an answer with one mistyped item leaves the current switches
        // untouched. A missing or null item is accepted and reads as off.
        QMap<QString, bool> read = items_;
        for (auto it = read.begin(); valid && it != read.end(); ++it) {
            const Json& value = json::member(items, json::toStd(it.key()).c_str());
            if (!value.is_null() && !value.is_boolean()) valid = false;
            it.value() = value.is_boolean() && value.get<bool>();
        }
        if (valid) {
            authorized_ = authorized.is_boolean() && authorized.get<bool>();
            items_ = read;
            errorText_.clear();
        }
    }
    emit changed();
}

namespace {

// The consent as the save route takes it.
Json rankingConsentBody(const QString& phone, bool authorized, const QMap<QString, bool>& chosen) {
    Json items = Json::object();
    // The keys come from conditionItems, not from the map, so each body carries all four
    // conditions and nothing else that setItem may have stored.
    for (const auto& [key, label] : RankingConsent::conditionItems())
        items[json::toStd(key)] = chosen.value(key, false);
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["authorized"] = authorized;
    body["items"] = std::move(items);
    return body;
}

}  // namespace

void RankingConsent::setAuthorized(bool value) {
    if (loading_ || !errorText_.isEmpty()) return;
    authorized_ = value;
    emit changed();
    // A running saveLoop notices the new value by itself when its current request ends. Starting a
    // second one would let two saves overlap and arrive in either order.
    if (!saving_) spawn(saveLoop(), QStringLiteral("排行榜授权"));
}

void RankingConsent::setItem(const QString& key, bool value) {
    if (loading_ || !errorText_.isEmpty()) return;
    items_[key] = value;
    emit changed();
    if (!saving_) spawn(saveLoop(), QStringLiteral("排行榜授权"));
}

// Sends the whole choice until the body sent equals the current one. If a switch goes off while
// "on" is under way, a second round sends "off"; if it is back on by the time the reply comes, no
// further round is needed. A failed save gives a tip and is not repeated unless the choice has
// changed meanwhile.
QCoro::Task<> RankingConsent::saveLoop() {
    auto alive = lifeGuard(this);
    saving_ = true;
    Json sent;
    do {
        sent = rankingConsentBody(phone_, authorized_, items_);
        const ServiceResult reply =
            co_await callService(ServiceMethod::post, kRankingSavePath, sent, {.reading = kRankingReading});
        if (alive.gone()) co_return;
        // A hidden screen only silences the tips; the loop goes on, so a change made just before
        // leaving is still sent.
        if (!shown_ || shown_()) {
            if (reply.isRefused())
                emit tip(reply.hasCode && ErrorCode::contains(int(reply.code))
                             ? ErrorCode::getMessage(int(reply.code))
                             : QStringLiteral("保存失败"));
            else if (!reply.isOk())
                emit tip(QStringLiteral("保存失败，请检查网络"));
        }
        // A change made meanwhile goes out now, so the service ends with the last choice.
    } while (rankingConsentBody(phone_, authorized_, items_) != sent);
    // Nothing waits between the last comparison and this line, so a change from the same thread is
    // either seen by the loop or finds saving_ false and starts a new one.
    saving_ = false;
}
