/*
 * Serves the ranking boards and the choice that decides who appears on them. The consent handlers
 * read or replace the caller's stored choice. The board handler turns a period into a day range,
 * fetches each user's sums for it, and narrows the consenting users to those who share the
 * caller's profile values. It then sorts them and writes ranked rows. The caller's profile and
 * every candidate's go through the same normalising function, so the comparison is plain string
 * equality. Condition numbers 0 to 3 mean the same thing in the key list, the stored consent and
 * the profile.
 */
#include "service/park/ranking_routes.h"

#include "base/clock.h"
#include "base/money.h"
#include "base/result_codes.h"
#include "service/server/database.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"
#include "service/park/park.h"
#include "service/park/park_store.h"
#include "service/record/record_api.h"
#include "service/user/user_api.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// The order is a contract: position i here names Consent::items[i] and Profile::value(i).
// Reordering one without the others would apply a user's choice to the wrong condition.
const QStringList kConditionKeys = {QStringLiteral("region"), QStringLiteral("gender"), QStringLiteral("age"),
                                    QStringLiteral("occupation")};

using park::store::Consent;

// What the conditions compare, from the personal information; each is empty when never filled in
// (an age of 0, the gender "保密", a region without its province).
struct Profile {
    // Province and city joined by U+001F, so a region is equal only when both parts are.
    QString region;
    QString gender;
    // The age divided by five as text, not the age itself.
    QString ageBand;
    QString occupation;

    // `item` is an index into kConditionKeys; 3 falls to the default branch.
    QString value(int item) const {
        switch (item) {
            case 0:
                return region;
            case 1:
                return gender;
            case 2:
                return ageBand;
            default:
                return occupation;
        }
    }
};

Profile rankingRoutesProfileOf(const QString& province, const QString& city, const QString& gender,
                               qint64 age, const QString& occupation) {
    Profile profile;
    // The separator keeps the boundary between the two names. A province with a blank city still
    // gives a non-empty region, which matches only users of that province whose city is blank too.
    if (!province.trimmed().isEmpty()) profile.region = province.trimmed() + QChar(u'\x1f') + city.trimmed();
    if (gender.trimmed() != u"保密") profile.gender = gender.trimmed();
    // Integer division groups ages by five: 20 to 24 all give "4", and 25 starts "5". Ages 1 to 4
    // give "0", which is not empty and so counts as filled in.
    if (age > 0) profile.ageBand = QString::number(age / 5);
    profile.occupation = occupation.trimmed();
    return profile;
}

// The user's own values of the conditions.
Profile ownProfile(Database& db, qint64 userId) {
    const users::UserDetails me = users::detailsOf(db, userId);
    return rankingRoutesProfileOf(me.province, me.city, me.gender, me.age, me.occupation);
}

// An eleven-digit number keeps its length (3 + 4 + 4), which boardName relies on to step past a
// mask. Anything shorter is hidden entirely, since its first three and last four digits would
// reveal most or all of it.
QString masked(const QString& phone) {
    return phone.size() >= 11 ? phone.left(3) + QStringLiteral("****") + phone.right(4)
                              : QStringLiteral("****");
}

// The first and last day of `period` around `today` on the park's calendar; none for an unknown
// period.
std::optional<std::pair<QDate, QDate>> periodRange(const QString& period, QDate today) {
    if (period == u"day") return std::pair{today, today};
    if (period == u"week") return std::pair{park::weekStart(today), park::weekStart(today).addDays(6)};
    if (period == u"month") {
        const QDate first(today.year(), today.month(), 1);
        // Stepping back from the first of the next month gets the length right: for February 2024,
        // 1 March less a day is the 29th.
        return std::pair{first, first.addMonths(1).addDays(-1)};
    }
    if (period == u"year") return std::pair{QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    return std::nullopt;
}

struct Entry {
    qint64 userId = 0;
    QString name;
    // Micros for money boards, the count for "active".
    qint64 value = 0;
};

qint64 valueOf(const QString& metric, const records::UserSums& sums) {
    if (metric == u"active") return sums.count;
    if (metric == u"expense") return sums.expense.micros();
    if (metric == u"income") return sums.income.micros();
    // Any other metric is taken as the balance, so callers must check the name first, as board
    // does. If the subtraction yields no value, a default Money stands in.
    return sums.income.trySubtract(sums.expense).value_or(Money()).micros();
}

// The metric must be the one the value was made with, because the bare integer does not say
// whether it is micros or a count.
Json valueJson(const QString& metric, qint64 value) {
    return metric == u"active" ? Json(value) : Money::fromMicros(value).toJson();
}

// The users who agreed and share the caller's value in each applied item, by value, largest
// first, equal values by user id.
QList<Entry> boardEntries(Database& db, const QString& metric, const QHash<qint64, records::UserSums>& sums,
                          const QList<int>& applied, const Profile& mine) {
    QList<Entry> entries;
    for (const park::store::RankedUser& user : park::store::rankedUsers(db)) {
        const Profile theirs =
            rankingRoutesProfileOf(user.province, user.city, user.gender, user.age, user.occupation);
        // With nothing applied this holds for everyone. Applied items are never empty on the
        // caller's side, so a user who left one blank is dropped.
        if (!std::all_of(applied.begin(), applied.end(),
                         [&](int item) { return theirs.value(item) == mine.value(item); }))
            continue;
        // A user without sums in the period gets a default UserSums and stays on the board.
        entries.append(
            {user.id, ranking::boardName(user.nickname, user.phone), valueOf(metric, sums.value(user.id))});
    }
    // The id tie-break makes the order total; std::sort is not stable, so without it equal users
    // could swap places between requests.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.value != b.value ? a.value > b.value : a.userId < b.userId;
    });
    return entries;
}

}  // namespace

