/*
 * Runs the client's download code against a real service process, started once for the whole
 * class. issue() has the service make a file as the owner and returns its link; a test then
 * fetches the link through downloadAcctFile, to see what the user is told, or through
 * service_.get, to see the bare status and code. The client signs its requests with whatever
 * token_ holds, while service_.get takes its token as an argument. The process, its clock and the
 * Downloads folder are shared by all tests, so a test must undo what it changes and file names
 * depend on what was saved earlier.
 */
#include "core/acct/acct_download.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kOwner = QStringLiteral("13600000081");
const QString kOther = QStringLiteral("13600000082");
// Differs from the fallback names passed by the tests, so a file kept under it shows that the name
// came from the service.
const QString kName = QStringLiteral("2026年度报表.pdf");

}  // namespace

// Generated accounting files fetched from the real local service through their one-time links:
// kept in Downloads under their Chinese name, and every way a link refuses.
class TestAcctDownloadE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    std::optional<QTemporaryDir> downloads_;
    QString ownerToken_;
    QString otherToken_;
    // The token the client sends at the moment; a test switches user by assigning it.
    QString token_;
    qint64 ledger_ = 0;

    // A file of `content` made by the service, and its link.
    ServiceReply issueAs(const QString& content, const QString& fileName, const QString& contentType) {
        return awaitTask(service_.post(
            QStringLiteral("/mosstally/api/acct/download/test-issue"),
            Json{{"phone", json::str(kOwner)}, {"ledger_id", ledger_}, {"file_name", json::str(fileName)},
                 {"content_type", json::str(contentType)}, {"content", json::str(content)}},
            ownerToken_));
    }
    // Does not check the status: when the service refuses, the link comes back empty and the
    // calling test fails on it. Signing with ownerToken_ keeps the file the owner's whatever
    // token_ holds.
    QString issue(const QString& content) {
        return json::text(issueAs(content, kName, QStringLiteral("application/pdf")).data(), "download_url");
    }

