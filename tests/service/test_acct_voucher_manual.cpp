/*
 * Checks vouchers entered by hand at two levels. The first class feeds entry rows to
 * checkManualEntries() with a chart built in memory and compares the problem and the row it names.
 * The second sends the same kinds of input through voucher/save on an in-process service, where it
 * also checks messages, numbering, status, closed months and the audit log. Its helpers are
 * layered: entry() makes a row, body() wraps rows into a request, save() sends it, and rent()
 * joins the three for an ordinary balanced voucher.
 */
#include "acct_metatypes.h"
#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/engine/acct_voucher_rules.h"
#include "service/acct/store/chart_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

namespace {

// Amounts are given as text so that they are exact: "100.005" reaches the check with its third
// decimal. Each must be a readable amount, because the parse result is dereferenced at once. The
// summary stays empty, as none of the entry rules tested here depends on it.
accounting::Entry acctVoucherManualLine(const char* code, const char* debit, const char* credit) {
    return {QString(), QString::fromLatin1(code), *Money::parse(QString::fromLatin1(debit)),
            *Money::parse(QString::fromLatin1(credit))};
}

// The FULL chart with 504 made a parent of 50401, and 503 switched off.
accounting::Chart acctVoucherManualTestChart() {
    // Starts from the statutory chart and bends it so that each subject problem has a code to
    // trigger it: 504 for a parent, 503 for an inactive subject. 50401 is the usable leaf that the
    // valid rows book on.
    std::vector<accounting::Subject> subjects = statutoryChart(accounting::BookType::full);
    for (accounting::Subject& subject : subjects) {
        if (subject.code == u"504") subject.isLeaf = false;
        if (subject.code == u"503") subject.isActive = false;
    }
    subjects.push_back({QStringLiteral("50401"), QStringLiteral("房租"), QStringLiteral("504"), 2,
                        QStringLiteral("DEBIT"), QStringLiteral("PL"), true, true});
    return accounting::Chart(std::move(subjects));
}

}  // namespace

