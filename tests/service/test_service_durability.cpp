#include "support/await_task.h"
#include "support/service_process.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QTest>
#include <vector>

namespace {

constexpr int kDurableSaves = 48;
// Replies counted before the service is killed: enough that some saves are answered, while the
// rest are still on their way in or queued for the writer.
constexpr int kAnsweredBeforeKill = 12;

QString durabilityRequestId(int i) {
    return QStringLiteral("rec-durable-%1").arg(i);
}

Json durabilitySave(const QString& phone, int i) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["category"] = "餐饮";
    body["amount"] = 12.5;
    body["description"] = "午饭";
    body["is_expense"] = true;
    body["is_posted"] = true;
    body["record_date"] = "2026-03-05";
    body["record_time"] = "12:30";
    body["client_request_id"] = json::str(durabilityRequestId(i));
    return body;
}

}  // namespace

// A save the service answered as done survives the service being killed (SIGKILL) right after,
// and saving every request again after the restart stores nothing twice: the answered ones come
// back with their first id, the others are stored once.
class TestServiceDurability : public QObject {
    Q_OBJECT

private:
    ServiceProcess service_;

private slots:
    void initTestCase() { QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output())); }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void answeredSavesSurviveAKill() {
        const QString phone = QStringLiteral("13900000131");
        const QString password =
            QString::fromLatin1(QCryptographicHash::hash("Abcdefg1!", QCryptographicHash::Sha256).toHex());
        const ServiceReply login = awaitTask(service_.registerAndSignIn(phone, password));
        QCOMPARE(login.code(), 1000);
        const QString token = json::text(login.body, "access_token");

        int answered = 0;
        const auto save = [&](int i) -> QCoro::Task<qint64> {
            const ServiceReply reply = co_await service_.post(QStringLiteral("/mosstally/record/save"),
                                                              durabilitySave(phone, i), token);
            if (reply.code() != 1000) co_return 0;
            // The kill follows the reply that made the count, before the service hears more.
            if (++answered == kAnsweredBeforeKill) service_.kill();
            co_return json::integerOr(reply.data(), "id", -1);
        };
        std::vector<QCoro::Task<qint64>> saves;
        for (int i = 0; i < kDurableSaves; ++i) saves.push_back(save(i));
        std::vector<qint64> ids;
        for (QCoro::Task<qint64>& task : saves) ids.push_back(awaitTask(std::move(task)));
        QVERIFY2(answered >= kAnsweredBeforeKill, "too few saves were answered before the kill");

        awaitTask(service_.stop());
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        for (int i = 0; i < kDurableSaves; ++i) {
            const ServiceReply again = awaitTask(
                service_.post(QStringLiteral("/mosstally/record/save"), durabilitySave(phone, i), token));
            QCOMPARE(again.code(), 1000);
            if (ids[i] != 0) QCOMPARE(json::integerOr(again.data(), "id", -1), ids[i]);
            QCOMPARE(
                service_
                    .queryValue(QStringLiteral("SELECT COUNT(*) FROM records WHERE client_request_id = ?"),
                                {durabilityRequestId(i)})
                    .toInt(),
                1);
        }
    }
};

MOSS_TEST(TestServiceDurability, e2e)
#include "test_service_durability.moc"