namespace ranking {

QString boardName(const QString& nickname, const QString& phone) {
    const QString trimmed = nickname.trimmed();
    if (trimmed.isEmpty()) return masked(phone);
    static const QRegularExpression number(QStringLiteral("1\\d{10}"));
    QString out = trimmed;
    qsizetype from = 0;
    while (true) {
        const QRegularExpressionMatch match = number.match(out, from);
        if (!match.hasMatch()) break;
        const QString run = match.captured(0);
        out.replace(match.capturedStart(), run.size(), masked(run));
        // The mask is as long as the digits it replaced, so this is the first character after it.
        // In "a13812348000b" the match starts at 1 and the search resumes at 12, on the "b".
        from = match.capturedStart() + 11;
    }
    return out;
}

}  // namespace ranking

namespace ranking_routes {

namespace {

Reply consentChoice(ServiceContext& ctx, Request& request) {
    const Consent consent = park::store::consent(ctx.db, request.caller().userId);
    Json items = Json::object();
    for (int i = 0; i < 4; ++i) items[json::toStd(kConditionKeys[i])] = consent.items[i];
    Json data = Json::object();
    data["authorized"] = consent.authorized;
    data["items"] = std::move(items);
    return Reply::ok(std::move(data));
}

// The whole choice, replaced; every member a JSON boolean, else nothing is stored.
Reply saveConsentChoice(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    const bool authorized = validate::boolean(request, "authorized");
    const Json& items = json::member(request.body(), "items");
    if (!items.is_object()) validate::malformed();
    // Filled locally and stored only after all four items pass, so a bad item leaves the earlier
    // choice untouched.
    Consent consent{.authorized = authorized};
    for (int i = 0; i < 4; ++i) {
        const Json& value = json::member(items, json::toStd(kConditionKeys[i]).c_str());
        if (!value.is_boolean()) validate::malformed();
        consent.items[i] = value.get<bool>();
    }
    park::store::saveConsent(ctx.db, request.caller().userId, consent, nowText());
    return Reply::ok();
}

// The board of the users who agreed, by value, largest first; equal values share a rank
// (1, 2, 2, 4) and are ordered by user id. Rows carry no id and no unmasked number.
Reply board(ServiceContext& ctx, Request& request) {
    const QString metric = request.query(QStringLiteral("metric"));
    if (!QStringList{QStringLiteral("balance"), QStringLiteral("active"), QStringLiteral("expense"),
                     QStringLiteral("income")}
             .contains(metric))
        validate::malformed();
    const QDate today = park::parkDay(Clock::instance().now());
    const auto range = periodRange(request.query(QStringLiteral("period")), today);
    // The range is dereferenced below without another test, so this relies on malformed() not
    // returning.
    if (!range) validate::malformed();
    const qint64 limit = *validate::queryInteger(request, QStringLiteral("limit"), 1, 300, 300);
    const qint64 caller = request.caller().userId;

    const QHash<qint64, records::UserSums> sums =
        records::periodSumsByUser(ctx.db, range->first.toString(QStringLiteral("yyyy-MM-dd")),
                                  range->second.toString(QStringLiteral("yyyy-MM-dd")));
    // The caller's switched-on items narrow the board to users with the caller's value; an item
    // the caller has not filled in is not applied.
    const Consent consent = park::store::consent(ctx.db, caller);
    const Profile mine = ownProfile(ctx.db, caller);
    QList<int> applied;
    // The indexes kept here also drive the "conditions" list in the reply, which can therefore be
    // shorter than what the caller switched on.
    for (int i = 0; i < 4; ++i)
        if (consent.items[i] && !mine.value(i).isEmpty()) applied.append(i);

    const QList<Entry> entries = boardEntries(ctx.db, metric, sums, applied, mine);
    Json list = Json::array();
    // Stays 0 when the caller is not among the entries, for instance without having agreed to take
    // part.
    qint64 myRank = 0;
    qint64 rank = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The rank moves only when the value changes, and then jumps to the position: values 9, 5,
        // 5, 2 get 1, 2, 2, 4.
        if (i == 0 || entries[i].value != entries[i - 1].value) rank = i + 1;
        if (entries[i].userId == caller) myRank = rank;
        // Not a break: the loop must run on so that a caller placed below the limit still gets a
        // rank.
        if (i >= limit) continue;
        Json row = Json::object();
        row["rank"] = rank;
        row["nickname"] = json::str(entries[i].name);
        row["value"] = valueJson(metric, entries[i].value);
        list.push_back(std::move(row));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    // Counts everyone left after narrowing, including those the limit kept out of the list.
    data["total_users"] = qint64(entries.size());
    data["my_rank"] = myRank;
    // Taken from the sums rather than the entries, so a caller who is not on the board still sees
    // their own value.
    data["my_value"] = valueJson(metric, valueOf(metric, sums.value(caller)));
    Json conditions = Json::array();
    for (int item : applied) conditions.push_back(json::str(kConditionKeys[item]));
    data["conditions"] = std::move(conditions);
    return Reply::ok(std::move(data));
}

// The handlers take the user from request.caller() and do not read the {phone} in the path
// themselves, so whose data is served depends on the access check.
constexpr RouteRow<> kRoutes[] = {
    getRoute("/mosstally/ranking/authorization/{phone}", Access::owner, &consentChoice),
    postRoute("/mosstally/ranking/authorization/save", Access::owner, &saveConsentChoice),
    getRoute("/mosstally/ranking/{phone}", Access::owner, &board),
};

}  // namespace

}  // namespace ranking_routes

void registerRankingRoutes(Routes& routes, ServiceContext& ctx) {
    addRouteTable(routes, ctx, ranking_routes::kRoutes);
}
