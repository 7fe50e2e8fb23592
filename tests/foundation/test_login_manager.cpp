/*
 * Drives LoginManager through saving, loading, updating and clearing a login session, and compares
 * the session in memory with the encrypted JSON in the cache file. Helpers work on that file
 * directly: one decrypts it, another seals chosen session JSON, so a test can check or prepare
 * stored content without the manager's own save path. Init gives each test a new environment, log
 * capture and fake clock, and cleanup takes them down in reverse. An in-memory store and a small
 * LoginManager subclass cover the case where tokens live outside the file. A second manager
 * usually stands for the next program start, since it shares only the stored data with the first.
 */
#include "core/foundation/security/crypto_helper.h"
#include "core/foundation/session/avatar_local_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ledger/ledger_write_guard.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <ctime>

namespace {

// This number also stands as a literal in the expected JSON of the save test and in the raw
// session of absentMembersTakeTheirDefaults, so changing it here alone makes both fail.
const QString kLoginManagerPhone = QStringLiteral("13800138000");
const QString kLoginManagerOtherPhone = QStringLiteral("13900139000");

// Statement form of awaitTask for coroutines without a result. It takes the task by value, so a
// named task has to be moved in, as writesFinishInCallOrder does.
void loginManagerRun(QCoro::Task<> task) {
    awaitTask(std::move(task));
}

// A file that can't be opened reads as empty bytes, so a caller can't tell a missing file from an
// empty one.
QByteArray loginManagerReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY returns only from this helper: the test is marked failed but its remaining
// lines still run. The destructor of QFile closes the file, so the bytes are on disk for a reader
// as soon as the call returns.
void loginManagerWriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Keys come in the object's own iteration order, not sorted here. The save test depends on that:
// it expects data_b64 before cmac, which sorting would turn round.
std::vector<std::string> loginManagerKeysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// The session JSON the cache file holds.
Json decryptedCache() {
    // The cmac is not checked here; the save test compares it separately. Text that doesn't parse,
    // outside or inside the envelope, becomes a default Json value instead of an error.
    const Json sealed = json::parse(loginManagerReadFile(LoginManager::cacheFilePath())).value_or(Json());
    return json::parse(awaitTask(decryptLoginData(json::text(sealed, "data_b64")))).value_or(Json());
}

// Seals `session` the way the cache is written, so a test can start from any stored content.
void writeSealedCache(const Json& session) {
    // The result is Base64 text, which goes into the envelope as it is.
    const QString data = awaitTask(encryptLoginData(json::dump(session)));
    Json sealed = Json::object();
    sealed["data_b64"] = json::str(data);
    // The tag is computed over the decoded cipher bytes, neither over the Base64 text nor over the
    // plain session. A tag over anything else would fail the check at load, and tests meant to
    // reach the session content would stop before it.
    sealed["cmac"] = json::str(computeCmacHex(QByteArray::fromBase64(data.toLatin1())));
    loginManagerWriteFile(LoginManager::cacheFilePath(), json::dumpBytes(sealed));
}

// The times fit the fake clock, which starts at 2026-12-14 09:30:00: the access token runs for two
// hours and the refresh token for 30 days, so a session saved with these options is still valid
// when loaded.
LoginSaveOptions signInOptions() {
    return {.accessToken = QStringLiteral("acc-1"),
            .accessTokenExpire = QStringLiteral("2026-12-14 11:30:00"),
            .refreshToken = QStringLiteral("ref-1"),
            .refreshTokenExpire = QStringLiteral("2027-01-13 09:30:00"),
            .registerDate = QStringLiteral("2025-03-01 08:00:00"),
            .avatarUrl = QStringLiteral("/static/avatar/1.png"),
            .nickname = QStringLiteral("小禾"),
            .pendingDeletion = false};
}

// A key-value store in memory whose first write can be held until the test releases it.
class MemorySecureStore : public SecureKeyValueStore {
public:
    // Public so that tests can look at stored entries, or plant one, without going through the
    // coroutines.
    QHash<QString, QString> values;
    // Works once: the next write takes the flag and waits, and later writes pass unless a test
    // sets it again.
    bool holdFirstWrite = false;
    QPromise<void> release;  // finish() lets the held write go on
    // Makes reads throw while writes and removals go on working.
    bool failReads = false;

    QCoro::Task<QString> read(QString key) override {
        // Thrown inside a coroutine, so the error is kept in the task and reaches the caller when
        // it awaits the read.
        if (failReads) throw AppError(QStringLiteral("钥匙串不可用"));
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        // The flag is cleared before the coroutine suspends. A second write that arrives while the
        // first is held therefore goes straight through, which is what lets
        // writesFinishInCallOrder notice a missing queue.
        if (std::exchange(holdFirstWrite, false)) {
            // Marks the future as started, which the test polls to learn that the write has got
            // this far. The value is inserted only after the test calls finish().
            release.start();
            co_await release.future();
        }
        values.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        values.remove(key);
        // With nothing to await, this statement is what makes the function a coroutine.
        co_return;
    }
};

// The manager with the token store switched on, as a platform that has one would run it.
class SecureLoginManager : public LoginManager {
public:
    // Only a pointer is handed on. The tests declare the store before the manager, so it is
    // destroyed after it.
    explicit SecureLoginManager(SecureKeyValueStore* store) { setSecureStore(store); }

protected:
    // The plain LoginManager in the other tests keeps its tokens in the cache file; this switch
    // sends them to the store instead.
    bool useSecureStorage() const override { return true; }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Since init and cleanup surround each row, no row sees the cache file or
// clock position left by the one before.
class TestLoginManager : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment;
    // Stands for the whole test. Tests that check messages open a capture of their own after the
    // setup, so lines logged while signing in don't enter their counts.
    std::optional<LogCapture> log;
    // Moves only when a test calls advance, so stored timestamps can be compared as exact text.
    std::unique_ptr<FakeClock> clock;
    // Built on a reference to the fake clock, so it must be released before the clock is.
    std::unique_ptr<ScopedOverride<Clock>> useClock;

