/*
 * Runs the client's accounting calls against a started service process and compares the reports
 * that come back with figures that can be worked out by hand. One ledger serves the whole class:
 * the set-up signs in and keeps its id and token, the first test books March 2026, and the later
 * tests build on what it left. The slots therefore depend on running in the order they are
 * declared, as Qt Test does. Posted vouchers, the closed month and the carried-forward year are
 * written straight into the service's database while the process is stopped, after which it is
 * started again.
 */
#include "base/result_codes.h"
#include "core/acct/acct_download.h"
#include "core/acct/acct_service.h"
#include "core/acct/reports/acct_report.h"
#include "core/acct/reports/acct_report_wire.h"
#include "core/acct/reports/acct_tax_export.h"
#include "core/acct/reports/acct_tax_export_wire.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctReportE2ePhone = u"13600000051"_s;

// Sets the phone and the ledger id first and then copies rest over them, so a field of the same
// name in rest would win.
Json acctReportE2eBody(qint64 ledgerId, Json rest) {
    Json out = Json::object();
    out["phone"] = json::str(kAcctReportE2ePhone);
    out["ledger_id"] = ledgerId;
    for (auto it = rest.begin(); it != rest.end(); ++it) out[it.key()] = it.value();
    return out;
}

// One side of a voucher. The vouchers below are pairs of these with equal totals, for example
// 30000 debited to 102 and 30000 credited to 501.
Json acctReportE2eEntry(const char* code, double debit, double credit) {
    return Json{{"summary", "三月业务"}, {"subject_code", code}, {"debit", debit}, {"credit", credit}};
}

// Finds a row by its item code and returns the first match as display text. A missing row gives
// "absent", which cannot be taken for an amount, so a comparison fails with a readable value.
QString amountOf(const AcctResult& result, const char* item) {
    for (const Json& row : result.list())
        if (row["item"] == item) return acctCellAmountText(row);
    return u"absent"_s;
}

}  // namespace

// The reports between the client's AcctService and the real local service: a month of vouchers
// read back as the three reports, the report inputs changing the taxable income, and their lock
// once the year is carried forward.
class TestAcctReportE2e : public QObject {
    Q_OBJECT

private:
    // These members last for the whole class, not for one test. The booked data carries over from
    // slot to slot, also across the restarts of the service.
    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    qint64 ledger_ = 0;

    // Asks for March 2026, the month that the vouchers are dated in.
    AcctResult report(const QString& type) {
        return awaitTask(AcctService::report(kAcctReportE2ePhone, ledger_, type, 2026, 3));
    }
    // Returns the id of the saved voucher, or 0 when the answer holds none, which is why the
    // callers test for more than 0. The period is fixed at March 2026, so the callers pass days of
    // that month.
    qint64 saveVoucher(const char* day, Json entries) {
        const AcctResult saved = awaitTask(
            AcctService::saveVoucher(acctReportE2eBody(ledger_, Json{{"voucher_id", nullptr},
                                                                     {"voucher_date", day},
                                                                     {"year", 2026},
                                                                     {"month", 3},
                                                                     {"entries", std::move(entries)}})));
        return json::integerOr(saved.data(), "voucher_id", 0);
    }

private slots:
    // The service has to be up before the sign-in, and the sign-in yields the token that the
    // provider hands out. The provider reads token_ at each call instead of holding a copy. It
    // captures this, so it must not outlive the test object.
    void initTestCase() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books =
            service_.signInWithBooks(kAcctReportE2ePhone, {.registeredCapital = 100000.0});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    // Undoes the set-up backwards. The token provider goes first because it is a static that
    // points into this object, and the settings built from service_ go before the service is
    // stopped.
    void cleanupTestCase() {
        HttpService::accessTokenProvider = nullptr;
        settings_.reset();
        awaitTask(service_.stop());
        log_.reset();
        environment_.reset();
    }

