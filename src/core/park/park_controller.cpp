/*
 * Loads the park's state from the service, keeps it for the tab, and sends the user's claims and
 * pet actions. Each reply is read completely into a local value before the members change, and
 * then changed() tells the tab to render again. Every coroutine that waits takes a life guard
 * first, since the controller may be destroyed or the tab hidden before the reply arrives.
 * Successful actions reload the overview, and mostly the tasks too, so the shown state follows the
 * service. The text functions at the end are pure and feed the row readers.
 */
#include "core/park/park_controller.h"
#include "core/park/park_controller_wire.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/error_code.h"
#include "base/life_guard.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/park/game_overview.h"
#include "core/park/park_pet_wire.h"
#include "core/park/park_weekly_wire.h"

#include <algorithm>
#include <utility>

namespace {

const QString kClaimPath = QStringLiteral("/mosstally/game/tasks/claim");
const QString kPetActionPath = QStringLiteral("/mosstally/game/pet/action");

// The loads look at the body's "code" only, whatever the HTTP status.
constexpr ServiceReadOptions kLoadReading = {.successFlagCounts = false};
// A claim's "code" must be a JSON integer; a reply without one counts as 5999.
constexpr ServiceReadOptions kClaimReading = {.missingCode = codes::kUnknown,
                                              .codeForm = CodeForm::integerOnly,
                                              .strictCode = true,
                                              .successFlagCounts = false};

// "data" of an ok reply as an object: a missing one is empty; another kind is unreadable.
Json dataObject(const ServiceResult& reply) {
    if (reply.data.is_null()) return Json::object();
    if (!reply.data.is_object()) throw FormatError(QStringLiteral("data 不是对象"));
    return reply.data;
}

// Elements that are not objects are dropped, so one odd element doesn't cost the whole list. The
// result holds copies and doesn't depend on the lifetime of `list`.
QList<Json> parkControllerObjectsOf(const Json& list) {
    QList<Json> out;
    if (!list.is_array()) return out;
    for (const Json& element : list)
        if (element.is_object()) out.append(element);
    return out;
}

// A list member: missing or null is empty; another kind is unreadable.
const Json& listMember(const Json& data, const char* key) {
    // The result is a reference that may point into `data`, so `data` must outlive its use.
    const Json& value = json::member(data, key);
    if (!value.is_null() && !value.is_array())
        throw FormatError(QStringLiteral("%1 不是列表").arg(QLatin1StringView(key)));
    return value;
}

// A number member of the overview: nothing when missing; another kind is unreadable.
std::optional<qint64> overviewNumber(const Json& data, const char* key) {
    const Json& value = json::member(data, key);
    if (value.is_null()) return std::nullopt;
    // Stricter than the parkNumToInt used for tasks and action replies: 12.9 reads as 12, but the
    // text "12" throws.
    const std::optional<qint64> number = parkTruncatedInt(value);
    if (!number) throw FormatError(QStringLiteral("%1 不是数字").arg(QLatin1StringView(key)));
    return number;
}

QString parkControllerFailureOf(const ServiceResult& reply) {
    return reply.error.isEmpty() ? ErrorCode::getMessage(int(reply.code)) : reply.error;
}

}  // namespace

// Throws on the first unreadable member, before any controller state is touched, so an overview is
// applied whole or not at all.
ParkOverview readParkOverview(const Json& data) {
    ParkOverview overview;
    overview.level = overviewNumber(data, "level");
    if (const Json& levelName = json::member(data, "level_name"); !levelName.is_null())
        overview.levelName = json::text(levelName);
    overview.xp = overviewNumber(data, "xp");
    overview.xpNext = overviewNumber(data, "xp_next");
    overview.coins = overviewNumber(data, "coins");
    overview.weekCoins = overviewNumber(data, "week_coins");
    overview.streakDays = overviewNumber(data, "streak_days");
    const Json& pet = json::member(data, "pet");
    if (!pet.is_null() && !pet.is_object()) throw FormatError(QStringLiteral("pet 不是对象"));
    const Json& config = json::member(data, "config");
    if (!config.is_null() && !config.is_object()) throw FormatError(QStringLiteral("config 不是对象"));
    overview.config = GameParkConfig::fromMap(config);
    const Json& enabled = json::member(data, "enabled");
    // Unlike the figures, a missing flag doesn't keep the old value: anything but the literal true
    // turns the park off.
    overview.enabled = enabled.is_boolean() && enabled.get<bool>();
    overview.pet = parkPetFromJson(pet);
    return overview;
}

