/*
 * Checks how the bookkeeping state is read from its JSON file, turned into triggers and written
 * back. Most tests put a file in place, call start so that the manager loads it, and then compare
 * the state in memory or the bytes on disk. The file must therefore be written before start, which
 * is why start is not part of init. The clock is replaced by a fixed one, and that load time is
 * also the fallback for entries whose own time cannot be read.
 */
#include "core/recognition/auto_bookkeeping_manager.h"
#include "core/recognition/auto_bookkeeping_state.h"
#include "support/await_task.h"
#include "support/fake_native_host.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Far from the times used in the entries, so a time that fell back to the load time cannot be
// mistaken for one that was read.
const QDateTime kLoadTime(QDate(2026, 12, 14), QTime(9, 30, 0));

// Creates the folder first, since the tests call this before the manager has run. The file is
// flushed and closed when the local QFile is destroyed, so start sees the full content.
void writeStateFile(const QByteArray& bytes) {
    const QString path = AutoBookkeepingManager::stateFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing or unreadable file gives empty bytes, not a test failure.
QByteArray readStateFile() {
    QFile file(AutoBookkeepingManager::stateFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A complete, valid entry; only the id varies, and tests change single fields of the result.
Json autoBookkeepingStateTrigger(const QString& id) {
    return Json::parse(
        QStringLiteral(R"({"id":"%1","amount":36.5,"merchant":"便利店","is_expense":true,)"
                       R"("suggested_category":"餐饮","occurred_at":"2026-02-03T09:05:00.000",)"
                       R"("extras":{"file_path":"/x.png"}})")
            .arg(id)
            .toStdString());
}

}  // namespace

// The saved state: its JSON, strict reading, and the serialised writes of its file.
class TestAutoBookkeepingState : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<FakeClock> clock_;
    // Refers to clock_, so it is created after the clock and has to be removed before it.
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<FakeNativeHost> host_;

    AutoBookkeepingManager& manager() { return AutoBookkeepingManager::instance(); }
    // Loads the state file through the manager's init, with the native host scripted to have no
    // captures waiting.
    void start() {
        host_->answer(QStringLiteral("takeCaptureFiles"), QVariantList());
        awaitTask(manager().init());
    }

private slots:
    void init() {
        environment_.emplace();
        clock_.emplace(kLoadTime);
        useClock_.emplace(*clock_);
        host_.emplace();
    }
    void cleanup() {
        host_.reset();
        useClock_.reset();
        clock_.reset();
        environment_.reset();
    }

    // A file with a single key is valid: the lists come out empty and the flags off, while the
    // given hotkey is kept.
    void missingKeysTakeDefaults() {
        writeStateFile(R"({"desktop_hotkey":"Ctrl+Shift+K"})");
        start();
        const AutoBookkeepingState& s = manager().state();
        QCOMPARE(s.desktopHotkey, QStringLiteral("Ctrl+Shift+K"));
        QVERIFY(s.pending.isEmpty() && s.screenshotFiles.isEmpty() && s.processedCaptureFiles.isEmpty());
        QVERIFY(!s.captureBubbleEnabled && !s.desktopHotkeyEnabled && !s.backgroundGuardConfirmed);
    }

    // Missing fields are not errors: an entry counts as an expense, has an empty id, no category
    // and an empty extras object. An occurred_at text that is no time is tolerated as well, unlike
    // one of the wrong JSON type.
    void triggerDefaults() {
        const AutoBookkeepingTrigger t = AutoBookkeepingTrigger::fromJson(
            Json::parse(R"({"amount":12,"occurred_at":"不是时间"})"), kLoadTime);
        QCOMPARE(t.amount, 12.0);
        QCOMPARE(t.isExpense, true);
        QCOMPARE(t.id, QString());
        QVERIFY(!t.suggestedCategory);
        QCOMPARE(t.occurredAt, kLoadTime);
        QVERIFY(t.extras.is_object() && t.extras.empty());
        const AutoBookkeepingTrigger noTime = AutoBookkeepingTrigger::fromJson(Json::parse("{}"), kLoadTime);
        QCOMPARE(noTime.occurredAt, kLoadTime);
        // Well-formed but impossible: 30 February does not roll over into March, the load time is
        // used instead.
        const AutoBookkeepingTrigger badDay = AutoBookkeepingTrigger::fromJson(
            Json::parse(R"({"occurred_at":"2026-02-30T09:05:00.000"})"), kLoadTime);
        QCOMPARE(badDay.occurredAt, kLoadTime);
    }

    // One wrong type anywhere discards the whole state, not just the field or entry at fault. In
    // the first row the valid "Ctrl+B" is lost because is_expense further down is a text.
    void wrongTypeEmptiesTheState_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("is_expense as text")
            << QByteArray(R"({"desktop_hotkey":"Ctrl+B","pending":[{"id":"a","is_expense":"true"}]})");
        QTest::newRow("amount as text") << QByteArray(R"({"pending":[{"amount":"12"}]})");
        QTest::newRow("id as number") << QByteArray(R"({"pending":[{"id":3}]})");
        QTest::newRow("category as number") << QByteArray(R"({"pending":[{"suggested_category":1}]})");
        QTest::newRow("occurred_at as number") << QByteArray(R"({"pending":[{"occurred_at":5}]})");
        QTest::newRow("extras as list") << QByteArray(R"({"pending":[{"extras":[]}]})");
        QTest::newRow("entry as text") << QByteArray(R"({"pending":["a"]})");
        QTest::newRow("pending as object") << QByteArray(R"({"pending":{}})");
        QTest::newRow("path list as text") << QByteArray(R"({"screenshot_files":"/a.png"})");
        QTest::newRow("path as number") << QByteArray(R"({"processed_capture_files":["/a.png",2]})");
        QTest::newRow("flag as text") << QByteArray(R"({"desktop_hotkey_enabled":"yes"})");
        QTest::newRow("hotkey as bool") << QByteArray(R"({"desktop_hotkey":true})");
        // The last two rows fail at the root: one is cut off in the middle, the other is valid
        // JSON but a list where an object is needed.
        QTest::newRow("not json") << QByteArray("{\"pending\":[");
        QTest::newRow("array") << QByteArray("[]");
    }
    void wrongTypeEmptiesTheState() {
        QFETCH(QByteArray, file);
        writeStateFile(file);
        // Set up before start, because the warning is logged while the file is being loaded.
        LogCapture capture;
        start();
        QCOMPARE(manager().state(), AutoBookkeepingState());
        // Exactly one warning is expected for each damaged file. The captured line is itself JSON,
        // so the logger's name is read from it as a field.
        const QStringList warnings = capture.linesContaining(QStringLiteral("自动记账状态解析失败："));
        QCOMPARE(warnings.size(), 1);
        QCOMPARE((*json::parse(warnings[0]))["logger"], Json("auto"));
    }

    // Twenty saved entries must come back without being cut short, in the order of the file: index
    // 19 holds id "19".
    void twentyPendingAreReadAsTwenty() {
        Json state = Json::object();
        state["pending"] = Json::array();
        for (int i = 0; i < 20; ++i)
            state["pending"].push_back(autoBookkeepingStateTrigger(QString::number(i)));
        writeStateFile(json::dumpBytes(state));
        start();
        QCOMPARE(manager().state().pending.size(), 20);
        QCOMPARE(manager().state().pending[19].id, QStringLiteral("19"));
    }

    // A QDateTime holds milliseconds, so the rest is kept apart: ".120456" is read as 120 ms in
    // the time plus 456 in occurredMicros. Writing gives six digits when that rest is not zero and
    // three when it is, so ".120000" comes back as ".120" and a time without a fraction as ".000".
    void occurredAtTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("written");
        QTest::newRow("ms") << "2026-02-03T09:05:07.120" << QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7, 120))
                            << 0 << "2026-02-03T09:05:07.120";
        QTest::newRow("us") << "2026-02-03T09:05:07.120456"
                            << QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7, 120)) << 456
                            << "2026-02-03T09:05:07.120456";
        QTest::newRow("us zero") << "2026-02-03T09:05:07.120000"
                                 << QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7, 120)) << 0
                                 << "2026-02-03T09:05:07.120";
        QTest::newRow("no fraction") << "2026-02-03T09:05:07" << QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7))
                                     << 0 << "2026-02-03T09:05:07.000";
        QTest::newRow("blank separator") << "2026-02-03 09:05" << QDateTime(QDate(2026, 2, 3), QTime(9, 5))
                                         << 0 << "2026-02-03T09:05:00.000";
        QTest::newRow("date alone") << "2026-02-03" << QDateTime(QDate(2026, 2, 3), QTime(0, 0)) << 0
                                    << "2026-02-03T00:00:00.000";
    }
    void occurredAtTexts() {
        QFETCH(QString, text);
        QFETCH(QDateTime, at);
        QFETCH(int, micros);
        QFETCH(QString, written);
        Json object = Json::object();
        object["occurred_at"] = json::str(text);
        const AutoBookkeepingTrigger t = AutoBookkeepingTrigger::fromJson(object, kLoadTime);
        QCOMPARE(t.occurredAt, at);
        QCOMPARE(t.occurredMicros, micros);
        QCOMPARE(json::text(t.toJson(), "occurred_at"), written);
    }

    // Compares bytes, so key order and number format count as well as the values. The entry holds
    // the awkward cases: microseconds, a category that is null rather than missing, and an extra
    // flag beside the file path.
    void fileReadAndWrittenAgainIsUnchanged() {
        Json state = Json::object();
        Json entry = autoBookkeepingStateTrigger(QStringLiteral("screenshot_1_0"));
        entry["occurred_at"] = "2026-02-03T09:05:07.120456";
        entry["suggested_category"] = nullptr;
        entry["extras"]["deferred"] = true;
        state["pending"] = Json::array({entry});
        state["screenshot_files"] = Json::array({"/a.png"});
        state["processed_capture_files"] = Json::array({"/a.png", "/b.png"});
        state["capture_bubble_enabled"] = true;
        state["desktop_hotkey_enabled"] = true;
        state["desktop_hotkey"] = "Ctrl+Alt+Q";
        state["background_guard_confirmed"] = false;
        const QByteArray bytes = json::dumpBytes(state);
        writeStateFile(bytes);
        start();
        awaitTask(manager().saveState());
        QCOMPARE(readStateFile(), bytes);
    }

    // Shows that saves asked for together are written one at a time. Each watcher reads the file
    // as soon as its own save is done, so the list of files records what lay on disk after each
    // step.
    void savesFinishInOrderAndLeaveTheLast() {
        start();
        QList<int> finished;
        QList<QByteArray> files;
        // The save and the index are passed by value and so live in the coroutine's frame; the two
        // lists are references to locals that this test keeps alive while it waits.
        auto watch = [](QCoro::Task<> save, int index, QList<int>& done,
                        QList<QByteArray>& seen) -> QCoro::Task<> {
            co_await std::move(save);
            done << index;
            seen << readStateFile();
        };
        // Asked one right after another, each after its own change: bubble on; bubble off; guard on.
        std::vector<QCoro::Task<>> saves;
        saves.push_back(watch(manager().setCaptureBubbleEnabled(true), 1, finished, files));
        saves.push_back(watch(manager().setCaptureBubbleEnabled(false), 2, finished, files));
        saves.push_back(watch(manager().setBackgroundGuardConfirmed(), 3, finished, files));
        QTRY_COMPARE(finished, (QList<int>{1, 2, 3}));
        // If the second write had overtaken or merged with the first, this file would already say
        // false. The value was changed to false in memory before the event loop ran again, so the
        // first save must have kept the content of its own moment.
        QCOMPARE((*json::parse(files[0]))["capture_bubble_enabled"], Json(true));
        QCOMPARE((*json::parse(files[1]))["capture_bubble_enabled"], Json(false));
        const Json last = *json::parse(readStateFile());
        QCOMPARE(last["capture_bubble_enabled"], Json(false));
        QCOMPARE(last["background_guard_confirmed"], Json(true));
    }

    // A file that could not be read does not block later saves: the next one replaces it with
    // valid JSON.
    void damagedFileIsOverwritten() {
        writeStateFile("{oops");
        start();
        awaitTask(manager().setCaptureBubbleEnabled(true));
        const std::optional<Json> written = json::parse(readStateFile());
        QVERIFY(written);
        QCOMPARE((*written)["capture_bubble_enabled"], Json(true));
    }

    void missingFolderFailsTheSaveAndKeepsTheState() {
        start();
        // Removed after start, so the load succeeds and it is the save that finds no folder.
        QVERIFY(QDir(QFileInfo(AutoBookkeepingManager::stateFilePath()).absolutePath()).removeRecursively());
        LogCapture capture;
        awaitTask(manager().setCaptureBubbleEnabled(true));
        // The failed save is logged once and does not stop the caller. The change stays in memory,
        // and the save does not create the folder again.
        QCOMPARE(capture.linesContaining(QStringLiteral("自动记账状态保存失败：")).size(), 1);
        QVERIFY(manager().state().captureBubbleEnabled);
        QVERIFY(!QFileInfo::exists(AutoBookkeepingManager::stateFilePath()));
    }

    // markedDeferred must work on a copy. The new trigger has the ledger added and still carries
    // the file path, while the extras of the old one show no "ledger" key.
    void deferredCopyLeavesTheOldMap() {
        const AutoBookkeepingTrigger t =
            AutoBookkeepingTrigger::fromJson(autoBookkeepingStateTrigger(QStringLiteral("a")), kLoadTime);
        const AutoBookkeepingTrigger d = t.markedDeferred(QStringLiteral("个体户"));
        QVERIFY(!t.isDeferred());
        QVERIFY(d.isDeferred());
        QCOMPARE(d.extraText("ledger"), QStringLiteral("个体户"));
        QCOMPARE(d.extraText("file_path"), QStringLiteral("/x.png"));
        QVERIFY(!t.extras.contains("ledger"));
    }
};

MOSS_TEST(TestAutoBookkeepingState, unit)
#include "test_auto_bookkeeping_state.moc"
