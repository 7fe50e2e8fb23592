#include "base/result_codes.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <QUrlQuery>

// The chart's routes in process: the ledger's own pairings read back as saved.
class TestAcctSubjectRoutes : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }

    ServiceReply get(const QString& path, qint64 ledgerId, const ServiceHarness::User& as) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), as.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledgerId));
        return service_->get(path + u'?' + q.toString(QUrl::FullyEncoded), as.token);
    }
    ServiceReply pairings(qint64 ledgerId) {
        return get(QStringLiteral("/mosstally/api/acct/subject/pairing"), ledgerId, user_);
    }
    void setProfile(qint64 ledgerId, const char* bookType, bool enabled) {
        db().run(QStringLiteral("INSERT OR REPLACE INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, ?, ?)"),
                 {ledgerId, QString::fromLatin1(bookType), enabled ? 1 : 0});
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void pairingsAreTheLedgersOwnByCode() {
        const ServiceReply empty = pairings(ledger_);
        QCOMPARE(empty.code(), codes::kOk);
        QCOMPARE(empty.data()["list"], Json::array());

        for (const char* code : {"102", "101"}) {
            db().run(QStringLiteral("INSERT INTO acct_subject_pairings (ledger_id, code, debit_partners, "
                                    "credit_partners, reason, updated_at) VALUES (?, ?, ?, ?, ?, '2026-01-01 00:00:00')"),
                     {ledger_, QString::fromLatin1(code), QStringLiteral(R"(["301","121"])"), QStringLiteral("[]"),
                      QStringLiteral("自定")});
        }
        const Json list = pairings(ledger_).data()["list"];
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0], Json::parse(R"({"code":"101","debit_partners":["301","121"],"credit_partners":[],
                                          "reason":"自定"})"));
        QCOMPARE(json::text(list[1], "code"), QStringLiteral("102"));
    }

    void pairingsNeedChartBooks_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("code");
        QTest::newRow("full, disabled") << "FULL" << false << int(codes::kOk);
        QTest::newRow("simple") << "SIMPLE" << true << int(codes::kOk);
        QTest::newRow("basic") << "BASIC" << true << int(codes::kAcctNotEnabled);
        QTest::newRow("unregistered") << "" << true << int(codes::kAcctNotEnabled);
    }
    void pairingsNeedChartBooks() {
        QFETCH(QString, bookType);
        QFETCH(bool, enabled);
        QFETCH(int, code);
        const qint64 personal = *ledgers::ownIdByName(db(), user_.id, ledgers::kPersonal);
        if (!bookType.isEmpty()) setProfile(personal, qPrintable(bookType), enabled);
        QCOMPARE(pairings(personal).code(), code);
    }

    void pairingsOfAnotherUsersLedgerAreRefused() {
        const ServiceHarness::User other = service_->addUser(QStringLiteral("13800000002"));
        const qint64 theirs = service_->businessLedgerWithFullBooks(other);
        QCOMPARE(pairings(theirs).code(), codes::kLedgerNotFound);
        // Another user's phone with the caller's token.
        ServiceHarness::User impostor = other;
        impostor.phone = user_.phone;
        QCOMPARE(get(QStringLiteral("/mosstally/api/acct/subject/pairing"), theirs, impostor).status, 403);
    }
};

MOSS_TEST(TestAcctSubjectRoutes, unit)
#include "test_acct_subject_routes.moc"
