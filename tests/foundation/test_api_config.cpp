/*
 * Checks the paths and base addresses that ApiConfig builds. The path builders are compared as
 * plain text, without a base. The address tests put a base in force, through a scoped AppSettings
 * override or, in one test, the environment variable, and then compare what ApiConfig derives from
 * it: the WebSocket address and the cleaned avatar addresses. Each override ends with its test, so
 * the tests do not depend on their order.
 */
#include "base/app_settings.h"
#include "base/seam.h"
#include "core/foundation/net/api_config.h"
#include "support/test_registry.h"

#include <QTest>

namespace {
// Settings whose API base is the text given, returned as it is, so a test chooses the base without
// touching the environment.
class FixedSettings : public AppSettings {
public:
    explicit FixedSettings(QString base) : base_(std::move(base)) {}
    QString apiBase() const override { return base_; }

private:
    QString base_;
};

// The port is written out although 443 is the default for https; the expected addresses below keep
// it, so a result that dropped it would fail.
const QString kBase = QStringLiteral("https://mosstally.quillmere.com:443");
}  // namespace

class TestApiConfig : public QObject {
    Q_OBJECT

private slots:
    void pathBuilders_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString phone = QStringLiteral("13800138000");
        // The builders run while the rows are made, so pathBuilders itself only compares two
        // finished strings.
        const auto row = [](const char* name, const QString& path, const char* expected) {
            QTest::newRow(name) << path << QString::fromUtf8(expected);
        };
        row("recordList", ApiConfig::recordListPath(phone), "/mosstally/record/list/13800138000");
        row("recordStats", ApiConfig::recordStatsPath(phone), "/mosstally/record/stats/13800138000");
        row("recordCategoryStats", ApiConfig::recordCategoryStatsPath(phone),
            "/mosstally/record/stats/category/13800138000");
        row("recordEarliest", ApiConfig::recordEarliestPath(phone), "/mosstally/record/earliest/13800138000");
        row("attachmentList id", ApiConfig::attachmentListPath(42), "/mosstally/attachment/list/42");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold: an id that passed through one
        // would end in 992.
        row("attachmentList text", ApiConfig::attachmentListPath(QStringLiteral("9007199254740993")),
            "/mosstally/attachment/list/9007199254740993");
        // The same number as a 64-bit integer, so the integer overload is checked for lost digits
        // too.
        row("attachmentRefs id", ApiConfig::attachmentRefsPath(Q_INT64_C(9007199254740993)),
            "/mosstally/attachment/refs/9007199254740993");
        row("attachmentRefs text", ApiConfig::attachmentRefsPath(QStringLiteral("7")),
            "/mosstally/attachment/refs/7");
        row("ledgerList", ApiConfig::ledgerListPath(phone), "/mosstally/ledger/list/13800138000");
        row("ledgerCurrent", ApiConfig::ledgerCurrentPath(phone), "/mosstally/ledger/current/13800138000");
        row("categoryList", ApiConfig::categoryListPath(phone), "/mosstally/category/list/13800138000");
        row("userInfo", ApiConfig::userInfoPath(phone), "/mosstally/user/info/13800138000");
        row("checkPhoneRegistered", ApiConfig::checkPhoneRegisteredPath(phone),
            "/mosstally/api/check_phone/13800138000");
        row("messageList", ApiConfig::messageListPath(phone), "/mosstally/message/list/13800138000");
        row("messageUnreadCount", ApiConfig::messageUnreadCountPath(phone),
            "/mosstally/message/unread/count/13800138000");
        row("customerServiceUnreadCount", ApiConfig::customerServiceUnreadCountPath(phone),
            "/mosstally/customer_service/unread/count/13800138000");
        row("customerServiceHistory", ApiConfig::customerServiceHistoryPath(phone),
            "/mosstally/customer_service/messages/13800138000");
        row("customerServiceWs", ApiConfig::customerServiceWsPath(phone),
            "/mosstally/ws/customer_service/13800138000");
        row("messageWs", ApiConfig::messageWsPath(phone), "/mosstally/ws/message/13800138000");
        row("ranking", ApiConfig::rankingPath(phone), "/mosstally/ranking/13800138000");
        row("rankingAuthorization", ApiConfig::rankingAuthorizationPath(phone),
            "/mosstally/ranking/authorization/13800138000");
        row("thresholdList", ApiConfig::thresholdListPath(phone), "/mosstally/threshold/list/13800138000");
        row("gameOverview", ApiConfig::gameOverviewPath(phone), "/mosstally/game/overview/13800138000");
        row("gameTasks", ApiConfig::gameTasksPath(phone), "/mosstally/game/tasks/13800138000");
        row("gameAchievements", ApiConfig::gameAchievementsPath(phone),
            "/mosstally/game/achievements/13800138000");
        row("gameWeekly", ApiConfig::gameWeeklyPath(phone), "/mosstally/game/weekly/13800138000");
        row("ttsConfig", ApiConfig::ttsConfigPath(phone), "/mosstally/tts/config/13800138000");
        row("aiBatch", ApiConfig::aiBatchPath(), "/mosstally/ai/batch");
        // The argument goes in as given: no trimming, no escaping.
        row("argument unchanged", ApiConfig::ledgerListPath(QStringLiteral(" 138 ")),
            "/mosstally/ledger/list/ 138 ");
    }
    void pathBuilders() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(path, expected);
    }

    void baseUrlFollowsSettingsOverride() {
        // Kept so the variable can be put back; a null value means it was not set, and it is then
        // unset again and not left empty.
        const QByteArray previous = qgetenv("MOSS_TALLY_API_BASE");
        qputenv("MOSS_TALLY_API_BASE", "https://127.0.0.1:8443/");
        // Both addresses are read before the variable is restored and compared after it: a failing
        // QCOMPARE returns at once and would otherwise leave the override in place for later
        // tests.
        const QString base = ApiConfig::baseUrl();
        const QString ws = ApiConfig::webSocketBaseUrl();
        if (previous.isNull())
            qunsetenv("MOSS_TALLY_API_BASE");
        else
            qputenv("MOSS_TALLY_API_BASE", previous);
        // The base loses the trailing slash of the variable, so a path that begins with a slash
        // can be appended without doubling it.
        QCOMPARE(base, QStringLiteral("https://127.0.0.1:8443"));
        QCOMPARE(ws, QStringLiteral("wss://127.0.0.1:8443"));
    }

    void webSocketBase_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // https becomes wss and the port stays, even the default one.
        QTest::newRow("https") << kBase << QStringLiteral("wss://mosstally.quillmere.com:443");
        QTest::newRow("local https") << QStringLiteral("https://127.0.0.1:8443")
                                     << QStringLiteral("wss://127.0.0.1:8443");
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8080")
                              << QStringLiteral("ws://127.0.0.1:8080");
        // No port is added where the base has none.
        QTest::newRow("http no port")
            << QStringLiteral("http://localhost") << QStringLiteral("ws://localhost");
    }
    void webSocketBase() {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        // Declared before the override, so it outlives it: the override is undone first when the
        // test ends.
        FixedSettings settings(base);
        ScopedOverride<AppSettings> use(settings);
        QCOMPARE(ApiConfig::webSocketBaseUrl(), expected);
        // Base and path join without a separator of their own, since the path brings its leading
        // slash.
        QCOMPARE(
            ApiConfig::webSocketBaseUrl() + ApiConfig::customerServiceWsPath(QStringLiteral("13800138000")),
            expected + QStringLiteral("/mosstally/ws/customer_service/13800138000"));
    }

    void resolveAvatarUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // An empty avatar stays empty and does not turn into the bare base address.
        QTest::newRow("empty") << QString() << QString();
        // Only the path is kept: ?v=3 and #top are gone from the result.
        QTest::newRow("relative with query") << QStringLiteral("/mosstally/avatar/1.png?v=3#top")
                                             << kBase + QStringLiteral("/mosstally/avatar/1.png");
        // Scheme, host and port of a full address are replaced by those of the base: http and 8080
        // give way to https and 443.
        QTest::newRow("other host keeps only path")
            << QStringLiteral("http://evil.example.com:8080/mosstally/avatar/1.png?x=1")
            << kBase + QStringLiteral("/mosstally/avatar/1.png");
        QTest::newRow("same host") << kBase + QStringLiteral("/mosstally/avatar/2.jpg")
                                   << kBase + QStringLiteral("/mosstally/avatar/2.jpg");
        // Without a leading "/" the path would run straight into the port.
        QTest::newRow("relative without slash")
            << QStringLiteral("mosstally/avatar/1.png") << kBase + QStringLiteral("/mosstally/avatar/1.png");
        // A port of abc makes the address invalid for QUrl, and the result is empty and not a path
        // on the base.
        QTest::newRow("unparsable port") << QStringLiteral("http://host:abc/a.png") << QString();
    }
    void resolveAvatarUrl() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        FixedSettings settings(kBase);
        ScopedOverride<AppSettings> use(settings);
        QCOMPARE(ApiConfig::resolveAvatarUrl(url), expected);
    }

    void resolveAvatarUrlSafe_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString avatar = kBase + QStringLiteral("/mosstally/avatar/1.png");
        QTest::newRow("blank") << QStringLiteral("   ") << QString();
        // The doubled base collapses to one and the outer blanks go, so base + base + path ends as
        // base + path.
        QTest::newRow("base twice") << QStringLiteral(" ") + kBase + kBase +
                                           QStringLiteral("/mosstally/avatar/1.png ")
                                    << avatar;
        QTest::newRow("base once at start")
            << kBase + QStringLiteral("/mosstally/avatar/1.png?v=2") << avatar;
        // Text in front of the base is dropped, here the word null.
        QTest::newRow("behind other text")
            << QStringLiteral("null") + kBase + QStringLiteral("/mosstally/avatar/1.png") << avatar;
        // A path without the base gets it put in front, as in resolveAvatarUrl.
        QTest::newRow("without base") << QStringLiteral("/mosstally/avatar/1.png") << avatar;
    }
    void resolveAvatarUrlSafe() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        FixedSettings settings(kBase);
        ScopedOverride<AppSettings> use(settings);
        QCOMPARE(ApiConfig::resolveAvatarUrlSafe(url), expected);
    }
};

MOSS_TEST(TestApiConfig, unit)
#include "test_api_config.moc"