// The entry rules of a voucher entered by hand, as a table.
class TestAcctVoucherRules : public QObject {
    Q_OBJECT

private slots:
    void rules_data() {
        QTest::addColumn<std::vector<accounting::Entry>>("entries");
        QTest::addColumn<int>("problem");  // -1: none
        // Zero-based index of the row at fault, or -1 when the problem belongs to the voucher as a
        // whole, as with the number of entries or the balance.
        QTest::addColumn<int>("entry");
        const int none = -1;
        // The enum is stored as an int so that -1 can share the column as "no problem".
        const auto p = [](accounting::EntryProblem problem) { return int(problem); };
        QTest::newRow("balanced") << std::vector{acctVoucherManualLine("50401", "100", "0"),
                                                 acctVoucherManualLine("101", "0", "100")}
                                  << none << -1;
        QTest::newRow("cents") << std::vector{acctVoucherManualLine("50401", "0.01", "0"),
                                              acctVoucherManualLine("101", "0", "0.01")}
                               << none << -1;
        QTest::newRow("one entry") << std::vector{acctVoucherManualLine("50401", "100", "0")}
                                   << p(accounting::EntryProblem::entryCount) << -1;
        // The two debits cancel to 0 and so do the credits, so the totals balance. Only a look at
        // the single rows finds the -100, in row index 1.
        QTest::newRow("negative") << std::vector{acctVoucherManualLine("50401", "100", "0"),
                                                 acctVoucherManualLine("101", "-100", "0")}
                                  << p(accounting::EntryProblem::negative) << 1;
        // Both rows have three decimals and balance each other; the first one at fault is the one
        // reported.
        QTest::newRow("sub-cent") << std::vector{acctVoucherManualLine("50401", "100.005", "0"),
                                                 acctVoucherManualLine("101", "0", "100.005")}
                                  << p(accounting::EntryProblem::subCent) << 0;
        // The totals are off as well, 100 debit against 200 credit, but the fault in the row is
        // reported ahead of the imbalance.
        QTest::newRow("both sides") << std::vector{acctVoucherManualLine("50401", "100", "100"),
                                                   acctVoucherManualLine("101", "0", "100")}
                                    << p(accounting::EntryProblem::bothSides) << 0;
        QTest::newRow("neither side")
            << std::vector{acctVoucherManualLine("50401", "100", "0"), acctVoucherManualLine("101", "0", "0")}
            << p(accounting::EntryProblem::neitherSide) << 1;
        QTest::newRow("unknown") << std::vector{acctVoucherManualLine("50401", "100", "0"),
                                                acctVoucherManualLine("109", "0", "100")}
                                 << p(accounting::EntryProblem::unknownSubject) << 1;
        // An empty code gets no problem kind of its own and is treated like any code the chart
        // does not have.
        QTest::newRow("empty code") << std::vector{acctVoucherManualLine("", "100", "0"),
                                                   acctVoucherManualLine("101", "0", "100")}
                                    << p(accounting::EntryProblem::unknownSubject) << 0;
        QTest::newRow("not a leaf") << std::vector{acctVoucherManualLine("504", "100", "0"),
                                                   acctVoucherManualLine("101", "0", "100")}
                                    << p(accounting::EntryProblem::notLeaf) << 0;
        QTest::newRow("inactive") << std::vector{acctVoucherManualLine("503", "100", "0"),
                                                 acctVoucherManualLine("101", "0", "100")}
                                  << p(accounting::EntryProblem::inactiveSubject) << 0;
        QTest::newRow("unbalanced by a cent") << std::vector{acctVoucherManualLine("50401", "100", "0"),
                                                             acctVoucherManualLine("101", "0", "99.99")}
                                              << p(accounting::EntryProblem::unbalanced) << -1;
        // Built from the limit plus one cent, so the case follows the constant if it changes. The
        // amount is set afterwards because the helper takes only text. The other row does not
        // balance it, so the limit must be reported before the imbalance.
        accounting::Entry huge = acctVoucherManualLine("50401", "0", "0");
        huge.debit = accounting::kMaxEntryAmount + Money::fromCents(1);
        QTest::newRow("too large") << std::vector{huge, acctVoucherManualLine("101", "0", "1")}
                                   << p(accounting::EntryProblem::tooLarge) << 0;
        // 201 debits without a single credit are unbalanced too, yet the number of entries is what
        // gets reported.
        std::vector<accounting::Entry> many(201, acctVoucherManualLine("50401", "1", "0"));
        QTest::newRow("201 entries") << many << p(accounting::EntryProblem::entryCount) << -1;
    }
    void rules() {
        QFETCH(std::vector<accounting::Entry>, entries);
        QFETCH(int, problem);
        QFETCH(int, entry);
        // A new test chart is built for each row of the table, so no case can affect the next.
        const std::optional<accounting::EntryIssue> issue =
            checkManualEntries(entries, acctVoucherManualTestChart());
        QCOMPARE(issue ? int(issue->problem) : -1, problem);
        // The row index is compared only when there is an issue; for the valid cases the column is
        // just a filler.
        if (issue) QCOMPARE(issue->entry, entry);
    }

    // The totals are exact: 0.1 + 0.2 is 0.3, not a double's 0.30000000000000004.
    void totalsAreExact() {
        // 50402 is not in the test chart, which does not matter here: entryTotals() takes no chart
        // and only adds up amounts.
        const std::vector entries{acctVoucherManualLine("50401", "0.1", "0"),
                                  acctVoucherManualLine("50402", "0.2", "0"),
                                  acctVoucherManualLine("101", "0", "0.3")};
        const std::optional<accounting::EntryTotals> totals = entryTotals(entries);
        // The totals are optional and are dereferenced below, so the test has to stop here if
        // there are none.
        QVERIFY(totals);
        QCOMPARE(totals->debit, totals->credit);
        // An unbalanced result carries both totals with it, and the route's message quotes them
        // with two decimals in the same way.
        const std::optional<accounting::EntryIssue> unbalanced =
            checkManualEntries(std::vector{acctVoucherManualLine("50401", "100", "0"),
                                           acctVoucherManualLine("101", "0", "99.99")},
                               acctVoucherManualTestChart());
        QCOMPARE(unbalanced->totals.debit.toFixed(2), QStringLiteral("100.00"));
        QCOMPARE(unbalanced->totals.credit.toFixed(2), QStringLiteral("99.99"));
    }
};