ParkTaskRow readParkTaskRow(const Json& task) {
    // The raw status is kept beside its label because claimedTaskCount compares the raw value, not
    // the displayed text.
    const QString status = park_text::taskStatus(task);
    return {json::text(task, "key"), park_text::taskTitle(task), park_text::taskDetail(task), status,
            park_text::taskStatusLabel(status)};
}

ParkAchievementRow readParkAchievementRow(const Json& item) {
    return {json::text(item, "key"), json::text(item, "label"),
            parkNumToInt(json::member(item, "coins")).value_or(0), park_text::achievementUnlocked(item)};
}

ParkController::ParkController(QString phone, std::function<bool()> shown, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), shown_(std::move(shown)) {}

int ParkController::claimedTaskCount() const {
    return int(std::count_if(tasks_.begin(), tasks_.end(),
                             [](const ParkTaskRow& task) { return task.status == u"claimed"; }));
}

int ParkController::unlockedAchievementCount() const {
    return int(std::count_if(achievements_.begin(), achievements_.end(),
                             [](const ParkAchievementRow& item) { return item.unlocked; }));
}

void ParkController::setCoins(qint64 coins) {
    coins_ = coins;
    emit changed();
}

// Only the figures and the level name can keep their old values; the enabled flag, pet and rules
// are replaced every time. It emits nothing, so the caller must emit changed() afterwards.
void ParkController::applyOverview(const ParkOverview& overview) {
    parkEnabled_ = overview.enabled;
    if (overview.level) level_ = *overview.level;
    if (overview.levelName) levelName_ = *overview.levelName;
    if (overview.xp) xp_ = *overview.xp;
    if (overview.xpNext) xpNext_ = *overview.xpNext;
    if (overview.coins) coins_ = *overview.coins;
    if (overview.weekCoins) weekCoins_ = *overview.weekCoins;
    if (overview.streakDays) streakDays_ = *overview.streakDays;
    pet_ = overview.pet;
    config_ = overview.config;
}

QCoro::Task<> ParkController::loadAll() {
    auto alive = lifeGuard(this);
    // Tasks start at once: the three requests are out before the first wait below.
    QCoro::Task<> overview = fetchOverview();
    QCoro::Task<> tasks = fetchTasks();
    QCoro::Task<> achievements = fetchAchievements();
    co_await std::move(overview);
    co_await std::move(tasks);
    co_await std::move(achievements);
    if (alive.gone() || !shown()) co_return;
    // Only the load that clears the flag emits here; the fetches have already announced their own
    // changes.
    if (loading_) {
        loading_ = false;
        emit changed();
    }
}

QCoro::Task<> ParkController::fetchOverview() {
    auto alive = lifeGuard(this);
    const ServiceResult reply = co_await fetchGameOverview(phone_);
    // The order matters: shown() reads a member, so it may run only once the guard has confirmed
    // that the controller still exists. The same holds after every other wait.
    if (alive.gone() || !shown()) co_return;
    try {
        // A refused reply ends quietly, without a log line; other failures are thrown so that they
        // share the logging below with unreadable data.
        if (reply.isRefused()) co_return;
        if (!reply.isOk()) throw AppError(parkControllerFailureOf(reply));
        applyOverview(readParkOverview(dataObject(reply)));
        emit changed();
    } catch (const AppError& e) {
        Logger::logError(QStringLiteral("加载记账乐园总览失败: ") + e.message());
    }
}

QCoro::Task<> ParkController::fetchTasks() {
    auto alive = lifeGuard(this);
    const ServiceResult reply = co_await callService(ServiceMethod::get, ApiConfig::gameTasksPath(phone_),
                                                     nullptr, {.reading = kLoadReading});
    if (alive.gone() || !shown()) co_return;
    try {
        if (reply.isRefused()) co_return;
        if (!reply.isOk()) throw AppError(parkControllerFailureOf(reply));
        // Kept in a named local because `date` and the list read below may refer into it.
        const Json data = dataObject(reply);
        const Json& date = json::member(data, "task_date");
        // The rows are built aside and moved in at the end, so an unreadable reply leaves the old
        // date and the old tasks together.
        QList<ParkTaskRow> tasks;
        for (const Json& task : parkControllerObjectsOf(listMember(data, "tasks")))
            tasks.append(readParkTaskRow(task));
        taskDate_ = date.is_null() ? QString() : json::text(date);
        tasks_ = std::move(tasks);
        emit changed();
    } catch (const AppError& e) {
        Logger::logError(QStringLiteral("加载今日任务失败: ") + e.message());
    }
}

