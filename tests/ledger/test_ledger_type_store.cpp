/*
 * Tests the per-phone cache of ledger kinds and share permissions, and the guard that refuses
 * writes to ledgers shared read-only. A store test usually serves a list, awaits ensureLoaded, and
 * compares the static lookups by name or id with the served rows; later ones cover reloads,
 * invalidation and reads that overlap. The guard is tested from the bottom up: the path rule, the
 * target rule, then the check installed into HttpService. Store and hooks are static, so the tests
 * depend on init and cleanup giving each of them a fresh environment.
 */
#include "core/foundation/net/http_service.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ledger/ledger_type_store_wire.h"
#include "core/ledger/ledger_write_guard.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The list paths end in the phone number, so a phone and its path have to be changed together.
const QString kLedgerTypeStorePhone = QStringLiteral("13800138000");
const QString kLedgerTypeStoreListPath = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kLedgerTypeStoreOtherPhone = QStringLiteral("13900139000");
const QString kOtherListPath = QStringLiteral("/mosstally/ledger/list/13900139000");

// Kinds: own ledgers with and without a type, and shared rows that never have one.
Json kindList() {
    // Own row 3 and shared row 4 have the same name, to show which one a lookup by name picks. Row
    // 2 is personal although its name alone would count as business before a read. Row 6 claims to
    // be business but is shared, and row 8 gives a type to "全部", the name that stands for all
    // ledgers.
    return Json::parse(R"([
        {"id": 1, "name": "私人", "ledger_type": "personal"},
        {"id": 2, "name": "个体户", "ledger_type": "personal"},
        {"id": 3, "name": "店铺", "ledger_type": "business"},
        {"id": 4, "name": "店铺", "is_shared": true, "share_permission": "read", "ledger_type": "personal"},
        {"id": 5, "name": " 摊位 ", "ledger_type": "BUSINESS"},
        {"id": 6, "name": "共享店", "is_shared": true, "share_permission": "write", "ledger_type": "business"},
        {"id": 7, "name": "旅行"},
        {"id": 8, "name": "全部", "ledger_type": "business"}
    ])");
}

// A list with every kind of row the service sends.
Json ledgerTypeStoreLedgerList() {
    // Shared row 6 has the name of own row 1, so only its id leads to it. Rows 8 and 9 share one
    // name with different permissions. The row with id 0 has the text "true" where a boolean
    // belongs. The rows after it, down to the bare string, must not keep the others from being
    // read.
    return Json::parse(R"([
        {"id": 1, "name": "私人", "ledger_type": "personal"},
        {"id": "2", "name": "个体户", "ledger_type": " Business "},
        {"id": 5, "name": "家庭", "is_shared": true, "share_permission": "read"},
        {"id": 6, "name": "私人", "is_shared": true, "share_permission": "read"},
        {"id": 7, "name": "店铺", "is_shared": true, "share_permission": " write "},
        {"id": 8, "name": "合伙", "is_shared": true, "share_permission": "read"},
        {"id": 9, "name": "合伙", "is_shared": true, "share_permission": "WRITE"},
        {"id": 0, "name": "旧账", "is_shared": "true", "share_permission": "read"},
        {"id": 3, "name": "全部"},
        {"id": 4, "name": "  "},
        "junk"
    ])");
}

// The permission as the list gives it, read at the boundary.
LedgerScopeInfo scope(std::optional<qint64> id, bool shared, const QString& permission) {
    // Builds expected values with the same permission reader that permissionAndKindTexts checks.
    // Own ledgers pass an empty text, which becomes SharePermission::none.
    return LedgerScopeInfo{id, shared, sharePermissionFromText(permission)};
}

struct FakeSession {
    bool currentLedgerShared = false;
};

// The shape of the login manager that the current-ledger rule reads.
struct FakeLoginManager {
    // Empty means that nobody is signed in.
    std::optional<FakeSession> current;
    SharePermission permission = SharePermission::none;
    const std::optional<FakeSession>& session() const { return current; }
    bool userCurrentLedgerCanWrite() const {
        // Without a session, or on an own ledger, the permission is not looked at. On a shared
        // ledger only write allows writing, so read and none both refuse.
        return !current || !current->currentLedgerShared || permission == SharePermission::write;
    }
};

}  // namespace

// Lets the "expected" column of scopesByName_data carry this type through the test data table.
Q_DECLARE_METATYPE(std::optional<LedgerScopeInfo>)

class TestLedgerTypeStore : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment;
    std::optional<LogCapture> log;
    std::unique_ptr<FakeService> service;
    std::unique_ptr<FakeServiceSettings> settings;

    // Serving again replaces the reply for later requests, which is how a test changes the list
    // between two reads.
    void serveList(const Json& list) {
        service->on("GET", kLedgerTypeStoreListPath, FakeReply::envelope(1000, list));
    }

