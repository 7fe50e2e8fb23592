/*
 * Checks fixed-asset accounting at two levels: direct calls to the calculation functions, and
 * requests to the service whose effects are read back. The request cases share user_ and ledger_,
 * which post and get stamp on what they send, so a case changes identity by reassigning those
 * fields. Results are checked from two sides: cards come back through the list route, voucher
 * entries straight from the database. The order of steps inside a case matters, because each one
 * builds on the months, vouchers and closings left by the steps before it.
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/engine/acct_asset_math.h"
#include "service/acct/store/chart_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

namespace {

// Dereferences the parse result unchecked, so the text must be a valid amount; use it for literals
// only.
Money acctAssetsYuan(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// rateE4 is the residual rate in ten-thousandths, so 500 is 5 % and 10000 is the whole value. life
// counts years. The disposed flag is left at its default for the caller to set.
accounting::FixedAsset acctAssetsAssetOf(const char* original, int rateE4, int life, QDate start) {
    accounting::FixedAsset asset;
    asset.name = QStringLiteral("设备");
    asset.original = acctAssetsYuan(original);
    asset.rateE4 = rateE4;
    asset.usefulLife = life;
    asset.startDate = start;
    return asset;
}

// Sum of debits and credits of a voucher's entries, and the debit minus credit of one code.
Money sideSum(const std::vector<accounting::Entry>& entries, bool debit) {
    Money sum;
    for (const accounting::Entry& e : entries) sum += debit ? e.debit : e.credit;
    return sum;
}
// A positive result is a net debit and a negative one a net credit. A code that does not occur
// gives zero, just as a code that balances does.
Money netOf(const std::vector<accounting::Entry>& entries, const char* code) {
    Money sum;
    for (const accounting::Entry& e : entries)
        if (e.subjectCode == QLatin1String(code)) sum += e.debit - e.credit;
    return sum;
}

}  // namespace

// Fixed assets: the depreciation arithmetic as tables, then the cards, a month's depreciation and
// a disposal driven through the routes.
class TestAcctAssets : public QObject {
    Q_OBJECT

private:
    // Declared before service_ so that it is destroyed after it, even if cleanup never gets to
    // run.
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    // post, get and deleteVoucher read this user and ledger_ at the moment of the call. A case
    // that swaps one usually has to swap the other, or it asks for a ledger under the wrong user.
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }
    // Takes the body by value, so the phone and ledger added here never reach the caller's object
    // and one body can be posted again, as disposeAndUndo does. A phone or ledger_id already in
    // the body is overwritten.
    ServiceReply post(Json body) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/fixed-assets"), body, user_.token);
    }
    // Each query value is percent-encoded when the URL is built, so callers pass plain text. The
    // extra pairs follow phone and ledger_id.
    ServiceReply get(const QString& path, QList<std::pair<QString, QString>> query = {}) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger_));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return service_->get(
            QStringLiteral("/mosstally/api/acct/") + path + u'?' + q.toString(QUrl::FullyEncoded),
            user_.token);
    }
    // Returns 0 when the reply carries no id, so a refused card does not fail here. A case that
    // depends on the card should check the id or something read from it.
    qint64 add(const char* name, double original, const char* start, int life = 5, double rate = 0.05) {
        const ServiceReply reply = post(Json{{"name", name},
                                             {"original_value", original},
                                             {"start_date", start},
                                             {"useful_life", life},
                                             {"residual_rate", rate},
                                             {"method", "straight_line"}});
        return json::integerOr(reply.data(), "id", 0);
    }
    // Fetches the whole list anew on each call, so the result shows the card as it stands now and
    // earlier copies go stale after a change. An unknown id gives a null Json.
    Json asset(qint64 id) {
        const ServiceReply reply = get(QStringLiteral("fixed-assets"));
        for (const Json& row : reply.data()["list"])
            if (json::integerOr(row, "id", 0) == id) return row;
        return Json();
    }
    ServiceReply deleteVoucher(qint64 id) {
        Json body{{"voucher_id", id}, {"reason", "录错了"}};
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/voucher/delete"), body, user_.token);
    }
    // Turns each entry into one string of side, code and amount, such as "借 504 1000.00". The
    // order by position makes the sequence part of what is compared, not just the content.
    QStringList voucherLines(qint64 id) {
        QSqlQuery q =
            db().run(QStringLiteral("SELECT subject_code, debit_micros, credit_micros, summary FROM "
                                    "acct_voucher_entries WHERE voucher_id = ? ORDER BY position"),
                     {id});
        QStringList lines;
        while (q.next()) {
            // A non-zero debit decides the side; otherwise the entry is shown as a credit with the
            // credit amount.
            const qint64 debit = q.value(1).toLongLong();
            lines << (debit ? u"借 "_qs : u"贷 "_qs) + q.value(0).toString() + u' ' +
                         Money::fromMicros(debit ? debit : q.value(2).toLongLong()).toFixed(2);
        }
        return lines;
    }

private slots:
    // Qt Test runs this and cleanup around each test function and again around each data row, so
    // no row sees cards or vouchers left by another.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        // The cases below expect today to be 2026-12-14, for example when 2026-12-15 is refused as
        // a future date, so the clock must not follow the real one.
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
    }
    void cleanup() {
        // The service goes first because it was opened inside the environment and may still use it
        // until it is gone.
        service_.reset();
        environment_.reset();
    }

    // The rate column is in ten-thousandths and life in years. The first row takes 5 % off 10000,
    // leaving a base of 9500.00, and 9500 / 60 months = 158.333, shown as 158.33.
    void monthlyAmounts_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<int>("rateE4");
        QTest::addColumn<int>("life");
        QTest::addColumn<QString>("monthly");
        QTest::addColumn<QString>("base");
        QTest::newRow("10000 at 5% over 5 years") << "10000" << 500 << 5 << "158.33"
                                                  << "9500.00";
        QTest::newRow("12000 without residue over 1 year") << "12000" << 0 << 1 << "1000.00"
                                                           << "12000.00";
        // Half a cent a month rounds away from zero.
        QTest::newRow("half a cent") << "0.06" << 0 << 1 << "0.01"
                                     << "0.06";
        // The base is 0.95 and 0.95 / 12 = 0.079, which rounds up to 0.08. Twelve such months
        // would come to 0.96, so the monthly amount alone cannot be trusted to add up to the base.
        QTest::newRow("below a cent before rounding") << "1" << 500 << 1 << "0.08"
                                                      << "0.95";
        // 12.34 % off 10000 leaves 8766.00, and 8766 / 36 = 243.50 exactly. A rate cut to whole
        // percents would give a different base.
        QTest::newRow("four decimals of rate") << "10000" << 1234 << 3 << "243.50"
                                               << "8766.00";
        QTest::newRow("all residue") << "5000" << 10000 << 5 << "0.00"
                                     << "0.00";
    }
    void monthlyAmounts() {
        QFETCH(QString, original);
        QFETCH(int, rateE4);
        QFETCH(int, life);
        QFETCH(QString, monthly);
        QFETCH(QString, base);
        const Money value = *Money::parse(original);
        QCOMPARE(accounting::monthlyDepreciation(value, rateE4, life).toFixed(2), monthly);
        QCOMPARE(accounting::depreciableBase(value, rateE4).toFixed(2), base);
    }

    // accumulated and months describe what has been charged before the period. An empty due means
    // that no amount is returned at all, which is different from an amount of zero.
    void monthDue_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("accumulated");
        QTest::addColumn<int>("months");
        QTest::addColumn<bool>("disposed");
        QTest::addColumn<QString>("due");
        // 10 000 at 5 % over 5 years, started 2026-03-15.
        QTest::newRow("the start month") << "2026-03"
                                         << "0" << 0 << false << "";
        QTest::newRow("the month after") << "2026-04"
                                         << "0" << 0 << false << "158.33";
        // Only 100.00 of the 9500.00 base is left, less than the usual 158.33, so the remainder is
        // charged even though just 10 of the 60 months are used.
        QTest::newRow("capped at what is left") << "2027-01"
                                                << "9400" << 10 << false << "100.00";
        // 59 months of 158.33 make 9341.47, and 9500.00 - 9341.47 = 158.53. The sixtieth month
        // takes the 0.20 that rounding left behind, so it may exceed the monthly amount.
        QTest::newRow("last month takes the remainder") << "2031-03"
                                                        << "9341.47" << 59 << false << "158.53";
        QTest::newRow("fully depreciated") << "2031-04"
                                           << "9500" << 60 << false << "";
        // Part of the base is still open here, so only the disposed flag can stop the charge.
        QTest::newRow("disposed") << "2026-05"
                                  << "158.33" << 1 << true << "";
    }
    void monthDue() {
        QFETCH(QString, period);
        QFETCH(QString, accumulated);
        QFETCH(int, months);
        QFETCH(bool, disposed);
        QFETCH(QString, due);
        accounting::FixedAsset asset = acctAssetsAssetOf("10000", 500, 5, QDate(2026, 3, 15));
        asset.disposed = disposed;
        const QStringList parts = period.split(u'-');
        // The braces build the state from accumulated amount and month count, and the period from
        // year and month. The unqualified name is found through the namespace of the asset
        // argument.
        const std::optional<Money> amount = depreciationDue(asset, {*Money::parse(accumulated), months},
                                                            {parts[0].toInt(), parts[1].toInt()});
        // A missing amount becomes a null QString, which compares equal to the empty text in the
        // table. A returned zero would show as 0.00 and fail.
        QCOMPARE(amount ? amount->toFixed(2) : QString(), due);
    }

    // Month by month the series sums exactly to the depreciable base, and stops there.
    void seriesSumsToTheBase() {
        // The second and third sets do not divide evenly. For 0.07 over one year the month rounds
        // up to 0.01, so the base is used up after seven months instead of twelve.
        for (const auto& [original, rate, life] :
             {std::tuple{"10000", 500, 5}, std::tuple{"999.99", 333, 3}, std::tuple{"0.07", 0, 1}}) {
            const accounting::FixedAsset asset = acctAssetsAssetOf(original, rate, life, QDate(2020, 1, 31));
            accounting::AssetState state;
            // The assets start on 2020-01-31 and the start month is not charged, so February is
            // the first month that can be due.
            accounting::Period period{2020, 2};
            int written = 0;
            // A thousand months reach far past the longest life in the list, so a charge after the
            // base is used up would show in the sum.
            for (int step = 0; step < 1000; ++step) {
                const std::optional<Money> amount = depreciationDue(asset, state, period);
                if (amount) {
                    QVERIFY(*amount > Money());
                    // The state must be carried forward by hand, since the next call works out the
                    // remainder and the last month from it.
                    state.accumulated += *amount;
                    ++state.months;
                    ++written;
                }
                // Stepping from the first of the month lets QDate handle the turn of the year:
                // December 2020 becomes January 2021.
                period = accounting::periodOf(QDate(period.year, period.month, 1).addMonths(1));
            }
            QCOMPARE(state.accumulated, accounting::depreciableBase(asset.original, rate));
            // An upper bound, not an equality, because rounding up can finish the series early.
            QVERIFY(written <= life * 12);
        }
    }

    void openingOfAnOlderAsset() {
        const accounting::FixedAsset asset = acctAssetsAssetOf("10000", 500, 5, QDate(2024, 6, 10));
        const accounting::AssetState some = openingState(asset, {2026, 1});
        // July 2024 to December 2025 is 18 months; the start month and the opening month itself
        // are left out. 18 x 158.33 = 2849.94.
        QCOMPARE(some.months, 18);
        QCOMPARE(some.accumulated.toFixed(2), QStringLiteral("2849.94"));
        // By 2026 this asset has had 83 months after its start, but the count stops at its life of
        // 60 and the amount at the full base, not at 60 x 158.33 = 9499.80.
        const accounting::AssetState all =
            openingState(acctAssetsAssetOf("10000", 500, 5, QDate(2019, 1, 1)), {2026, 1});
        QCOMPARE(all.months, 60);
        QCOMPARE(all.accumulated.toFixed(2), QStringLiteral("9500.00"));
        // July 2024 is the first month to be charged, so nothing lies before an opening in that
        // month. The zero period below likewise gives no opening months.
        QCOMPARE(openingState(asset, {2024, 7}).months, 0);
        QCOMPARE(openingState(asset, {0, 0}).months, 0);
    }

    // In the gain row 153 takes in the net 7000.00, gives up 8000.00 of income and takes 500.00 of
    // expense. That leaves a credit of 500.00, which the last pair moves to 511.
    void disposalLinesBalance_data() {
        QTest::addColumn<bool>("simple");
        QTest::addColumn<QString>("income");
        QTest::addColumn<QString>("expense");
        QTest::addColumn<QStringList>("lines");
        const auto lines = [](std::initializer_list<const char*> items) {
            QStringList out;
            for (const char* item : items) out << QString::fromUtf8(item);
            return out;
        };
        // Original 10 000, 3 000 depreciated.
        QTest::newRow("gain") << false << "8000"
                              << "500"
                              << lines({"借 153 7000.00", "借 152 3000.00", "贷 151 10000.00",
                                        "借 102 8000.00", "贷 153 8000.00", "借 153 500.00", "贷 102 500.00",
                                        "借 153 500.00", "贷 511 500.00"});
        // Zero income produces no lines at all. The net 7000.00 plus 200.00 of expense leaves
        // 7200.00 on 153, which goes to the debit of 511.
        QTest::newRow("loss") << false << "0"
                              << "200"
                              << lines({"借 153 7000.00", "借 152 3000.00", "贷 151 10000.00",
                                        "借 153 200.00", "贷 102 200.00", "借 511 7200.00",
                                        "贷 153 7200.00"});
        // Income equals the net value, so 153 is already at zero and no closing pair follows.
        QTest::newRow("even") << false << "7000"
                              << "0"
                              << lines({"借 153 7000.00", "借 152 3000.00", "贷 151 10000.00",
                                        "借 102 7000.00", "贷 153 7000.00"});
        // Here the net value is written off in one pair, and income and expense each get their own
        // pair with no account collecting the result.
        QTest::newRow("simple books") << true << "1000"
                                      << "100"
                                      << lines({"借 32 7000.00", "贷 06 7000.00", "借 01 1000.00",
                                                "贷 31 1000.00", "借 32 100.00", "贷 01 100.00"});
    }
    void disposalLinesBalance() {
        QFETCH(bool, simple);
        QFETCH(QString, income);
        QFETCH(QString, expense);
        QFETCH(QStringList, lines);
        // The four amounts are, in order, original value, accumulated depreciation, income and
        // expense.
        const std::vector<accounting::Entry> entries = disposalEntries(
            simple ? accounting::BookType::simple : accounting::BookType::full,
            {acctAssetsYuan("10000"), acctAssetsYuan("3000"), *Money::parse(income), *Money::parse(expense)},
            QStringLiteral("处置固定资产：车"));
        QStringList shown;
        for (const accounting::Entry& e : entries)
            shown << (e.debit > Money() ? u"借 "_qs : u"贷 "_qs) + e.subjectCode + u' ' +
                         (e.debit > Money() ? e.debit : e.credit).toFixed(2);
        QCOMPARE(shown, lines);
        QCOMPARE(sideSum(entries, true), sideSum(entries, false));
        // 153 only passes amounts through and must end at zero. The simple books do not use it, so
        // the check would say nothing there.
        if (!simple) QCOMPARE(netOf(entries, "153"), Money());
    }

    // Rates come in as JSON numbers from 0 to 1 with at most four decimals. A fifth decimal is
    // refused, not rounded, and a number written as text is refused too.
    void residualRates() {
        QCOMPARE(accounting::residualRateE4(Json(0.05)), std::optional<int>(500));
        QCOMPARE(accounting::residualRateE4(Json(0)), std::optional<int>(0));
        QCOMPARE(accounting::residualRateE4(Json(1)), std::optional<int>(10000));
        QCOMPARE(accounting::residualRateE4(Json(0.1234)), std::optional<int>(1234));
        QCOMPARE(accounting::residualRateE4(Json(0.12345)), std::nullopt);
        QCOMPARE(accounting::residualRateE4(Json(1.01)), std::nullopt);
        QCOMPARE(accounting::residualRateE4(Json(-0.01)), std::nullopt);
        QCOMPARE(accounting::residualRateE4(Json("0.05")), std::nullopt);
    }

    // Two cards, two months, a repeated month refused, a deleted draft undoing its months, and the
    // series read back.
    void depreciateMonths() {
        // 12000 over 12 months without residue gives 1000.00 a month from November. The second
        // card gives 6000 x 0.95 / 60 = 95.00, and having started in November it is first due in
        // December.
        const qint64 a = add("收银机", 12000, "2026-10-10", 1, 0);
        const qint64 b = add("货架", 6000, "2026-11-20");
        QVERIFY(a > 0 && b > 0);

        // Only the first card is due, so the voucher has a single pair.
        const ServiceReply november = post(Json{{"action", "depreciate"}, {"period", "2026-11"}});
        QCOMPARE(november.code(), codes::kOk);
        const qint64 first = json::integerOr(november.data(), "voucher_id", 0);
        QCOMPARE(voucherLines(first), (QStringList{u"借 504 1000.00"_qs, u"贷 152 1000.00"_qs}));
        const Json novemberVoucher =
            Json(get(u"voucher"_qs, {{u"voucher_id"_qs, QString::number(first)}}).data());
        // November is already over, so the voucher is dated on its last day.
        QCOMPARE(json::text(novemberVoucher, "voucher_date"), u"2026-11-30"_qs);
        QCOMPARE(json::text(novemberVoucher, "source"), u"depreciation"_qs);
        QCOMPARE(json::text(novemberVoucher, "status"), u"DRAFT"_qs);

        const ServiceReply december = post(Json{{"action", "depreciate"}, {"period", "2026-12"}});
        QCOMPARE(december.code(), codes::kOk);
        const qint64 second = json::integerOr(december.data(), "voucher_id", 0);
        QCOMPARE(voucherLines(second), (QStringList{u"借 504 1000.00"_qs, u"贷 152 1000.00"_qs,
                                                    u"借 504 95.00"_qs, u"贷 152 95.00"_qs}));
        // Today (2026-12-14) is before the month's last day.
        QCOMPARE(json::text(get(u"voucher"_qs, {{u"voucher_id"_qs, QString::number(second)}}).data(),
                            "voucher_date"),
                 u"2026-12-14"_qs);
        const ServiceReply again = post(Json{{"action", "depreciate"}, {"period", "2026-12"}});
        QCOMPARE(again.code(), codes::kInvalidInput);
        QCOMPARE(again.message(), u"本月已计提，无需重复计提"_qs);
        // January 2027 lies after today's month and is refused.
        QCOMPARE(post(Json{{"action", "depreciate"}, {"period", "2027-01"}}).code(), codes::kInvalidInput);
        // October is the start month of the first card and comes before the second, so neither is
        // due.
        const ServiceReply none = post(Json{{"action", "depreciate"}, {"period", "2026-10"}});
        QCOMPARE(none.message(), u"本月没有需要计提折旧的资产"_qs);

        Json card = asset(a);
        QCOMPARE(json::text(card, "accumulated"), u"2000"_qs);
        QCOMPARE(json::text(card, "net_value"), u"10000"_qs);
        QCOMPARE(json::text(card, "last_period"), u"2026-12"_qs);
        QCOMPARE(json::text(card, "residual_rate"), u"0"_qs);
        QCOMPARE(json::text(asset(b), "residual_rate"), u"0.05"_qs);

        const Json series =
            Json(get(u"fixed-asset/depreciation"_qs, {{u"asset_id"_qs, QString::number(a)}}).data());
        QCOMPARE(series["list"].size(), size_t(2));
        QCOMPARE(json::text(series["list"][0], "period"), u"2026-11"_qs);
        QCOMPARE(json::text(series["list"][1], "accumulated"), u"2000"_qs);
        QCOMPARE(json::text(series["list"][1], "net_value"), u"10000"_qs);
        QCOMPARE(series["truncated"], Json(false));

        // Deleting the December draft takes its months away; the month can be depreciated again.
        QCOMPARE(deleteVoucher(second).code(), codes::kOk);
        card = asset(a);
        QCOMPARE(json::text(card, "accumulated"), u"1000"_qs);
        QCOMPARE(json::text(card, "last_period"), u"2026-11"_qs);
        // December was the second card's only charged month, so its last period becomes empty and
        // does not fall back to November.
        QCOMPARE(json::text(asset(b), "last_period"), QString());
        QCOMPARE(post(Json{{"action", "depreciate"}, {"period", "2026-12"}}).code(), codes::kOk);

        // A closed month is refused, and so is a year carried forward.
        db().run(u"INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 11, 1)"_qs,
                 {ledger_});
        // November is still charged at this point, yet the answer is the closed period, so that
        // refusal wins over the one for a repeated month.
        QCOMPARE(post(Json{{"action", "depreciate"}, {"period", "2026-11"}}).code(), codes::kPeriodClosed);
        // December again due, but its year carried forward.
        db().run(u"DELETE FROM acct_fixed_asset_periods WHERE period = '2026-12'"_qs);
        // The year closing is written directly to its table, and December itself has no closed
        // row, so the refusal comes from the year alone.
        db().run(u"INSERT INTO acct_year_closings (ledger_id, year) VALUES (?, 2026)"_qs, {ledger_});
        const ServiceReply closed = post(Json{{"action", "depreciate"}, {"period", "2026-12"}});
        QCOMPARE(closed.code(), codes::kPeriodClosed);
        // The close's own words, as a voucher save of that year gets them.
        QCOMPARE(closed.message(), u"该年度已完成年末结转，2026 年的凭证不能再保存、记账或红冲"_qs);
    }

    void disposeAndUndo() {
        // One month of 1000.00 is charged before the sale, so the net value is 11000.00 and an
        // income of 11500 leaves a gain of 500.00.
        const qint64 a = add("收银机", 12000, "2026-10-10", 1, 0);
        QCOMPARE(post(Json{{"action", "depreciate"}, {"period", "2026-11"}}).code(), codes::kOk);
        const Json body{{"action", "dispose"},          {"id", a},         {"dispose_type", "SELL"},
                        {"dispose_date", "2026-12-14"}, {"income", 11500}, {"expense", 0}};
        const ServiceReply disposed = post(body);
        QCOMPARE(disposed.code(), codes::kOk);
        const qint64 voucher = json::integerOr(disposed.data(), "voucher_id", 0);
        QCOMPARE(voucherLines(voucher),
                 (QStringList{u"借 153 11000.00"_qs, u"借 152 1000.00"_qs, u"贷 151 12000.00"_qs,
                              u"借 102 11500.00"_qs, u"贷 153 11500.00"_qs, u"借 153 500.00"_qs,
                              u"贷 511 500.00"_qs}));
        QCOMPARE(asset(a)["disposed"], Json(true));
        QCOMPARE(json::text(asset(a), "dispose_date"), u"2026-12-14"_qs);
        QCOMPARE(post(body).message(), u"该资产已处置，不能重复处置"_qs);
        // The new values would be acceptable on an active card; it is the disposal that blocks the
        // update.
        QCOMPARE(
            post(
                Json{
                    {"action", "update"}, {"id", a}, {"name", "x"}, {"useful_life", 2}, {"residual_rate", 0}})
                .code(),
            codes::kInvalidInput);
        // A disposed card is no longer depreciated.
        QCOMPARE(post(Json{{"action", "depreciate"}, {"period", "2026-12"}}).message(),
                 u"本月没有需要计提折旧的资产"_qs);

        // Deleting the disposal voucher must clear both the flag and the date. The date checks
        // below depend on this, since a disposed card would be refused before its date mattered.
        QCOMPARE(deleteVoucher(voucher).code(), codes::kOk);
        QCOMPARE(asset(a)["disposed"], Json(false));
        QCOMPARE(json::text(asset(a), "dispose_date"), QString());

        Json early = body;
        early["dispose_date"] = "2026-10-01";
        QCOMPARE(post(early).message(), u"处置日期不能早于启用日期"_qs);
        // This date is after the start on 2026-10-10 but before November, which is already
        // charged, so it gets past the first check and meets the second.
        early["dispose_date"] = "2026-10-31";
        QCOMPARE(post(early).message(), u"处置日期不能早于已计提折旧的月份（2026-11）"_qs);
        early["dispose_date"] = "2026-12-15";
        QCOMPARE(post(early).message(), u"处置日期不能晚于今天"_qs);
        early["dispose_date"] = "2026-12-14";
        // The date is valid again, leaving the fraction of a cent as the only reason for refusal.
        early["income"] = 0.001;
        QCOMPARE(post(early).code(), codes::kInvalidInput);
    }

    // Reversing a posted depreciation takes its months off the card, as deleting its draft does.
    void reversalUndoesMonths() {
        const qint64 a = add("收银机", 12000, "2026-10-10", 1, 0);
        const ServiceReply made = post(Json{{"action", "depreciate"}, {"period", "2026-11"}});
        const qint64 voucher = json::integerOr(made.data(), "voucher_id", 0);
        const auto act = [&](const char* path, Json body) {
            body["voucher_id"] = voucher;
            body["phone"] = user_.phone.toStdString();
            body["ledger_id"] = ledger_;
            return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), body,
                                  user_.token);
        };
        // The draft is submitted and posted before the reversal, and the card must keep its 1000
        // through both steps.
        QCOMPARE(act("voucher/submit", Json::object()).code(), codes::kOk);
        QCOMPARE(act("voucher/post", Json::object()).code(), codes::kOk);
        QCOMPARE(json::text(asset(a), "accumulated"), u"1000"_qs);
        QCOMPARE(act("voucher/reverse", Json{{"reason", "折旧年限录错"}}).code(), codes::kOk);
        QCOMPARE(json::text(asset(a), "accumulated"), u"0"_qs);
        QCOMPARE(json::text(asset(a), "last_period"), QString());
    }

    void correctionIsAudited() {
        const qint64 a = add("旧", 1000, "2026-01-01");
        QCOMPARE(post(Json{{"action", "update"},
                           {"id", a},
                           {"name", "新"},
                           {"useful_life", 8},
                           {"residual_rate", 0.05}})
                     .code(),
                 codes::kOk);
        // Only changed fields are listed: the residual rate is sent again with its old value and
        // does not appear. The fresh database holds just this one update, so the query needs no
        // further filter.
        QCOMPARE(db().value(u"SELECT detail FROM acct_audit_logs WHERE action = 'FIXED_ASSET_UPDATE'"_qs)
                     .toString(),
                 u"name=旧->新;useful_life=5->8"_qs);
        QCOMPARE(json::text(asset(a), "original_value"), u"1000"_qs);
        QCOMPARE(json::text(asset(a), "start_date"), u"2026-01-01"_qs);
        QVERIFY(db().value(u"SELECT COUNT(*) FROM acct_audit_logs WHERE action = 'FIXED_ASSET_CREATE'"_qs)
                    .toInt() == 1);
    }

    // value holds JSON text, which is why strings carry their own quotes. Values of the wrong JSON
    // kind, such as text for a number or 5.5 for a whole number, answer with HTTP status 400;
    // values of the right kind that break a rule answer with 200 and an error code.
    void addRefusals_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::newRow("empty name") << "name"
                                    << "\"  \"" << 200;
        QTest::newRow("long name") << "name" << QString(u'"' + QString(51, u'名') + u'"') << 200;
        QTest::newRow("zero value") << "original_value"
                                    << "0" << 200;
        QTest::newRow("sub-cent value") << "original_value"
                                        << "10.001" << 200;
        QTest::newRow("above 1e8") << "original_value"
                                   << "100000000.01" << 200;
        QTest::newRow("value as text") << "original_value"
                                       << "\"100\"" << 400;
        QTest::newRow("future start") << "start_date"
                                      << "\"2026-12-15\"" << 200;
        QTest::newRow("no such day") << "start_date"
                                     << "\"2026-02-30\"" << 200;
        QTest::newRow("life 0") << "useful_life"
                                << "0" << 200;
        QTest::newRow("life 51") << "useful_life"
                                 << "51" << 200;
        QTest::newRow("life not whole") << "useful_life"
                                        << "5.5" << 400;
        QTest::newRow("rate above 1") << "residual_rate"
                                      << "1.5" << 200;
        QTest::newRow("rate 5 decimals") << "residual_rate"
                                         << "0.00001" << 200;
        QTest::newRow("other method") << "method"
                                      << "\"double_declining\"" << 200;
    }
    void addRefusals() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, status);
        Json body{{"name", "车"},     {"original_value", 1000}, {"start_date", "2026-01-01"},
                  {"useful_life", 5}, {"residual_rate", 0.05},  {"method", "straight_line"}};
        // Exactly one field of an otherwise valid body is replaced, so the refusal can be put down
        // to that field.
        body[key.toStdString()] = Json::parse(value.toStdString());
        const ServiceReply reply = post(body);
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QCOMPARE(reply.status, status);
        // A refusal must also leave nothing stored.
        QVERIFY(get(u"fixed-assets"_qs).data()["list"].empty());
    }

    void othersAndParents() {
        const qint64 a = add("车", 1000, "2026-01-01");
        const ServiceHarness::User other = service_->addUser(QStringLiteral("13800000002"));
        service_->businessLedgerWithFullBooks(other);
        // Another ledger's card is not found, a missing id is malformed.
        const qint64 mine = ledger_;
        // From here the helpers act as the second user in that user's own ledger, while a still
        // names the first user's card.
        user_ = other;
        ledger_ = *ledgers::ownIdByName(db(), other.id, ledgers::kBusiness);
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
        QCOMPARE(get(u"fixed-asset/depreciation"_qs, {{u"asset_id"_qs, QString::number(a)}}).code(),
                 codes::kNotFound);
        QCOMPARE(get(u"fixed-asset/depreciation"_qs).code(), codes::kInvalidInput);
        QCOMPARE(post(Json{{"action", "dispose"},
                           {"id", a},
                           {"dispose_type", "SCRAP"},
                           {"dispose_date", "2026-12-01"},
                           {"income", 0},
                           {"expense", 0}})
                     .code(),
                 codes::kNotFound);
        // The reverse case: a third user with no tie to the first ledger asks for it directly.
        // Either HTTP status 403 or an error code in the reply counts as a refusal.
        ledger_ = mine;
        user_ = service_->addUser(QStringLiteral("13800000003"));
        QVERIFY(get(u"fixed-assets"_qs).status == 403 || get(u"fixed-assets"_qs).code() != codes::kOk);
    }

    void parentSubjectsRefused() {
        add("车", 1200, "2026-01-01", 1, 0);
        // Turns the account that depreciation debits into a parent, which may not take entries.
        // The card is due in December, so the request gets as far as building the voucher.
        db().run(u"UPDATE acct_subjects SET is_leaf = 0 WHERE ledger_id = ? AND code = '504'"_qs, {ledger_});
        const ServiceReply reply = post(Json{{"action", "depreciate"}, {"period", "2026-12"}});
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QVERIFY2(reply.message().contains(u"504"), qPrintable(reply.message()));
        // The charged months must not be recorded when the voucher is refused, or the month would
        // count as done without any entries.
        QCOMPARE(db().value(u"SELECT COUNT(*) FROM acct_fixed_asset_periods"_qs).toInt(), 0);
    }
};

MOSS_TEST(TestAcctAssets, unit)

#include "test_acct_assets.moc"