QCoro::Task<> ParkController::fetchAchievements() {
    // An overlapping call returns at once without waiting for the running load, so a loadAll()
    // started meanwhile doesn't wait for the achievements.
    if (achievementsLoading_) co_return;
    auto alive = lifeGuard(this);
    achievementsLoading_ = true;
    emit changed();
    const ServiceResult reply = co_await callService(
        ServiceMethod::get, ApiConfig::gameAchievementsPath(phone_), nullptr, {.reading = kLoadReading});
    if (alive.gone()) co_return;
    // Hidden is handled apart from destroyed: the object still exists, so the flag must be
    // cleared, or every later load would stop at the check at the top.
    if (!shown()) {
        achievementsLoading_ = false;
        co_return;
    }
    try {
        if (reply.isOk()) {
            QList<ParkAchievementRow> items;
            // The object from dataObject is a temporary that may be gone once the loop starts; the
            // loop is sound because parkControllerObjectsOf returns its own copies.
            for (const Json& item : parkControllerObjectsOf(listMember(dataObject(reply), "items")))
                items.append(readParkAchievementRow(item));
            achievements_ = std::move(items);
        } else if (!reply.isRefused()) {
            throw AppError(parkControllerFailureOf(reply));
        }
    } catch (const AppError& e) {
        Logger::logError(QStringLiteral("加载成就列表失败: ") + e.message());
    }
    // Reached after success, refusal and a logged failure alike, which is why the refused case
    // doesn't return early here as it does in the other fetches.
    achievementsLoading_ = false;
    emit changed();
}

QCoro::Task<> ParkController::refresh() {
    if (refreshing_) co_return;
    auto alive = lifeGuard(this);
    refreshing_ = true;
    emit changed();
    co_await loadAll();
    if (alive.gone()) co_return;
    // Cleared even when the tab is hidden, or no later refresh could start; only the signal is
    // withheld.
    refreshing_ = false;
    if (shown()) emit changed();
}

// `key` is taken by value so that the coroutine holds its own copy across the waits, when the
// caller's string may be gone.
QCoro::Task<> ParkController::claimTask(QString key) {
    if (key.isEmpty()) co_return;
    // The flag starts false, so a claim made before the first overview has been applied ends here
    // too.
    if (!parkEnabled_) {
        emit tip(QStringLiteral("记账乐园玩法尚未开启，开启后才能领取任务奖励"));
        co_return;
    }
    // One claim of a task at a time: a second press would only be told "该任务奖励已领取".
    if (claiming_.contains(key)) co_return;
    auto alive = lifeGuard(this);
    // The set is per key, so claims of different tasks may wait side by side.
    claiming_.insert(key);
    emit changed();
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["task_key"] = json::str(key);
    const ServiceResult reply =
        co_await callService(ServiceMethod::post, kClaimPath, std::move(body), {.reading = kClaimReading});
    if (alive.gone()) co_return;
    // Removed before the shown() check, so that a reply arriving while the tab is hidden doesn't
    // block this task's later claims.
    claiming_.remove(key);
    if (!shown()) co_return;
    emit changed();

    if (!reply.answered()) {
        Logger::logWarn(QStringLiteral("领取任务奖励失败: ") + parkControllerFailureOf(reply));
        emit tip(QStringLiteral("网络异常，请稍后重试"));
        co_return;
    }
    if (reply.code == codes::kOk) {
        const Json data = reply.data.is_object() ? reply.data : Json::object();
        const std::optional<qint64> coins = parkNumToInt(json::member(data, "coins"));
        const std::optional<qint64> gained = parkNumToInt(json::member(data, "coins_gained"));
        // Zero gained is still a successful claim, made with the daily cap reached. 15 names the
        // amount; a missing, unreadable or negative figure gets the general text.
        if (gained && *gained == 0)
            emit tip(QStringLiteral("领取成功，今日金币已达上限，本次奖励未发放"));
        else if (gained && *gained > 0)
            emit tip(QStringLiteral("领取成功，+%1 金币已到账！").arg(*gained));
        else
            emit tip(QStringLiteral("领取成功，金币已到账！"));
        // Shows the new balance at once, without waiting for the overview, whose own coins then
        // replace it if present.
        if (coins) setCoins(*coins);
        QCoro::Task<> overview = fetchOverview();
        QCoro::Task<> tasks = fetchTasks();
        co_await std::move(overview);
        co_await std::move(tasks);
        co_return;
    }
    emit tip(ErrorCode::getMessage(int(reply.code)));
    // The service already counts this reward as claimed, so the list on screen is out of date and
    // is read again. Other codes only show their message.
    if (reply.code == codes::kTaskRewardClaimed) co_await fetchTasks();
}