    // A signed-in session for kLoginManagerPhone, written to the cache.
    void signIn(LoginManager& manager) {
        // Leaves the manager with the default ledger and no pending change, the starting point
        // that most ledger tests then modify.
        loginManagerRun(manager.saveLoginState(kLoginManagerPhone, signInOptions()));
    }

private slots:
    void initTestCase() {
        // POSIX turns the sign round: CST-8 means eight hours ahead of UTC. Stored times are local
        // text without an offset, so the expected strings would fail on a machine in another zone.
        qputenv("TZ", "CST-8");
        // Makes the C library read the changed variable; setting it alone need not affect
        // conversions that follow.
        tzset();
    }

    void init() {
        // The environment comes first because the cache path used by the tests lies inside its
        // documents directory.
        environment.emplace();
        log.emplace(LogLevel::info);
        clock = std::make_unique<FakeClock>();
        useClock = std::make_unique<ScopedOverride<Clock>>(*clock);
    }

    void cleanup() {
        // Reverse order of init. The override goes before the clock it refers to, and the
        // environment goes last, after whatever might still use it. Qt calls this after a failed
        // test too.
        useClock.reset();
        clock.reset();
        log.reset();
        environment.reset();
    }

    void saveWritesTwoKeysSealingTheSessionInStorageOrder() {
        LoginManager manager;
        signIn(manager);

        const QByteArray raw = loginManagerReadFile(LoginManager::cacheFilePath());
        const Json sealed = json::parse(raw).value_or(Json());
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments.
        QCOMPARE(loginManagerKeysOf(sealed), (std::vector<std::string>{"data_b64", "cmac"}));
        const QString data = json::text(sealed, "data_b64");
        // Recomputes the tag from the stored cipher text, so the test covers which bytes the tag
        // is taken over and not only that a tag is present.
        QCOMPARE(json::text(sealed, "cmac"), computeCmacHex(QByteArray::fromBase64(data.toLatin1())));

        const Json session = decryptedCache();
        QCOMPARE(loginManagerKeysOf(session),
                 (std::vector<std::string>{"phone", "isLoggedIn", "loginTimestamp", "loginExpireTime",
                                           "registerDate", "avatarUrl", "nickname", "currentLedger",
                                           "currentLedgerDirty", "currentLedgerId", "currentLedgerShared",
                                           "currentLedgerPermission", "pendingDeletion", "accessToken",
                                           "refreshToken", "accessTokenExpire", "refreshTokenExpire"}));
        // Pins the stored text exactly, including value types: a missing ledger id is null, while
        // a missing permission is an empty string. The login time is the clock's 09:30:00 on 14
        // December and the login expiry falls seven days later, on the 21st.
        QCOMPARE(json::dump(session),
                 QStringLiteral(
                     R"({"phone":"13800138000","isLoggedIn":true,"loginTimestamp":"2026-12-14 09:30:00",)"
                     R"("loginExpireTime":"2026-12-21 09:30:00","registerDate":"2025-03-01 08:00:00",)"
                     R"("avatarUrl":"/static/avatar/1.png","nickname":"小禾","currentLedger":"私人",)"
                     R"("currentLedgerDirty":false,"currentLedgerId":null,"currentLedgerShared":false,)"
                     R"("currentLedgerPermission":"","pendingDeletion":false,"accessToken":"acc-1",)"
                     R"("refreshToken":"ref-1","accessTokenExpire":"2026-12-14 11:30:00",)"
                     R"("refreshTokenExpire":"2027-01-13 09:30:00"})"));
        // Reading the file content back must give the session held in memory, so neither side may
        // carry something the other lacks.
        QCOMPARE(manager.session(), std::optional<LoginSession>(LoginSession::fromJson(session)));
    }

    void cacheFileIsOwnerOnly() {
        LoginManager manager;
        signIn(manager);
        // Mask of the group and other bits. Owner bits are left out, so the comparison with an
        // empty set says nothing about them.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(LoginManager::cacheFilePath()) & others, QFileDevice::Permissions());

        // A file left readable by an earlier version is narrowed by the next write.
        QFile::setPermissions(LoginManager::cacheFilePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther);
        // The avatar update serves here as a small change that rewrites the cache.
        loginManagerRun(manager.updateAvatarUrl(QStringLiteral("/a.png")));
        QCOMPARE(QFile::permissions(LoginManager::cacheFilePath()) & others, QFileDevice::Permissions());
        // Nothing but the cache is left behind by the replacing write.
        QCOMPARE(QDir(environment->home().documents()).entryList(QDir::Files),
                 QStringList{QStringLiteral("login_cache.dat")});
    }

    void savedSessionLoadsBack() {
        LoginManager first;
        signIn(first);
        // Gives each ledger field a value unlike its default, so a field lost on the way through
        // the file would show in the comparison below.
        loginManagerRun(first.updateCurrentLedger(
            QStringLiteral("店铺"), {.ledgerId = 7, .isShared = true, .permission = SharePermission::write}));

        // A separate manager has no memory of the first one, so what it returns can only come from
        // the stored cache.
        LoginManager second;
        QSignalSpy changed(&second, &LoginManager::sessionChanged);
        QCOMPARE(awaitTask(second.loadLoginState()), true);
        QCOMPARE(second.session(), first.session());
        QCOMPARE(second.session()->currentLedgerId, std::optional<qint64>(7));
        // Loading announces the session once, not once per restored field.
        QCOMPARE(changed.count(), 1);
    }