private slots:
    void initTestCase() {
        environment_.emplace();
        QVERIFY2(awaitTask(service_.start({.arguments = {QStringLiteral("--test-downloads")}})),
                 qPrintable(service_.output()));
        ownerToken_ = service_.signIn(kOwner);
        otherToken_ = service_.signIn(kOther);
        QVERIFY(!ownerToken_.isEmpty() && !otherToken_.isEmpty());
        ledger_ = service_.ledgerIdOf(kOwner, QStringLiteral("个体户"));
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // Reads token_ at each call and keeps no copy, so a later change takes effect with the
        // next request.
        HttpService::accessTokenProvider = [this] { return token_; };
        downloads_.emplace();
        acctDesktopDownloadsDirectory = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return downloads_->path();
        };
    }
    void cleanupTestCase() {
        acctDesktopDownloadsDirectory = desktopDownloadsDirectorySystemDefault;
        // The settings were built on service_, so they go before the process is stopped.
        settings_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }
    // A failed check leaves a test at once, possibly while the other user's token is set, so each
    // test begins as the owner again.
    void init() { token_ = ownerToken_; }

    // Has to stay the first test that saves a file: the folder is made once for the class, and a
    // file of the same name from an earlier test would turn the expected name into one with (2).
    // Qt Test runs the slots in the order of their declaration.
    void downloadsOnceUnderItsName() {
        const QString url = issue(QStringLiteral("第一份"));
        QVERIFY(url.startsWith(QStringLiteral("/mosstally/api/acct/download/")));
        const AcctDownloadResult first = awaitTask(downloadAcctFile(url, QStringLiteral("备用.pdf")));
        const QString kept = QDir(downloads_->path()).filePath(kName);
        QCOMPARE(first, (AcctDownloadResult{true, QStringLiteral("已下载：") + kName, kept}));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("第一份"));

        // The first download spent the link, so the same address now fails; the raw request after
        // it shows the 410 and the code behind that text.
        QCOMPARE(awaitTask(downloadAcctFile(url, QStringLiteral("备用.pdf"))).message,
                 QStringLiteral("下载链接已使用过，请重新导出"));
        const ServiceReply used = awaitTask(service_.get(url, ownerToken_));
        QCOMPARE(used.status, 410);
        QCOMPARE(used.code(), 3822);
        // No access token: no file, whatever the link.
        QCOMPARE(awaitTask(service_.get(issue(QStringLiteral("无令牌")))).status, 401);

        // A second file of the same name lands beside the first.
        const AcctDownloadResult second = awaitTask(downloadAcctFile(issue(QStringLiteral("第二份")), "x"));
        QCOMPARE(second.path, QDir(downloads_->path()).filePath(QStringLiteral("2026年度报表(2).pdf")));
    }

    void expiredLink() {
        const QString url = issue(QStringLiteral("过期"));
        // Moves the service's clock on by 31 minutes, 1,860,000 ms, so the link expires without
        // any waiting.
        service_.advanceClock(31 * 60 * 1000);
        const AcctDownloadResult result = awaitTask(downloadAcctFile(url, "x"));
        const ServiceReply expired = awaitTask(service_.get(url, ownerToken_));
        // Comes before the comparisons because a failing one returns from the test, which would
        // leave the clock ahead for the tests that follow.
        service_.resetClock();
        QCOMPARE(expired.status, 410);
        QCOMPARE(expired.code(), 3821);
        QCOMPARE(result, (AcctDownloadResult{false, QStringLiteral("下载链接已过期，请重新导出"), QString()}));
    }

    void anotherUsersLink() {
        const QString url = issue(QStringLiteral("别人的"));
        // Affects the client only; the link above was already issued in the owner's name.
        token_ = otherToken_;
        QCOMPARE(awaitTask(downloadAcctFile(url, "x")).message, QStringLiteral("无权访问该文件"));
        QCOMPARE(awaitTask(service_.get(url, otherToken_)).status, 403);
        // The link is still the owner's to use.
        token_ = ownerToken_;
        QVERIFY(awaitTask(downloadAcctFile(url, "x")).success);
    }

    // A link's token is compared exactly: an upper-case copy is no link and leaves it unspent.
    void upperCaseCopyIsNoLink() {
        const QString url = issue(QStringLiteral("大小写"));
        const QString token = url.section(u'/', -1);
        // A token made of digits alone would equal its upper-case copy, and the check for 404
        // would then be asking for the real link.
        QVERIFY(token != token.toUpper());
        const ServiceReply copy = awaitTask(
            service_.get(QStringLiteral("/mosstally/api/acct/download/") + token.toUpper(), ownerToken_));
        QCOMPARE(copy.status, 404);
        const ServiceReply real = awaitTask(service_.get(url, ownerToken_));
        QCOMPARE(real.status, 200);
        QCOMPARE(QString::fromUtf8(real.raw), QStringLiteral("大小写"));
    }

    // A link asked for and fetched by the client: its token is in neither the client's HTTP log nor
    // the service's request log, which both show where it went.
    void tokensStayOutOfTheLogs() {
        // Starts before the link is requested, so the capture covers the reply that carries the
        // link as well as the download, down to debug lines.
        LogCapture capture(LogLevel::debug);
        const HttpReply issued =
            awaitTask(HttpService::post(QStringLiteral("/mosstally/api/acct/download/test-issue"),
                                        Json{{"phone", json::str(kOwner)},
                                             {"ledger_id", ledger_},
                                             {"file_name", json::str(kName)},
                                             {"content_type", "application/pdf"},
                                             {"content", "日志"}}));
        // A body that does not parse becomes an empty Json, so a bad reply ends in the size check
        // below and not in an access to a missing value.
        const QString url =
            json::text(json::member(json::parse(issued.body).value_or(Json()), "data"), "download_url");
        const QString token = url.section(u'/', -1);
        // Makes sure that a whole token is searched for; with a wrong piece of the address its
        // absence from the logs would prove nothing.
        QCOMPARE(token.size(), 64);
        QVERIFY(awaitTask(downloadAcctFile(url, "x")).success);
        const QString client = capture.lines().join(u'\n');
        // The masked path must be present, or a log that recorded nothing would pass the next
        // check as well.
        QVERIFY2(client.contains(QStringLiteral("/mosstally/api/acct/download/***")), qPrintable(client));
        QVERIFY2(!client.contains(token), qPrintable(client));
        // The service writes from its own process and its output may arrive later, so this line is
        // waited for before the token's absence is checked.
        QTRY_VERIFY(service_.output().contains(QStringLiteral("/mosstally/api/acct/download/***")));
        QVERIFY(!service_.output().contains(token));
    }

    // The file name and content type end up in the reply's headers: no control character gets there.
    void controlCharactersAreRefused_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("contentType");
        // Carriage return and line feed end a header line, so what follows them would be read as a
        // header of its own.
        QTest::newRow("header in the type") << kName << QStringLiteral("application/pdf\r\nSet-Cookie: a=1");
        QTest::newRow("line feed in the type") << kName << QStringLiteral("text/plain\nX-Other: 1");
        QTest::newRow("line break in the name") << QStringLiteral("a\r\nSet-Cookie: a=1.pdf")
                                                << QStringLiteral("application/pdf");
        QTest::newRow("NUL in the name") << QStringLiteral("a") + QChar(0) + QStringLiteral(".pdf")
                                         << QStringLiteral("application/pdf");
        QTest::newRow("tab in the type") << kName << QStringLiteral("application/pdf;\tx=1");
        // DEL is 0x7F, above the printable ASCII characters, so a test for codes below the space
        // would miss it.
        QTest::newRow("DEL in the name") << QStringLiteral("a\x7f.pdf") << QStringLiteral("application/pdf");
    }
    void controlCharactersAreRefused() {
        QFETCH(QString, fileName);
        QFETCH(QString, contentType);
        const ServiceReply reply = issueAs(QStringLiteral("内容"), fileName, contentType);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.code(), 2003);
        // The refusal comes when the file is issued, so no link to such a file is handed out.
        QVERIFY(json::text(reply.data(), "download_url").isEmpty());
    }

    void unknownLink() {
        // As long as a real token, 64 characters, but never issued; the shorter one below gets the
        // same 404 from the service.
        QCOMPARE(awaitTask(downloadAcctFile(QStringLiteral("/mosstally/api/acct/download/") + QString(64, u'a'), "x"))
                     .message,
                 QStringLiteral("文件已不可用，请重新导出"));
        QCOMPARE(awaitTask(service_.get(QStringLiteral("/mosstally/api/acct/download/x"), ownerToken_)).status, 404);
    }
};

MOSS_TEST(TestAcctDownloadE2e, e2e)
#include "test_acct_download_e2e.moc"