QCoro::Task<> ParkController::petAction(QString action, std::optional<QString> name,
                                        std::optional<QString> skinKey) {
    // The balance is checked here as for petting, so that a refusal says why instead of the
    // service's general text.
    std::optional<QString> tooFew;
    // A balance equal to the price is enough: with the default feed price of 20, 19 coins are
    // refused here and 20 go to the service. The petting price is a constant, while the feed and
    // rename prices come from the last overview's rules.
    if (action == u"pet" && coins_ < park_pet::kPetPrice) tooFew = QStringLiteral("金币不足，无法抚摸精灵");
    if (action == u"feed" && coins_ < config_.petFeedPrice) tooFew = QStringLiteral("金币不足，无法喂食精灵");
    if (action == u"rename" && coins_ < config_.petRenamePrice) tooFew = QStringLiteral("金币不足，无法改名");
    // A skin the pet already owns skips the price check, so changing back to it works with any
    // balance. A call without a skin key also goes on to the service.
    if (action == u"skin" && skinKey && !pet_.ownedSkins.contains(*skinKey) &&
        coins_ < park_pet::skinPrice(*skinKey, config_))
        tooFew = QStringLiteral("金币不足，无法换装");
    if (tooFew) {
        emit tip(*tooFew);
        co_return;
    }
    auto alive = lifeGuard(this);
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["action"] = json::str(action);
    if (skinKey) body["skin_key"] = json::str(*skinKey);
    if (name) body["name"] = json::str(*name);
    const ServiceResult reply = co_await callService(ServiceMethod::post, kPetActionPath, std::move(body),
                                                     {.reading = kClaimReading});
    if (alive.gone() || !shown()) co_return;
    if (!reply.answered()) {
        Logger::logWarn(QStringLiteral("精灵互动失败: ") + parkControllerFailureOf(reply));
        emit tip(QStringLiteral("网络异常，请稍后重试"));
        co_return;
    }
    if (reply.code != codes::kOk) {
        emit tip(ErrorCode::getMessage(int(reply.code)));
        co_return;
    }
    // The code has already reported success, so data of another kind counts as empty instead of
    // turning a completed action into a failure.
    const Json data = reply.data.is_object() ? reply.data : Json::object();
    if (action == u"pet") {
        // Taken before the overview reload, which may overwrite coins_; the tip below needs the
        // old balance for its comparison.
        const qint64 before = coins_;
        const std::optional<qint64> after = parkNumToInt(json::member(data, "coins"));
        // Waits until the user closes the effect, which can take any length of time, so the guard
        // and shown() are checked again before going on.
        if (petEffect_) co_await petEffect_();
        if (alive.gone() || !shown()) co_return;
        co_await fetchOverview();
        if (alive.gone() || !shown()) co_return;
        // Set after the reload, so the balance from the action's reply wins over the overview's.
        // With 50 before and 45 after, the tip names the cost; without a readable balance it only
        // reports success.
        if (after) setCoins(*after);
        emit tip(after && *after < before ? QStringLiteral("抚摸成功，消耗 5 金币")
                                          : QStringLiteral("抚摸成功！"));
        co_return;
    }
    // The service's own message takes precedence; the fixed texts stand in when it sends none.
    const Json& message = json::member(data, "message");
    if (!message.is_null())
        emit tip(json::text(message));
    else if (action == u"feed")
        emit tip(QStringLiteral("喂养成功，精灵吃饱饱啦！"));
    else if (action == u"skin")
        emit tip(QStringLiteral("换装成功，精灵焕然一新！"));
    else if (action == u"rename")
        emit tip(QStringLiteral("改名成功！"));
    else
        emit tip(QStringLiteral("操作成功"));
    QCoro::Task<> overview = fetchOverview();
    QCoro::Task<> tasks = fetchTasks();
    co_await std::move(overview);
    co_await std::move(tasks);
}

