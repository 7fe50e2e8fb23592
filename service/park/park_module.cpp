// The bookkeeping park: growth, tasks, achievements, the pet and the weekly report; its
// leaderboards are in ranking_routes.

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/server/database.h"
#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"
#include "service/park/park.h"
#include "service/park/ranking_routes.h"

namespace {

QDate today() {
    return park::parkDay(Clock::instance().now());
}

Json taskRow(const park::DayTask& task) {
    Json row = Json::object();
    row["key"] = json::str(task.key);
    row["label"] = json::str(task.label);
    row["coins"] = task.coins;
    row["xp"] = task.xp;
    row["status"] = task.claimed ? "claimed" : task.progress >= task.target ? "claimable" : "pending";
    row["progress"] = task.progress;
    row["target"] = task.target;
    return row;
}

}  // namespace

namespace park::routes {

namespace {

Reply gameOverview(ServiceContext& ctx, Request& request) {
    return Reply::ok(park::overview(ctx.db, request.caller().userId, today()));
}

// Reading the tasks is the day's park visit, so it writes.
Reply dayTasks(ServiceContext& ctx, Request& request) {
    const QDate day = today();
    Database::Transaction transaction(ctx.db);
    const QList<park::DayTask> tasks = park::dayTasks(ctx.db, request.caller().userId, day, true);
    transaction.commit();
    Json rows = Json::array();
    for (const park::DayTask& task : tasks) rows.push_back(taskRow(task));
    Json data = Json::object();
    data["task_date"] = json::str(day.toString(QStringLiteral("yyyy-MM-dd")));
    data["tasks"] = std::move(rows);
    return Reply::ok(std::move(data));
}

Reply achievements(ServiceContext& ctx, Request& request) {
    return Reply::ok(park::achievements(ctx.db, request.caller().userId));
}

// One transaction per claim, and write transactions run one at a time: of two claims of one
// task at once, the second finds the first's claim and pays nothing.
Reply claimTask(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    const QString taskKey = validate::string(request, "task_key");
    Database::Transaction transaction(ctx.db);
    const park::ClaimOutcome outcome = park::claimTask(ctx.db, request.caller().userId, taskKey, today());
    switch (outcome.kind) {
        case park::ClaimOutcome::Kind::unknownTask:
            refuse(codes::kInvalidInput);
        case park::ClaimOutcome::Kind::notEnabled:
            refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("记账乐园玩法尚未开启")));
        case park::ClaimOutcome::Kind::notComplete:
            refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("任务尚未完成")));
        case park::ClaimOutcome::Kind::claimedBefore:
            refuse(codes::kTaskRewardClaimed);
        case park::ClaimOutcome::Kind::paid:
            break;
    }
    transaction.commit();
    Json data = Json::object();
    data["coins"] = outcome.coins;
    data["coins_gained"] = outcome.coinsGained;
    return Reply::ok(std::move(data));
}

// "week_start" must be a real day and a Monday.
Reply weeklyReport(ServiceContext& ctx, Request& request) {
    const QDate monday =
        QDate::fromString(request.query(QStringLiteral("week_start")), QStringLiteral("yyyy-MM-dd"));
    if (!monday.isValid() || monday.dayOfWeek() != Qt::Monday) refuse(codes::kInvalidInput, 400);
    Database::Transaction transaction(ctx.db);
    Json data = park::weeklyReport(ctx.db, request.caller().userId, monday, today());
    transaction.commit();
    return Reply::ok(std::move(data));
}

// One transaction per action: the balance it checks is the one it pays from.
Reply petAction(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    park::PetRequest pet{.action = validate::string(request, "action"),
                         .skinKey = validate::optionalString(request, "skin_key"),
                         .name = validate::optionalString(request, "name")};
    Database::Transaction transaction(ctx.db);
    const park::PetOutcome outcome = park::petAction(ctx.db, request.caller().userId, pet, today());
    if (outcome.kind == park::PetOutcome::Kind::invalid) refuse(codes::kInvalidInput);
    if (outcome.kind == park::PetOutcome::Kind::tooFewCoins)
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("金币不足")));
    transaction.commit();
    Json data = Json::object();
    data["coins"] = outcome.coins;
    return Reply::ok(std::move(data));
}

constexpr RouteRow<> kRoutes[] = {
    getRoute("/mosstally/game/overview/{phone}", Access::owner, &gameOverview),
    getRoute("/mosstally/game/tasks/{phone}", Access::owner, &dayTasks),
    getRoute("/mosstally/game/achievements/{phone}", Access::owner, &achievements),
    postRoute("/mosstally/game/tasks/claim", Access::owner, &claimTask),
    getRoute("/mosstally/game/weekly/{phone}", Access::owner, &weeklyReport),
    postRoute("/mosstally/game/pet/action", Access::owner, &petAction),
};

}  // namespace

}  // namespace park::routes

void registerParkModule(Routes& routes, ServiceContext& ctx) {
    // A new record earns its writer experience and coins in the record's own transaction.
    ctx.hooks.onAfterRecordSaved([](Database& db, const ServiceHooks::SavedRecord& record) {
        return park::settleRecordSave(db, record.userId,
                                      {.isExpense = record.isExpense,
                                       .hasNote = record.hasNote,
                                       .category = record.category,
                                       .amount = record.amount,
                                       .source = record.source,
                                       .at = record.at.text},
                                      record.at.utc.isValid() ? park::parkDay(record.at.utc) : today());
    });
    // A task counter only: a failure to count never fails the statistics the user asked for.
    ctx.hooks.onAfterStatsRead([](Database& db, qint64 userId) {
        try {
            Database::Transaction transaction(db);
            park::countStatsRead(db, userId, today());
            transaction.commit();
        } catch (const DatabaseError&) {
        }
    });

    addRouteTable(routes, ctx, park::routes::kRoutes);
    registerRankingRoutes(routes, ctx);
}
