/*
 * Posts handover forms to the archive routes of a service running in process and checks both the
 * replies and the rows left in the database. Before each test and each data row, a fresh service
 * gets one user, one ledger and two archive records, and the helpers put that user's phone, ledger
 * and token on the requests. Refused forms must leave the handover table empty. The accepted path
 * is one sequence: two handovers, the register list, then a new receipt for the older one, so its
 * later checks rest on numbers and ids made earlier.
 */
#include "base/result_codes.h"
#include "service/acct/engine/handover_rules.h"
#include "service/acct/store/archive_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <QUrlQuery>

// Archive handovers driven in process: the form's rules in order, records of another ledger or
// destroyed ones, receipt numbers per day, the receipt PDF behind its link and made again.
class TestAcctHandoverRoutes : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    // Filled by init() and emptied by cleanup(). The helpers dereference it without a check, so
    // they may run only between the two.
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;
    qint64 first_ = 0;
    qint64 second_ = 0;

    Database& db() { return service_->db(); }
    // The body is taken by value, so the phone and ledger are written into a copy and replace
    // whatever the caller put under those keys.
    ServiceReply post(const char* path, Json body) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), body,
                              user_.token);
    }
    Json handovers() {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger_));
        return service_
            ->get(QStringLiteral("/mosstally/api/acct/archive/handovers?") + q.toString(QUrl::FullyEncoded),
                  user_.token)
            .data()["list"];
    }
    // Writes through the store, not through a route. The record is kept for thirty years after its
    // own year: 2025 gives 2055-12-31.
    qint64 record(const char* kind, int year) {
        accounting::store::ArchiveRecordRow row;
        row.year = year;
        row.kind = QString::fromLatin1(kind);
        row.title = QStringLiteral("%1 年 %2").arg(year).arg(row.kind);
        row.keepUntil = QStringLiteral("%1-12-31").arg(year + 30);
        row.createdAt = QStringLiteral("2026-01-05 10:00:00");
        return accounting::store::upsertArchiveRecord(db(), ledger_, row);
    }
    // Accepted as it stands: the date is the test clock's today, and the empty unit and remark are
    // allowed. A test that spoils one field therefore knows which rule refused the form.
    Json form(Json ids) {
        return Json{{"handover_date", "2026-12-14"},
                    {"handover_person", "张三"},
                    {"receiver", "李四"},
                    {"supervisor", "王五"},
                    {"handover_unit", ""},
                    {"receiver_unit", "某代账公司"},
                    {"remark", ""},
                    {"archive_ids", ids}};
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        // The rules and receipt numbers below are written for 2026-12-14 as today, so the clock
        // must not move on during a run.
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        // On failure this returns from init() before any user is made, and Qt Test skips the test
        // body.
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        first_ = record("VOUCHER", 2025);
        second_ = record("BOOK", 2025);
    }
    void cleanup() {
        // The service was built after the environment, so it is torn down first.
        service_.reset();
        environment_.reset();
    }

    void formRules_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("no date") << "handover_date"
                                 << ""
                                 << "请选择移交日期";
        // The date itself lies in the past, so only its format can be refused.
        QTest::newRow("slashes") << "handover_date"
                                 << "2024/01/05"
                                 << "移交日期格式不正确，请按 yyyy-MM-dd 填写";
        // One day after the date in form(), the nearest one that must be refused.
        QTest::newRow("tomorrow") << "handover_date"
                                  << "2026-12-15"
                                  << "移交日期不能晚于今天";
        // A single space, not an empty string: a name made of blanks counts as missing.
        QTest::newRow("no supervisor") << "supervisor"
                                       << " "
                                       << "请填写移交人、接收人与监督人";
        // This row and the two below go one character over their limits: 51 for 50, 101 for 100,
        // 201 for 200.
        QTest::newRow("long receiver") << "receiver" << QString(51, u'名') << "接收人不能超过 50 字";
        QTest::newRow("long unit") << "handover_unit" << QString(101, u'单') << "单位名称不能超过 100 字";
        QTest::newRow("long remark") << "remark" << QString(201, u'备') << "备注不能超过 200 字";
    }
    void formRules() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Json body = form(Json::array({first_}));
        body[key.toStdString()] = value.toStdString();
        const ServiceReply reply = post("archive/handover", body);
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QCOMPARE(reply.message(), message);
        // The refusal has to come before anything is stored.
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_handovers")).toInt(), 0);
    }
    void emptyListAndForeignRecords() {
        QCOMPARE(post("archive/handover", form(Json::array())).message(),
                 QStringLiteral("请选择要移交的会计档案"));
        // One id that cannot be found refuses the whole request, although first_ alone would be
        // accepted.
        QCOMPARE(post("archive/handover", form(Json::array({first_, 999}))).code(), codes::kNotFound);
        db().run(QStringLiteral("UPDATE acct_archive_records SET status = 'DESTROYED' WHERE id = ?"),
                 {second_});
        QCOMPARE(post("archive/handover", form(Json::array({second_}))).code(), codes::kNotFound);
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_handovers")).toInt(), 0);
    }

    void registerListAndRegenerate() {
        // The ids are given in the reverse of the order they were made, and both go onto one
        // receipt.
        const ServiceReply first = post("archive/handover", form(Json::array({second_, first_})));
        QCOMPARE(first.code(), codes::kOk);
        QCOMPARE(json::text(first.data(), "receipt_no"), QStringLiteral("YJ20261214-001"));
        QCOMPARE(json::text(first.data(), "file_name"),
                 QStringLiteral("会计档案移交清册_YJ20261214-001.pdf"));
        const QString url = json::text(first.data(), "download_url");
        QVERIFY(url.startsWith(u"/mosstally/api/acct/download/"));
        const ServiceReply file = service_->get(url, user_.token);
        QCOMPARE(file.status, 200);
        QVERIFY(file.raw.startsWith("%PDF"));
        // The same record may be handed over again; the second handover of the day takes the next
        // number, 002.
        QCOMPARE(json::text(post("archive/handover", form(Json::array({first_}))).data(), "receipt_no"),
                 QStringLiteral("YJ20261214-002"));

        // The newest handover comes first, so list[1] is the first one, with its two records.
        const Json list = handovers();
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(json::text(list[0], "receipt_no"), QStringLiteral("YJ20261214-002"));
        QCOMPARE(json::text(list[1], "receiver_unit"), QStringLiteral("某代账公司"));
        QCOMPARE(json::integerOr(list[1], "archive_count", 0), 2);
        // Thirty years after the 2026 handover, not the 2055-12-31 of the records handed over.
        QCOMPARE(json::text(list[1], "keep_until"), QStringLiteral("2056-12-31"));
        // Two handovers in 2026 leave a single HANDOVER record in the archive.
        QCOMPARE(
            db().value(QStringLiteral("SELECT COUNT(*) FROM acct_archive_records WHERE kind = 'HANDOVER'"))
                .toInt(),
            1);
        QCOMPARE(
            db().value(QStringLiteral(
                           "SELECT detail FROM acct_audit_logs WHERE action = 'ARCHIVE_HANDOVER' ORDER BY id "
                           "LIMIT 1"))
                .toString(),
            QStringLiteral("receipt_no=YJ20261214-001;count=2"));

        const qint64 id = json::integerOr(list[1], "id", 0);
        const ServiceReply again = post("archive/handover/receipt", Json{{"handover_id", id}});
        QCOMPARE(again.code(), codes::kOk);
        QCOMPARE(json::text(again.data(), "receipt_no"), QStringLiteral("YJ20261214-001"));
        // The receipt keeps its number but gets a new link, and the register does not grow.
        QVERIFY(json::text(again.data(), "download_url") != url);
        QCOMPARE(handovers().size(), size_t(2));
        QCOMPARE(post("archive/handover/receipt", Json{{"handover_id", 999}}).code(), codes::kNotFound);
    }
};

// The Q_OBJECT class is defined in this .cpp file, so the output of moc has to be included after
// it.
MOSS_TEST(TestAcctHandoverRoutes, unit)
#include "test_acct_handover_routes.moc"