// The manual form of voucher/save driven in process: made, edited, refused row by row, read back.
class TestAcctVoucherManualRoutes : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }

    // The amounts are Json rather than numbers, so that a test can also send one as text.
    static Json entry(const char* code, Json debit, Json credit, const char* summary = "房租") {
        return Json{{"summary", summary}, {"subject_code", code}, {"debit", debit}, {"credit", credit}};
    }
    // Year and month are not derived from the day. They default to March 2026, so a date in
    // another month needs both passed along, and a test can make them disagree on purpose. The id
    // and month are Json because null is a valid value to send: a null id asks for a new voucher.
    Json body(Json id, const char* day, Json entries, int year = 2026, Json month = 3) {
        return Json{{"phone", user_.phone.toStdString()},
                    {"ledger_id", ledger_},
                    {"voucher_id", id},
                    {"voucher_date", day},
                    {"year", year},
                    {"month", month},
                    {"entries", std::move(entries)}};
    }
    ServiceReply save(const Json& b) {
        return service_->post(QStringLiteral("/mosstally/api/acct/voucher/save"), b, user_.token);
    }
    // Balanced for whatever amount is given. It keeps the default year and month of body(), so it
    // is meant for dates in March 2026.
    ServiceReply rent(Json id, const char* day, double amount = 3000) {
        return save(body(id, day, Json::array({entry("504", amount, 0), entry("102", 0, amount)})));
    }
    // Returns the whole reply; the content of the voucher is under data().
    ServiceReply read(qint64 id) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger_));
        q.addQueryItem(QStringLiteral("voucher_id"), QString::number(id));
        return service_->get(QStringLiteral("/mosstally/api/acct/voucher?") + q.toString(QUrl::FullyEncoded),
                             user_.token);
    }
    // The rows hold action and detail without the target id, in the order they were written.
    QStringList audit() {
        QSqlQuery q =
            db().run(QStringLiteral("SELECT action, detail FROM acct_audit_logs WHERE ledger_id = ? "
                                    "AND action LIKE 'VOUCHER_%' ORDER BY id"),
                     {ledger_});
        QStringList rows;
        while (q.next()) rows.append(q.value(0).toString() + u' ' + q.value(1).toString());
        return rows;
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
    }
    void cleanup() {
        // The harness works inside the environment that init() set up before it, so the two are
        // taken down in the opposite order.
        service_.reset();
        environment_.reset();
    }

    void madeEditedAndReadBack() {
        const ServiceReply made = rent(nullptr, "2026-03-05");
        QCOMPARE(made.code(), codes::kOk);
        QCOMPARE(made.data()["created"], true);
        const qint64 id = made.data()["voucher_id"].get<qint64>();
        // A second March voucher, so that the edit below moves one of two. It also accounts for
        // the second of the three audit rows.
        QCOMPARE(rent(nullptr, "2026-03-09").code(), codes::kOk);

        ServiceReply got = read(id);
        QCOMPARE(json::text(got.data(), "voucher_no"), QStringLiteral("记-202603-0001"));
        QCOMPARE(json::text(got.data(), "status"), QStringLiteral("DRAFT"));
        QCOMPARE(json::text(got.data(), "source"), QStringLiteral("manual"));
        QCOMPARE(json::text(got.data(), "posted_at"), QString());
        QCOMPARE(json::text(got.data(), "remark"), QString());
        // Unlike posted_at and remark, which read as empty text, this key must not be there at
        // all.
        QVERIFY(!got.data().contains("reversal_of"));
        QCOMPARE(got.data()["entries"][0]["debit"].get<double>(), 3000.0);
        QVERIFY(got.data()["entries"][0]["debit"].is_number());
        QCOMPARE(json::text(got.data()["entries"][1], "subject_code"), QStringLiteral("102"));

        // Edited: same id, new month takes that month's number; the body is replaced.
        const ServiceReply edited = save(body(
            id, "2026-04-02",
            Json::array({entry("504", 12.5, 0, "四月房租"), entry("101", 0, 10.25), entry("102", 0, 2.25)}),
            2026, 4));
        QCOMPARE(edited.code(), codes::kOk);
        QCOMPARE(edited.data()["created"], false);
        QCOMPARE(edited.data()["voucher_id"].get<qint64>(), id);
        got = read(id);
        QCOMPARE(json::text(got.data(), "voucher_no"), QStringLiteral("记-202604-0001"));
        QCOMPARE(got.data()["entries"].size(), size_t(3));
        QCOMPARE(got.data()["entries"][0]["debit"].get<double>(), 12.5);
        // The voucher's own summary comes from its first row; the other two rows still carry the
        // default text.
        QCOMPARE(json::text(got.data(), "summary"), QStringLiteral("四月房租"));

        const QStringList rows = audit();
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows[0].startsWith(u"VOUCHER_CREATE voucher_no=记-202603-0001;"), qPrintable(rows[0]));
        QVERIFY2(rows[0].contains(u"voucher_date=2026-03-05"), qPrintable(rows[0]));
        // The update is logged under the number the voucher has after the edit, together with the
        // status it had before.
        QVERIFY2(rows[2].startsWith(u"VOUCHER_UPDATE voucher_no=记-202604-0001;"), qPrintable(rows[2]));
        QVERIFY2(rows[2].contains(u"status_from=DRAFT"), qPrintable(rows[2]));
    }

    void auditedReturnsToDraft() {
        const qint64 id = rent(nullptr, "2026-03-05").data()["voucher_id"].get<qint64>();
        // The status is set directly in the database, which avoids a submit and the attachment it
        // would need. The edit must then bring the voucher back to DRAFT, so an audited voucher
        // cannot change and stay audited.
        db().run(QStringLiteral("UPDATE acct_vouchers SET status = 'AUDITED' WHERE id = ?"), {id});
        QCOMPARE(rent(id, "2026-03-06").code(), codes::kOk);
        QCOMPARE(json::text(read(id).data(), "status"), QStringLiteral("DRAFT"));
        QVERIFY(audit().last().contains(u"status_from=AUDITED"));

        // Posting is the limit for edits: the same request that passed for AUDITED is now refused,
        // and the message names the current status.
        db().run(QStringLiteral("UPDATE acct_vouchers SET status = 'POSTED' WHERE id = ?"), {id});
        const ServiceReply posted = rent(id, "2026-03-06");
        QCOMPARE(posted.code(), codes::kVoucherNotDraft);
        QCOMPARE(posted.message(), QStringLiteral("该凭证状态为 POSTED，不能修改"));
        // An unknown id is an error and does not create a voucher; only a null id does that.
        QCOMPARE(rent(999999, "2026-03-06").code(), codes::kNotFound);
    }

    void refusals_data() {
        QTest::addColumn<Json>("entries");
        // The messages count rows from 1, while the issue in the rule table counts from 0: index 1
        // there is 第 2 行 here. Only the beginning of the message is compared.
        QTest::addColumn<QString>("message");
        QTest::newRow("unbalanced") << Json::array({entry("504", 100, 0), entry("102", 0, 99.5)})
                                    << QStringLiteral("借贷不平衡：借方合计 100.00，贷方合计 99.50");
        QTest::newRow("sub-cent") << Json::array({entry("504", 100.005, 0), entry("102", 0, 100.005)})
                                  << QStringLiteral("第 1 行金额最多两位小数");
        QTest::newRow("negative") << Json::array({entry("504", 100, 0), entry("102", 0, -100)})
                                  << QStringLiteral("第 2 行金额不能为负数");
        QTest::newRow("both sides") << Json::array({entry("504", 100, 100), entry("102", 0, 100)})
                                    << QStringLiteral("第 1 行借方和贷方只能填一边");
        QTest::newRow("neither") << Json::array({entry("504", 100, 0), entry("102", 0, 0)})
                                 << QStringLiteral("第 2 行未填金额");
        QTest::newRow("not a leaf") << Json::array({entry("501", 100, 0), entry("102", 0, 100)})
                                    << QStringLiteral(
                                           "第 1 行科目 501 营业收入 不是末级科目，请选择它的下级科目");
        // Ends after the code on purpose, so the subject's name and the rest of the sentence are
        // left open.
        QTest::newRow("inactive") << Json::array({entry("503", 100, 0), entry("102", 0, 100)})
                                  << QStringLiteral("第 1 行科目 503 ");
        QTest::newRow("not in chart") << Json::array({entry("504", 100, 0), entry("9999", 0, 100)})
                                      << QStringLiteral("第 2 行科目 9999 不在科目表中");
        QTest::newRow("one row") << Json::array({entry("504", 100, 0)})
                                 << QStringLiteral("凭证至少要有 2 行分录，最多 200 行");
        QTest::newRow("empty") << Json::array() << QStringLiteral("凭证至少要有 2 行分录，最多 200 行");
    }
    void refusals() {
        QFETCH(Json, entries);
        QFETCH(QString, message);
        // The two subjects are changed in the ledger's stored chart, not in memory, so the
        // refusals show that the route reads the chart from the database. The changes are made for
        // every case, since init() starts each one afresh.
        db().run(QStringLiteral("UPDATE acct_subjects SET is_leaf = 0 WHERE ledger_id = ? AND code = '501'"),
                 {ledger_});
        db().run(
            QStringLiteral("UPDATE acct_subjects SET is_active = 0 WHERE ledger_id = ? AND code = '503'"),
            {ledger_});
        const ServiceReply refused = save(body(nullptr, "2026-03-05", entries));
        // A broken entry rule is still answered with HTTP 200; the refusal is in the code of the
        // body.
        QCOMPARE(refused.status, 200);
        QCOMPARE(refused.code(), codes::kInvalidInput);
        QVERIFY2(refused.message().startsWith(message), qPrintable(refused.message()));
        // A refused voucher must leave nothing behind, neither a row of its own nor an audit
        // entry.
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers")).toInt(), 0);
        QVERIFY(audit().isEmpty());
    }

    void periodAndFormRefusals() {
        // The year and month must agree with the date.
        QCOMPARE(
            save(body(nullptr, "2026-03-05", Json::array({entry("504", 1, 0), entry("102", 0, 1)}), 2025))
                .code(),
            codes::kInvalidInput);
        QCOMPARE(
            save(body(nullptr, "2026-03-05", Json::array({entry("504", 1, 0), entry("102", 0, 1)}), 2026, 4))
                .code(),
            codes::kInvalidInput);
        // A null month is fine; a day that is not real is not.
        QCOMPARE(save(body(nullptr, "2026-03-05", Json::array({entry("504", 1, 0), entry("102", 0, 1)}), 2026,
                           nullptr))
                     .code(),
                 codes::kOk);
        QCOMPARE(rent(nullptr, "2026-02-30").code(), codes::kInvalidInput);
        // A text amount is not the form.
        const ServiceReply text =
            save(body(nullptr, "2026-03-05", Json::array({entry("504", "1", 0), entry("102", 0, 1)})));
        QCOMPARE(text.code(), codes::kInvalidInput);
        // An amount of the wrong type fails as a malformed request with HTTP 400, where a
        // well-formed amount that breaks a rule gets 200 with the same code.
        QCOMPARE(text.status, 400);
        // Another source is refused.
        Json other = body(nullptr, "2026-03-05", Json::array({entry("504", 1, 0), entry("102", 0, 1)}));
        // body() sends no source, so it is added here; the rows are valid, which leaves the source
        // as the reason for the refusal.
        other["source"] = "carry_forward";
        QCOMPARE(save(other).code(), codes::kInvalidInput);

        // Closed months: the new one, and the old one of an edit.
        const qint64 id = rent(nullptr, "2026-03-06").data()["voucher_id"].get<qint64>();
        db().run(QStringLiteral(
                     "INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 4, 1)"),
                 {ledger_});
        // April is closed and March open, so an edit is judged by the month it moves into; the
        // read below shows that the voucher kept its March date.
        const ServiceReply intoClosed =
            save(body(id, "2026-04-02", Json::array({entry("504", 1, 0), entry("102", 0, 1)}), 2026, 4));
        QCOMPARE(intoClosed.code(), codes::kPeriodClosed);
        QCOMPARE(json::text(read(id).data(), "voucher_date"), QStringLiteral("2026-03-06"));
        // Moves the one closed period from April to March. Editing the March voucher within its
        // month and adding a new one there are now both refused.
        db().run(QStringLiteral("UPDATE acct_periods SET month = 3"));
        QCOMPARE(rent(id, "2026-03-07").code(), codes::kPeriodClosed);
        QCOMPARE(rent(nullptr, "2026-03-07").code(), codes::kPeriodClosed);
    }

    // Someone else's ledger is not reached.
    void otherLedgerIsRefused() {
        const ServiceHarness::User other = service_->addUser(QStringLiteral("13800000002"));
        Json b = body(nullptr, "2026-03-05", Json::array({entry("504", 1, 0), entry("102", 0, 1)}));
        // Only the phone is exchanged, and the request carries the matching token; the ledger id
        // in the body still belongs to user_. The caller is thus genuine and the ledger is the
        // only foreign part.
        b["phone"] = other.phone.toStdString();
        const ServiceReply refused =
            service_->post(QStringLiteral("/mosstally/api/acct/voucher/save"), b, other.token);
        // The exact code is left open; what counts is that the save fails and no voucher is
        // stored.
        QVERIFY(refused.code() != codes::kOk);
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers")).toInt(), 0);
    }
};

// Each class is registered by itself, while the single .moc below covers the Q_OBJECT code of
// both.
MOSS_TEST(TestAcctVoucherRules, unit)
MOSS_TEST(TestAcctVoucherManualRoutes, unit)

#include "test_acct_voucher_manual.moc"