    void noCacheGivesTheEmptySession() {
        LoginManager manager;
        // Before any load there is no session object at all; after a load that finds nothing there
        // is an empty one. Code that uses the session has to handle both states.
        QVERIFY(!manager.session().has_value());
        // Without a session writing is allowed: only a shared ledger without write permission
        // blocks it.
        QVERIFY(manager.userCurrentLedgerCanWrite());
        QVERIFY(!manager.hasRefreshToken());
        QCOMPARE(awaitTask(manager.loadLoginState()), false);
        QVERIFY(manager.session().has_value());
        QCOMPARE(*manager.session(), LoginSession());
        QCOMPARE(manager.session()->currentLedger, QStringLiteral("私人"));
    }

    void tamperedTagIsRefusedAndTheFileKept() {
        {
            LoginManager writer;
            signIn(writer);
        }
        const QString path = LoginManager::cacheFilePath();
        Json sealed = json::parse(loginManagerReadFile(path)).value();
        QString tag = json::text(sealed, "cmac");
        // Swaps one hex digit for another, so the tag keeps its length and form and only its value
        // is wrong. A '7' becomes '0' and a '0' becomes '1', which guarantees a change whatever
        // the digit was.
        tag[5] = tag[5] == u'0' ? u'1' : u'0';
        sealed["cmac"] = json::str(tag);
        const QByteArray tampered = json::dumpBytes(sealed);
        loginManagerWriteFile(path, tampered);

        LogCapture capture;
        LoginManager manager;
        QCOMPARE(awaitTask(manager.loadLoginState()), false);
        QCOMPARE(*manager.session(), LoginSession());
        QCOMPARE(capture
                     .linesContaining(
                         QStringLiteral("⚠️ 登录缓存 CMAC 校验失败，文件可能被篡改"))
                     .size(),
                 1);
        // The refusal must also be the first line logged, at warning level.
        QVERIFY(capture.lines().first().contains(QStringLiteral("\"level\":\"WARN\"")));
        // A refused cache must stay byte for byte as it was; loading may not replace it with an
        // empty session.
        QCOMPARE(loginManagerReadFile(path), tampered);
    }

    // The rows fall into two groups. Valid JSON objects without a cmac are passed over silently,
    // whatever else they hold, while content that can't be parsed or has the wrong shape logs a
    // read failure. An empty warning column marks the silent group.
    void unreadableCachesGiveTheEmptySession_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");
        const QString readFailed = QStringLiteral("⚠️ 读取登录缓存失败：");
        QTest::newRow("plain session JSON")
            << QByteArray(R"({"phone":"13800138000","isLoggedIn":true})") << "";
        QTest::newRow("cmac missing") << QByteArray(R"({"data_b64":"AAAA"})") << "";
        QTest::newRow("envelope with v but no cmac") << QByteArray(R"({"v":1,"data_b64":"AAAA"})") << "";
        QTest::newRow("not JSON") << QByteArray("login") << readFailed;
        QTest::newRow("a list") << QByteArray("[]") << readFailed;
        QTest::newRow("data_b64 not text") << QByteArray(R"({"data_b64":5,"cmac":"00"})") << readFailed;
        QTest::newRow("data_b64 not Base64")
            << QByteArray(R"({"data_b64":"@@@@","cmac":"00"})") << readFailed;
    }
    void unreadableCachesGiveTheEmptySession() {
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        loginManagerWriteFile(LoginManager::cacheFilePath(), content);
        LogCapture capture;
        LoginManager manager;
        QCOMPARE(awaitTask(manager.loadLoginState()), false);
        QCOMPARE(*manager.session(), LoginSession());
        // For the silent rows no line of any kind may be logged, which is stricter than the
        // absence of the read warning.
        if (warning.isEmpty())
            QCOMPARE(capture.lines().size(), 0);
        else
            QCOMPARE(capture.linesContaining(warning).size(), 1);
        QCOMPARE(loginManagerReadFile(LoginManager::cacheFilePath()), content);
    }

