/*
 * Checks the queue of unsent record saves, from its encrypted file to its upload, against a
 * scripted service. A typical test fills the queue through OfflineCache::addRecord, runs one queue
 * operation, one upload or a whole walk to its end, and then compares the decoded file, the
 * requests the service received and the captured log lines. Entries are told apart by their
 * client_request_id, so most results are compared as ordered lists of ids. The tests share the
 * queue's path, the clock and the HttpService hooks, so init has to build a new environment before
 * each test and cleanup takes it down in reverse order.
 */
#include "base/app_settings.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/security/encrypted_local_store.h"
#include "core/foundation/security/keys/local_keys.h"
#include "core/ledger/ledger_write_guard.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The scripted routes and the counts of received requests both use this path, so a mismatch would
// make the counts read zero.
const QString kOfflineCacheSavePath = QStringLiteral("/mosstally/record/save");
const QString kOfflineCachePhone = QStringLiteral("13800138000");
const QString kOfflineCacheOtherPhone = QStringLiteral("13900139000");
// The reason a failed decode gives. The damaged file test expects it word for word at the end of
// the removal error.
const QString kOfflineCacheTampered = QStringLiteral("本地缓存校验失败（内容被修改或损坏）");
// Expected once after a walk that empties the queue, and not at all when a refused entry stays
// behind.
const QString kAllUploaded = QStringLiteral("📦 离线缓存同步完成：所有记录已上传至服务器");

// A record save body as the records tab sends it.
Json offlineCacheSaveBody(const QString& requestId, const QString& phone = kOfflineCachePhone,
                          const QString& category = "餐饮") {
    // Holds none of the queue's bookkeeping fields, such as attempts or maybe_saved, so a test can
    // compare it whole with an untouched entry or with the body the service received.
    Json body = Json::object();
    body["phone"] = phone.toStdString();
    body["category"] = category.toStdString();
    body["amount"] = 12.5;
    body["description"] = "午饭";
    body["is_expense"] = true;
    body["is_posted"] = false;
    body["record_date"] = "2026-12-14";
    body["record_time"] = "09:30";
    body["client_request_id"] = requestId.toStdString();
    body["ledger"] = "私人";
    return body;
}

// Runs a task that returns nothing to its end.
void offlineCacheRun(QCoro::Task<> task) {
    // Wraps the task in one that yields a bool, which gives awaitTask a value to return. The task
    // is passed as a parameter and not captured, because parameters are moved into the coroutine's
    // own frame while captures stay in the lambda object. An exception from the inner task passes
    // through the co_await to the caller.
    auto done = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    awaitTask(done(std::move(task)));
}

QString idOf(const Json& entry) {
    return json::text(entry, "client_request_id");
}

// Order and repeats are kept, so comparing the result also catches reordered or doubled entries.
QStringList idsOf(const QList<Json>& entries) {
    QStringList ids;
    for (const Json& entry : entries) ids << idOf(entry);
    return ids;
}

// Ids in the order the saves arrived. An entry that was sent twice appears twice, which is how the
// walk tests notice double sending.
QStringList sentIds(const FakeService& service) {
    QStringList ids;
    for (const FakeRequest& request : service.requestsTo(kOfflineCacheSavePath)) ids << idOf(request.json());
    return ids;
}

