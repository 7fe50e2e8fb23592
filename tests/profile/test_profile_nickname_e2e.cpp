/*
 * Starts the local service once for the class, signs in once for a token, and then saves nicknames
 * through requestNicknameSave. Each check signs in again and reads the nickname from that reply,
 * so it sees what the service stored and not what the client remembers. The page bed is rebuilt
 * for each test, while the service and token_ are shared.
 */
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/profile/profile_centre.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kProfileNicknameE2ePhone = u"13600000093"_s;

}  // namespace

// The nickname against the real local service: the saved name is the one a later sign-in answers.
class TestProfileNicknameE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;
    std::optional<PageTestBed> bed_;

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kProfileNicknameE2ePhone);
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace(PageTestBedOptions{.show = false});
        bed_->pointAt(service_);
        // Requests take their token from this provider. It captures this and reads token_ at each
        // call, so the sign-in in initTestCase must have succeeded first.
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
    }
    void cleanup() { bed_.reset(); }

    void nicknameSeenAfterSigningInAgain() {
        const ServiceStatus saved = awaitTask(requestNicknameSave(kProfileNicknameE2ePhone, u"青禾小记"_s));
        QVERIFY2(saved.isOk(), qPrintable(saved.error));
        QCOMPARE(json::text(json::member(service_.signInAgainReply(kProfileNicknameE2ePhone).body, "user"),
                            "nickname"),
                 u"青禾小记"_s);

        // A refused name (over 20 characters) leaves the saved one.
        const ServiceStatus refused =
            awaitTask(requestNicknameSave(kProfileNicknameE2ePhone, QString(21, u'禾')));
        // 21 characters is the shortest length past the limit of 20.
        QVERIFY(refused.isRefused());
        QCOMPARE(json::text(json::member(service_.signInAgainReply(kProfileNicknameE2ePhone).body, "user"),
                            "nickname"),
                 u"青禾小记"_s);
    }
};

MOSS_GUI_TEST(TestProfileNicknameE2e, e2e)
#include "test_profile_nickname_e2e.moc"