private slots:
    // QtTest calls this before each data row too, so rows share neither cache nor request counts.
    void init() {
        environment.emplace();
        log.emplace(LogLevel::info);
        service = std::make_unique<FakeService>();
        settings = std::make_unique<FakeServiceSettings>(*service);
    }

    void cleanup() {
        // The reverse order of init: the settings were built on the service, and both were built
        // inside the environment.
        settings.reset();
        service.reset();
        log.reset();
        environment.reset();
    }

    void writePaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("write");
        // Accounting paths are matched by prefix, so even the bare "/mosstally/api/acct/" counts
        // as a write. "backup/restore" shows that exempting "backup" does not exempt what lies
        // below it.
        for (const char* path :
             {"/mosstally/record/save", "/mosstally/record/update", "/mosstally/record/delete",
              "/mosstally/category/add", "/mosstally/category/delete", "/mosstally/attachment/upload",
              "/mosstally/attachment/library/upload", "/mosstally/attachment/rename",
              "/mosstally/attachment/delete", "/mosstally/attachment/reference",
              "/mosstally/attachment/unreference", "/mosstally/api/acct/voucher/save",
              "/mosstally/api/acct/period/close", "/mosstally/api/acct/",
              "/mosstally/api/acct/backup/restore"})
            QTest::newRow(path) << QString::fromLatin1(path) << true;
        // The two exports and the plain backup are exempt from the accounting prefix, and the
        // prefix needs its final slash. Outside accounting the whole path has to match:
        // "/mosstally/record/save/" has one slash too many and "mosstally/record/save" one too
        // few.
        for (const char* path :
             {"/mosstally/api/acct/report/export", "/mosstally/api/acct/archive/export",
              "/mosstally/api/acct/backup", "/mosstally/api/acct", "/mosstally/record/save/",
              "/mosstally/record/list/13800138000", "/mosstally/ledger/add", "mosstally/record/save"})
            QTest::newRow(path) << QString::fromLatin1(path) << false;
    }
    void writePaths() {
        QFETCH(QString, path);
        QFETCH(bool, write);
        QCOMPARE(isLedgerWritePath(path), write);
    }

    // The rows fix an order of three steps: a usable ledger name decides alone, then a usable
    // ledger_id, and only when neither is given does the state of the current ledger decide.
    void writeTarget_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("currentReadOnly");
        QTest::addColumn<bool>("readOnly");
        // Read-only shared: the name "共享只读" and the id 9.
        QTest::newRow("named read-only") << QByteArray(R"({"ledger":"共享只读"})") << false << true;
        QTest::newRow("named read-only, trimmed")
            << QByteArray(R"({"ledger":"  共享只读 "})") << false << true;
        // The named ledger counts, not the one that is open: "私人" is writable, so the read-only
        // current ledger does not matter.
        QTest::newRow("named own while current read-only")
            << QByteArray(R"({"ledger":"私人"})") << true << false;
        QTest::newRow("all while current writable") << QByteArray(R"({"ledger":"全部"})") << false << false;
        // "全部" names no single ledger, so the answer follows currentReadOnly, here true and in the
        // row above false.
        QTest::newRow("all while current read-only") << QByteArray(R"({"ledger":"全部"})") << true << true;
        QTest::newRow("nothing named, current read-only") << QByteArray("{}") << true << true;
        QTest::newRow("nothing named, current writable") << QByteArray("{}") << false << false;
        // Trimming leaves nothing of the name, so it is treated as missing and the current ledger
        // decides.
        QTest::newRow("blank name falls back") << QByteArray(R"({"ledger":"  "})") << true << true;
        QTest::newRow("read-only id") << QByteArray(R"({"ledger_id":9})") << false << true;
        // The text "9" has to be turned into the number 9 before byId can match it.
        QTest::newRow("read-only id as text") << QByteArray(R"({"ledger_id":"9"})") << false << true;
        QTest::newRow("own id while current read-only") << QByteArray(R"({"ledger_id":1})") << true << false;
        // An id of 0 is treated as absent, so the read-only current ledger decides.
        QTest::newRow("id 0 names nothing") << QByteArray(R"({"ledger_id":0})") << true << true;
        // The id 9 alone would give true, but the name "私人" is looked at first and is not
        // read-only, so the result is false.
        QTest::newRow("name wins over id")
            << QByteArray(R"({"ledger":"私人","ledger_id":9})") << false << false;
        // Here the name is skipped because it means all ledgers, and id 9 decides although the
        // current ledger is writable.
        QTest::newRow("all with read-only id")
            << QByteArray(R"({"ledger":"全部","ledger_id":9})") << false << true;
    }
    void writeTarget() {
        QFETCH(QByteArray, body);
        QFETCH(bool, currentReadOnly);
        QFETCH(bool, readOnly);
        // Both checks compare exactly. Trimming names and reading ids from text is therefore left
        // to the function under test.
        const auto byName = [](const QString& name) { return name == u"共享只读"; };
        const auto byId = [](qint64 id) { return id == 9; };
        QCOMPARE(isLedgerWriteTargetReadOnlyShared(json::parse(body).value(), currentReadOnly, byName, byId),
                 readOnly);
    }

    // With empty check functions a body that names a ledger is never found read-only, not even
    // while the current one is. The current ledger still decides when the body names none.
    void writeTargetWithoutChecks() {
        QVERIFY(!isLedgerWriteTargetReadOnlyShared(Json({{"ledger", "共享只读"}}), false, {}, {}));
        QVERIFY(!isLedgerWriteTargetReadOnlyShared(Json({{"ledger_id", 9}}), true, {}, {}));
        QVERIFY(isLedgerWriteTargetReadOnlyShared(Json::object(), true, {}, {}));
    }

    // An empty optional means the name is unknown to the store. That differs from a scope without
    // an id, which is a known ledger.
    void scopesByName_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<LedgerScopeInfo>>("expected");
        QTest::newRow("own ledger") << kLedgerTypeStorePhone << "私人" << std::optional(scope(1, false, ""));
        // Two conversions at once: the row gives its id as the text "2", and the name is asked for
        // with blanks around it.
        QTest::newRow("id as text, trimmed name")
            << kLedgerTypeStorePhone << " 个体户 " << std::optional(scope(2, false, ""));
        QTest::newRow("shared read") << kLedgerTypeStorePhone << "家庭"
                                     << std::optional(scope(5, true, "read"));
        QTest::newRow("shared write trimmed")
            << kLedgerTypeStorePhone << "店铺" << std::optional(scope(7, true, "write"));
        // Rows 8 and 9 are both "合伙"; the lookup returns id 8 with read, the earlier one.
        // isReadOnlySharedLedger judges this name differently, by looking for a row that grants
        // write.
        QTest::newRow("first shared row wins")
            << kLedgerTypeStorePhone << "合伙" << std::optional(scope(8, true, "read"));
        // Only a real boolean marks a row as shared, so the text "true" leaves it an own ledger
        // and its "read" is dropped. The id 0 becomes no id.
        QTest::newRow("id 0 and text true")
            << kLedgerTypeStorePhone << "旧账" << std::optional(scope(std::nullopt, false, ""));
        QTest::newRow("all") << kLedgerTypeStorePhone << "全部" << std::optional<LedgerScopeInfo>();
        QTest::newRow("unknown") << kLedgerTypeStorePhone << "别的" << std::optional<LedgerScopeInfo>();
        // The name exists, but only in the list of the first phone: the cache keeps phones apart.
        QTest::newRow("other phone") << "13900139000"
                                     << "私人" << std::optional<LedgerScopeInfo>();
        QTest::newRow("empty phone") << ""
                                     << "私人" << std::optional<LedgerScopeInfo>();
    }
    void scopesByName() {
        QFETCH(QString, phone);
        QFETCH(QString, name);
        QFETCH(std::optional<LedgerScopeInfo>, expected);
        serveList(ledgerTypeStoreLedgerList());
        // scopeOf answers at once from what is stored and does not read by itself, so the load has
        // to finish first.
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QCOMPARE(LedgerTypeStore::scopeOf(phone, name), expected);
    }

    // A name can stand for several rows while an id stands for one. By name, a ledger is read-only
    // only if no own ledger has that name and no shared row of that name grants write. By id, the
    // permission of that one row decides. So "合伙" is not read-only by name, yet id 8 is and id 9
    // is not.
    void readOnlySharedNamesAndIds() {
        serveList(ledgerTypeStoreLedgerList());
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral(" 家庭 ")));
        // A shared ledger named like one of the user's own is judged as the own one.
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("私人")));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("店铺")));
        // One owner shares "合伙" with write permission.
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("合伙")));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(QString(), QStringLiteral("家庭")));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("全部")));

        // The shared "私人" that its own namesake hides from lookups by name.
        QCOMPARE(LedgerTypeStore::scopeOfId(kLedgerTypeStorePhone, 6), std::optional(scope(6, true, "read")));
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedgerId(kLedgerTypeStorePhone, 6));
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedgerId(kLedgerTypeStorePhone, 8));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedgerId(kLedgerTypeStorePhone, 9));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedgerId(kLedgerTypeStorePhone, 1));
        // An id the list does not contain is not judged read-only.
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedgerId(kLedgerTypeStorePhone, 42));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedgerId(QStringLiteral("13900139000"), 6));
        // The list does contain a row with id 0, but 0 is no id to look up.
        QCOMPARE(LedgerTypeStore::scopeOfId(kLedgerTypeStorePhone, 0), std::optional<LedgerScopeInfo>());
    }

    void loadsOncePerPhoneUnlessForced() {
        serveList(ledgerTypeStoreLedgerList());
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 1);
        // The second argument forces a new read although the phone is already loaded.
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone, true));
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 2);
        // An empty phone sends nothing. The total over all paths is checked, so a request to some
        // other path would show up too.
        awaitTask(LedgerTypeStore::ensureLoaded(QString()));
        QCOMPARE(service->requests().size(), 2);
    }

    // A reload replaces the stored rows as a whole: the permission of ledger 5 changes under both
    // its name and its id, and the new ledger 11 appears.
    void forcedReloadFollowsChangedShares() {
        serveList(ledgerTypeStoreLedgerList());
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("家庭")));
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedgerId(kLedgerTypeStorePhone, 5));

        serveList(Json::parse(R"([{"id": 1, "name": "私人"},
                                  {"id": 5, "name": "家庭", "is_shared": true, "share_permission": "write"},
                                  {"id": 11, "name": "新共享", "is_shared": true, "share_permission": "read"}])"));
        // Without forcing, the phone would count as loaded and the old permissions would stay.
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone, true));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("家庭")));
        QCOMPARE(LedgerTypeStore::scopeOf(kLedgerTypeStorePhone, QStringLiteral("家庭")),
                 std::optional(scope(5, true, "write")));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedgerId(kLedgerTypeStorePhone, 5));
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("新共享")));
    }

    void failedReadIsLoggedAndReadAgain_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("<html>502 Bad Gateway</html>");
        // This body is valid JSON with the success code, but its data is an object where the list
        // itself is expected. It has to be treated like an unreadable reply.
        QTest::newRow("data not a list") << QByteArray(R"({"code":1000,"data":{"list":[]}})");
    }
    void failedReadIsLoggedAndReadAgain() {
        QFETCH(QByteArray, body);
        service->on("GET", kLedgerTypeStoreListPath, FakeReply::raw(body, "text/html", 502));
        LogCapture capture;
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        // Exactly one warning per failed read. The two checks below look for pieces of the log
        // line's JSON text, so they also depend on how the line is written out, without blanks
        // after the colons.
        const QStringList warnings =
            capture.linesContaining(QStringLiteral("账本属性读取失败，按过渡口径判定"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(QStringLiteral("\"level\":\"WARN\"")));
        QVERIFY(warnings.first().contains(QStringLiteral("\"error\":")));
        QCOMPARE(LedgerTypeStore::scopeOf(kLedgerTypeStorePhone, QStringLiteral("私人")),
                 std::optional<LedgerScopeInfo>());

        // A failed read leaves the phone unread, so the next call asks again without being forced.
        // That makes two requests in all.
        serveList(ledgerTypeStoreLedgerList());
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 2);
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("家庭")));
    }

    // The dropped connection must not escape from the task as an exception. It ends in the same
    // single warning as an unreadable reply.
    void transportFailureIsCaught() {
        service->on("GET", kLedgerTypeStoreListPath, FakeReply::dropped());
        LogCapture capture;
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QCOMPARE(capture.linesContaining(QStringLiteral("账本属性读取失败")).size(), 1);
    }

    // The counterpart of failedReadIsLoggedAndReadAgain: this reply is a readable envelope with an
    // error code and null data, and it marks the phone as loaded, so the second call sends
    // nothing. The HTTP status does not make the difference, since both tests serve an error
    // status.
    void replyWithoutListCountsAsRead() {
        service->on("GET", kLedgerTypeStoreListPath,
                    FakeReply::envelope(5001, nullptr, QStringLiteral("服务异常"), 500));
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 1);
    }

    // The texts of the service become values at the boundary; unreadable permissions never write.
    void permissionAndKindTexts_data() {
        // Each text goes through both readers and so has two expected results. "write" is no kind
        // and falls back to personal; " Business " is no permission and falls back to read. The
        // enums travel as int, so they need no registration as column types.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("kind");
        QTest::newRow("write") << "write" << int(SharePermission::write) << int(LedgerKind::personal);
        QTest::newRow("write padded, capitals")
            << " WRITE " << int(SharePermission::write) << int(LedgerKind::personal);
        QTest::newRow("read") << "read" << int(SharePermission::read) << int(LedgerKind::personal);
        // A text that is present but unknown gives read, the weaker permission, while an empty one
        // gives none.
        QTest::newRow("unknown") << "owner" << int(SharePermission::read) << int(LedgerKind::personal);
        QTest::newRow("empty") << "" << int(SharePermission::none) << int(LedgerKind::personal);
        QTest::newRow("business") << " Business " << int(SharePermission::read) << int(LedgerKind::business);
    }
    void permissionAndKindTexts() {
        QFETCH(QString, text);
        QFETCH(int, permission);
        QFETCH(int, kind);
        QCOMPARE(int(sharePermissionFromText(text)), permission);
        QCOMPARE(int(ledgerKindFromText(text)), kind);
        // Writing a permission as text and reading it back must return the same value. The rows
        // take none, read and write through this.
        QCOMPARE(sharePermissionFromText(sharePermissionText(SharePermission(permission))),
                 SharePermission(permission));
    }

    void kinds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("business");
        // Row 3 (own, business) decides, not row 4 (shared, personal).
        QTest::newRow("own business beats a shared row of the same name") << "店铺" << true;
        QTest::newRow("kind of a padded row") << "摊位" << true;
        QTest::newRow("asked with blanks") << " 店铺 " << true;
        // Before a read this name counts as business, as kindsBeforeAnyRead shows. Once loaded,
        // the type in the row overrules the name.
        QTest::newRow("个体户 made personal") << "个体户" << false;
        // The row says business, but the type of a shared row is ignored.
        QTest::newRow("shared rows have no kind") << "共享店" << false;
        QTest::newRow("no type given") << "旅行" << false;
        QTest::newRow("all") << "全部" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unknown") << "别的" << false;
    }
    void kinds() {
        QFETCH(QString, name);
        QFETCH(bool, business);
        serveList(kindList());
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QCOMPARE(LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, name), business);
    }

    // An own row hides a shared one of the same name for scope, read-only state and kind alike. If
    // the shared row 4 won here, the user's own shop would turn read-only.
    void ownRowBeatsSharedRowOfTheSameName() {
        serveList(kindList());
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QCOMPARE(LedgerTypeStore::scopeOf(kLedgerTypeStorePhone, QStringLiteral("店铺")),
                 std::optional(scope(3, false, "")));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("店铺")));
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("店铺")));
        // The shared one is still known by its id.
        QCOMPARE(LedgerTypeStore::scopeOfId(kLedgerTypeStorePhone, 4), std::optional(scope(4, true, "read")));
    }

    // Until a list is read, the kind is guessed from the name: "个体户", trimmed and even without a
    // phone, is business, and the other names are not. Asking must not start a read, so the
    // request count stays 0.
    void kindsBeforeAnyRead() {
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("个体户")));
        QVERIFY(LedgerTypeStore::isBusiness(QString(), QStringLiteral(" 个体户 ")));
        QVERIFY(!LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("店铺")));
        QVERIFY(!LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("全部")));
        QCOMPARE(service->requests().size(), 0);
    }

    void invalidateForgetsOnePhoneAndRaisesTheRevisionOnce() {
        serveList(kindList());
        service->on("GET", kOtherListPath, FakeReply::envelope(1000, ledgerTypeStoreLedgerList()));
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStoreOtherPhone));
        // Created after both loads, so it counts only what invalidate causes.
        QSignalSpy changed(&LedgerTypeStore::revisionSignal(), &LedgerTypeRevision::changed);
        // Loading two phones has not raised the revision.
        QCOMPARE(LedgerTypeStore::revision(), 0);

        LedgerTypeStore::invalidate(kLedgerTypeStorePhone);
        QCOMPARE(LedgerTypeStore::revision(), 1);
        QCOMPARE(changed.size(), 1);
        // The signal carries the new revision number.
        QCOMPARE(changed.first().first().toInt(), 1);
        // With its row forgotten, "店铺" is judged by name alone again and is no longer business.
        QVERIFY(!LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("店铺")));
        QCOMPARE(LedgerTypeStore::scopeOf(kLedgerTypeStorePhone, QStringLiteral("店铺")),
                 std::optional<LedgerScopeInfo>());
        QCOMPARE(LedgerTypeStore::scopeOfId(kLedgerTypeStorePhone, 3), std::optional<LedgerScopeInfo>());
        // The other phone keeps everything.
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStoreOtherPhone, QStringLiteral("家庭")));
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerTypeStoreOtherPhone, QStringLiteral("个体户")));
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedgerId(kLedgerTypeStoreOtherPhone, 5));

        // Not read any more: the next call reads again; the other phone's does not.
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        // The first phone now has two requests and the other still one, because invalidating
        // touched only the phone it was given.
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStoreOtherPhone));
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 2);
        QCOMPARE(service->countOf("GET", kOtherListPath), 1);
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("店铺")));
        // Reading again after an invalidation is not announced as another change; the invalidation
        // already was.
        QCOMPARE(changed.size(), 1);

        // An empty phone changes nothing: neither the revision nor the signal count moves.
        LedgerTypeStore::invalidate(QString());
        QCOMPARE(LedgerTypeStore::revision(), 1);
        QCOMPARE(changed.size(), 1);
    }

    // A refresh is an invalidation followed by a read: one signal and one further request. The new
    // list replaces the old one, so both the old name "店铺" and the shared id 4 are gone.
    void refreshReadsAgainAfterInvalidating() {
        serveList(kindList());
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QSignalSpy changed(&LedgerTypeStore::revisionSignal(), &LedgerTypeRevision::changed);
        // The ledger was renamed on the settings screen.
        serveList(Json::parse(R"([{"id": 3, "name": "新店", "ledger_type": "business"}])"));
        awaitTask(LedgerTypeStore::refresh(kLedgerTypeStorePhone));
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 2);
        QCOMPARE(changed.size(), 1);
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("新店")));
        QCOMPARE(LedgerTypeStore::scopeOf(kLedgerTypeStorePhone, QStringLiteral("店铺")),
                 std::optional<LedgerScopeInfo>());
        QCOMPARE(LedgerTypeStore::scopeOfId(kLedgerTypeStorePhone, 4), std::optional<LedgerScopeInfo>());
    }

    // A list a screen read anyway: the cache takes it, and raises the revision only when the list
    // says something new of the phone's ledgers (a share granted write, added or withdrawn).
    void noteLedgerListFollowsChangedShares() {
        // The two signals are kept apart: loaded reports that a phone's list has arrived, changed
        // that something known before is no longer true.
        QSignalSpy changed(&LedgerTypeStore::revisionSignal(), &LedgerTypeRevision::changed);
        QSignalSpy loaded(&LedgerTypeStore::revisionSignal(), &LedgerTypeRevision::loaded);
        // Not read yet: filled, nothing announced as changed.
        noteLedgerList(kLedgerTypeStorePhone, ledgerTypeStoreLedgerList());
        QVERIFY(LedgerTypeStore::isLoaded(kLedgerTypeStorePhone));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0][0].toString(), kLedgerTypeStorePhone);
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedgerId(kLedgerTypeStorePhone, 5));
        // A noted list counts as a read, so this call finds the phone loaded and sends nothing.
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 0);

        // The same list again: nothing changes.
        noteLedgerList(kLedgerTypeStorePhone, ledgerTypeStoreLedgerList());
        QCOMPARE(changed.size(), 0);

        // "家庭" granted write, "合伙" withdrawn, "新共享" shared since.
        const Json next = Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": "2", "name": "个体户", "ledger_type": " Business "},
            {"id": 5, "name": "家庭", "is_shared": true, "share_permission": "write"},
            {"id": 6, "name": "私人", "is_shared": true, "share_permission": "read"},
            {"id": 7, "name": "店铺", "is_shared": true, "share_permission": " write "},
            {"id": 12, "name": "新共享", "is_shared": true, "share_permission": "read"}])");
        // Three shares differ from the stored list, but one call raises the revision once, from 0
        // to 1.
        noteLedgerList(kLedgerTypeStorePhone, next);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(LedgerTypeStore::revision(), 1);
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedgerId(kLedgerTypeStorePhone, 5));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("家庭")));
        QCOMPARE(LedgerTypeStore::scopeOf(kLedgerTypeStorePhone, QStringLiteral("新共享")),
                 std::optional(scope(12, true, "read")));
        // Both "合伙" rows are missing from the new list, so the name and the id 8 have to disappear
        // together.
        QCOMPARE(LedgerTypeStore::scopeOf(kLedgerTypeStorePhone, QStringLiteral("合伙")),
                 std::optional<LedgerScopeInfo>());
        QCOMPARE(LedgerTypeStore::scopeOfId(kLedgerTypeStorePhone, 8), std::optional<LedgerScopeInfo>());
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("个体户")));

        // Anything but a list, and an empty phone, are ignored.
        noteLedgerList(kLedgerTypeStorePhone, Json::object());
        noteLedgerList(QString(), Json::array());
        QCOMPARE(changed.size(), 1);
        // The ignored calls must not clear anything either: ledger 12 from the last real list is
        // still there.
        QVERIFY(LedgerTypeStore::scopeOfId(kLedgerTypeStorePhone, 12).has_value());
    }

    // Listeners run while the phone is not yet read again, and a read they start is their own.
    void listenerSeesTheInvalidatedStore() {
        serveList(kindList());
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        // Optional, so that a listener that never ran (empty) can be told from one that saw false.
        std::optional<bool> businessSeen;
        // Ends the connection with this test. The sender is static and outlives it, while the
        // lambda refers to the local businessSeen. Being declared after that variable, context is
        // destroyed before it.
        QObject context;
        QObject::connect(
            &LedgerTypeStore::revisionSignal(), &LedgerTypeRevision::changed, &context, [&businessSeen] {
                businessSeen = LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("店铺"));
            });
        awaitTask(LedgerTypeStore::refresh(kLedgerTypeStorePhone));
        // During the signal the old rows are gone and the new ones not yet there, so "店铺" is
        // judged by name and is not business. When refresh has finished it is business again.
        QCOMPARE(businessSeen, std::optional(false));
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("店铺")));
    }

    void concurrentCallsShareOneRead() {
        serveList(kindList());
        // Tasks start at once; none has its reply yet.
        QCoro::Task<> first = LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone);
        QCoro::Task<> second = LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone);
        // Even a forced call joins a read that is still on its way instead of sending a second
        // request.
        QCoro::Task<> forced = LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone, true);
        // Awaiting the second call first is deliberate: it shows that a caller that joined does
        // not resume before the rows are stored.
        awaitTask(std::move(second));
        // The joined read has stored its rows by the time a caller that joined it resumes.
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("店铺")));
        awaitTask(std::move(first));
        awaitTask(std::move(forced));
        // One request served all three calls.
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 1);
        // Another phone has a read of its own.
        service->on("GET", kOtherListPath, FakeReply::envelope(1000, ledgerTypeStoreLedgerList()));
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStoreOtherPhone));
        QCOMPARE(service->countOf("GET", kOtherListPath), 1);
    }

    void readStartedBeforeInvalidateStoresNothing() {
        serveList(Json::parse(R"([{"id": 3, "name": "旧名", "ledger_type": "business"},
                                  {"id": 9, "name": "只读", "is_shared": true, "share_permission": "read"}])"));
        // The request goes out as soon as the task is created, but its reply can only arrive once
        // the event loop runs, in awaitTask below. That leaves room to invalidate in between.
        QCoro::Task<> stale = LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone);
        // "旧名" is renamed while the list is on its way.
        LedgerTypeStore::invalidate(kLedgerTypeStorePhone);
        // The overtaken read still completes, so whoever awaits it is not left hanging; it just
        // stores nothing. Otherwise the old name would come back after the rename.
        awaitTask(std::move(stale));
        QCOMPARE(LedgerTypeStore::scopeOf(kLedgerTypeStorePhone, QStringLiteral("旧名")),
                 std::optional<LedgerScopeInfo>());
        QVERIFY(!LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("旧名")));
        QVERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kLedgerTypeStorePhone, QStringLiteral("只读")));
        QCOMPARE(LedgerTypeStore::scopeOfId(kLedgerTypeStorePhone, 9), std::optional<LedgerScopeInfo>());

        // The phone counts as unread: the next call reads the renamed list.
        serveList(Json::parse(R"([{"id": 3, "name": "新名", "ledger_type": "business"}])"));
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        // One request for the overtaken read and one for this call, which was not forced.
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 2);
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("新名")));
        QCOMPARE(LedgerTypeStore::scopeOf(kLedgerTypeStorePhone, QStringLiteral("旧名")),
                 std::optional<LedgerScopeInfo>());
    }

    // After an invalidation a read already on its way no longer counts as current, so a new call
    // must start its own; joining would leave the phone unread.
    void callAfterInvalidateDoesNotJoinTheStaleRead() {
        serveList(kindList());
        QCoro::Task<> stale = LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone);
        LedgerTypeStore::invalidate(kLedgerTypeStorePhone);
        QCoro::Task<> fresh = LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone);
        awaitTask(std::move(fresh));
        // Both tasks are awaited, so the checks below hold after the overtaken read has ended too.
        awaitTask(std::move(stale));
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 2);
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerTypeStorePhone, QStringLiteral("店铺")));
        // Still two requests: the end of the overtaken read has not undone the loaded state set by
        // the newer one.
        awaitTask(LedgerTypeStore::ensureLoaded(kLedgerTypeStorePhone));
        QCOMPARE(service->countOf("GET", kLedgerTypeStoreListPath), 2);
    }

    // The HTTP client's guard as installed, over its hooks: the current ledger is shared read-only
    // or not; "共享只读" (and "123") are read-only by name.
    void guardEdgeCases_data() {
        // Each row passes through the path rule first and the target rule second, so refused is
        // true only for a write path whose target is read-only.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("currentReadOnly");
        QTest::addColumn<bool>("refused");
        QTest::newRow("report export never refused")
            << "/mosstally/api/acct/report/export" << QByteArray("{}") << true << false;
        QTest::newRow("archive export never refused")
            << "/mosstally/api/acct/archive/export" << QByteArray("{}") << true << false;
        QTest::newRow("backup never refused")
            << "/mosstally/api/acct/backup" << QByteArray("{}") << true << false;
        // This path is not listed in writePaths_data; it is caught by the accounting prefix alone,
        // and with no ledger in the body the current one decides.
        QTest::newRow("other accounting write, current read-only")
            << "/mosstally/api/acct/voucher/post" << QByteArray("{}") << true << true;
        QTest::newRow("other accounting write, current writable")
            << "/mosstally/api/acct/voucher/post" << QByteArray("{}") << false << false;
        QTest::newRow("all, current read-only")
            << "/mosstally/record/save" << QByteArray(R"({"ledger":"全部"})") << true << true;
        QTest::newRow("all, current writable")
            << "/mosstally/record/save" << QByteArray(R"({"ledger":"全部"})") << false << false;
        // The body's "name" belongs to the category and is not taken for a ledger name, so the
        // current ledger decides.
        QTest::newRow("no ledger, current read-only")
            << "/mosstally/category/add" << QByteArray(R"({"name":"猫粮"})") << true << true;
        QTest::newRow("named read-only, current writable")
            << "/mosstally/record/update" << QByteArray(R"({"ledger":"共享只读"})") << false << true;
        // The number 123 is handed to the name hook as the text "123", which the hook in
        // guardEdgeCases calls read-only. The next row, with 124, shows that numbers are not
        // refused as such.
        QTest::newRow("number compared as its text")
            << "/mosstally/record/save" << QByteArray(R"({"ledger":123})") << false << true;
        QTest::newRow("other number")
            << "/mosstally/record/save" << QByteArray(R"({"ledger":124})") << false << false;
        // Both the named and the current ledger are read-only here, yet nothing is refused,
        // because the path rule comes first.
        QTest::newRow("not a write path")
            << "/mosstally/ledger/rename" << QByteArray(R"({"ledger":"共享只读"})") << true << false;
    }
    void guardEdgeCases() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, currentReadOnly);
        QFETCH(bool, refused);
        installLedgerWriteGuard();
        // The hooks are static and can outlive this call, so the value is captured by copy, not by
        // reference.
        HttpService::currentLedgerReadOnly = [currentReadOnly] { return currentReadOnly; };
        HttpService::ledgerReadOnlyByName = [](const QString& name) {
            return name == u"共享只读" || name == u"123";
        };
        QCOMPARE(HttpService::isReadOnlyLedgerWrite(path, json::parse(body).value()), refused);
    }

    // With the hooks unset the guard lets writes through instead of failing. guardEdgeCases runs
    // earlier and sets the same static hooks, so this test depends on their being empty again by
    // now.
    void guardWithoutHooksRefusesNothing() {
        installLedgerWriteGuard();
        for (const char* path : {"/mosstally/record/save", "/mosstally/api/acct/voucher/post"})
            QVERIFY(!HttpService::isReadOnlyLedgerWrite(QString::fromLatin1(path),
                                                        Json({{"ledger", "共享只读"}})));
    }

    // The rule takes any manager of the right shape, so the small fake is enough. The steps walk
    // through its cases from signed out to a shared ledger with each permission.
    void currentLedgerRule() {
        FakeLoginManager manager;
        QVERIFY(!isCurrentLedgerReadOnlyShared(manager));
        manager.current = FakeSession{false};
        // The permission is read but the ledger is the user's own, so it must not matter.
        manager.permission = SharePermission::read;
        QVERIFY(!isCurrentLedgerReadOnlyShared(manager));
        manager.current = FakeSession{true};
        QVERIFY(isCurrentLedgerReadOnlyShared(manager));
        manager.permission = SharePermission::write;
        QVERIFY(!isCurrentLedgerReadOnlyShared(manager));
        // A shared ledger whose permission is missing is treated like a read-only one.
        manager.permission = SharePermission::none;
        QVERIFY(isCurrentLedgerReadOnlyShared(manager));
    }
};

// Registered as a unit test, as nothing here opens a window.
MOSS_TEST(TestLedgerTypeStore, unit)
#include "test_ledger_type_store.moc"