// A missing or unreadable file gives the same empty array as an empty one, so tests about deletion
// ask QFile::exists instead.
QByteArray fileBytes() {
    QFile file(OfflineCache::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content, since WriteOnly truncates. Failure aborts the run through qFatal,
// because a QVERIFY in a helper would return from the helper alone and let the test go on.
void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The queue as the file holds it, decoded independently of OfflineCache.
QList<Json> fileEntries() {
    // When decoding gives no value the list stays empty, so this alone can't tell an absent queue
    // from an empty one.
    const std::optional<Json> value = awaitTask(EncryptedLocalStore::decode(QString::fromUtf8(fileBytes())));
    QList<Json> entries;
    if (value)
        for (const Json& entry : *value) entries.append(entry);
    return entries;
}

// Each add is awaited before the next starts, so an entry's position in the argument is also its
// index in a queue that was empty before. Tests rely on this when they pass indexes.
void seed(const QList<Json>& entries) {
    for (const Json& entry : entries)
        if (!awaitTask(OfflineCache::addRecord(entry))) qFatal("seeding the queue failed");
}

// Log records whose "msg" starts with `prefix`.
QList<Json> logged(const LogCapture& capture, const QString& prefix) {
    // A line that doesn't parse is replaced by a null value, so one odd line doesn't stop the
    // search.
    QList<Json> out;
    for (const QString& line : capture.lines()) {
        const Json record = json::parse(line).value_or(Json());
        if (json::text(record, "msg").startsWith(prefix)) out.append(record);
    }
    return out;
}

// Answers every save by the body's "category": "拒绝" refuses, "乱码" answers text, else saved.
FakeReply answerByCategory(const FakeRequest& request) {
    // The category is part of the queued body and reaches the service unchanged, so one seeded
    // queue can mix outcomes without a script per request.
    const QString category = json::text(request.json(), "category");
    // A readable JSON refusal: the upload counts it as an explicit failure and stores the message
    // as last_error.
    if (category == QStringLiteral("拒绝"))
        return FakeReply::json({{"code", 2003}, {"success", false}, {"message", "金额不合法"}});
    // A reply that isn't JSON leaves open whether the record was saved, so the upload has to treat
    // it as ambiguous.
    if (category == QStringLiteral("乱码"))
        return FakeReply::raw("<html>502 Bad Gateway</html>", "text/html", 502);
    // The id 77 comes back under "data" in the reply that the onSaved callback receives.
    return FakeReply::envelope(1000, {{"id", 77}});
}

// Keys in iteration order, so that two objects can be compared for the order of their fields as
// well as for their values.
std::vector<std::string> offlineCacheKeysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

class TestOfflineCache : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment;
    // Must outlive useClock, which is built on a reference to it.
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ScopedOverride<Clock>> useClock;
    // Must outlive settings, which is built on a reference to it.
    std::unique_ptr<FakeService> service;
    std::unique_ptr<FakeServiceSettings> settings;
    std::unique_ptr<LogCapture> capture;

private slots:
    // Runs before each test, and before each row of a data-driven one. The environment comes first
    // because the queue file and its neighbours are looked for under its home.
    void init() {
        environment.emplace();
        // The 5 seconds and 7 milliseconds are small on purpose: a stamp from this clock has to
        // read 09:30:05.007, which shows the zero padding.
        clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5, 7)));
        useClock = std::make_unique<ScopedOverride<Clock>>(*clock);
        installLedgerWriteGuard();
        // The upload test expects this token in the Authorization header as "Bearer token-1".
        HttpService::accessTokenProvider = [] { return QStringLiteral("token-1"); };
        service = std::make_unique<FakeService>();
        settings = std::make_unique<FakeServiceSettings>(*service);
        // The default script. A test that needs another reply registers the same method and path
        // again, and the later registration takes effect.
        service->on("POST", kOfflineCacheSavePath, answerByCategory);
        // Created last, so lines logged during the setup don't count in a test's expected numbers.
        capture = std::make_unique<LogCapture>();
    }

    // Releases in the reverse order of init, so an object that refers to another goes before the
    // one it refers to. QtTest also calls this after a failed test.
    void cleanup() {
        capture.reset();
        settings.reset();
        service.reset();
        useClock.reset();
        clock.reset();
        environment.reset();
    }

    // ---- the file ----

    void addRecordAppendsToAnEncryptedList() {
        QVERIFY(awaitTask(OfflineCache::addRecord(offlineCacheSaveBody("a"))));
        QVERIFY(awaitTask(OfflineCache::addRecord(offlineCacheSaveBody("b"))));
        // The file starts with a version and the sealed data in base64, and no field name of a
        // record may be readable in it.
        QVERIFY(fileBytes().startsWith("{\"v\":1,\"data_b64\":\""));
        QVERIFY(!fileBytes().contains("client_request_id"));
        QCOMPARE(idsOf(fileEntries()), (QStringList{"a", "b"}));
        QCOMPARE(fileEntries().first(), offlineCacheSaveBody("a"));
        QCOMPARE(idsOf(awaitTask(OfflineCache::getAll())), (QStringList{"a", "b"}));
        const QList<Json> lines = logged(*capture, QStringLiteral("📦 离线缓存：已保存"));
        QCOMPARE(lines.size(), 2);
        // Each save logs the number added and the new total, so the second add reports 1 saved and
        // 2 in the queue.
        QCOMPARE(json::text(lines[1], "msg"), QStringLiteral("📦 离线缓存：已保存 1 条记录，当前缓存共 2 条"));
    }

    void getAllReadsWhatTheFileHolds_data() {
        // The marker is needed because an empty byte array would mean an empty file, which is a
        // different case from no file.
        QTest::addColumn<QByteArray>("content");  // "<none>": no file
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("no file") << QByteArray("<none>") << QStringList{};
        QTest::newRow("blank") << QByteArray(" \n\t") << QStringList{};
        // A list stored without encryption is still read, entry by entry.
        QTest::newRow("plain list") << QByteArray(
                                           R"([{"client_request_id":"p1"},{"client_request_id":"p2"}])")
                                    << QStringList{"p1", "p2"};
        // Valid JSON that isn't a list counts as an empty queue, just as broken text does in the
        // next row. Neither makes getAll fail.
        QTest::newRow("plain object") << QByteArray(R"({"client_request_id":"p1"})") << QStringList{};
        QTest::newRow("not JSON") << QByteArray("{[") << QStringList{};
    }
    void getAllReadsWhatTheFileHolds() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, ids);
        if (content != "<none>") writeFileBytes(OfflineCache::filePath(), content);
        QCOMPARE(idsOf(awaitTask(OfflineCache::getAll())), ids);
    }

    // The rule behind the rows: an id, when given, decides which entry goes, and the index counts
    // alone only when there is no id.
    void removeAtTakesOnlyTheEntryItMeans_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("requestId");  // "<none>": by index alone
        QTest::addColumn<QStringList>("left");
        QTest::newRow("first") << 0 << "<none>" << QStringList{"b", "c"};
        QTest::newRow("last") << 2 << "<none>" << QStringList{"a", "b"};
        // With three entries the valid indexes are 0 to 2, so 3 is the first one past the end and
        // removes nothing.
        QTest::newRow("index equal to the length") << 3 << "<none>" << QStringList{"a", "b", "c"};
        QTest::newRow("negative index") << -1 << "<none>" << QStringList{"a", "b", "c"};
        QTest::newRow("index and id agree") << 1 << "b" << QStringList{"a", "c"};
        // Index 0 holds "a", but the id says "c", so the entry at index 2 goes and "a" and "b"
        // stay.
        QTest::newRow("entry moved: found by id") << 0 << "c" << QStringList{"a", "b"};
        // Index 1 is valid and holds "b", yet nothing goes: falling back to the index would delete
        // a record that was not meant.
        QTest::newRow("id gone: nothing") << 1 << "z" << QStringList{"a", "b", "c"};
        QTest::newRow("out of range, id elsewhere") << 5 << "a" << QStringList{"b", "c"};
    }
    void removeAtTakesOnlyTheEntryItMeans() {
        QFETCH(int, index);
        QFETCH(QString, requestId);
        QFETCH(QStringList, left);
        seed({offlineCacheSaveBody("a"), offlineCacheSaveBody("b"), offlineCacheSaveBody("c")});
        // Turns the marker into an absent id, which is what makes removeAt go by the index.
        const std::optional<QString> id =
            requestId == "<none>" ? std::nullopt : std::optional<QString>(requestId);
        offlineCacheRun(OfflineCache::removeAt(index, id));
        QCOMPARE(idsOf(fileEntries()), left);
    }

    void marksKeepTheBookkeeping() {
        seed({offlineCacheSaveBody("a"), offlineCacheSaveBody("b")});
        // Marking an entry as on its way stamps the time but counts no attempt. The count rises in
        // markFailed.
        offlineCacheRun(OfflineCache::markInFlight(1));
        Json entry = fileEntries()[1];
        QCOMPARE(entry["inflight"], Json(true));
        QCOMPARE(json::text(entry, "last_attempt_at"), QStringLiteral("2026-12-14T09:30:05.007"));
        QVERIFY(!entry.contains("attempts"));

        // Two failures in a row: attempts adds up to 2, while last_error and maybe_saved keep the
        // values of the later call, so the true set here ends as false.
        offlineCacheRun(OfflineCache::markFailed(1, true, QStringLiteral("网络请求失败")));
        offlineCacheRun(OfflineCache::markFailed(1, false, QStringLiteral("金额不合法")));
        entry = fileEntries()[1];
        QCOMPARE(entry["inflight"], Json(false));
        QCOMPARE(entry["attempts"], Json(2));
        QCOMPARE(entry["last_error"], Json("金额不合法"));
        QCOMPARE(entry["maybe_saved"], Json(false));
        // The neighbour must stay exactly as it was queued, with no bookkeeping fields added.
        QCOMPARE(fileEntries()[0], offlineCacheSaveBody("a"));
        // Out of range and a vanished id change nothing.
        const QByteArray before = fileBytes();
        // With two entries, index 2 is one past the end. Index 0 in the next call is valid, but
        // its id matches no entry and that takes precedence.
        offlineCacheRun(OfflineCache::markFailed(2, true, QStringLiteral("x")));
        offlineCacheRun(OfflineCache::markInFlight(0, QStringLiteral("gone")));
        QCOMPARE(fileBytes(), before);
    }

    void attemptsCountFromTheStoredNumber_data() {
        QTest::addColumn<QString>("stored");  // JSON of "attempts"; "" for absent
        QTest::addColumn<int>("after");
        QTest::newRow("absent") << "" << 1;
        QTest::newRow("integer") << "2" << 3;
        // The fraction is cut off before one is added: 2.9 becomes 2 and then 3, where rounding
        // would have given 4.
        QTest::newRow("fraction") << "2.9" << 3;
        // A stored string counts as zero attempts, so the result is 1 and not 6.
        QTest::newRow("text is no number") << "\"5\"" << 1;
    }
    void attemptsCountFromTheStoredNumber() {
        QFETCH(QString, stored);
        QFETCH(int, after);
        Json entry = offlineCacheSaveBody("a");
        // Parsing the column keeps the JSON type, so the row with quotes stores a string and the
        // others store numbers.
        if (!stored.isEmpty()) entry["attempts"] = json::parse(stored).value();
        seed({entry});
        offlineCacheRun(OfflineCache::markFailed(0, false, QStringLiteral("x")));
        QCOMPARE(fileEntries()[0]["attempts"], Json(after));
    }

    // The five fields added below are the queue's own notes. They have to be gone again before the
    // body is sent, so that a resend equals the first request.
    void payloadOfGivesBackTheQueuedBody() {
        const Json body = offlineCacheSaveBody("a");
        Json entry = body;
        entry["inflight"] = false;
        entry["attempts"] = 3;
        entry["last_error"] = "金额不合法";
        entry["maybe_saved"] = true;
        entry["last_attempt_at"] = "2026-12-14T09:30:05.007";
        const Json payload = OfflineCache::payloadOf(entry);
        QCOMPARE(payload, body);
        // The order of the keys has to survive too, not just the values.
        QCOMPARE(offlineCacheKeysOf(payload), offlineCacheKeysOf(body));
        QCOMPARE(entry["attempts"], Json(3));  // a copy
    }

    void clearDeletesTheFile() {
        seed({offlineCacheSaveBody("a")});
        offlineCacheRun(OfflineCache::clear());
        QVERIFY(!QFile::exists(OfflineCache::filePath()));
        QCOMPARE(logged(*capture, QStringLiteral("📦 离线缓存：已清空")).size(), 1);
        offlineCacheRun(OfflineCache::clear());  // nothing to delete is no failure
        // The capture has run since init, so this covers both calls of clear.
        QVERIFY(logged(*capture, QStringLiteral("❌")).isEmpty());
    }

    // A key file that cannot be used says nothing about the queue: a save is refused (nothing can
    // be sealed without the key) but the queue stays where it is, whole, for when the key is mended.
    void malformedKeyFileLeavesTheQueueInPlace() {
        seed({offlineCacheSaveBody("a"), offlineCacheSaveBody("b")});
        const QByteArray queue = fileBytes();
        const QString keyPath = environment->home().documents() + QStringLiteral("/broken.keys");
        writeFileBytes(keyPath, "encrypt_first = not hex\n");
        // A local override that points the key file at the broken one and leaves the other
        // settings at their defaults.
        struct KeyFileSettings : AppSettings {
            QString path;
            QString keyFile() const override { return path; }
        } settings;
        settings.path = keyPath;
        {
            ScopedOverride<AppSettings> useSettings(settings);
            // As at a start with that key file: nothing has been read with the keys yet.
            AesKey::resetForTesting();
            CmacKey::resetForTesting();
            // The save has to report failure to its caller, who would otherwise take the record as
            // queued.
            QVERIFY(!awaitTask(OfflineCache::addRecord(offlineCacheSaveBody("c"))));
        }
        // The keys are reset once more after the override has ended, so the next use loads them
        // under the usual settings again.
        AesKey::resetForTesting();
        CmacKey::resetForTesting();
        QCOMPARE(fileBytes(), queue);
        // Setting the file aside is meant for a damaged queue. Here the key is at fault, so no
        // such copy may appear.
        QVERIFY(QDir(environment->home().documents())
                    .entryList({QStringLiteral("offline_records.json.damaged-*")}, QDir::Files)
                    .isEmpty());
        // The same file accepts a third entry behind the first two, which shows that it could
        // still be decoded.
        QVERIFY(awaitTask(OfflineCache::addRecord(offlineCacheSaveBody("c"))));
        QCOMPARE(idsOf(fileEntries()), (QStringList{"a", "b", "c"}));
    }

    void damagedFileIsLeftAloneUntilASaveSetsItAside() {
        seed({offlineCacheSaveBody("a"), offlineCacheSaveBody("b")});
        // One byte of the sealed data changed: the tag no longer matches.
        Json envelope = json::parse(fileBytes()).value();
        QByteArray sealed = QByteArray::fromBase64(json::text(envelope, "data_b64").toLatin1());
        // Flipping one bit changes the byte whatever its value was and keeps the length. The
        // envelope stays valid JSON and valid base64, so decoding gets as far as the integrity
        // check before it fails.
        sealed[20] = char(sealed[20] ^ 0x01);
        envelope["data_b64"] = QString::fromLatin1(sealed.toBase64()).toStdString();
        writeFileBytes(OfflineCache::filePath(), json::dumpBytes(envelope));
        const QByteArray damaged = fileBytes();
        // A bystander in the same folder, there to show that recovery touches the queue file only.
        const QString loginCache = environment->home().documents() + QStringLiteral("/login_cache.dat");
        const QByteArray loginBytes = "{\"data_b64\":\"x\",\"cmac\":\"y\"}";
        writeFileBytes(loginCache, loginBytes);

        // Reading, removing, marking and walking leave the damaged file as it is.
        QVERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
        // The queue can't be decoded, so there is no entry to remove and the call must not write
        // anything back. An empty list written here would destroy what is left of the records.
        offlineCacheRun(OfflineCache::removeAt(0));
        offlineCacheRun(OfflineCache::markFailed(0, true, QStringLiteral("x")));
        const OfflineUploadSummary summary = awaitTask(uploadOfflineQueue(kOfflineCachePhone));
        QCOMPARE(summary.saved + summary.refused + summary.ambiguous, 0);
        QCOMPARE(fileBytes(), damaged);
        QCOMPARE(service->countOf("POST", kOfflineCacheSavePath), 0);
        // A failed removal is logged as an error with its reason. The value(0) call gives a
        // default when no line was logged, so the comparison fails instead of reading past the
        // end.
        QCOMPARE(json::text(logged(*capture, QStringLiteral("❌ 离线缓存删除记录失败: ")).value(0), "msg"),
                 QStringLiteral("❌ 离线缓存删除记录失败: ") + kOfflineCacheTampered);
        // A failed mark is only a warning, since marks are notes about an entry and the record
        // itself is not affected.
        const QList<Json> markWarnings = logged(*capture, QStringLiteral("离线缓存标记更新失败（已忽略）："));
        QCOMPARE(markWarnings.size(), 1);
        QCOMPARE(json::text(markWarnings[0], "level"), QStringLiteral("WARN"));

        // A new offline save is not lost: the damaged file is kept aside, bytes unchanged, and a new
        // queue holds the save.
        QVERIFY(awaitTask(OfflineCache::addRecord(offlineCacheSaveBody("c"))));
        // The new queue starts with "c" alone. The entries "a" and "b" remain in the file set
        // aside and are not merged in.
        QCOMPARE(idsOf(fileEntries()), QStringList{"c"});
        const QStringList aside =
            QDir(environment->home().documents())
                .entryList({QStringLiteral("offline_records.json.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(environment->home().documents() + u'/' + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        QCOMPARE(
            logged(*capture, QStringLiteral("⚠️ 离线缓存文件无法解码，已另存为")).size(),
            1);
        QVERIFY(logged(*capture, QStringLiteral("❌ 离线缓存写入失败")).isEmpty());

        // The rest of the application's files are untouched.
        QFile login(loginCache);
        QVERIFY(login.open(QIODevice::ReadOnly));
        QCOMPARE(login.readAll(), loginBytes);
    }

    // QCoro tasks start running when they are created, so the eight appends overlap before the
    // first is awaited. Each one reads the list, extends it and writes it back, and without taking
    // turns a later write could drop an earlier entry. The result also has to keep the order of
    // the calls.
    void overlappingAppendsAreAllKept() {
        std::vector<QCoro::Task<bool>> adds;
        for (int i = 0; i < 8; ++i)
            adds.push_back(OfflineCache::addRecord(offlineCacheSaveBody(QString::number(i))));
        for (QCoro::Task<bool>& add : adds) QVERIFY(awaitTask(std::move(add)));
        QCOMPARE(idsOf(fileEntries()), (QStringList{"0", "1", "2", "3", "4", "5", "6", "7"}));
    }

    // ---- one upload ----

    void repliesAreClassified_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // The outcome travels as an int, a type QtTest columns take without further declaration.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("lastError");  // "*": any text
        QTest::newRow("success without code")
            << QByteArray(R"({"success":true})") << 200 << int(OfflineSyncOutcome::saved) << "";
        // The code in the body outranks the HTTP status, so 1000 means saved even under a 500.
        QTest::newRow("code 1000 with HTTP 500")
            << QByteArray(R"({"code":1000})") << 500 << int(OfflineSyncOutcome::saved) << "";
        QTest::newRow("refused with message")
            << QByteArray(R"({"code":3507,"success":false,"message":"账本不存在"})") << 200
            << int(OfflineSyncOutcome::explicitFailure) << "账本不存在";
        // Without a message the code itself becomes the stored error, as the text "3507".
        QTest::newRow("refused, code only") << QByteArray(R"({"code":3507,"success":false})") << 200
                                            << int(OfflineSyncOutcome::explicitFailure) << "3507";
        QTest::newRow("refused with HTTP 403") << QByteArray(R"({"code":2003,"message":"无权操作"})") << 403
                                               << int(OfflineSyncOutcome::explicitFailure) << "无权操作";
        QTest::newRow("not JSON") << QByteArray("<html>bad gateway</html>") << 502
                                  << int(OfflineSyncOutcome::ambiguous) << "*";
        // The list holds an object with code 1000, but only an object at the top level counts as
        // an answer, so the outcome is unclear.
        QTest::newRow("JSON list") << QByteArray(R"([{"code":1000}])") << 200
                                   << int(OfflineSyncOutcome::ambiguous) << "*";
        QTest::newRow("empty body") << QByteArray() << 200 << int(OfflineSyncOutcome::ambiguous) << "*";
    }
    void repliesAreClassified() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, outcome);
        QFETCH(QString, lastError);
        // The HTML body also goes out as application/json, so the outcome has to come from parsing
        // the body and not from the content type.
        service->on("POST", kOfflineCacheSavePath, FakeReply::raw(body, "application/json", status));
        seed({offlineCacheSaveBody("a"), offlineCacheSaveBody("b")});
        const QList<Json> entries = awaitTask(OfflineCache::getAll());
        // Uploads the second entry, at index 1, so that code which changed the first one by
        // mistake would be noticed.
        QCOMPARE(int(awaitTask(syncOfflineRecord(entries[1], 1))), outcome);

        const QList<Json> after = fileEntries();
        if (outcome == int(OfflineSyncOutcome::saved)) {
            QCOMPARE(idsOf(after), QStringList{"a"});
            return;
        }
        QCOMPARE(idsOf(after), (QStringList{"a", "b"}));
        const Json& kept = after[1];
        QCOMPARE(kept["inflight"], Json(false));
        QCOMPARE(kept["attempts"], Json(1));
        // Only an unclear outcome sets the flag, since a clear refusal means that the service did
        // not store the record.
        QCOMPARE(kept["maybe_saved"], Json(outcome == int(OfflineSyncOutcome::ambiguous)));
        QCOMPARE(json::text(kept, "last_attempt_at"), QStringLiteral("2026-12-14T09:30:05.007"));
        if (lastError == "*")
            QVERIFY(!json::text(kept, "last_error").isEmpty());
        else
            QCOMPARE(json::text(kept, "last_error"), lastError);
        QCOMPARE(after[0], offlineCacheSaveBody("a"));
    }

    void refusalAndUnclearOutcomeAreLogged() {
        Json refused = offlineCacheSaveBody("r", kOfflineCachePhone, QStringLiteral("拒绝"));
        // One earlier attempt is on file, so this refusal has to be logged and stored as the
        // second.
        refused["attempts"] = 1;
        seed({refused, offlineCacheSaveBody("u", kOfflineCachePhone, QStringLiteral("乱码"))});
        const QList<Json> entries = awaitTask(OfflineCache::getAll());
        // Neither outcome removes its entry, so both indexes stay valid whichever upload runs
        // first.
        QCOMPARE(awaitTask(syncOfflineRecord(entries[1], 1)), OfflineSyncOutcome::ambiguous);
        QCOMPARE(awaitTask(syncOfflineRecord(entries[0], 0)), OfflineSyncOutcome::explicitFailure);

        const QList<Json> rejected = logged(*capture, QStringLiteral("离线补传被服务端拒绝"));
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(json::text(rejected[0], "msg"),
                 QStringLiteral("离线补传被服务端拒绝（已保留待重试，第 2 次）：金额不合法"));
        QCOMPARE(json::text(rejected[0], "level"), QStringLiteral("WARN"));
        QCOMPARE(json::text(rejected[0], "logger"), QStringLiteral("http"));
        QCOMPARE(json::text(rejected[0], "event"), QStringLiteral("offline_sync_rejected"));
        // The count is also a field of its own in the log record, beside the one written into the
        // message.
        QCOMPARE(rejected[0]["attempts"], Json(2));

        const QList<Json> unclear =
            logged(*capture, QStringLiteral("离线补传结果不明（服务端可能已落库），保留缓存待下次重试："));
        QCOMPARE(unclear.size(), 1);
        QCOMPARE(json::text(unclear[0], "logger"), QStringLiteral("http"));
        QCOMPARE(json::text(unclear[0], "event"), QStringLiteral("offline_sync_ambiguous"));
        QCOMPARE(fileEntries()[1]["maybe_saved"], Json(true));
        QCOMPARE(fileEntries()[0]["attempts"], Json(2));
    }

    void uploadSendsTheQueuedBodyAndHandsOverTheReply() {
        // An entry as an earlier unclear attempt leaves it, with each bookkeeping field set, so a
        // field that slipped into the request would show.
        Json entry = offlineCacheSaveBody("a");
        entry["inflight"] = true;
        entry["attempts"] = 4;
        entry["last_error"] = "网络请求失败";
        entry["maybe_saved"] = true;
        entry["last_attempt_at"] = "2026-12-13T08:00:00.000";
        seed({entry});
        QList<Json> replies;
        // The co_return is what makes this lambda a coroutine that returns a task. The captured
        // list outlives it, because awaitTask finishes the upload within this test.
        auto onSaved = [&replies](const Json& reply) -> QCoro::Task<> {
            replies.append(reply);
            co_return;
        };
        QCOMPARE(awaitTask(syncOfflineRecord(entry, 0, onSaved)), OfflineSyncOutcome::saved);
        const FakeRequest request = service->requestsTo(kOfflineCacheSavePath).value(0);
        QCOMPARE(request.json(), offlineCacheSaveBody("a"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer token-1"));
        QCOMPARE(replies.size(), 1);
        // The callback receives the whole reply, with the id still under "data".
        QCOMPARE(replies[0]["data"]["id"], Json(77));
        QVERIFY(fileEntries().isEmpty());
    }

    void failingOnSavedLeavesTheEntryForAResend() {
        seed({offlineCacheSaveBody("a")});
        auto onSaved = [](const Json&) -> QCoro::Task<> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The exception is therefore stored in the task and appears where the task is awaited.
            throw AppError(QStringLiteral("列表刷新失败"));
            co_return;
        };
        // The service accepted the record, but the entry is removed only after the callback
        // succeeds. It stays as possibly saved and can be sent again with the same
        // client_request_id.
        QCOMPARE(awaitTask(syncOfflineRecord(fileEntries()[0], 0, onSaved)), OfflineSyncOutcome::ambiguous);
        const Json kept = fileEntries().value(0);
        QCOMPARE(kept["maybe_saved"], Json(true));
        QCOMPARE(json::text(kept, "last_error"), QStringLiteral("列表刷新失败"));
    }

    void readOnlyLedgerIsARefusalWithoutTraffic() {
        // Matches the ledger name that offlineCacheSaveBody writes into each body.
        HttpService::ledgerReadOnlyByName = [](const QString& name) {
            return name == QStringLiteral("私人");
        };
        seed({offlineCacheSaveBody("a")});
        // The refusal comes before anything is sent, yet it is recorded like one from the service:
        // the entry stays and carries an error text.
        QCOMPARE(awaitTask(syncOfflineRecord(fileEntries()[0], 0)), OfflineSyncOutcome::explicitFailure);
        QCOMPARE(service->countOf("POST", kOfflineCacheSavePath), 0);
        QCOMPARE(json::text(fileEntries()[0], "last_error"), QStringLiteral("操作失败，请稍后重试"));
    }

    // ---- the walk ----

    void walkSendsLastFirstAndKeepsTheRefused() {
        // The refused entry sits in the middle, so the walk has to step over it. Going from the
        // end, removing index 2 and later index 0 doesn't shift an entry that is still to be
        // visited.
        seed({offlineCacheSaveBody("a"),
              offlineCacheSaveBody("b", kOfflineCachePhone, QStringLiteral("拒绝")),
              offlineCacheSaveBody("c")});
        const OfflineUploadSummary summary = awaitTask(uploadOfflineQueue(kOfflineCachePhone));
        QCOMPARE(sentIds(*service), (QStringList{"c", "b", "a"}));
        QCOMPARE(summary.saved, 2);
        QCOMPARE(summary.refused, 1);
        QVERIFY(QFile::exists(OfflineCache::filePath()));
        const QList<Json> left = fileEntries();
        QCOMPARE(idsOf(left), QStringList{"b"});
        QCOMPARE(left[0]["attempts"], Json(1));
        QCOMPARE(left[0]["maybe_saved"], Json(false));
        QCOMPARE(json::text(left[0], "last_error"), QStringLiteral("金额不合法"));
        QVERIFY(logged(*capture, kAllUploaded).isEmpty());

        // The next walk offers it again, with the same key.
        awaitTask(uploadOfflineQueue(kOfflineCachePhone));
        // The second walk adds a single request, for the entry that was left, and its attempts
        // rise from 1 to 2.
        QCOMPARE(sentIds(*service), (QStringList{"c", "b", "a", "b"}));
        QCOMPARE(fileEntries()[0]["attempts"], Json(2));
    }

    void walkThatSavesEverythingEmptiesTheQueue() {
        seed({offlineCacheSaveBody("a"), offlineCacheSaveBody("b")});
        QStringList savedIds;
        // Both arguments are taken by value, so they live in the coroutine's frame and stay valid
        // if it is suspended.
        auto onSaved = [&savedIds](Json entry, Json) -> QCoro::Task<> {
            savedIds << json::text(entry, "client_request_id");
            co_return;
        };
        const OfflineUploadSummary summary = awaitTask(uploadOfflineQueue(kOfflineCachePhone, onSaved));
        QCOMPARE(summary.saved, 2);
        // Each callback is handed the entry it was called for, newest first.
        QCOMPARE(savedIds, QStringList({"b", "a"}));
        QVERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
        // Nothing waits, so nothing is left on disk.
        QVERIFY(!QFile::exists(OfflineCache::filePath()));
        QCOMPARE(logged(*capture, kAllUploaded).size(), 1);
    }

    void walkLeavesOtherPhonesEntriesAlone() {
        seed({offlineCacheSaveBody("a"), offlineCacheSaveBody("other", kOfflineCacheOtherPhone),
              offlineCacheSaveBody("c")});
        const OfflineUploadSummary summary = awaitTask(uploadOfflineQueue(kOfflineCachePhone));
        QCOMPARE(sentIds(*service), (QStringList{"c", "a"}));
        QCOMPARE(summary.otherPhones, 1);
        // Compared whole: the other phone's entry is not only kept but carries no mark of the
        // walk.
        QCOMPARE(fileEntries(), QList<Json>{offlineCacheSaveBody("other", kOfflineCacheOtherPhone)});

        // Signed out: nothing is anybody's.
        awaitTask(uploadOfflineQueue(QString()));
        // Still the two requests of the first walk. The remaining entry has a phone number, and an
        // empty one doesn't match it.
        QCOMPARE(service->countOf("POST", kOfflineCacheSavePath), 2);
    }

    void walkAsksWhetherTheServiceAnswers() {
        int asked = 0;
        // Stands for a service that is down and counts how often the walk asks.
        auto down = [&asked]() -> QCoro::Task<bool> {
            ++asked;
            co_return false;
        };
        awaitTask(uploadOfflineQueue(kOfflineCachePhone, {}, down));
        QCOMPARE(asked, 0);  // an empty queue asks nothing
        seed({offlineCacheSaveBody("a")});
        awaitTask(uploadOfflineQueue(kOfflineCachePhone, {}, down));
        QCOMPARE(asked, 1);
        QCOMPARE(service->countOf("POST", kOfflineCacheSavePath), 0);
        // When the service doesn't answer, the walk ends before any marking, so the entry gains no
        // attempt and no error.
        QCOMPARE(fileEntries(), QList<Json>{offlineCacheSaveBody("a")});
    }

    void entryAddedDuringAWalkStays() {
        // A held reply keeps the save on its way until the test releases it, which gives a fixed
        // point at which to change the queue.
        service->on("POST", kOfflineCacheSavePath,
                    FakeReply::envelope(1000, {{"id", 1}}).held(QStringLiteral("save")));
        seed({offlineCacheSaveBody("a"), offlineCacheSaveBody("b")});
        QCoro::Task<OfflineUploadSummary> walk = uploadOfflineQueue(kOfflineCachePhone);
        // By now "b", the last entry, has been sent and waits for its answer, so the next add
        // falls in the middle of the walk.
        QTRY_COMPARE(service->heldCount(QStringLiteral("save")), 1);
        QVERIFY(awaitTask(OfflineCache::addRecord(offlineCacheSaveBody("new"))));
        // The saves are answered as they come.
        QTRY_VERIFY((service->release(QStringLiteral("save")), walk.isReady()));
        const OfflineUploadSummary summary = awaitTask(std::move(walk));
        // The walk covers the two entries that were there when it began. The late one has to
        // survive the removals and wait for the next walk.
        QCOMPARE(summary.saved, 2);
        QCOMPARE(sentIds(*service), (QStringList{"b", "a"}));
        QCOMPARE(idsOf(fileEntries()), QStringList{"new"});
    }

    void secondWalkDuringTheFirstSendsNothingTwice() {
        service->on("POST", kOfflineCacheSavePath,
                    FakeReply::envelope(1000, {{"id", 1}}).held(QStringLiteral("save")));
        seed({offlineCacheSaveBody("a"), offlineCacheSaveBody("b"), offlineCacheSaveBody("c")});
        QCoro::Task<OfflineUploadSummary> first = uploadOfflineQueue(kOfflineCachePhone);
        QCoro::Task<OfflineUploadSummary> second = uploadOfflineQueue(kOfflineCachePhone);
        // The second walk starts while the first one's save is on its way; then the saves are
        // answered as they come.
        QTRY_COMPARE(service->heldCount(QStringLiteral("save")), 1);
        // The comma expression releases what is held and then checks, and QTRY_VERIFY repeats it.
        // One release would not do, since the walk sends its next save only after the previous one
        // is answered.
        QTRY_VERIFY((service->release(QStringLiteral("save")), first.isReady() && second.isReady()));
        // Replaces the held reply, so the later walk is answered at once.
        service->on("POST", kOfflineCacheSavePath, FakeReply::envelope(1000, {{"id", 1}}));
        const OfflineUploadSummary secondSummary = awaitTask(std::move(second));
        const OfflineUploadSummary firstSummary = awaitTask(std::move(first));
        QCOMPARE(sentIds(*service), (QStringList{"c", "b", "a"}));
        QCOMPARE(firstSummary.saved, 3);
        // The second call shares the running walk and reports the same three saves, although only
        // three requests were sent in total.
        QCOMPARE(secondSummary.saved, 3);
        QVERIFY(fileEntries().isEmpty());
        // Once it has ended, a new walk runs on its own.
        seed({offlineCacheSaveBody("d")});
        awaitTask(uploadOfflineQueue(kOfflineCachePhone));
        QCOMPARE(sentIds(*service), (QStringList{"c", "b", "a", "d"}));
    }

    void walkForAnotherPhoneWaitsForTheRunningOne() {
        service->on("POST", kOfflineCacheSavePath,
                    FakeReply::envelope(1000, {{"id", 1}}).held(QStringLiteral("save")));
        seed({offlineCacheSaveBody("a"), offlineCacheSaveBody("x", kOfflineCacheOtherPhone)});
        QCoro::Task<OfflineUploadSummary> first = uploadOfflineQueue(kOfflineCachePhone);
        // A different phone can't share the running walk's result, since that walk skips its
        // entries. It has to queue up behind it.
        QCoro::Task<OfflineUploadSummary> second = uploadOfflineQueue(kOfflineCacheOtherPhone);
        QTRY_COMPARE(service->heldCount(QStringLiteral("save")), 1);
        // Gives the second walk a chance to send too early, so that the count below means
        // something.
        QCoreApplication::processEvents();
        // The other phone's walk has sent nothing while the first one's save is on its way.
        QCOMPARE(service->countOf("POST", kOfflineCacheSavePath), 1);
        QTRY_VERIFY((service->release(QStringLiteral("save")), first.isReady() && second.isReady()));
        const OfflineUploadSummary secondSummary = awaitTask(std::move(second));
        awaitTask(std::move(first));
        QCOMPARE(sentIds(*service), (QStringList{"a", "x"}));
        QCOMPARE(secondSummary.saved, 1);
        // By the time the second walk reads the queue, the first has removed "a", so no entry of
        // another phone is left to count.
        QCOMPARE(secondSummary.otherPhones, 0);
    }

    void timedOutSaveIsResentWithTheSameKey() {
        // The records tab's save runs out of time, so its body goes to the queue.
        service->on("POST", kOfflineCacheSavePath, FakeReply::hanging());
        // A fresh id, as for a new record. The resend has to carry this same id.
        const Json body = offlineCacheSaveBody(newRecordRequestId());
        bool timedOut = false;
        try {
            // The reply never comes, so the short timeout ends the request. The service has
            // received it all the same, which is why two requests are counted further down.
            awaitTask(HttpService::post(kOfflineCacheSavePath, body, {.timeout = 100ms}));
        } catch (const TimeoutError&) {
            timedOut = true;
        }
        QVERIFY(timedOut);
        QVERIFY(awaitTask(OfflineCache::addRecord(body)));

        service->on("POST", kOfflineCacheSavePath, FakeReply::envelope(1000, {{"id", 5}}));
        QCOMPARE(awaitTask(uploadOfflineQueue(kOfflineCachePhone)).saved, 1);
        const QList<FakeRequest> sent = service->requestsTo(kOfflineCacheSavePath);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(idOf(sent[1].json()), idOf(body));
        // The whole body is compared, not just the id: storing it in the queue and reading it back
        // must change nothing.
        QCOMPARE(sent[1].json(), sent[0].json());
        QVERIFY(fileEntries().isEmpty());
    }
};

// Registers the class with the test runner. The moc output is included below because a Q_OBJECT
// class defined in a source file needs its generated code in the same translation unit.
MOSS_TEST(TestOfflineCache, unit)
#include "test_offline_cache.moc"