    // The opening balances and the four vouchers saved here are the base of the figures in the
    // later tests. The opening is balanced: 50000 debit on 102 against 50000 credit on 301.
    void monthOfVouchers() {
        const AcctResult opening = awaitTask(AcctService::saveOpening(acctReportE2eBody(
            ledger_,
            Json{{"year", 2026},
                 {"rows",
                  Json::array(
                      {Json{{"subject_code", "102"}, {"debit_balance", 50000}, {"credit_balance", 0}},
                       Json{{"subject_code", "301"}, {"debit_balance", 0}, {"credit_balance", 50000}}})}})));
        QVERIFY2(opening.success(), qPrintable(opening.message()));
        QVERIFY(saveVoucher("2026-03-02", Json::array({acctReportE2eEntry("102", 30000, 0),
                                                       acctReportE2eEntry("501", 0, 30000)})) > 0);
        QVERIFY(saveVoucher("2026-03-05", Json::array({acctReportE2eEntry("502", 12000, 0),
                                                       acctReportE2eEntry("102", 0, 12000)})) > 0);
        QVERIFY(saveVoucher("2026-03-09", Json::array({acctReportE2eEntry("504", 3000, 0),
                                                       acctReportE2eEntry("101", 0, 3000)})) > 0);
        QVERIFY(saveVoucher("2026-03-20", Json::array({acctReportE2eEntry("521", 500, 0),
                                                       acctReportE2eEntry("102", 0, 500)})) > 0);
        // Submitting needs original documents bound; the voucher life cycle has its own tests, so
        // the drafts are posted in the store.
        awaitTask(service_.stop());
        // The database is changed only between stop and start. The update has no filter on the
        // month and posts the ledger's vouchers as a whole.
        QVERIFY(service_.execWhileStopped(u"UPDATE acct_vouchers SET status = 'POSTED' WHERE ledger_id = ?"_s, {ledger_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));

        // Income of 30000 on 501, less 12000 on 502 and 3000 on 504, gives a profit of 15000. The
        // 500 on 521 is not part of it. No loss has been entered yet, so the taxable income equals
        // the profit.
        const AcctResult income = report(kAcctTaxableIncomeReport);
        QVERIFY2(income.success(), qPrintable(income.message()));
        QCOMPARE(income.data()["from_snapshot"], false);
        QCOMPARE(amountOf(income, "OPERATING_INCOME"), u"30000.00"_s);
        QCOMPARE(amountOf(income, "OPERATING_COST"), u"12000.00"_s);
        QCOMPARE(amountOf(income, "ANNUAL_PROFIT"), u"15000.00"_s);
        QCOMPARE(amountOf(income, "TAXABLE_INCOME"), u"15000.00"_s);

        // The bank holds 50000 + 30000 - 12000 - 500 = 67500. Cash has no opening balance, so the
        // 3000 credited to 101 leaves -3000, which is shown as a negative and not cut to 0.
        // Together they make 64500, and the other side reaches the same sum with the 50000 opened
        // on 301 plus 14500 of retained profit.
        const AcctResult sheet = report(kAcctBalanceSheetReport);
        QVERIFY(sheet.success());
        QCOMPARE(amountOf(sheet, "BANK_DEPOSIT"), u"67500.00"_s);
        QCOMPARE(amountOf(sheet, "CASH"), u"-3000.00"_s);
        QCOMPARE(amountOf(sheet, "ASSET_TOTAL"), u"64500.00"_s);
        QCOMPARE(amountOf(sheet, "LIAB_EQUITY_TOTAL"), u"64500.00"_s);
        // Both totals are read through pointers, so the list must contain both total rows. The
        // amounts compared above have already shown that it does.
        const AcctBalanceSheetSplit split = acctSplitBalanceSheet(sheet.list());
        QCOMPARE(json::text(*split.leftTotal, "item"), u"ASSET_TOTAL"_s);
        QCOMPARE(json::text(*split.rightTotal, "item"), u"LIAB_EQUITY_TOTAL"_s);

        // Here the 500 on 521 does count: 15000 of profit less 500 closes at 14500.
        const AcctResult retained = report(kAcctRetainedReport);
        QCOMPARE(amountOf(retained, "RET_AFTER_TAX_EXPENSE"), u"500.00"_s);
        QCOMPARE(amountOf(retained, "RET_CLOSING"), u"14500.00"_s);
    }

    // The two inputs act on different reports. The loss compensation lowers the taxable income,
    // 15000 - 4000 = 11000, and the overdue loss lowers the closing retained profit, 14500 - 100 =
    // 14400.
    void inputsChangeTheTaxableIncome() {
        const AcctResult saved = awaitTask(AcctService::saveReportInputs(acctReportE2eBody(
            ledger_, Json{{"year", 2026}, {"loss_compensation", 4000}, {"overdue_loss", 100}})));
        QVERIFY2(saved.success(), qPrintable(saved.message()));
        // Inputs are shown without added decimals, whereas report amounts carry two, as in
        // 11000.00.
        QCOMPARE(acctInputAmountText(saved.data()["loss_compensation"]), u"4000"_s);
        QCOMPARE(amountOf(report(kAcctTaxableIncomeReport), "TAXABLE_INCOME"), u"11000.00"_s);
        QCOMPARE(amountOf(report(kAcctRetainedReport), "RET_CLOSING"), u"14400.00"_s);
        const AcctResult read = awaitTask(AcctService::reportInputs(kAcctReportE2ePhone, ledger_, 2026));
        QCOMPARE(read.data()["year_closing_done"], false);
        QCOMPARE(acctInputAmountText(read.data()["overdue_loss"]), u"100"_s);
        // A SIMPLE-only report of a FULL ledger is fine; an unknown type is refused.
        QCOMPARE(awaitTask(AcctService::report(kAcctReportE2ePhone, ledger_, u"PROFIT"_s, 2026, 3)).code(),
                 qint64(codes::kInvalidInput));
    }

    void carriedForwardYearLocksTheInputs() {
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(
            u"INSERT INTO acct_year_closings (ledger_id, year, voucher_id, closed_at) VALUES (?, 2026, 0, "
            "'2027-01-03 09:00:00')"_s,
            {ledger_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const AcctResult refused = awaitTask(AcctService::saveReportInputs(
            acctReportE2eBody(ledger_, Json{{"year", 2026}, {"loss_compensation", 1}, {"overdue_loss", 1}})));
        QCOMPARE(refused.code(), qint64(codes::kReportInputsLocked));
        QCOMPARE(refused.message(), u"本年度已完成年末结转，不可修改附注项"_s);
        QCOMPARE(awaitTask(AcctService::reportInputs(kAcctReportE2ePhone, ledger_, 2026))
                     .data()["year_closing_done"],
                 true);
        // The refused save has changed nothing: 15000 - 4000 is still 11000, where a stored
        // compensation of 1 would give 14999.
        QCOMPARE(amountOf(report(kAcctTaxableIncomeReport), "TAXABLE_INCOME"), u"11000.00"_s);
    }

    // A closed month's reports downloaded into the Downloads folder; a whole year's package, each
    // file once, a second download refused, and the year's export row once the package has gone.
    void exportsAndPackage() {
        QTemporaryDir downloads;
        // Sends downloads to a temporary directory, so the saved path can be compared in full. The
        // reveal action below is replaced too, and just reports success without opening a window.
        acctDesktopDownloadsDirectory = [&downloads]() -> QCoro::Task<std::optional<QString>> {
            co_return downloads.path();
        };
        const DesktopFileAction reveal = acctDesktopRevealInFolder;
        acctDesktopRevealInFolder = [](QString) -> QCoro::Task<bool> { co_return true; };
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(
            u"INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 3, 1)"_s, {ledger_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const AcctResult exported = awaitTask(AcctService::rawPost(
            u"/mosstally/api/acct/report/export"_s,
            acctReportE2eBody(
                ledger_, Json{{"year", 2026},
                              {"month", 3},
                              {"entity_name", "青禾小店"},
                              {"address", "幸福路 1 号"},
                              {"open_year", "2019"},
                              {"report_types", Json::array({"BALANCE_SHEET", "TAXABLE_INCOME", "RETAINED"})},
                              {"signature_slots", Json::array({"业主", "会计主管人员"})}})));
        QVERIFY2(exported.success(), qPrintable(exported.message()));
        QCOMPARE(exported.data()["pages"], 4);
        // The name passed in, x.pdf, is not the one the file ends up with: the path checked below
        // carries the report's own name with its year and month.
        const AcctDownloadResult report =
            awaitTask(downloadAndOpenAcctFile(json::text(exported.data(), "download_url"), u"x.pdf"_s));
        QVERIFY2(report.success, qPrintable(report.message));
        QCOMPARE(report.path, QDir(downloads.path()).filePath(u"会计报表_2026_03.pdf"_s));

        const AcctResult package =
            awaitTask(AcctService::archiveExport(acctReportE2eBody(ledger_, Json{{"year", 2026}})));
        QVERIFY2(package.success(), qPrintable(package.message()));
        const QList<AcctArchiveItem> items = acctArchiveItemsOf(package.data()["items"], 2026);
        QCOMPARE(items.size(), 4);
        for (const AcctArchiveItem& item : items) {
            const AcctDownloadResult got = awaitTask(downloadAcctFile(item.downloadUrl, item.fileName));
            QVERIFY2(got.success, qPrintable(item.key + u' ' + got.message));
        }
        // Repeats the first link, which the loop has already used. The whole result is compared,
        // so the message and the empty path count as well as the failure.
        const AcctDownloadResult again = awaitTask(downloadAcctFile(items[0].downloadUrl, items[0].fileName));
        QCOMPARE(again, (AcctDownloadResult{false, u"下载链接已使用过，请重新导出"_s, QString()}));
        QCOMPARE(service_.queryValue(u"SELECT COUNT(*) FROM acct_archive_exports WHERE ledger_id = ? AND year = 2026"_s,
                                     {ledger_})
                     .toInt(),
                 1);
        // Each completed download is in the audit log with its file.
        QCOMPARE(service_.queryValue(u"SELECT COUNT(*) FROM acct_audit_logs WHERE ledger_id = ? AND action = "
                                     "'EXPORT_DOWNLOAD'"_s,
                                     {ledger_})
                     .toInt(),
                 5);
        // The report was downloaded before the package, so the row with the lowest id is the one
        // that names it.
        QCOMPARE(service_.queryValue(u"SELECT detail FROM acct_audit_logs WHERE action = 'EXPORT_DOWNLOAD' ORDER BY id "
                                     "LIMIT 1"_s)
                     .toString(),
                 u"file=会计报表_2026_03.pdf"_s);
        acctDesktopDownloadsDirectory = desktopDownloadsDirectorySystemDefault;
        acctDesktopRevealInFolder = reveal;
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
MOSS_TEST(TestAcctReportE2e, e2e)
#include "test_acct_report_e2e.moc"
