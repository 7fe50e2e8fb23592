// Fixed assets: the cards, a month's depreciation and a disposal, each drafting its voucher.

#include "base/clock.h"
#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/engine/acct_asset_math.h"
#include "service/acct/engine/acct_voucher_rules.h"
#include "service/acct/engine/voucher.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/asset_store.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/report_store.h"
#include "service/acct/store/voucher_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QRegularExpression>
#include <limits>

namespace accounting::routes {

namespace {

// Shared ceiling for each amount checkedAmount reads, so it bounds disposal income and expense as
// well as an original value.
const Money kMaxOriginal = Money::fromYuan(100'000'000);
// Equals the longest life checkedLife accepts, 50 years of 12 months, so a full-life series fits
// without being cut.
constexpr int kMaxSeriesMonths = 600;
// Compared with QString::size after trimming, which counts UTF-16 units: a character outside the
// basic plane counts as two.
constexpr qsizetype kMaxNameLength = 50;
const QString kDisposeSource = QStringLiteral("dispose");

// Being noreturn, it works as a guard: callers dereference an optional or use a checked value
// right after it without an else branch.
[[noreturn]] void acctAssetRoutesRefuseInput(const QString& message) {
    refuse(Reply::fail(codes::kInvalidInput, 200, message));
}

QDate today() {
    return Clock::instance().now().date();
}

// Zero padding makes text order equal to calendar order ("2024-09" < "2024-10"). The depreciation
// and disposal checks compare these strings directly with lastPeriod, so a changed format would
// break them.
QString acctAssetRoutesPeriodText(Period period) {
    return QStringLiteral("%1-%2")
        .arg(period.year, 4, 10, QLatin1Char('0'))
        .arg(period.month, 2, 10, QLatin1Char('0'));
}

// One unit of rateE4 is a ten-thousandth, hence 100 micros: 500 becomes 50,000 micros, which is
// 0.05. The audit log shows rates in this form.
QString rateText(int rateE4) {
    return Money::fromMicros(qint64(rateE4) * 100).toDecimalText();
}

// The profile is kept beside the id because later steps take the book type and the books' start
// from it without loading it again.
struct AssetLedger {
    qint64 ledgerId = 0;
    store::ProfileRow profile;
};

// The caller's ledger with double-entry or simple books: third-tier books keep no asset cards.
AssetLedger assetLedger(ServiceContext& ctx, const Request& request) {
    AssetLedger out;
    out.ledgerId = requestLedger(ctx.db, request);
    out.profile = requireEnabled(ctx.db, out.ledgerId);
    if (out.profile.bookType == BookType::basic)
        acctAssetRoutesRefuseInput(QStringLiteral("第三档账册不登记固定资产，请先升级为复式或简易账"));
    return out;
}

// Also the ownership gate: periodsOf, updateAsset and setDisposed are given only an asset id, so a
// handler must pass the id through here with its ledger first. The explicit move is needed because
// returning *row would copy.
store::AssetRow requireAsset(Database& db, qint64 ledgerId, qint64 assetId) {
    std::optional<store::AssetRow> row = store::assetOf(db, ledgerId, assetId);
    if (!row) refuse(codes::kNotFound);
    return std::move(*row);
}

// Engine-made vouchers post only to active leaf subjects.
void requireLeaves(Database& db, qint64 ledgerId, const std::vector<QString>& codes) {
    // The chart is read once for all codes, and the first unusable code ends the request. Callers
    // run this before inserting anything.
    const Chart chart = store::chartOf(db, ledgerId);
    for (const QString& code : codes) {
        const Subject* subject = chart.find(code);
        // A missing subject and an inactive one get the same message, and this test must precede
        // isLeaf, which dereferences the pointer.
        if (!subject || !subject->isActive)
            acctAssetRoutesRefuseInput(
                QStringLiteral("科目表中没有可用的 %1 科目，无法生成固定资产凭证").arg(code));
        if (!subject->isLeaf)
            acctAssetRoutesRefuseInput(
                QStringLiteral("科目「%1 %2」下设了明细科目，固定资产凭证只能记入末级科目，请先调整科目表")
                    .arg(code, subject->name));
    }
}

// A draft voucher of the ledger: numbered in its month, checked to balance on the chart.
Voucher insertDraft(Database& db, qint64 ledgerId, QDate day, const QString& source, const QString& summary,
                    const std::vector<Entry>& entries) {
    // Checked before the first write. No transaction is opened here: both callers already hold
    // one, which keeps reading the month's numbers, the voucher and its entries together.
    if (const std::optional<BalanceIssue> issue = checkBalanced(entries, store::chartOf(db, ledgerId)))
        refuseUnbalanced(*issue);
    Voucher voucher;
    voucher.date = day;
    // The number series is that of the voucher's own month, not of the current one: a voucher
    // dated in April is numbered among April's even when drafted in May.
    voucher.voucherNo = nextVoucherNumber(periodOf(day), store::numbersOfMonth(db, ledgerId, periodOf(day)));
    voucher.status = VoucherStatus::draft;
    voucher.source = source;
    voucher.summary = summary;
    // The voucher goes in first because its entries are stored under the id this returns.
    voucher.id = store::insertVoucher(db, ledgerId, voucher);
    store::replaceEntries(db, ledgerId, voucher.id, entries);
    return voucher;
}

Json assetJson(const store::AssetRow& row) {
    const FixedAsset& a = row.asset;
    Json out = Json::object();
    out["id"] = a.id;
    out["name"] = json::str(a.name);
    out["original_value"] = a.original.toJson();
    out["start_date"] = json::str(a.startDate.toString(Qt::ISODate));
    out["useful_life"] = a.usefulLife;
    // The cast forces floating-point division, so the rate goes out as a fraction and not as
    // scaled units.
    out["residual_rate"] = double(a.rateE4) / kRateScale;
    // Fixed text, since addAsset refuses any other method.
    out["method"] = "straight_line";
    out["accumulated"] = row.state.accumulated.toJson();
    // Worked out from the original and the recorded depreciation at each reply, so it cannot drift
    // from the accumulated value beside it.
    out["net_value"] = (a.original - row.state.accumulated).toJson();
    out["last_period"] = json::str(row.lastPeriod);
    out["disposed"] = a.disposed;
    out["dispose_date"] = json::str(row.disposeDate);
    out["dispose_type"] = json::str(row.disposeType);
    return out;
}

// Trimming comes first, so a name of blanks counts as empty, and the update handler compares a
// trimmed name with the card's.
QString checkedName(const Request& request) {
    const QString name = validate::string(request, "name").trimmed();
    if (name.isEmpty()) acctAssetRoutesRefuseInput(QStringLiteral("请填写资产名称"));
    if (name.size() > kMaxNameLength) acctAssetRoutesRefuseInput(QStringLiteral("资产名称不能超过 50 字"));
    return name;
}

// The range is tested on the 64-bit value before narrowing, so a huge number is refused and not
// wrapped into a valid-looking int.
int checkedLife(const Request& request) {
    const qint64 life = validate::integer(request, "useful_life");
    if (life < 1) acctAssetRoutesRefuseInput(QStringLiteral("折旧年限至少 1 年"));
    if (life > 50) acctAssetRoutesRefuseInput(QStringLiteral("折旧年限不能超过 50 年"));
    return int(life);
}

int checkedRate(const Request& request) {
    const Json& value = validate::number(request, "residual_rate");
    const std::optional<int> rate = residualRateE4(value);
    if (!rate) acctAssetRoutesRefuseInput(QStringLiteral("预计残值率应在 0~100% 之间，最多保留两位小数"));
    return *rate;
}

// The lower bound comes from the caller, the upper one is shared. An amount finer than a cent is
// refused, not rounded; label names the field at the head of that message.
Money checkedAmount(const Request& request, const char* key, const QString& label, Money low) {
    const Money amount = validate::money(request, key, low, kMaxOriginal);
    if (!isWholeCents(amount)) acctAssetRoutesRefuseInput(label + QStringLiteral("最多保留两位小数"));
    return amount;
}

Reply addAsset(ServiceContext& ctx, Request& request) {
    const AssetLedger ledger = assetLedger(ctx, request);
    FixedAsset asset;
    asset.name = checkedName(request);
    asset.original = checkedAmount(request, "original_value", QStringLiteral("原值"), Money());
    // The bound passed above is zero itself, so zero has to be excluded separately; income and
    // expense of a disposal have no such extra check.
    if (asset.original <= Money()) acctAssetRoutesRefuseInput(QStringLiteral("原值必须大于 0"));
    asset.startDate = validate::day(request, "start_date");
    if (asset.startDate > today()) acctAssetRoutesRefuseInput(QStringLiteral("启用日期不能晚于今天"));
    asset.usefulLife = checkedLife(request);
    asset.rateE4 = checkedRate(request);
    if (validate::string(request, "method").trimmed() != u"straight_line")
        acctAssetRoutesRefuseInput(QStringLiteral("折旧方法目前只支持平均年限法（straight_line）"));
    // A card of an asset older than the books starts with what it owed before them.
    const AssetState opening = openingState(asset, {ledger.profile.startYear, ledger.profile.startMonth});
    // The opening figures are fixed on the card at creation. fixedAssetDepreciation starts its
    // running sum from this amount, so without it an older asset's series would begin at zero.
    asset.openingAccumulated = opening.accumulated;
    asset.openingMonths = opening.months;

    // Opened only after all input has passed; the card and its audit row are then committed
    // together.
    Database::Transaction transaction(ctx.db);
    asset.id = store::insertAsset(ctx.db, ledger.ledgerId, asset);
    audit(ctx.db, request, ledger.ledgerId, QStringLiteral("FIXED_ASSET_CREATE"),
          QStringLiteral("fixed_asset"), QString::number(asset.id),
          AuditDetail()
              .add(QStringLiteral("name"), asset.name)
              .add(QStringLiteral("original_value"), asset.original.toFixed(2))
              .add(QStringLiteral("start_date"), asset.startDate.toString(Qt::ISODate))
              .add(QStringLiteral("useful_life"), qint64(asset.usefulLife))
              .add(QStringLiteral("residual_rate"), rateText(asset.rateE4)));
    transaction.commit();
    Json data = Json::object();
    data["id"] = asset.id;
    return Reply::ok(std::move(data));
}

// Corrects only the name, life and residual rate; original value and start date are not read from
// the request. All three fields are checked on every call, even those left unchanged.
Reply acctAssetRoutesUpdateAsset(ServiceContext& ctx, Request& request) {
    const AssetLedger ledger = assetLedger(ctx, request);
    const qint64 assetId = validate::integer(request, "id");
    const QString name = checkedName(request);
    const int life = checkedLife(request);
    const int rate = checkedRate(request);

    Database::Transaction transaction(ctx.db);
    // Read inside the transaction, so the disposed check and the differences below describe the
    // card that is about to be updated.
    const store::AssetRow row = requireAsset(ctx.db, ledger.ledgerId, assetId);
    if (row.asset.disposed) acctAssetRoutesRefuseInput(QStringLiteral("该资产已处置，不能再更正卡片"));
    // Doubles as the change flag: only fields that differ are added, so empty text means nothing
    // changed.
    AuditDetail detail;
    const FixedAsset& from = row.asset;
    if (from.name != name) detail.change(QStringLiteral("name"), from.name, name);
    if (from.usefulLife != life)
        detail.change(QStringLiteral("useful_life"), QString::number(from.usefulLife), QString::number(life));
    if (from.rateE4 != rate)
        detail.change(QStringLiteral("residual_rate"), rateText(from.rateE4), rateText(rate));
    // A request that changes nothing writes neither card nor audit row and still succeeds.
    if (!detail.text().isEmpty()) {
        store::updateAsset(ctx.db, assetId, name, life, rate);
        audit(ctx.db, request, ledger.ledgerId, QStringLiteral("FIXED_ASSET_UPDATE"),
              QStringLiteral("fixed_asset"), QString::number(assetId), detail);
    }
    transaction.commit();
    return Reply::ok();
}

// "yyyy-MM" with a month of 1–12.
std::optional<Period> parsePeriod(const QString& text) {
    // Static, so the pattern is compiled once. It fixes the digit counts only: "2024-1" fails
    // here, while "2024-13" passes and is stopped by the month range below.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const Period period{match.captured(1).toInt(), match.captured(2).toInt()};
    if (period.month < 1 || period.month > 12) return std::nullopt;
    return period;
}

// The month a depreciation is asked for: "yyyy-MM", not after `now`'s, not before the books began.
Period depreciationPeriodOf(const Request& request, const store::ProfileRow& profile, QDate now) {
    const std::optional<Period> period = parsePeriod(validate::string(request, "period").trimmed());
    if (!period) acctAssetRoutesRefuseInput(QStringLiteral("计提期间格式应为 yyyy-MM"));
    // Compares whole months, so the current month is allowed before it has ended.
    if (monthIndex(*period) > monthIndex(periodOf(now)))
        acctAssetRoutesRefuseInput(QStringLiteral("不能为未来的月份计提折旧"));
    // The first day stands for the whole month: 2024-03 is checked against the start of the books
    // as 2024-03-01.
    requireOnOrAfterStart(profile, QDate(period->year, period->month, 1));
    return *period;
}

// Drafts one voucher for all assets due in the month and records one period row per asset. Running
// a month again takes up only assets that have no row for it yet, so a later run may draft a
// further voucher for the rest.
Reply depreciate(ServiceContext& ctx, Request& request) {
    const AssetLedger ledger = assetLedger(ctx, request);
    // Taken once, so the future-month check and the voucher date agree even if midnight passes
    // during the request.
    const QDate now = today();
    const std::optional<Period> period = depreciationPeriodOf(request, ledger.profile, now);
    const QString periodKey = acctAssetRoutesPeriodText(*period);

    Database::Transaction transaction(ctx.db);
    // Both closing checks run inside the transaction and before any write, so a closed month or
    // year ends the request with nothing changed.
    requireOpenPeriod(ctx.db, ledger.ledgerId, *period);
    requireYearOpen(ctx.db, ledger.ledgerId, period->year);
    struct Due {
        store::AssetRow row;
        Money amount;
    };
    // Collected in full before anything is written, because the voucher needs every line while the
    // period rows need the voucher's id.
    std::vector<Due> due;
    bool alreadyDone = false;
    for (store::AssetRow& row : store::assetsOf(ctx.db, ledger.ledgerId)) {
        // Only the wording of the refusal below depends on alreadyDone; an asset with a row for
        // this month is skipped, not treated as an error.
        if (store::hasPeriod(ctx.db, row.asset.id, periodKey)) {
            alreadyDone = true;
            continue;
        }
        // An asset's months are recorded in order: none before its latest.
        if (!row.lastPeriod.isEmpty() && row.lastPeriod > periodKey) continue;
        // An empty result leaves the asset out of the voucher. The row is moved away here, so
        // nothing may use it later in the loop body.
        if (const std::optional<Money> amount = depreciationDue(row.asset, row.state, *period))
            due.push_back({std::move(row), *amount});
    }
    if (due.empty())
        acctAssetRoutesRefuseInput(alreadyDone ? QStringLiteral("本月已计提，无需重复计提")
                                               : QStringLiteral("本月没有需要计提折旧的资产"));
    const BookType type = ledger.profile.bookType;
    // Placed after the empty check, so a chart problem is reported only when there is a voucher to
    // draft.
    requireLeaves(ctx.db, ledger.ledgerId, depreciationCodes(type));

    std::vector<DepreciationLine> lines;
    Money total;
    for (const Due& item : due) {
        lines.push_back({item.row.asset.name, item.amount});
        total += item.amount;
    }
    // Stepping back from the first of the next month handles every month length: 2024-02-01 goes
    // to 2024-03-01, then to 2024-02-29.
    const QDate lastDay = QDate(period->year, period->month, 1).addMonths(1).addDays(-1);
    const std::vector<Entry> entries = depreciationEntries(type, lines);
    // A past month is dated on its last day, the current one no later than today: on 2024-05-10,
    // April gives 04-30 and May gives 05-10. Future months were refused above, so the date stays
    // inside the period.
    const Voucher voucher = insertDraft(ctx.db, ledger.ledgerId, std::min(lastDay, now), kDepreciationSource,
                                        QStringLiteral("计提 %1 固定资产折旧").arg(periodKey), entries);
    for (const Due& item : due) {
        // The stored figures are those after this month: with an original of 1200, 100 accumulated
        // and 20 due, the row holds 20, 120 and 1080.
        const Money accumulated = item.row.state.accumulated + item.amount;
        store::insertPeriod(ctx.db, ledger.ledgerId, item.row.asset.id,
                            {periodKey, item.amount, accumulated, item.row.asset.original - accumulated},
                            voucher.id);
    }
    // One audit row for the whole run, aimed at the voucher and carrying the total, not one per
    // asset.
    audit(ctx.db, request, ledger.ledgerId, QStringLiteral("FIXED_ASSET_DEPRECIATE"),
          QStringLiteral("voucher"), QString::number(voucher.id),
          AuditDetail()
              .add(QStringLiteral("period"), periodKey)
              .add(QStringLiteral("amount"), total.toFixed(2))
              .add(QStringLiteral("voucher_no"), voucher.voucherNo)
              .add(QStringLiteral("subjects"), entrySubjectCodes(entries)));
    transaction.commit();
    Json data = Json::object();
    data["voucher_id"] = voucher.id;
    data["amount"] = total.toJson();
    return Reply::ok(std::move(data));
}

// Drafts the disposal voucher, if any money moves, and marks the card as disposed in the same
// transaction. No depreciation is calculated here: the entries use the accumulated amount as it
// stands.
Reply dispose(ServiceContext& ctx, Request& request) {
    const AssetLedger ledger = assetLedger(ctx, request);
    const qint64 assetId = validate::integer(request, "id");
    const QString type = validate::string(request, "dispose_type").trimmed();
    // The comparison is case-sensitive and the accepted text is stored as it is, so "sell" is
    // refused.
    if (type != u"SELL" && type != u"SCRAP" && type != u"DAMAGE")
        acctAssetRoutesRefuseInput(QStringLiteral("请选择处置方式"));
    const QDate day = validate::day(request, "dispose_date");
    const Money income = checkedAmount(request, "income", QStringLiteral("清理收入"), Money());
    const Money expense = checkedAmount(request, "expense", QStringLiteral("清理费用"), Money());
    if (day > today()) acctAssetRoutesRefuseInput(QStringLiteral("处置日期不能晚于今天"));

    Database::Transaction transaction(ctx.db);
    const store::AssetRow row = requireAsset(ctx.db, ledger.ledgerId, assetId);
    // Checked on the row read inside the transaction, before a second voucher could be drafted for
    // the same asset.
    if (row.asset.disposed) acctAssetRoutesRefuseInput(QStringLiteral("该资产已处置，不能重复处置"));
    if (day < row.asset.startDate) acctAssetRoutesRefuseInput(QStringLiteral("处置日期不能早于启用日期"));
    // The disposal carries the depreciation recorded so far, so it cannot lie before its last month.
    if (!row.lastPeriod.isEmpty() && acctAssetRoutesPeriodText(periodOf(day)) < row.lastPeriod)
        acctAssetRoutesRefuseInput(
            QStringLiteral("处置日期不能早于已计提折旧的月份（%1）").arg(row.lastPeriod));
    requireOnOrAfterStart(ledger.profile, day);
    // It is the month and year of the disposal date that must be open, since the voucher is dated
    // and numbered there.
    requireOpenPeriod(ctx.db, ledger.ledgerId, periodOf(day));
    requireYearOpen(ctx.db, ledger.ledgerId, day.year());
    const BookType bookType = ledger.profile.bookType;
    // Runs before the entries are known, so an unusable subject blocks even a disposal that would
    // need no voucher.
    requireLeaves(ctx.db, ledger.ledgerId, disposalCodes(bookType));

    const QString summary = QStringLiteral("处置固定资产：") + row.asset.name;
    const std::vector<Entry> entries =
        disposalEntries(bookType, {row.asset.original, row.state.accumulated, income, expense}, summary);
    // A fully depreciated asset of simple books taken away at no cost moves no money: no voucher.
    std::optional<Voucher> voucher;
    // When there are no entries the optional stays empty, and the card, the audit detail and the
    // reply all carry that on.
    if (!entries.empty())
        voucher = insertDraft(ctx.db, ledger.ledgerId, day, kDisposeSource, summary, entries);
    // Follows the draft because the card keeps the voucher's id, or none.
    store::setDisposed(ctx.db, assetId, type, day, income, expense,
                       voucher ? std::optional<qint64>(voucher->id) : std::nullopt);
    AuditDetail detail;
    detail.add(QStringLiteral("name"), row.asset.name)
        .add(QStringLiteral("dispose_type"), type)
        .add(QStringLiteral("dispose_date"), day.toString(Qt::ISODate))
        .add(QStringLiteral("income"), income.toFixed(2))
        .add(QStringLiteral("expense"), expense.toFixed(2));
    if (voucher)
        detail.add(QStringLiteral("voucher_no"), voucher->voucherNo)
            .add(QStringLiteral("subjects"), entrySubjectCodes(entries));
    audit(ctx.db, request, ledger.ledgerId, QStringLiteral("FIXED_ASSET_DISPOSE"),
          QStringLiteral("fixed_asset"), QString::number(assetId), detail);
    transaction.commit();
    Json data = Json::object();
    // Null tells the client that the disposal succeeded without a voucher.
    data["voucher_id"] = voucher ? Json(voucher->id) : Json(nullptr);
    return Reply::ok(std::move(data));
}

}  // namespace

Reply listFixedAssets(ServiceContext& ctx, Request& request) {
    const AssetLedger ledger = assetLedger(ctx, request);
    Json list = Json::array();
    for (const store::AssetRow& row : store::assetsOf(ctx.db, ledger.ledgerId))
        list.push_back(assetJson(row));
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

// Single entry for every change to a card; without an action the request creates one. Each branch
// resolves the ledger and opens its own transaction, so none is held here.
Reply saveFixedAsset(ServiceContext& ctx, Request& request) {
    const std::optional<QString> action = validate::optionalString(request, "action");
    if (!action) return addAsset(ctx, request);
    if (*action == u"update") return acctAssetRoutesUpdateAsset(ctx, request);
    if (*action == u"depreciate") return depreciate(ctx, request);
    if (*action == u"dispose") return dispose(ctx, request);
    // The echoed action is cut to 20 characters to keep the message short whatever was sent. No
    // return follows because the refusal does not come back.
    acctAssetRoutesRefuseInput(QStringLiteral("不支持的操作：") + action->left(20));
}

Reply fixedAssetDepreciation(ServiceContext& ctx, Request& request) {
    const AssetLedger ledger = assetLedger(ctx, request);
    const std::optional<qint64> assetId =
        validate::queryInteger(request, QStringLiteral("asset_id"), 1, std::numeric_limits<qint64>::max());
    // The id is mandatory even though it is read as an optional query value.
    if (!assetId) validate::malformed();
    // Must come before periodsOf, which is not given the ledger and so cannot tell whose asset it
    // is.
    const store::AssetRow row = requireAsset(ctx.db, ledger.ledgerId, *assetId);
    const std::vector<store::PeriodRow> periods = store::periodsOf(ctx.db, *assetId);
    // Running sums, so a month undone earlier in the series never leaves later months stale.
    Money accumulated = row.asset.openingAccumulated;
    Json all = Json::array();
    for (const store::PeriodRow& period : periods) {
        // Each item shows the state after its month: with an original of 1200, an opening of 300
        // and two months of 100, accumulated runs 400, 500 and net value 800, 700.
        accumulated += period.amount;
        Json item = Json::object();
        item["period"] = json::str(period.period);
        item["accumulated"] = accumulated.toJson();
        item["net_value"] = (row.asset.original - accumulated).toJson();
        all.push_back(std::move(item));
    }
    // Cut only after the sums are complete, so the first item kept still includes the months
    // dropped before it.
    const bool truncated = all.size() > size_t(kMaxSeriesMonths);
    Json list = Json::array();
    // Keeps the tail of the series: with 650 items it starts at index 50 and returns 600.
    for (size_t i = truncated ? all.size() - kMaxSeriesMonths : 0; i < all.size(); ++i)
        list.push_back(all[i]);
    Json data = Json::object();
    data["list"] = std::move(list);
    data["truncated"] = truncated;
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