    void storedValueOfAnotherTypeMakesTheCacheUnreadable_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Values are JSON source text. The quotes inside the raw string make this the text "true",
        // not the flag true.
        QTest::newRow("flag as text") << "isLoggedIn"
                                      << R"("true")";
        QTest::newRow("phone as number") << "phone"
                                         << "13800138000";
        QTest::newRow("ledger id as flag") << "currentLedgerId"
                                           << "true";
        QTest::newRow("token as object") << "accessToken"
                                         << "{}";
    }
    void storedValueOfAnotherTypeMakesTheCacheUnreadable() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Starts from a session that would load, then spoils a single member, so that member alone
        // can be the reason for the refusal.
        Json session = LoginSession{.phone = kLoginManagerPhone, .isLoggedIn = true}.toJson();
        session[key.toStdString()] = json::parse(value).value();
        // The content is sealed with a matching tag, so loading gets past the cmac check and fails
        // on the value's type.
        writeSealedCache(session);
        LogCapture capture;
        LoginManager manager;
        QCOMPARE(awaitTask(manager.loadLoginState()), false);
        QCOMPARE(*manager.session(), LoginSession());
        QCOMPARE(capture.linesContaining(QStringLiteral("⚠️ 读取登录缓存失败：")).size(), 1);
    }

    void absentMembersTakeTheirDefaults() {
        // Tolerated input, unlike the wrong types above: a ledger id given as text with blanks
        // around it is read as 12, and a null nickname counts as absent. With no expiry given, the
        // session still loads as signed in.
        writeSealedCache(Json::parse(R"({"phone":"13800138000","isLoggedIn":true,"currentLedgerId":" 12 ",)"
                                     R"("nickname":null})"));
        LoginManager manager;
        QCOMPARE(awaitTask(manager.loadLoginState()), true);
        LoginSession expected{.phone = kLoginManagerPhone, .isLoggedIn = true};
        expected.currentLedgerId = 12;
        QCOMPARE(*manager.session(), expected);
        // The expected value above gets its ledger name from the same default, so only this line
        // fixes what that name is.
        QCOMPARE(manager.session()->currentLedger, QStringLiteral("私人"));
    }

    // A refresh token expiry decides alone when it is present; the login expiry is consulted only
    // when the former is empty. The second row shows it: the login expired on 1 December, yet the
    // token has a minute left and the user stays signed in.
    void expiryIsTestedAtLoad_data() {
        QTest::addColumn<QString>("refreshTokenExpire");
        QTest::addColumn<QString>("loginExpireTime");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("parseWarning");
        // The clock stands at 2026-12-14 09:30:00 (UTC+8).
        QTest::newRow("refresh token a minute past") << "2026-12-14 09:29:00"
                                                     << "2026-12-21 09:30:00" << false << false;
        QTest::newRow("refresh token a minute ahead") << "2026-12-14 09:31:00"
                                                      << "2026-12-01 00:00:00" << true << false;
        QTest::newRow("no refresh expiry, login expires tomorrow") << ""
                                                                   << "2026-12-15 09:30:00" << true << false;
        QTest::newRow("no refresh expiry, login expired") << ""
                                                          << "2026-12-14 09:00:00" << false << false;
        QTest::newRow("no expiry at all") << ""
                                          << "" << true << false;
        QTest::newRow("T form, past") << "2026-12-14T09:29:59"
                                      << "" << false << false;
        // Half a second ahead of the clock. Dropping the fraction would make the two times equal
        // and lose the difference.
        QTest::newRow("with milliseconds, ahead") << "2026-12-14 09:30:00.500"
                                                  << "" << true << false;
        // 01:29 UTC is 09:29 at UTC+8, a minute before the clock. Read as local time it would also
        // be past, so the row below with its offset checks the other direction.
        QTest::newRow("UTC, past") << "2026-12-14T01:29:00Z"
                                   << "" << false << false;
        QTest::newRow("offset, ahead") << "2026-12-14T09:31:00+08:00"
                                       << "" << true << false;
        // A bare date has to be read as a moment earlier than 09:30 on that day, or the row would
        // count as signed in.
        QTest::newRow("date only, past") << "2026-12-14"
                                         << "" << false << false;
        // Text that is no date doesn't sign the user out; it is treated as not expired and leaves
        // one log line.
        QTest::newRow("unparsable counts as not expired") << "下周"
                                                          << "" << true << true;
    }
    void expiryIsTestedAtLoad() {
        QFETCH(QString, refreshTokenExpire);
        QFETCH(QString, loginExpireTime);
        QFETCH(bool, signedIn);
        QFETCH(bool, parseWarning);
        // Holds tokens, nickname and register date, so the signed-out branch below can tell what
        // was dropped from what was kept.
        LoginSession stored{.phone = kLoginManagerPhone,
                            .isLoggedIn = true,
                            .loginExpireTime = loginExpireTime,
                            .registerDate = QStringLiteral("2025-03-01"),
                            .nickname = QStringLiteral("小禾"),
                            .accessToken = QStringLiteral("acc"),
                            .refreshToken = QStringLiteral("ref"),
                            .refreshTokenExpire = refreshTokenExpire};
        writeSealedCache(stored.toJson());

        LogCapture capture;
        LoginManager manager;
        QCOMPARE(awaitTask(manager.loadLoginState()), signedIn);
        QCOMPARE(capture.linesContaining(QStringLiteral("本地登录缓存可选操作失败（已忽略）：")).size(),
                 parseWarning ? 1 : 0);
        if (signedIn) {
            // A load that keeps the user signed in must not alter the session, not even its login
            // times.
            QCOMPARE(*manager.session(), stored);
            return;
        }
        // Signed out in memory and in the file; the phone stays for the login page.
        for (const LoginSession& session : {*manager.session(), LoginSession::fromJson(decryptedCache())}) {
            QCOMPARE(session.phone, kLoginManagerPhone);
            QCOMPARE(session.isLoggedIn, false);
            QCOMPARE(session.accessToken, QString());
            QCOMPARE(session.refreshToken, QString());
            QCOMPARE(session.nickname, QString());
            // The register date outlives an expired session, unlike the nickname and the tokens.
            QCOMPARE(session.registerDate, QStringLiteral("2025-03-01"));
        }
    }

    void saveWithANewNicknameKeepsTheRest() {
        LoginManager manager;
        signIn(manager);
        loginManagerRun(manager.updateCurrentLedger(
            QStringLiteral("店铺"), {.ledgerId = 7, .isShared = true, .permission = SharePermission::read}));
        // The clock advances in milliseconds, here by one hour. The save that follows stamps a new
        // login time of 10:30 and moves the login expiry to 10:30 on the 21st, while the token
        // expiries keep their old values.
        clock->advance(3600 * 1000);

        // Only the nickname is given. An option left out means keep the stored value, not clear
        // it.
        loginManagerRun(manager.saveLoginState(kLoginManagerPhone, {.nickname = QStringLiteral("禾苗")}));
        const LoginSession& session = *manager.session();
        QCOMPARE(session.nickname, QStringLiteral("禾苗"));
        QCOMPARE(session.accessToken, QStringLiteral("acc-1"));
        QCOMPARE(session.refreshToken, QStringLiteral("ref-1"));
        QCOMPARE(session.accessTokenExpire, QStringLiteral("2026-12-14 11:30:00"));
        QCOMPARE(session.refreshTokenExpire, QStringLiteral("2027-01-13 09:30:00"));
        QCOMPARE(session.avatarUrl, QStringLiteral("/static/avatar/1.png"));
        QCOMPARE(session.registerDate, QStringLiteral("2025-03-01 08:00:00"));
        QCOMPARE(session.loginTimestamp, QStringLiteral("2026-12-14 10:30:00"));
        QCOMPARE(session.loginExpireTime, QStringLiteral("2026-12-21 10:30:00"));
        // The ledger stays, still pending; its scope is looked up again.
        QCOMPARE(session.currentLedger, QStringLiteral("店铺"));
        QCOMPARE(session.currentLedgerDirty, true);
        QVERIFY(!session.currentLedgerId);
        QCOMPARE(session.currentLedgerShared, false);
        QCOMPARE(session.currentLedgerPermission, SharePermission::none);
        QCOMPARE(LoginSession::fromJson(decryptedCache()), session);
    }

    void pendingDeletionIsGivenOrKept() {
        LoginManager manager;
        // The option has three states: true and false set the flag, and leaving it out keeps it.
        // The nickname save below must therefore leave it true, and only an explicit false takes
        // it back.
        loginManagerRun(manager.saveLoginState(
            kLoginManagerPhone, {.accessToken = QStringLiteral("a"), .pendingDeletion = true}));
        loginManagerRun(manager.saveLoginState(kLoginManagerPhone, {.nickname = QStringLiteral("n")}));
        QCOMPARE(manager.session()->pendingDeletion, true);
        loginManagerRun(manager.saveLoginState(kLoginManagerPhone, {.pendingDeletion = false}));
        QCOMPARE(manager.session()->pendingDeletion, false);
    }

    // A withdrawn deletion must not reset a shared read-only current ledger, whose lost
    // permission would lift the local write guard.
    void clearingPendingDeletionKeepsEveryOtherField() {
        LoginManager manager;
        // The lambda is called on the spot to take the usual sign-in options with one field
        // changed.
        loginManagerRun(manager.saveLoginState(kLoginManagerPhone, [] {
            LoginSaveOptions options = signInOptions();
            options.pendingDeletion = true;
            return options;
        }()));
        loginManagerRun(manager.updateCurrentLedger(
            QStringLiteral("店铺"), {.ledgerId = 7, .isShared = true, .permission = SharePermission::read}));
        // A copy, not a reference, so the call under test can't change the expected value along
        // with the session.
        LoginSession expected = *manager.session();
        expected.pendingDeletion = false;
        // Moves the clock so that a login time stamped anew would differ from the expected one;
        // with the clock standing still such a change would go unnoticed.
        clock->advance(60 * 1000);
        QSignalSpy changed(&manager, &LoginManager::sessionChanged);

        loginManagerRun(manager.clearPendingDeletion());
        QCOMPARE(*manager.session(), expected);
        QCOMPARE(LoginSession::fromJson(decryptedCache()), expected);
        // The ledger is shared with read permission, so writing must still be refused after the
        // flag is cleared.
        QCOMPARE(manager.userCurrentLedgerCanWrite(), false);
        QCOMPARE(changed.count(), 1);
    }

    void signInUnderAnotherPhoneInheritsNothing_data() {
        QTest::addColumn<bool>("signedOutFirst");
        QTest::newRow("previous user signed in") << false;
        QTest::newRow("previous user signed out") << true;
    }
    void signInUnderAnotherPhoneInheritsNothing() {
        QFETCH(bool, signedOutFirst);
        LoginManager manager;
        signIn(manager);
        // Sets the flag, and the next call a shared ledger, so that anything passed on to the
        // other user would differ from the defaults expected below.
        loginManagerRun(manager.saveLoginState(kLoginManagerPhone, {.pendingDeletion = true}));
        loginManagerRun(
            manager.updateCurrentLedger(QStringLiteral("店铺"), {.ledgerId = 7, .isShared = true}));
        if (signedOutFirst) loginManagerRun(manager.clearLoginState());

        // A different phone together with new tokens counts as another user's sign-in. Without
        // tokens it counts as the same user with a changed number, as
        // changedPhoneOfTheSignedInUserKeepsTheSession shows.
        loginManagerRun(manager.saveLoginState(
            kLoginManagerOtherPhone,
            {.accessToken = QStringLiteral("acc-2"), .refreshToken = QStringLiteral("ref-2")}));
        // Fields not named here take their defaults, so the comparison also demands the default
        // ledger with no id, no sharing and no pending change.
        const LoginSession expected{.phone = kLoginManagerOtherPhone,
                                    .isLoggedIn = true,
                                    .loginTimestamp = QStringLiteral("2026-12-14 09:30:00"),
                                    .loginExpireTime = QStringLiteral("2026-12-21 09:30:00"),
                                    .accessToken = QStringLiteral("acc-2"),
                                    .refreshToken = QStringLiteral("ref-2")};
        QCOMPARE(*manager.session(), expected);
        QCOMPARE(LoginSession::fromJson(decryptedCache()), expected);
    }

    void signInAgainUnderTheSamePhoneStartsInTheSameLedger() {
        LoginManager manager;
        signIn(manager);
        // Called without options, the update marks the ledger as not yet synced; that mark has to
        // survive the sign-out and the new sign-in.
        loginManagerRun(manager.updateCurrentLedger(QStringLiteral("店铺")));
        loginManagerRun(manager.clearLoginState());
        loginManagerRun(manager.saveLoginState(kLoginManagerPhone, {.accessToken = QStringLiteral("acc-2")}));
        QCOMPARE(manager.session()->currentLedger, QStringLiteral("店铺"));
        QCOMPARE(manager.session()->currentLedgerDirty, true);
        QCOMPARE(manager.session()->registerDate, QStringLiteral("2025-03-01 08:00:00"));
        // Signed out, so the tokens, avatar and nickname were gone already.
        QCOMPARE(manager.session()->refreshToken, QString());
        QCOMPARE(manager.session()->nickname, QString());
    }

    void changedPhoneOfTheSignedInUserKeepsTheSession() {
        LoginManager manager;
        signIn(manager);
        loginManagerRun(manager.updateCurrentLedger(QStringLiteral("店铺")));
        // No tokens are passed, so the new number replaces the old one inside the running session
        // and the rest stays.
        loginManagerRun(manager.saveLoginState(kLoginManagerOtherPhone));
        const LoginSession& session = *manager.session();
        QCOMPARE(session.phone, kLoginManagerOtherPhone);
        QCOMPARE(session.accessToken, QStringLiteral("acc-1"));
        QCOMPARE(session.refreshToken, QStringLiteral("ref-1"));
        QCOMPARE(session.nickname, QStringLiteral("小禾"));
        QCOMPARE(session.currentLedger, QStringLiteral("店铺"));
        QCOMPARE(session.currentLedgerDirty, true);
    }

    void clearKeepsPhoneAndLedgerAndDropsTheRest() {
        LoginManager manager;
        signIn(manager);
        // Must come before the ledger update: a save drops the ledger's id, sharing and
        // permission, so the other order would leave nothing of them for the clear to keep.
        loginManagerRun(manager.saveLoginState(kLoginManagerPhone, {.pendingDeletion = true}));
        loginManagerRun(manager.updateCurrentLedger(
            QStringLiteral("店铺"), {.ledgerId = 7, .isShared = true, .permission = SharePermission::write}));
        LogCapture capture;
        loginManagerRun(manager.clearLoginState());

        // Fields left at their defaults are the ones the clear must drop: login flag and times,
        // tokens, avatar, nickname and pending deletion.
        LoginSession expected{.phone = kLoginManagerPhone,
                              .registerDate = QStringLiteral("2025-03-01 08:00:00")};
        expected.currentLedger = QStringLiteral("店铺");
        expected.currentLedgerDirty = true;
        expected.currentLedgerId = 7;
        expected.currentLedgerShared = true;
        expected.currentLedgerPermission = SharePermission::write;
        QCOMPARE(*manager.session(), expected);
        QCOMPARE(LoginSession::fromJson(decryptedCache()), expected);
        QCOMPARE(capture.linesContaining(QStringLiteral("📦 登录缓存已清除（手机号已保留）")).size(), 1);

        LoginManager reader;
        // A false result doesn't mean an empty session: the phone is still there for the caller to
        // use.
        QCOMPARE(awaitTask(reader.loadLoginState()), false);
        QCOMPARE(reader.session()->phone, kLoginManagerPhone);
    }

    void clearRemovesTheAvatarCopy() {
        LoginManager manager;
        signIn(manager);
        const QDir dir(AvatarLocalCache::instance().directory());
        // Creates the directory by hand, as the files are planted without going through the avatar
        // cache.
        QVERIFY(QDir().mkpath(dir.path()));
        loginManagerWriteFile(dir.filePath(QStringLiteral("avatar_v3.png")), "png");
        loginManagerWriteFile(dir.filePath(QStringLiteral("meta.json")), "{}");
        loginManagerWriteFile(dir.filePath(QStringLiteral("other.txt")), "keep");
        loginManagerRun(manager.clearLoginState());
        // Only the avatar picture and its meta.json are removed. A file of another name in the
        // same directory stays, so the clear may not simply delete the directory.
        QCOMPARE(dir.entryList(QDir::Files), QStringList{QStringLiteral("other.txt")});
    }

    void withoutASessionNothingIsWritten() {
        LoginManager manager;
        QSignalSpy changed(&manager, &LoginManager::sessionChanged);
        QSignalSpy revision(&manager, &LoginManager::avatarRevisionChanged);
        // These calls run before any load or sign-in. With no session to change they must do
        // nothing: no session is created, no file appears and no signal is sent.
        loginManagerRun(manager.updateTokens(QStringLiteral("a"), QString(), QStringLiteral("r"), QString()));
        loginManagerRun(manager.updateAvatarUrl(QStringLiteral("/a.png")));
        loginManagerRun(manager.updateCurrentLedger(QStringLiteral("店铺")));
        loginManagerRun(manager.setCurrentLedgerDirty());
        loginManagerRun(manager.clearPendingDeletion());
        loginManagerRun(manager.clearLoginState());
        QVERIFY(!manager.session().has_value());
        QVERIFY(!QFile::exists(LoginManager::cacheFilePath()));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(revision.count(), 0);
        QCOMPARE(manager.avatarRevision(), 0);
    }

    void tokenAndAvatarUpdatesKeepThePendingLedger() {
        LoginManager manager;
        signIn(manager);
        loginManagerRun(manager.updateCurrentLedger(
            QStringLiteral("店铺"), {.ledgerId = 7, .isShared = true, .permission = SharePermission::write}));
        // A copy that is edited field by field below, so each comparison also proves that the
        // ledger fields and the sync mark were left alone.
        LoginSession before = *manager.session();
        LogCapture capture;

        loginManagerRun(manager.updateTokens(QStringLiteral("acc-2"), QStringLiteral("e1"),
                                             QStringLiteral("ref-2"), QStringLiteral("e2")));
        before.accessToken = QStringLiteral("acc-2");
        before.accessTokenExpire = QStringLiteral("e1");
        before.refreshToken = QStringLiteral("ref-2");
        before.refreshTokenExpire = QStringLiteral("e2");
        QCOMPARE(*manager.session(), before);
        QCOMPARE(capture.linesContaining(QStringLiteral("🔑 Token 已更新并缓存")).size(), 1);

        QSignalSpy revision(&manager, &LoginManager::avatarRevisionChanged);
        loginManagerRun(manager.updateAvatarUrl(QStringLiteral("/static/avatar/2.png")));
        loginManagerRun(manager.updateAvatarUrl(QStringLiteral("/static/avatar/3.png")));
        before.avatarUrl = QStringLiteral("/static/avatar/3.png");
        QCOMPARE(*manager.session(), before);
        QCOMPARE(LoginSession::fromJson(decryptedCache()), before);
        // Counts the two avatar updates only; the avatar address passed at sign-in did not raise
        // it.
        QCOMPARE(manager.avatarRevision(), 2);
        QCOMPARE(revision.count(), 2);
        // The signal carries the new revision, so a receiver needn't ask the manager for it.
        QCOMPARE(revision.last().first().toInt(), 2);
        QCOMPARE(capture.linesContaining(QStringLiteral("📦 头像URL已缓存: /static/avatar/3.png")).size(), 1);
    }

    void currentLedgerUpdateAndItsLog() {
        LoginManager manager;
        signIn(manager);
        LogCapture capture;
        // The permission text is read without regard to case or surrounding blanks, so " WRITE "
        // gives write.
        loginManagerRun(manager.updateCurrentLedger(
            QStringLiteral("店铺"), {.ledgerId = 7,
                                     .isShared = true,
                                     .permission = sharePermissionFromText(QStringLiteral(" WRITE "))}));
        QCOMPARE(manager.session()->currentLedgerPermission, SharePermission::write);
        QCOMPARE(manager.session()->currentLedgerDirty, true);
        QCOMPARE(capture.linesContaining(QStringLiteral("📦 当前账本已更新: 店铺（待同步）")).size(), 1);

        // Called without an argument this clears the mark, despite its name; the session and the
        // log line below both show false.
        loginManagerRun(manager.setCurrentLedgerDirty());
        QCOMPARE(manager.session()->currentLedgerDirty, false);
        QCOMPARE(LoginSession::fromJson(decryptedCache()).currentLedgerDirty, false);
        QCOMPARE(capture.linesContaining(QStringLiteral("📦 账本未同步标记已更新: false")).size(), 1);

        loginManagerRun(manager.updateCurrentLedger(QStringLiteral("私人"), {.markDirty = false}));
        // The closing quote in the search text is the end of the message in the JSON log line.
        // Without it the search would also match a message that goes on with the pending-sync
        // suffix.
        QCOMPARE(capture.linesContaining(QStringLiteral("📦 当前账本已更新: 私人\"")).size(), 1);
        QCOMPARE(manager.session()->currentLedgerDirty, false);
        // The update gave no ledger id, and the 7 from the earlier call must not linger on the new
        // ledger.
        QVERIFY(!manager.session()->currentLedgerId);
    }

    void writePermission_data() {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("canWrite");
        QTest::newRow("own ledger") << false << "" << true;
        // For an own ledger the permission is ignored, so a leftover "read" doesn't block writing.
        QTest::newRow("own ledger, stray permission") << false << "read" << true;
        QTest::newRow("shared, write in capitals with a blank") << true << "WRITE " << true;
        QTest::newRow("shared, read") << true << "read" << false;
        // A shared ledger without a known permission counts as read-only.
        QTest::newRow("shared, no permission") << true << "" << false;
    }
    void writePermission() {
        QFETCH(bool, shared);
        QFETCH(QString, permission);
        QFETCH(bool, canWrite);
        LoginManager manager;
        signIn(manager);
        loginManagerRun(manager.updateCurrentLedger(
            QStringLiteral("店铺"),
            {.ledgerId = 7, .isShared = shared, .permission = sharePermissionFromText(permission)}));
        QCOMPARE(manager.userCurrentLedgerCanWrite(), canWrite);
        // The read-only check is narrower than the opposite of canWrite: it also requires the
        // ledger to be shared.
        QCOMPARE(isCurrentLedgerReadOnlyShared(manager), shared && !canWrite);
    }

    // An id is returned only if the current ledger is shared, its id isn't 0 and the asked name
    // matches after trimming. In the first row " 店铺 " finds 7; the next three each break one
    // condition and give none.
    void sharedLedgerId_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<qint64>("expected");  // 0: none
        QTest::newRow("its name with blanks") << "店铺" << 7ll << true << " 店铺 " << 7ll;
        QTest::newRow("another name") << "店铺" << 7ll << true << "私人" << 0ll;
        QTest::newRow("id 0") << "店铺" << 0ll << true << "店铺" << 0ll;
        QTest::newRow("own ledger") << "店铺" << 7ll << false << "店铺" << 0ll;
        QTest::newRow("empty current name counts as 私人") << "" << 4ll << true << "私人" << 4ll;
    }
    void sharedLedgerId() {
        QFETCH(QString, current);
        QFETCH(qint64, id);
        QFETCH(bool, shared);
        QFETCH(QString, asked);
        QFETCH(qint64, expected);
        LoginManager manager;
        // Asked before sign-in: without a session the answer is none, not a failure.
        QVERIFY(!manager.sharedLedgerIdOf(asked));
        signIn(manager);
        loginManagerRun(manager.updateCurrentLedger(current, {.ledgerId = id, .isShared = shared}));
        // Turns the column's 0 into an empty optional, so a returned id of 0 would fail the
        // comparison.
        QCOMPARE(manager.sharedLedgerIdOf(asked), expected ? std::optional<qint64>(expected) : std::nullopt);
    }

    void writesFinishInCallOrder() {
        // The first write's token store is held, so unless writes wait for each other the older
        // session would reach the file last.
        MemorySecureStore store;
        SecureLoginManager manager(&store);
        writeSealedCache(LoginSession{.phone = kLoginManagerPhone, .isLoggedIn = true}.toJson());
        // Loading before the hold is set gives the manager a session; without one the updates
        // below would do nothing.
        QCOMPARE(awaitTask(manager.loadLoginState()), true);

        store.holdFirstWrite = true;
        // Both updates are started before either is awaited, so the second is called while the
        // first is still under way.
        QCoro::Task<> older = manager.updateCurrentLedger(QStringLiteral("旧账本"));
        QCoro::Task<> newer = manager.updateCurrentLedger(QStringLiteral("新账本"));
        // Turns the event loop until the first write has reached the store. Releasing it earlier
        // would leave nothing held.
        QTRY_VERIFY(store.release.future().isStarted());
        // Gives the newer update time to overtake. If writes didn't wait for each other, it could
        // reach the file here and the older one would overwrite it after the release.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        store.release.finish();
        // Both tasks are awaited, so neither is still writing when the file is read.
        loginManagerRun(std::move(newer));
        loginManagerRun(std::move(older));
        QCOMPARE(LoginSession::fromJson(decryptedCache()).currentLedger, QStringLiteral("新账本"));
    }

    void secureStoreKeepsTheTokensOutOfTheFile() {
        MemorySecureStore store;
        {
            SecureLoginManager manager(&store);
            signIn(manager);
            // The token fields read back as empty from the file while the nickname is still there:
            // only tokens move to the store.
            const LoginSession inFile = LoginSession::fromJson(decryptedCache());
            QCOMPARE(inFile.accessToken, QString());
            QCOMPARE(inFile.refreshTokenExpire, QString());
            QCOMPARE(inFile.nickname, QStringLiteral("小禾"));
            QCOMPARE(store.values.value(QStringLiteral("moss_tally_access_token")), QStringLiteral("acc-1"));
            QCOMPARE(store.values.value(QStringLiteral("moss_tally_refresh_token_expire")),
                     QStringLiteral("2027-01-13 09:30:00"));
        }
        SecureLoginManager manager(&store);
        // The manager that signed in is gone, so the tokens found below must have been put
        // together from the store and the rest from the file.
        QCOMPARE(awaitTask(manager.loadLoginState()), true);
        QCOMPARE(manager.session()->refreshToken, QStringLiteral("ref-1"));
        QCOMPARE(manager.session()->accessTokenExpire, QStringLiteral("2026-12-14 11:30:00"));

        loginManagerRun(manager.clearLoginState());
        // Signing out has to remove the expiry entries as well as the tokens themselves.
        QVERIFY(store.values.isEmpty());

        // An unreadable store reads as empty tokens.
        store.failReads = true;
        // Plants a token, so the empty value expected below can come only from the failed read and
        // not from a missing entry.
        store.values.insert(QStringLiteral("moss_tally_refresh_token"), QStringLiteral("x"));
        LogCapture capture;
        SecureLoginManager reader(&store);
        // The session was cleared above, so the result is false with or without the store. What
        // the failure must show is the empty token and the single warning.
        QCOMPARE(awaitTask(reader.loadLoginState()), false);
        QCOMPARE(reader.session()->refreshToken, QString());
        QCOMPARE(
            capture
                .linesContaining(QStringLiteral("⚠️ 读取安全存储令牌失败: 钥匙串不可用"))
                .size(),
            1);
    }

    void failedWriteKeepsTheNewSessionInMemory() {
        LoginManager manager;
        signIn(manager);
        // Something that is no file stands where the cache goes.
        QVERIFY(QFile::remove(LoginManager::cacheFilePath()));
        // Makes a directory with content at the cache path, which the file's replacing write can't
        // move aside. The file has to be removed first, or the directory couldn't be created.
        QVERIFY(QDir().mkpath(LoginManager::cacheFilePath() + QStringLiteral("/x")));
        LogCapture capture;
        // The write error doesn't reach the caller: the call finishes, the new nickname stands in
        // memory, and only the log tells that the file was not written.
        loginManagerRun(manager.saveLoginState(kLoginManagerPhone, {.nickname = QStringLiteral("禾苗")}));
        QCOMPARE(manager.session()->nickname, QStringLiteral("禾苗"));
        QVERIFY(QFileInfo(LoginManager::cacheFilePath() + QStringLiteral("/x")).isDir());
        QCOMPARE(capture.linesContaining(QStringLiteral("❌ 写入登录缓存失败：")).size(), 1);
        // The success message must not follow a failed write.
        QCOMPARE(capture.linesContaining(QStringLiteral("📦 登录信息已缓存")).size(), 0);

        // Empties the capture so that the counts below belong to the clear alone.
        capture.clear();
        loginManagerRun(manager.clearLoginState());
        // Signing out takes effect in memory even if the file can't be updated. The failure is
        // logged as an ignored optional step, without the message that the cache was cleared.
        QCOMPARE(manager.session()->isLoggedIn, false);
        QCOMPARE(capture.linesContaining(QStringLiteral("本地登录缓存可选操作失败（已忽略）：")).size(), 1);
        QCOMPARE(capture.linesContaining(QStringLiteral("📦 登录缓存已清除")).size(), 0);
    }
};

// Registers the class with the test runner in the unit group. The moc include after it is needed
// because a Q_OBJECT class declared in a .cpp file has its meta-object code compiled in that same
// file.
MOSS_TEST(TestLoginManager, unit)
#include "test_login_manager.moc"
