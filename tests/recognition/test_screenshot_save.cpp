/*
 * Runs the real AutoBookkeepingManager against a scripted HTTP service and a fake native host,
 * then checks the answers it returns, the requests that reached the service and the lines it
 * logged. init() scripts a success for the routes that saving needs, and a test then scripts
 * single routes anew to bring about its own case. Record ids are handed out in order from 7, so
 * assertions can name the record a request belongs to. Most tests block on one coroutine; those
 * about timing hold a reply back, look at the requests made so far, and then release it. Tests
 * that need pending entries write them to the state file and let the manager read it again.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/fake_native_host.h"
#include "support/fake_service.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The signed-in account. It is also the last path segment of the ledger and category list routes,
// so the scripted routes and the sign-in must use the same value.
const QString kScreenshotSavePhone = u"13800000001"_s;
const QString kScreenshotSaveSave = u"/mosstally/record/save"_s;
const QString kUpload = u"/mosstally/attachment/upload"_s;
const QString kReference = u"/mosstally/attachment/reference"_s;

// Builds one row as the confirmation takes it. Every value is a string, the amount included: a
// number there makes the save throw, see wronglyTypedRowFailsTheConfirmation(). Date and time are
// fixed so that request bodies can be compared exactly.
QVariantMap row(const QString& category, const QString& amount, const QString& type = u"支出"_s,
                const QString& id = QString()) {
    return {{u"id"_s, id},
            {u"type"_s, type},
            {u"category"_s, category},
            {u"amount"_s, amount},
            {u"date"_s, u"2026-02-03"_s},
            {u"time"_s, u"09:05"_s},
            {u"desc"_s, u"便利店"_s}};
}

// One personal and one business ledger, because the type decides which categories are accepted and
// whether saved records lead to accounting drafts. The parse result is dereferenced unchecked, so
// the literal has to stay valid JSON.
Json screenshotSaveLedgers() {
    return *json::parse(QByteArray(R"([
        {"id":1,"name":"私人","ledger_type":"personal","is_system":true},
        {"id":2,"name":"个体户","ledger_type":"business","is_system":true}])"));
}

}  // namespace

// Saving confirmed screenshot rows against a scripted service: the record bodies, the category
// check, one upload per screenshot bound to all its records, and one save per entry.
class TestScreenshotSave : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    // The settings object is built from a reference to the service, so it is declared after it and
    // reset before it.
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::optional<FakeNativeHost> host_;
    std::optional<LogCapture> log_;
    // The id the next saved record gets. init() sets it back to 7, so three saves in one test
    // become the records 7, 8 and 9.
    int nextRecordId_ = 7;

    AutoBookkeepingManager& manager() { return AutoBookkeepingManager::instance(); }
    LoginManager& login() { return AppContext::instance().loginManager(); }
    // Puts a small image into the native host's capture folder and returns its path. The folder is
    // created first because QFile does not create missing directories. The same name gives the
    // same path and overwrites the earlier file.
    QString capture(const QString& name) {
        QDir().mkpath(NativeHost::captureFolderPath());
        const QString path = NativeHost::captureFolderPath() + u'/' + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(
                QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFB"
                                       "QIAX8jx0gAAAABJRU5ErkJggg=="));
        return path;
    }
    // Blocks until the whole confirmation has ended, uploads included. A test that must look at a
    // half-finished save starts the coroutine itself instead.
    QVariantMap save(QList<QVariantMap> rows, const QString& ledger, bool upload,
                     std::optional<QString> screenshot = std::nullopt) {
        return awaitTask(manager().saveScreenshotRowsForConfirm(rows, ledger, QString(), screenshot, upload));
    }

private slots:
    // The order matters: the service exists before the settings that refer to it, and the routes
    // are scripted before the manager starts and the user signs in, so that requests made by those
    // steps already find an answer.
    void init() {
        environment_.emplace();
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        AppContext::instance().bind();
        host_.emplace();
        host_->answer(u"takeCaptureFiles"_s, QVariantList());
        log_.emplace(LogLevel::info);
        nextRecordId_ = 7;
        service_->on("GET", u"/mosstally/ledger/list/"_s + kScreenshotSavePhone,
                     FakeReply::envelope(1000, screenshotSaveLedgers()));
        // The service lists no categories, so the ones the tests save with, such as 餐饮 in the
        // personal ledger, have to be accepted from the presets.
        service_->on("GET", u"/mosstally/category/list/"_s + kScreenshotSavePhone,
                     FakeReply::envelope(1000, Json::array()));
        // Each save gets an id of its own, which lets the attachment tests tell from a reference
        // request which record it was for.
        service_->on("POST", kScreenshotSaveSave, [this](const FakeRequest&) {
            return FakeReply::envelope(1000, {{"id", nextRecordId_++}});
        });
        service_->on("GET", u"/mosstally/attachment/all"_s, FakeReply::envelope(1000, Json::array()));
        service_->on("POST", kUpload, FakeReply::envelope(1000, {{"id", 55}, {"name", "便利店小票.png"}}));
        service_->on("POST", kReference, FakeReply::envelope(1000));
        // Any record's attachment list shows attachment 55. The manager reads this list back
        // before it counts a record as bound; a test that empties the list for one record makes
        // that binding fail.
        service_->on("GET", u"/mosstally/attachment/list/*"_s,
                     FakeReply::envelope(1000, Json::array({{{"id", 55}, {"name", "便利店小票.png"}}})));
        // The accounting routes under this prefix are what draftRequests() counts for the business
        // ledger.
        service_->on("POST", u"/mosstally/api/acct/*"_s, FakeReply::envelope(1000, {{"voucher_id", 1}}));
        service_->on("GET", u"/mosstally/api/acct/*"_s, FakeReply::envelope(1000, Json::object()));
        // The session is bound last because it takes the login manager in its signed-in state.
        awaitTask(manager().init());
        signIn(login(), kScreenshotSavePhone);
        manager().bindSession(&login());
    }
    // Unbinds the manager while the service and the environment still exist, then takes things
    // down in reverse order of init(), with the environment last.
    void cleanup() {
        manager().unbindSession(false);
        log_.reset();
        host_.reset();
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    // Ids and paths are paired by position: 7 and 9 share A, 10 has B, and 8 is dropped because
    // its path is only a space. Groups come in the order in which their path first appears.
    void grouping() {
        const auto groups = AutoBookkeepingManager::groupSavedRecordsByScreenshot(
            {7, 8, 9, 10}, {u"A"_s, u" "_s, u"A"_s, u"B"_s});
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].first, u"A"_s);
        QCOMPARE(groups[0].second, (QList<qint64>{7, 9}));
        QCOMPARE(groups[1].second, (QList<qint64>{10}));
        // With fewer paths than ids, record 8 has no path and joins no group, so only the group of
        // record 7 is left.
        QVERIFY(AutoBookkeepingManager::groupSavedRecordsByScreenshot({7, 8}, {u"A"_s}).size() == 1);
    }

    // Covers an income row with a thousands separator and a row whose type is neither income nor
    // expense. Neither row asks for an upload.
    void recordBodies() {
        const QVariantMap answer =
            save({row(u"工资"_s, u"1,280.00"_s, u"收入"_s), row(u"餐饮"_s, u"12.5"_s, u"其他"_s)}, u"私人"_s,
                 false);
        QCOMPARE(answer.value(u"saved"_s).toInt(), 2);
        const QList<FakeRequest> saves = service_->requestsTo(kScreenshotSaveSave);
        QCOMPARE(saves.size(), 2);
        const Json first = saves[0].json();
        QStringList keys;
        // The keys are compared as an ordered list, so a missing, added or moved key fails the
        // test. It also shows that a ledger of one's own is sent without a ledger_id.
        for (auto it = first.begin(); it != first.end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"phone", "category", "amount", "description", "is_expense", "is_posted",
                                    "ledger", "record_date", "record_time", "client_request_id"}));
        // The text "1,280.00" has to arrive as the JSON number 1280, with the separator removed.
        QCOMPARE(first["amount"], Json(1280));
        QCOMPARE(first["is_expense"], Json(false));
        QCOMPARE(first["record_date"], Json("2026-02-03"));
        QCOMPARE(first["record_time"], Json("09:05"));
        // The second row's type is 其他, which is sent as an expense.
        QCOMPARE(saves[1].json()["is_expense"], Json(true));
        QVERIFY(json::text(first, "client_request_id").startsWith(u"rec-"_s));
    }

    // The cases go down the order of precedence: the row's category wins over the entry's
    // suggestion, and the suggestion over a guess from the description. 滴滴出行 is guessed as 交通,
    // while 某某 leads to no category, so nothing may be saved.
    void categoryOfOneEntry_data() {
        QTest::addColumn<QString>("rowCategory");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("saved");  // "" when nothing is sent
        QTest::newRow("from the row") << "购物"
                                      << "餐饮"
                                      << "x"
                                      << "购物";
        QTest::newRow("suggestion") << ""
                                    << "餐饮"
                                    << "x"
                                    << "餐饮";
        QTest::newRow("guessed") << ""
                                 << ""
                                 << "滴滴出行"
                                 << "交通";
        QTest::newRow("none") << ""
                              << ""
                              << "某某"
                              << "";
    }
    void categoryOfOneEntry() {
        QFETCH(QString, rowCategory);
        QFETCH(QString, suggested);
        QFETCH(QString, description);
        QFETCH(QString, saved);
        AutoBookkeepingTrigger entry;
        entry.id = u"e"_s;
        entry.amount = 3;
        // The suggestion is set only when the case has one; otherwise the entry keeps the state of
        // an entry that came without a suggestion.
        if (!suggested.isEmpty()) entry.suggestedCategory = suggested;
        entry.occurredAt = QDateTime(QDate(2026, 2, 3), QTime(9, 5));
        QVariantMap r = row(rowCategory, u"3"_s);
        // Replaces the 便利店 that row() fills in, because the description feeds the guess and would
        // otherwise decide the last two cases.
        r.insert(u"desc"_s, description);
        const AutoBookkeepingManager::EntrySave done =
            awaitTask(manager().saveTriggerDirectly(entry, r, u"私人"_s));
        QCOMPARE(done.saved, !saved.isEmpty());
        // Without a category the entry has to be turned down before any request goes out, not
        // after a refusal by the service.
        QCOMPARE(service_->countOf("POST", kScreenshotSaveSave), saved.isEmpty() ? 0 : 1);
        if (!saved.isEmpty())
            QCOMPARE(service_->requestsTo(kScreenshotSaveSave).first().json()["category"], json::str(saved));
    }

    // 进货 is not a category of the personal ledger, so that row counts as failed and is logged,
    // while the valid row after it is still saved: one saved, one failed.
    void categoryOutsideTheLedgerFails() {
        const QVariantMap answer = save({row(u"进货"_s, u"5"_s), row(u"餐饮"_s, u"5"_s)}, u"私人"_s, false);
        QCOMPARE(answer.value(u"saved"_s).toInt(), 1);
        QCOMPARE(answer.value(u"failed"_s).toInt(), 1);
        QCOMPARE(
            log_->linesContaining(u"类别「进货」不属于账本「私人」的可用类别集，转人工确认（不自动入账）"_s)
                .size(),
            1);
    }

    // The upload itself binds the first record, 7. The other two are bound by reference to the
    // same attachment, which gives one upload and two reference requests, for 8 and then 9.
    void threeRecordsOfOneScreenshotShareOneUpload() {
        const QString path = capture(u"pay.png"_s);
        QList<QVariantMap> rows{row(u"餐饮"_s, u"1"_s), row(u"餐饮"_s, u"2"_s), row(u"餐饮"_s, u"3"_s)};
        // The rows are grouped by this path, so the same value in all three is what makes them
        // share one upload.
        for (QVariantMap& r : rows) r.insert(u"file_path"_s, path);
        const QVariantMap answer = save(rows, u"私人"_s, true, path);
        QCOMPARE(answer.value(u"saved"_s).toInt(), 3);
        QCOMPARE(answer.value(u"attachment_uploaded"_s).toBool(), true);
        QCOMPARE(service_->countOf("POST", kUpload), 1);
        QCOMPARE(service_->countOf("POST", kReference), 2);
        QCOMPARE(service_->requestsTo(kReference)[0].json()["record_id"], Json(8));
        QCOMPARE(service_->requestsTo(kReference)[1].json()["record_id"], Json(9));
        QCOMPARE(log_->linesContaining(u"识别截图附件绑定完成：附件=55，逐条绑定 3/3 条"_s).size(), 1);
    }

    // Each case names how many of the records 7, 8 and 9 end up bound, whether the screenshot
    // counts as uploaded, and the one log line expected. The two can differ: without an attachment
    // id the upload has succeeded, yet only its own record is bound.
    void bindingAnswers_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("bound");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<QString>("logged");
        QTest::newRow("reference fails twice")
            << "reference" << 2 << true << "识别截图附件绑定完成：附件=55，逐条绑定 2/3 条，未绑定记录=[9]";
        QTest::newRow("library unreadable")
            << "library" << 0 << false << "识别截图附件未保存：附件名查重未完成";
        QTest::newRow("no id, list has none")
            << "noid" << 1 << true << "识别截图上传后未取到附件 ID（仅第一条记录已绑定）";
        QTest::newRow("no id, list has it")
            << "listid" << 3 << true << "识别截图附件绑定完成：附件=55，逐条绑定 3/3 条";
        QTest::newRow("upload refused") << "refused" << 0 << false << "识别截图附件上传失败：附件文件过大";
    }
    // Calls the binding step directly with three record ids, so no record is saved here and only
    // the attachment routes matter.
    void bindingAnswers() {
        QFETCH(QString, scenario);
        QFETCH(int, bound);
        QFETCH(bool, uploaded);
        QFETCH(QString, logged);
        if (scenario == u"reference") {
            // The third record's reference is accepted but never shows in its list.
            service_->on("GET", u"/mosstally/attachment/list/9"_s, FakeReply::envelope(1000, Json::array()));
        } else if (scenario == u"library") {
            // The stored names are read first to avoid a duplicate. When that read fails, the
            // manager stops before uploading, which the last check of this test confirms with zero
            // uploads.
            service_->on("GET", u"/mosstally/attachment/all"_s, FakeReply::envelope(5000));
        } else if (scenario == u"noid" || scenario == u"listid") {
            // The upload answer carries no id, so the manager looks for it in the list of record
            // 7. In the listid case the list from init() still shows 55 and all three records are
            // bound; in the noid case it is empty and binding ends with the first.
            service_->on("POST", kUpload, FakeReply::envelope(1000, {{"name", "便利店小票.png"}}));
            if (scenario == u"noid")
                service_->on("GET", u"/mosstally/attachment/list/7"_s,
                             FakeReply::envelope(1000, Json::array()));
        } else if (scenario == u"refused") {
            service_->on("POST", kUpload, FakeReply::envelope(3702, nullptr, u"附件文件过大"_s));
        }
        const QString path = capture(u"pay.png"_s);
        const AutoBookkeepingManager::ScreenshotBinding got =
            awaitTask(manager().uploadScreenshotAndBindRecords(
                path, {7, 8, 9}, QDateTime(QDate(2026, 2, 3), QTime(9, 5)), u"便利店小票"_s));
        QCOMPARE(got.bound, bound);
        QCOMPARE(got.total, 3);
        QCOMPARE(got.uploaded, uploaded);
        QCOMPARE(log_->linesContaining(logged).size(), 1);
        // Record 8 needs one reference request. Record 9 never shows the attachment, so it is
        // tried a second time, which makes three in all.
        if (scenario == u"reference") QCOMPARE(service_->requestsTo(kReference).size(), 3);
        if (scenario == u"library") QCOMPARE(service_->countOf("POST", kUpload), 0);
    }

    // The service may store a file under another name than the one asked for. Here it answers
    // IMG_0001.png where 便利店小票.png is wanted, so exactly one rename has to follow. The other tests
    // answer with the wanted name and script no rename.
    void differentStoredNameIsRenamed() {
        service_->on("POST", kUpload, FakeReply::envelope(1000, {{"id", 55}, {"name", "IMG_0001.png"}}));
        service_->on("POST", u"/mosstally/attachment/rename"_s,
                     FakeReply::envelope(1000, {{"id", 55}, {"name", "便利店小票.png"}}));
        awaitTask(manager().uploadScreenshotAndBindRecords(
            capture(u"pay.png"_s), {7}, QDateTime(QDate(2026, 2, 3), QTime(9, 5)), u"便利店小票"_s));
        QCOMPARE(service_->countOf("POST", u"/mosstally/attachment/rename"_s), 1);
    }

    // Each row's own path decides its group, even though only the first path is passed for the
    // whole confirmation. Both groups hold one record, which its upload already binds, so there is
    // no reference request.
    void twoScreenshotsEachBindTheirOwnRecords() {
        const QString a = capture(u"a.png"_s);
        const QString b = capture(u"b.png"_s);
        QList<QVariantMap> rows{row(u"餐饮"_s, u"1"_s), row(u"餐饮"_s, u"2"_s)};
        rows[0].insert(u"file_path"_s, a);
        rows[1].insert(u"file_path"_s, b);
        save(rows, u"私人"_s, true, a);
        QCOMPARE(service_->countOf("POST", kUpload), 2);
        QCOMPARE(service_->countOf("POST", kReference), 0);
    }

    // Asking for an upload without giving any path must not cost the record: it is saved, the
    // answer reports no upload, and the user is told to add the attachment by hand.
    void uploadWithoutAPathSaysSo() {
        QStringList notices;
        // The handler writes to a local list by reference while the manager is a singleton that
        // outlives this test, hence the reset at the end.
        manager().messageHandler = [&notices](const QString& text) { notices << text; };
        const QVariantMap answer = save({row(u"餐饮"_s, u"1"_s)}, u"私人"_s, true);
        QCOMPARE(answer.value(u"saved"_s).toInt(), 1);
        QCOMPARE(answer.value(u"attachment_uploaded"_s).toBool(), false);
        QCOMPARE(notices, QStringList{u"账单已保存，但截图附件上传失败，可在记录详情中手动补传附件"_s});
        manager().messageHandler = nullptr;
    }

    // An amount of the wrong type is an error that ends the whole confirmation, unlike an unknown
    // category, which only fails its row. The error text names the field.
    void wronglyTypedRowFailsTheConfirmation() {
        QVariantMap bad = row(u"餐饮"_s, u"1"_s);
        bad.insert(u"amount"_s, 12);
        const QString error = thrownText([&] { save({row(u"餐饮"_s, u"1"_s), bad}, u"私人"_s, false); });
        QVERIFY2(error.contains(u"amount"_s), qPrintable(error));
        // The row before it stays saved.
        QCOMPARE(service_->countOf("POST", kScreenshotSaveSave), 1);
    }

    void sharedLedgerIsAddressedById() {
        service_->on("GET", u"/mosstally/ledger/list/"_s + kScreenshotSavePhone,
                     FakeReply::envelope(1000, *json::parse(QByteArray(R"([
            {"id":1,"name":"私人","ledger_type":"personal","is_system":true},
            {"id":44,"name":"朋友的账本","ledger_type":"personal","is_shared":true,"share_permission":"write"}])"))));
        // Makes the shared ledger current, so the save can take the id 44 from the session
        // although only the ledger's name is passed.
        awaitTask(login().updateCurrentLedger(
            u"朋友的账本"_s,
            {.ledgerId = 44, .isShared = true, .permission = SharePermission::write, .markDirty = false}));
        service_->on("GET", u"/mosstally/category/list/"_s + kScreenshotSavePhone,
                     FakeReply::envelope(1000, Json::array()));
        save({row(u"餐饮"_s, u"1"_s)}, u"朋友的账本"_s, false);
        QCOMPARE(login().sharedLedgerIdOf(u"朋友的账本"_s), std::optional<qint64>(44));
        const Json body = service_->requestsTo(kScreenshotSaveSave).first().json();
        QCOMPARE(json::member(body, "ledger_id"), Json(44));
        // The category check has to ask for the shared ledger's own list, so the id is expected in
        // that query as well as in the record body.
        QCOMPARE(service_->requestsTo(u"/mosstally/category/list/"_s + kScreenshotSavePhone)
                     .first()
                     .queryValue(u"ledger_id"_s),
                 u"44"_s);
    }

    // The table's choice of a shared ledger while "私人" is current: saved by the table's id, its
    // own category checked against that ledger's list (read by the id), not against the presets.
    void sharedLedgerChosenInTheTableIsAddressedByItsId() {
        QCOMPARE(login().session()->currentLedger, u"私人"_s);
        // Answers only when asked with id 57. 团建 can therefore be accepted only if the id chosen
        // in the table reaches the category request.
        service_->on("GET", u"/mosstally/category/list/"_s + kScreenshotSavePhone, [](const FakeRequest& r) {
            if (r.queryValue(u"ledger_id"_s) != u"57")
                return FakeReply::envelope(3507, nullptr, u"账本不存在"_s);
            return FakeReply::envelope(1000, Json::array({{{"name", "团建"}, {"type", "expense"}}}));
        });
        // Called directly because save() has no parameter for the ledger id, the last argument
        // here.
        const QVariantMap answer = awaitTask(manager().saveScreenshotRowsForConfirm(
            {row(u"团建"_s, u"36.50"_s)}, u"共享账"_s, QString(), std::nullopt, false, 57));
        QCOMPARE(answer.value(u"saved"_s).toInt(), 1);
        const Json body = service_->requestsTo(kScreenshotSaveSave).first().json();
        QCOMPARE(json::text(body, "ledger"), u"共享账"_s);
        QCOMPARE(json::member(body, "ledger_id"), Json(57));

        // An own ledger chosen there goes by its name alone.
        service_->clearRequests();
        // The requests were cleared just before, so first() below finds the new save and not the
        // one for the shared ledger. 旅行 comes without an id, and the body must then lack the key
        // altogether.
        service_->on("GET", u"/mosstally/category/list/"_s + kScreenshotSavePhone,
                     FakeReply::envelope(1000, Json::array()));
        QCOMPARE(save({row(u"餐饮"_s, u"2"_s)}, u"旅行"_s, false).value(u"saved"_s).toInt(), 1);
        QVERIFY(!service_->requestsTo(kScreenshotSaveSave).first().json().contains("ledger_id"));
    }

    // Counts reads and writes under the accounting prefix alike, so callers compare it with zero
    // and not with an exact number. Qt Test runs only private slots that return void, so the int
    // result keeps this helper from being run as a test.
    int draftRequests() const {
        int count = 0;
        for (const FakeRequest& request : service_->requests())
            if (request.path.startsWith(u"/mosstally/api/acct/"_s)) ++count;
        return count;
    }
    // Drafts of a business ledger must not start before the screenshot is bound. With the upload's
    // answer held back, both records are already saved but no accounting request may have been
    // made; after the release they follow.
    void businessDraftsWaitForTheUpload() {
        // Loads the ledger types up front, so that 个体户 is known to be a business ledger when its
        // rows are saved.
        awaitTask(LedgerTypeStore::ensureLoaded(kScreenshotSavePhone));
        service_->on("POST", kUpload,
                     FakeReply::envelope(1000, {{"id", 55}, {"name", "便利店小票.png"}}).held(u"upload"_s));
        const QString path = capture(u"shop.png"_s);
        QList<QVariantMap> rows{row(u"商品采购"_s, u"1"_s), row(u"商品采购"_s, u"2"_s)};
        for (QVariantMap& r : rows) r.insert(u"file_path"_s, path);
        QVariantMap answer;
        // The coroutine gets its data as parameters, which are copied into its frame, whereas
        // captures would live only as long as the lambda object. The result goes out by reference,
        // so answer has to outlive the task.
        auto run = [](AutoBookkeepingManager& m, QList<QVariantMap> r, QString p, QVariantMap& out) -> QCoro::Task<> {
            out = co_await m.saveScreenshotRowsForConfirm(r, u"个体户"_s, QString(), p, true);
        };
        // A QCoro task starts running at once, so this returns at the first wait and the test can
        // watch the requests while the save is under way.
        QCoro::Task<> saving = run(manager(), rows, path, answer);
        QTRY_COMPARE(service_->heldCount(u"upload"_s), 1);
        QCOMPARE(service_->countOf("POST", kScreenshotSaveSave), 2);
        QCOMPARE(draftRequests(), 0);
        service_->release(u"upload"_s);
        QTRY_VERIFY(!answer.isEmpty());
        QCOMPARE(answer.value(u"saved"_s).toInt(), 2);
        QVERIFY(draftRequests() > 0);
    }
    void businessDraftsWithoutUploadStartAtOnce() {
        awaitTask(LedgerTypeStore::ensureLoaded(kScreenshotSavePhone));
        // The second save waits: the first record's draft is already asked for.
        int saves = 0;
        // The first save is answered at once and the second is held. A draft request seen
        // meanwhile can only belong to record 7, which shows that drafts start per record and do
        // not wait for the whole batch.
        service_->on("POST", kScreenshotSaveSave, [&saves](const FakeRequest&) {
            return ++saves == 1 ? FakeReply::envelope(1000, {{"id", 7}})
                                : FakeReply::envelope(1000, {{"id", 8}}).held(u"second"_s);
        });
        QVariantMap answer;
        auto run = [](AutoBookkeepingManager& m, QList<QVariantMap> r, QVariantMap& out) -> QCoro::Task<> {
            out = co_await m.saveScreenshotRowsForConfirm(r, u"个体户"_s, QString(), std::nullopt, false);
        };
        QCoro::Task<> saving = run(manager(), {row(u"商品采购"_s, u"1"_s), row(u"商品采购"_s, u"2"_s)}, answer);
        QTRY_COMPARE(service_->heldCount(u"second"_s), 1);
        QTRY_VERIFY(draftRequests() > 0);
        service_->release(u"second"_s);
        QTRY_VERIFY(!answer.isEmpty());
        QCOMPARE(answer.value(u"saved"_s).toInt(), 2);
        QCOMPARE(service_->countOf("POST", kUpload), 0);
    }

    // The second confirmation arrives while the first one's save is still open, the moment at
    // which the entry could be saved twice.
    void twoConfirmationsOfOneEntrySaveItOnce() {
        // One pending entry, confirmed twice by the native side in quick succession.
        service_->on("POST", kScreenshotSaveSave, FakeReply::envelope(1000, {{"id", 70}}).held(u"save"_s));
        AutoBookkeepingTrigger entry;
        entry.id = u"screenshot_1_0"_s;
        entry.amount = 5;
        entry.suggestedCategory = u"餐饮"_s;
        entry.occurredAt = QDateTime(QDate(2026, 2, 3), QTime(9, 5));
        // Through the channel, as the native side would.
        AutoBookkeepingState seeded;
        // Pending entries are seeded through the state file: write it, reset the manager, and let
        // init() read it back. The reset also drops the session, which is why it is bound again
        // below.
        seeded.pending << entry;
        QFile file(AutoBookkeepingManager::stateFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json::dumpBytes(seeded.toJson()));
        file.close();
        AutoBookkeepingManager::resetForTesting();
        awaitTask(manager().init());
        // In the background the queue leaves the entry pending.
        manager().setAppForeground(false);
        manager().bindSession(&login());
        QCOMPARE(manager().state().pending.size(), 1);
        const QVariantMap args{{u"kind"_s, u"card"_s}, {u"trigger_ids"_s, QVariantList{u"screenshot_1_0"_s}}};
        QVariant first, second;
        auto call = [](FakeNativeHost& host, QVariantMap a, QVariant& out) -> QCoro::Task<> {
            out = co_await host.callApp(u"confirmDirect"_s, a);
        };
        // Both calls are started before any answer is released. Only one save request may reach
        // the service; the first call then reports one saved record and the second none, and the
        // entry is gone from the queue.
        QCoro::Task<> one = call(*host_, args, first);
        QCoro::Task<> two = call(*host_, args, second);
        QTRY_COMPARE(service_->heldCount(u"save"_s), 1);
        service_->release(u"save"_s);
        QTRY_VERIFY(first.isValid() && second.isValid());
        QCOMPARE(first.toMap().value(u"saved"_s).toInt(), 1);
        QCOMPARE(second.toMap().value(u"saved"_s).toInt(), 0);
        QCOMPARE(service_->countOf("POST", kScreenshotSaveSave), 1);
        QVERIFY(manager().state().pending.isEmpty());
    }

    // Two entries, a and b, are pending, and left is how many remain. Discarding a leaves one,
    // deferring it keeps both but marks a. An unknown action or an empty id list is refused and
    // changes nothing.
    void cardDecisions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("deferred");
        QTest::newRow("discard") << "discard" << QStringList{u"a"_s} << true << 1 << false;
        QTest::newRow("defer") << "defer" << QStringList{u"a"_s} << true << 2 << true;
        QTest::newRow("other") << "keep" << QStringList{u"a"_s} << false << 2 << false;
        QTest::newRow("no ids") << "discard" << QStringList{} << false << 2 << false;
    }
    void cardDecisions() {
        QFETCH(QString, action);
        QFETCH(QStringList, ids);
        QFETCH(bool, success);
        QFETCH(int, left);
        QFETCH(bool, deferred);
        // Seeds the state file as above, but binds no session after the reset: these decisions
        // have to work without one.
        AutoBookkeepingState seeded;
        for (const char* id : {"a", "b"}) {
            AutoBookkeepingTrigger t;
            t.id = QString::fromLatin1(id);
            t.occurredAt = QDateTime(QDate(2026, 2, 3), QTime(9, 5));
            seeded.pending << t;
        }
        QFile file(AutoBookkeepingManager::stateFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json::dumpBytes(seeded.toJson()));
        file.close();
        AutoBookkeepingManager::resetForTesting();
        awaitTask(manager().init());
        QVariantList idList;
        for (const QString& id : ids) idList << id;
        const QVariant reply = awaitTask(host_->callApp(
            u"cardDecision"_s,
            QVariantMap{{u"action"_s, action}, {u"ledger"_s, u"个体户"_s}, {u"trigger_ids"_s, idList}}));
        QCOMPARE(reply.toMap().value(u"success"_s).toBool(), success);
        QCOMPARE(manager().state().pending.size(), left);
        // The first entry is a, except after a discard, when b has moved up and must not be marked
        // as deferred. A deferred entry also keeps the ledger chosen on the card.
        QCOMPARE(manager().state().pending.first().isDeferred(), deferred);
        if (deferred) QCOMPARE(manager().state().pending.first().extraText("ledger"), u"个体户"_s);
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in a .cpp file; without it
// the class's meta-object code would be missing at link time.
MOSS_TEST(TestScreenshotSave, unit)
#include "test_screenshot_save.moc"