QCoro::Task<std::optional<WeeklyReport>> ParkController::loadWeekly() {
    if (!config_.weeklyReportEnabled) {
        emit tip(QStringLiteral("每周战报暂未开启"));
        co_return std::nullopt;
    }
    // A second call during a read gets nothing and no tip, since the first call will report the
    // outcome.
    if (weeklyLoading_) co_return std::nullopt;
    auto alive = lifeGuard(this);
    weeklyLoading_ = true;
    emit changed();
    // The week goes in the path's own text, as the service reads it.
    const QString path = ApiConfig::gameWeeklyPath(phone_) + QStringLiteral("?week_start=") +
                         parkThisMondayDate(Clock::instance().now());
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, path, nullptr, {.reading = kLoadReading});
    if (alive.gone() || !shown()) co_return std::nullopt;
    // Stays empty after a refusal, a failure or data of another kind, so all of these end in the
    // same tip as a week without entries; only the failure is logged as well.
    Json report = Json::object();
    if (reply.isOk()) {
        if (reply.data.is_object()) report = reply.data;
    } else if (!reply.isRefused()) {
        Logger::logError(QStringLiteral("加载每周战报失败: ") + parkControllerFailureOf(reply));
    }
    weeklyLoading_ = false;
    emit changed();
    if (report.empty()) {
        emit tip(QStringLiteral("暂无本周战报，先去记几笔账吧"));
        co_return std::nullopt;
    }
    co_return readWeeklyReport(report);
}

namespace park_text {

double xpProgress(qint64 xp, qint64 xpNext) {
    // Also keeps the division below from dividing by zero. Otherwise 250 of 300 gives about 0.83,
    // and 350 of 300 is held at 1.0.
    if (xpNext <= 0) return 1.0;
    return std::clamp(double(xp) / double(xpNext), 0.0, 1.0);
}

QString xpCaption(qint64 xp, qint64 xpNext) {
    if (xpNext <= 0) return QStringLiteral("已达最高等级，经验照常累计");
    return QStringLiteral("经验 %1 / %2").arg(xp).arg(xpNext);
}

QString taskStatusLabel(const QString& status) {
    if (status == u"claimable") return QStringLiteral("可领取");
    if (status == u"claimed") return QStringLiteral("已领取");
    if (status == u"pending") return QStringLiteral("未完成");
    return status;
}

QString taskStatus(const Json& task) {
    const Json& status = json::member(task, "status");
    // A task without a status counts as pending, so its detail line also shows the progress.
    return status.is_null() ? QStringLiteral("pending") : json::text(status);
}

namespace {
qint64 numberOr(const Json& task, const char* key, qint64 fallback) {
    // The fallback covers an unreadable value as well as a missing one; a number sent as text,
    // such as "10", is accepted.
    return parkNumToInt(json::member(task, key)).value_or(fallback);
}
}  // namespace

// With coins 20, xp 10 and nothing else, the status falls back to pending, progress to 0 and
// target to 1, giving "20 金币 · 10 经验 · 进度 0/1". Experience below 1 is left out, and a claimable or
// claimed task shows no progress.
QString taskDetail(const Json& task) {
    QString detail = QStringLiteral("%1 金币").arg(numberOr(task, "coins", 0));
    const qint64 xp = numberOr(task, "xp", 0);
    if (xp >= 1) detail += QStringLiteral(" · %1 经验").arg(xp);
    if (taskStatus(task) == u"pending")
        detail += QStringLiteral(" · 进度 %1/%2")
                      .arg(numberOr(task, "progress", 0))
                      .arg(numberOr(task, "target", 1));
    return detail;
}

// Falls back from the label to the key, so a task without a label can still be told apart in the
// list.
QString taskTitle(const Json& task) {
    const Json& label = json::member(task, "label");
    if (!label.is_null()) return json::text(label);
    const Json& key = json::member(task, "key");
    return key.is_null() ? QString() : json::text(key);
}

bool achievementUnlocked(const Json& achievement) {
    const Json& unlocked = json::member(achievement, "unlocked");
    // Only the literal true unlocks; 1 or the text "true" leaves the achievement locked.
    return unlocked.is_boolean() && unlocked.get<bool>();
}

}  // namespace park_text
