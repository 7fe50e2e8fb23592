/*
 * Runs a bookkeeping year against a real service process, partly through the client calls and
 * partly by writing rows into its database while it is stopped. Data flows from the saved profile
 * and openings, through inserted vouchers, to the carry forward, the twelve closes and the records
 * they leave behind. The slots share one service, one ledger and one token, and run in declaration
 * order. The second slot needs the start year that the first one saves, so neither can be moved or
 * run on a fresh ledger without that step.
 */
#include "base/result_codes.h"
#include "core/acct/acct_service.h"
#include "core/acct/close/acct_year_end.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctYearEndE2ePhone = u"13600000071"_s;

// Starts from the phone and ledger that the requests share, then copies the keys of rest over
// them. A key of the same name in rest therefore wins over the common value.
Json acctYearEndE2eBody(qint64 ledgerId, Json rest) {
    Json out = Json::object();
    out["phone"] = json::str(kAcctYearEndE2ePhone);
    out["ledger_id"] = ledgerId;
    for (auto it = rest.begin(); it != rest.end(); ++it) out[it.key()] = it.value();
    return out;
}

}  // namespace

// A year of books on the real local service through the client: openings and posted vouchers of
// 2025, the December bank statement, the carry forward (a reversal into the carried year refused,
// the clock set back into it), every month closed, then next year's openings, the reports kept
// at the close, the archive records and the audit log.
class TestAcctYearEndE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Held as optional so that initTestCase decides when it comes to life and cleanupTestCase when
    // it ends, instead of the construction of the test object.
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    // Built from the running service_, so it has to be replaced after each restart; see the reset
    // in aYearCarriedAndClosed.
    std::unique_ptr<ServiceProcessSettings> settings_;
    // Read by the access token provider at the moment of each call. Assigning a new value after a
    // sign-in is enough, and the provider need not be installed again.
    QString token_;
    qint64 ledger_ = 0;

    // Sends to a path relative to the accounting API and waits for the reply, so the steps of a
    // test run strictly one after another. The phone and ledger are added here, which is why
    // callers pass just the fields of their own request.
    AcctResult post(const QString& path, Json rest) {
        return awaitTask(AcctService::rawPost(u"/mosstally/api/acct/"_s + path,
                                              acctYearEndE2eBody(ledger_, std::move(rest))));
    }
    // The caller's pairs are appended after the phone and ledger pairs; a repeated name would be
    // sent twice, not replaced as in the body helper.
    AcctResult get(const QString& path, AcctQuery query) {
        AcctQuery q{{u"phone"_s, kAcctYearEndE2ePhone}, {u"ledger_id"_s, QString::number(ledger_)}};
        q.append(query);
        return awaitTask(AcctService::rawGet(u"/mosstally/api/acct/"_s + path, q));
    }
    // A posted voucher written into the stopped service's books.
    bool postedVoucher(const QString& no, const QString& day, const char* debit, const char* credit,
                       qint64 yuan) {
        // Year and month are stored beside the date, so both are derived from the same day string
        // to keep the three columns in agreement. The status is written as POSTED directly, which
        // means the service's own posting step is not run for these vouchers.
        const QDate date = QDate::fromString(day, u"yyyy-MM-dd"_s);
        if (!service_.execWhileStopped(
                u"INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, "
                u"source, summary, "
                "created_at, updated_at, posted_at) VALUES (?, ?, ?, ?, ?, 'POSTED', 'manual', '业务', ?, ?, ?)"_s,
                {ledger_, no, day, date.year(), date.month(), day, day, day}))
            return false;
        // The highest id is the header inserted just above, because the service is stopped and no
        // other writer adds vouchers in between.
        const qint64 id = service_.queryValue(u"SELECT MAX(id) FROM acct_vouchers"_s).toLongLong();
        // Two entries of the same amount, debit at position 0 and credit at position 1, keep the
        // voucher balanced. Amounts are stored in millionths: 8000 yuan becomes 8000000000. If the
        // debit insert fails, the credit insert is skipped and false is returned, which leaves the
        // header in place.
        return service_.execWhileStopped(
                   u"INSERT INTO acct_voucher_entries (voucher_id, position, summary, subject_code, "
                   u"debit_micros, "
                   "credit_micros) VALUES (?, 0, '业务', ?, ?, 0)"_s,
                   {id, QString::fromLatin1(debit), yuan * 1000000}) &&
               service_.execWhileStopped(
                   u"INSERT INTO acct_voucher_entries (voucher_id, position, summary, subject_code, "
                   u"debit_micros, "
                   "credit_micros) VALUES (?, 1, '业务', ?, 0, ?)"_s,
                   {id, QString::fromLatin1(credit), yuan * 1000000});
    }

private slots:
    // The service must be up before the sign-in, and the ledger id must be known before a request
    // body is built. On a failed start the service's own output becomes the failure message.
    void initTestCase() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kAcctYearEndE2ePhone);
        QVERIFY(!token_.isEmpty());
        ledger_ = service_.ledgerIdOf(kAcctYearEndE2ePhone, u"个体户"_s);
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // The lambda captures this and reads token_ when called, so later sign-ins take effect
        // without further wiring.
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    void cleanupTestCase() {
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    // The order of the steps carries the test: vouchers go in while the service is down, the carry
    // forward comes before the first close, and the closes come before the checks on archive and
    // audit log.
    void aYearCarriedAndClosed() {
        QVERIFY(awaitTask(AcctService::saveProfile(
                              acctYearEndE2eBody(ledger_, Json{{"enabled", true},
                                                               {"book_type", "FULL"},
                                                               {"registered_capital", 150000.0},
                                                               {"monthly_sales", 20000.0},
                                                               {"filed", false},
                                                               {"filed_at", ""},
                                                               {"basic_forms", Json::array()},
                                                               {"start_year", 2025},
                                                               {"start_month", 1}})))
                    .success());
        // The openings balance: 20000 debit on 102 against 20000 credit on 301. The amounts
        // expected for 2026 further down start from these two figures.
        QVERIFY(awaitTask(AcctService::saveOpening(acctYearEndE2eBody(
                              ledger_, Json{{"year", 2025},
                                            {"rows", Json::array({Json{{"subject_code", "102"},
                                                                       {"debit_balance", 20000},
                                                                       {"credit_balance", 0}},
                                                                  Json{{"subject_code", "301"},
                                                                       {"debit_balance", 0},
                                                                       {"credit_balance", 20000}}})}})))
                    .success());
        // The service has to be down here, since postedVoucher writes through execWhileStopped.
        awaitTask(service_.stop());
        // With the opening 20000, subject 102 ends at 20000 + 8000 − 2500 − 500 = 25000, the book
        // balance used in the December statement. The 8000 on 501 less the 2500 on 504 gives 5500,
        // and the 500 on 521 is taken off separately to leave 5000.
        QVERIFY(postedVoucher(u"记-202503-0001"_s, u"2025-03-05"_s, "102", "501", 8000));
        QVERIFY(postedVoucher(u"记-202507-0001"_s, u"2025-07-12"_s, "504", "102", 2500));
        QVERIFY(postedVoucher(u"记-202511-0001"_s, u"2025-11-02"_s, "521", "102", 500));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // Pointed again: the restarted service may listen on another port.
        settings_.reset();
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        token_ = service_.signInAgain(kAcctYearEndE2ePhone);

        // The December statement: 25000 in the books, 24800 at the bank, 200 paid but not yet debited.
        AcctResult saved =
            post(u"bank-reconciliation"_s,
                 Json{{"year", 2025},
                      {"month", 12},
                      {"book_balance", 25000},
                      {"bank_balance", 25200},
                      {"items", Json::array({Json{{"type", "企业已付银行未付"}, {"amount", "200"}}})}});
        // The single item is a payment the books already show and the bank does not, so the bank's
        // 25200 − 200 meets the 25000 in the books.
        QVERIFY2(saved.success(), qPrintable(saved.message()));
        // Reads the statement back through the client's own call, which shows that it was stored
        // and not merely accepted.
        QCOMPARE(awaitTask(AcctService::bankReconciliation(kAcctYearEndE2ePhone, ledger_, 2025, 12))
                     .data()["saved"],
                 Json(true));

        // The carry forward, with the service's clock in December 2025.
        const qint64 back =
            QDateTime::currentDateTime().msecsTo(QDateTime(QDate(2025, 12, 20), QTime(10, 0)));
        // The offset is negative, because it runs from the present to an earlier moment; advancing
        // by it moves the service's clock back. A fresh token is then taken under the moved clock.
        service_.advanceClock(back);
        token_ = service_.signInAgain(kAcctYearEndE2ePhone);
        const AcctResult carried = post(u"year-end/carry-forward"_s, Json{{"year", 2025}});
        QVERIFY2(carried.success(), qPrintable(carried.message()));
        // The inserted vouchers belong to March, July and November, so the carry forward is the
        // first voucher numbered in December and gets 0001.
        QCOMPARE(json::text(carried.data(), "voucher_no"), u"记-202512-0001"_s);
        // The row id is assigned by the database, so it is looked up by voucher number before the
        // reversal can name it.
        const qint64 march =
            service_.queryValue(u"SELECT id FROM acct_vouchers WHERE voucher_no = '记-202503-0001'"_s)
                .toLongLong();
        const AcctResult reversed =
            post(u"voucher/reverse"_s, Json{{"voucher_id", march}, {"reason", "金额有误"}});
        // No month has been closed yet, so this code comes from the carry forward alone. The
        // message prefix checked next confirms that reason, since the same code also answers a
        // change to a closed month at the end of this slot.
        QCOMPARE(reversed.code(), qint64(codes::kPeriodClosed));
        QVERIFY(reversed.message().startsWith(u"该年度已完成年末结转"_s));
        // The closes below run on the ordinary clock again, and the token is renewed once more
        // after the change.
        service_.resetClock();
        token_ = service_.signInAgain(kAcctYearEndE2ePhone);

        // Months are closed from January upwards. The month number is put in front of the failure
        // message, because the loop would otherwise not show which close was refused. The reply
        // for December is the one checked for the openings carried into 2026.
        for (int month = 1; month <= 12; ++month) {
            const AcctResult closed = awaitTask(AcctService::closePeriod(
                acctYearEndE2eBody(ledger_, Json{{"year", 2025}, {"month", month}})));
            QVERIFY2(closed.success(), qPrintable(u"%1: "_s.arg(month) + closed.message()));
            if (month == 12) {
                QCOMPARE(closed.data()["next_year_opening_carried"], Json(true));
                QCOMPARE(closed.data()["next_year"], Json(2026));
            }
        }

        // Next year's openings: the bank 25000, the owner's 20000, retained profit 5500 − 500.
        const AcctResult opening = awaitTask(AcctService::opening(kAcctYearEndE2ePhone, ledger_, 2026));
        // Each row is flattened to "subject debit/credit", for example "102 25000/0". Comparing
        // the whole list also proves that no income or expense subject was carried over, and that
        // the rows come in subject order.
        QStringList rows;
        for (const Json& row : opening.list())
            rows << json::text(row, "subject_code") + u' ' + json::text(row, "debit_balance") + u'/' +
                        json::text(row, "credit_balance");
        QCOMPARE(rows, (QStringList{u"102 25000/0"_s, u"301 0/20000"_s, u"312 0/5000"_s}));
        // Both years have openings; the close wrote the new year's, which can only be read.
        QCOMPARE(opening.data()["opening_years"], Json::array({2025, 2026}));
        QCOMPARE(opening.data()["written_by_close"], Json(true));
        // The 2025 openings were saved by hand at the start of this slot, so they must not be
        // marked as written by a close.
        const AcctResult start = awaitTask(AcctService::opening(kAcctYearEndE2ePhone, ledger_, 2025));
        QCOMPARE(start.data()["opening_years"], Json::array({2025, 2026}));
        QCOMPARE(start.data()["written_by_close"], Json(false));

        const AcctResult report =
            get(u"report"_s,
                {{u"report_type"_s, u"BALANCE_SHEET"_s}, {u"year"_s, u"2025"_s}, {u"month"_s, u"12"_s}});
        QCOMPARE(report.data()["from_snapshot"], Json(true));

        QStringList kinds;
        const AcctResult records = get(u"archive/records"_s, {{u"year"_s, u"2025"_s}});
        QVERIFY2(records.success(), qPrintable(records.message()));
        for (const Json& record : records.list())
            kinds << json::text(record, "kind");
        // One monthly report record for each closed month, and one record of each other kind for
        // the year. Exact counts catch a record written twice as well as one that is absent.
        QCOMPARE(kinds.count(u"REPORT_MONTH"_s), 12);
        for (const QString& kind : {u"VOUCHER"_s, u"BOOK"_s, u"REPORT_YEAR"_s, u"TAX"_s, u"BANK"_s})
            QCOMPARE(kinds.count(kind), 1);

        QStringList actions;
        // A page of 50 leaves room for the 12 + 1 + 1 entries counted below together with the
        // other actions of this ledger.
        const AcctResult logs = awaitTask(AcctService::auditLogs(kAcctYearEndE2ePhone, ledger_, 1, 50));
        QVERIFY2(logs.success(), qPrintable(logs.message()));
        for (const Json& row : logs.list())
            actions << json::text(row, "action");
        QCOMPARE(actions.count(u"PERIOD_CLOSE"_s), 12);
        QCOMPARE(actions.count(u"YEAR_END_CARRY_FORWARD"_s), 1);
        QCOMPARE(actions.count(u"BANK_RECONCILIATION_SAVE"_s), 1);
        // The balances agree at zero and there are no items, so the closed December is what gets
        // the statement refused, not a difference in its figures.
        QCOMPARE(post(u"bank-reconciliation"_s, Json{{"year", 2025},
                                                     {"month", 12},
                                                     {"book_balance", 0},
                                                     {"bank_balance", 0},
                                                     {"items", Json::array()}})
                     .code(),
                 qint64(codes::kPeriodClosed));
    }

    // A year before the books: the screen's carry forward is refused, nothing is stored, and the
    // screen knows the books' start year for its year list.
    void aYearBeforeTheBooksIsRefused() {
        // Uses the screen's model without a page. open() has to finish first, since it is what
        // loads the start year 2025 saved by the previous slot; 2024 lies one year before it.
        AcctYearEnd yearEnd(kAcctYearEndE2ePhone, ledger_, 2024);
        awaitTask(yearEnd.open());
        QCOMPARE(yearEnd.startYear(), 2025);
        const AcctCarryForwardResult result = awaitTask(yearEnd.carryForward());
        QCOMPARE(result.error,
                 std::optional<QString>(u"本账套从 2025 年开始建账，2024 年不在账套内，不能做年末结转"_s));
        QCOMPARE(yearEnd.carryVoucherNo(), QString());
        // Counts the rows in the database itself, so a closing or voucher stored in spite of the
        // error reply would be found.
        QCOMPARE(
            service_
                .queryValue(u"SELECT COUNT(*) FROM acct_year_closings WHERE ledger_id = ? AND year = 2024"_s,
                            {ledger_})
                .toInt(),
            0);
        QCOMPARE(service_
                     .queryValue(u"SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ? AND year = 2024"_s,
                                 {ledger_})
                     .toInt(),
                 0);
    }
};

MOSS_TEST(TestAcctYearEndE2e, e2e)
#include "test_acct_year_end_e2e.moc"
