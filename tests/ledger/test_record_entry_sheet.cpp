/*
 * Follows a record from the entry sheet to the service, the offline queue, the tab's list and the
 * voucher draft. A typical test scripts the fake service, opens the tab with openTab(), gets a
 * sheet from openSheet(), fills it and clicks save. The save runs on after the sheet has closed,
 * so the checks wait for what it leaves behind: received requests, queued bodies, toasts,
 * home_.entries and shownResults(). init() sets replies under which a plain save succeeds; a test
 * that wants another outcome replaces a route before it saves, and tests on business ledgers add
 * routeBusinessBooks().
 */
#include "base/seam.h"
#include "base/spawn.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_write_guard.h"
#include "core/park/game_settlement_wire.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/record_entry_sheet.h"
#include "ui/ledger/record_page.h"
#include "ui/ports/park_pages.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

const QString kRecordEntrySheetPhone = QStringLiteral("13800138000");
const QString kRecordEntrySheetSavePath = QStringLiteral("/mosstally/record/save");
const QString kRecordEntrySheetLedgerPath = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kRecordEntrySheetCategoryPath = QStringLiteral("/mosstally/category/list/13800138000");
const QString kRecordEntrySheetRecordPath = QStringLiteral("/mosstally/record/list/13800138000");
const QDate kRecordEntrySheetToday(2026, 12, 14);
// The middle part may have any number of digits, while the tail is exactly 16 lower-case hex
// digits: rec-7-0123456789abcdef matches, the same with ABCDEF at the end does not.
const QRegularExpression kRequestId(QStringLiteral("^rec-\\d+-[0-9a-f]{16}$"));

// openTab() waits for exactly these four names, and sheetOffersTheLedgers expects them in this
// order, so a change here has to be carried into both. 个体户 is the one business ledger, and 家庭 is
// the one that is shared for reading, which the sheet marks and a save refuses.
Json recordEntrySheetLedgerList() {
    return Json::parse(R"([
        {"id": 1, "name": "私人", "ledger_type": "personal"},
        {"id": 2, "name": "个体户", "ledger_type": "business"},
        {"id": 3, "name": "旅行", "ledger_type": "personal"},
        {"id": 4, "name": "家庭", "is_shared": true, "share_permission": "read"}
    ])");
}

// The data part of a successful save reply. The default gamification is an empty object, which
// counts as nothing earned and opens no dialog.
Json recordEntrySheetSaved(qint64 id, Json gamification = Json::object()) {
    Json data = Json::object();
    data["id"] = id;
    data["gamification"] = std::move(gamification);
    return data;
}

// The park results the dialog hook was asked to show, in order.
QList<GameSettlement>& shownResults() {
    // One list for the whole process, because recordShown() is a plain function with no test
    // object to write to. It outlives each test, which is why init() empties it.
    static QList<GameSettlement> results;
    return results;
}

// Takes the place of the park dialog and finishes at once, so the page goes on as if the user had
// closed it. The result is taken by value, so the coroutine holds a copy of its own.
QCoro::Task<> recordShown(QWidget*, GameSettlement result) {
    shownResults().append(std::move(result));
    co_return;
}

}  // namespace

// The home screen's part: it owns the record list and hands it back to the tab.
struct EntryHome {
    QList<RecordEntry> entries;
    int gamificationShown = 0;
    // Turns null when the page is destroyed; aSaveOutlivesTheTab waits for exactly that.
    QPointer<RecordPage> page;

    // Both callbacks capture this, so the EntryHome has to stay at its address for as long as the
    // page can call them.
    RecordPage* make(LoginManager& manager) {
        page = new RecordPage(
            kRecordEntrySheetPhone, manager, {entries, 0, 0, StatsFilter::posted, StatsFilter::posted},
            {.entriesChanged =
                 [this](QList<RecordEntry> list) {
                     entries = std::move(list);
                     // Handing the list back is what lets the page count the day from it. There is
                     // no page to hand it to if the callback comes during construction or after
                     // the page is gone.
                     if (page) page->setInputs({entries, 0, 0, StatsFilter::posted, StatsFilter::posted});
                 },
             .gamificationShown = [this] { ++gamificationShown; }});
        return page;
    }
};

// The entry sheet on the records tab against the fake service: what it offers, its checks, the
// exact save body and request id, the offline queue, refusals and their notices, the park result
// of each save, and the fund row and voucher draft of a business ledger.
class TestRecordEntrySheet : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(kRecordEntrySheetToday, QTime(9, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;
    // Declared before bed_ and so destroyed after it; cleanup() resets the bed first as well. A
    // page that is being closed can therefore still call into it.
    EntryHome home_;
    std::optional<PageTestBed> bed_;

    // Dereferences bed_, so it may be used between init() and cleanup(), not outside them.
    FakeService& service() { return bed_->service(); }
    RecordPage* page() const { return home_.page; }

    // Opens the tab on `ledger` and waits until it knows the ledger names.
    bool openTab(const QString& ledger = QStringLiteral("私人")) {
        bed_->signIn(kRecordEntrySheetPhone, ledger);
        if (!bed_->open(home_.make(bed_->loginManager()))) return false;
        // Four is the length of recordEntrySheetLedgerList(). A sheet opened before the names are
        // in could lack ledgers to choose from.
        return QTest::qWaitFor([this] { return page()->ledgerNames().size() == 4; });
    }
    // The coroutine is spawned and not awaited, because the test has to go on and use the sheet
    // that it shows. Returns null when no visible sheet turns up within the default timeout of
    // qWaitFor.
    RecordEntrySheet* openSheet(const QString& category = QStringLiteral("餐饮"), bool isExpense = true) {
        spawn(
            page()->showAmountInput({QStringLiteral("restaurant"), category, true, std::nullopt}, isExpense),
            QStringLiteral("test"));
        RecordEntrySheet* sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = bed_->find<RecordEntrySheet>()) && sheet->isVisible(); }))
            return nullptr;
        return sheet;
    }
    // Finds the ledger by the item's data, which is the plain name, since the shown text can
    // differ: 家庭 is shown as 家庭（只读）. An empty ledger keeps the sheet's own choice. A name that the
    // box doesn't hold gives index -1, which leaves nothing selected.
    void fill(RecordEntrySheet* sheet, const QString& amount, const QString& ledger = QString()) {
        if (!ledger.isEmpty()) sheet->ledgerBox()->setCurrentIndex(sheet->ledgerBox()->findData(ledger));
        sheet->amountEdit()->setText(amount);
    }
    // Requests as the fake service received them. One whose connection is then dropped is among
    // them, so its body can still be compared.
    QList<FakeRequest> saves() { return service().requestsTo(kRecordEntrySheetSavePath); }
    // The queued request bodies in the order getAll() gives them, without what the queue wraps
    // around them.
    QList<Json> queued() {
        QList<Json> payloads;
        for (const Json& entry : awaitTask(OfflineCache::getAll()))
            payloads.append(OfflineCache::payloadOf(entry));
        return payloads;
    }
    // The save's reply has come back to the client.
    bool saveAnswered(int count = 1) {
        // The page may not have acted on the reply yet when this returns, so callers go on with a
        // QTRY check or settle().
        return QTest::qWaitFor([&] { return service().receivedCount(kRecordEntrySheetSavePath) >= count; });
    }
    // Several rounds, because handling one event can post the next. It lets no set time pass, so
    // it fits checks that something did not happen, where there is no state to wait for, once the
    // deciding event is known to be over.
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // The books of the business ledger 个体户 (id 2): double-entry, money subjects 101 and 102, and
    // 办公 mapped to 560 against 102.
    void routeBusinessBooks() {
        service().on("GET", QStringLiteral("/mosstally/api/acct/profile"),
                     FakeReply::envelope(1000, Json::parse(R"({"registered": true, "enabled": true,
                                                               "book_type": "FULL"})")));
        // All three are active leaves, so what keeps 560 out of the fund box is that it is not a
        // money subject.
        service().on("GET", QStringLiteral("/mosstally/api/acct/subjects"),
                     FakeReply::envelope(1000, Json::parse(R"({"list": [
                         {"code": "101", "name": "库存现金", "parent_code": "", "is_leaf": true, "is_active": true},
                         {"code": "102", "name": "银行存款", "parent_code": "", "is_leaf": true, "is_active": true},
                         {"code": "560", "name": "管理费用", "parent_code": "", "is_leaf": true, "is_active": true}
                     ]})")));
        // In the draft, subject_code becomes the first entry's subject and counter_subject_code
        // the second's, unless the user picks another money subject in the sheet.
        service().on("GET", QStringLiteral("/mosstally/api/acct/category-map"),
                     FakeReply::envelope(1000, Json::parse(R"({"list": [
                         {"category": "办公", "is_expense": 1, "subject_code": "560", "counter_subject_code": "102"}
                     ]})")));
        service().on("GET", QStringLiteral("/mosstally/api/acct/vouchers"),
                     FakeReply::envelope(1000, Json::parse(R"({"list": [], "total": 0})")));
        service().on("POST", QStringLiteral("/mosstally/api/acct/voucher/save"),
                     FakeReply::envelope(1000, Json::parse(R"({"voucher_id": 7, "created": true})")));
        service().on("GET", QStringLiteral("/mosstally/attachment/list/*"),
                     FakeReply::envelope(1000, Json::array()));
    }

private slots:
    // The order counts: the bed is built under the clock override, and service() needs the bed.
    // The replies set here stand until a test sets its own for the same path.
    void init() {
        useClock_.emplace(clock_);
        bed_.emplace();
        service().on("GET", kRecordEntrySheetLedgerPath,
                     FakeReply::envelope(1000, recordEntrySheetLedgerList()));
        service().on("GET", kRecordEntrySheetCategoryPath, FakeReply::envelope(1000, Json::array()));
        service().on("GET", kRecordEntrySheetRecordPath, FakeReply::envelope(1000, Json::array()));
        // Id 41 comes back in the checks, as the listed record's id and as the draft's
        // source_record_id.
        service().on("POST", kRecordEntrySheetSavePath, FakeReply::envelope(1000, recordEntrySheetSaved(41)));
        // Done before a page is made, since make() hands out callbacks that point into home_.
        home_ = EntryHome();
        shownResults().clear();
    }
    void cleanup() {
        // Same order as in building, reversed: the page goes while the clock override still holds.
        bed_.reset();
        useClock_.reset();
    }

    void sheetOffersTheLedgers_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("own ledger") << "旅行"
                                    << "旅行";
        // 全部 is a view over all ledgers and not one that can take a record, so the sheet starts on
        // 私人.
        QTest::newRow("all ledgers") << "全部"
                                     << "私人";
    }
    void sheetOffersTheLedgers() {
        QFETCH(QString, current);
        QFETCH(QString, chosen);
        QVERIFY(openTab(current));
        RecordEntrySheet* sheet = openSheet(QStringLiteral("工资"), false);
        QVERIFY(sheet);
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("recordEntryTitle"))->text(),
                 QStringLiteral("工资 — 收入"));
        QCOMPARE(sheet->ledgerBox()->currentData().toString(), chosen);
        QStringList shown;
        for (int i = 0; i < sheet->ledgerBox()->count(); ++i) shown.append(sheet->ledgerBox()->itemText(i));
        QCOMPARE(shown, (QStringList{"私人", "个体户", "旅行", "家庭（只读）"}));
        // The data keeps the plain name although the text has a suffix; fill() relies on this.
        QCOMPARE(sheet->ledgerBox()->itemData(3).toString(), QStringLiteral("家庭"));
        // The fund row depends on the tab's ledger. Neither 旅行 nor 全部 is a business ledger, so it
        // is missing even though 个体户 can be chosen.
        QVERIFY(!sheet->fundBox());
        QCOMPARE(sheet->postedChip()->text(), QStringLiteral("是"));
        // Focus can arrive after the sheet has become visible, hence the retry.
        QTRY_VERIFY(sheet->amountEdit()->hasFocus());
        // A click beside the sheet leaves it open.
        QTest::mouseClick(bed_->find<QWidget>(QStringLiteral("dialogScrim")), Qt::LeftButton, {},
                          QPoint(10, 10));
        QVERIFY(sheet->isVisible());
    }

    void invalidAmountsKeepTheSheetOpen_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << ""
                               << "请输入金额";
        // Blanks alone count as no input, with the same message as an empty field.
        QTest::newRow("blank") << "  "
                               << "请输入金额";
        QTest::newRow("zero") << "0"
                              << "请输入有效金额";
        QTest::newRow("negative") << "-3"
                                  << "请输入有效金额";
        QTest::newRow("letters") << "abc"
                                 << "请输入有效金额";
        // A general number parser would read 1e3 as 1000; an amount may not be written that way.
        QTest::newRow("exponent") << "1e3"
                                  << "请输入有效金额";
    }
    void invalidAmountsKeepTheSheetOpen() {
        QFETCH(QString, amount);
        QFETCH(QString, error);
        QVERIFY(openTab());
        RecordEntrySheet* sheet = openSheet();
        fill(sheet, amount);
        // click() runs its handlers before it returns, so the error is checked without waiting.
        sheet->saveButton()->click();
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->amountError()->isVisible());
        QCOMPARE(sheet->amountError()->text(), error);

        // "取消" saves nothing.
        sheet->cancelButton()->click();
        QTRY_VERIFY(!bed_->find<RecordEntrySheet>());
        // A request that is not sent leaves nothing to wait for, so the queue of events is run
        // down before the checks.
        settle();
        QVERIFY(saves().isEmpty());
        QVERIFY(home_.entries.isEmpty());
    }

    void saveSendsTheBodyAndTheRecordJoinsTheList() {
        QVERIFY(openTab(QStringLiteral("旅行")));
        // A past day, saved later in the evening.
        page()->findChild<QToolButton*>(QStringLiteral("recordPrevDay"))->click();
        RecordEntrySheet* sheet = openSheet();
        // The clock moves on while the sheet is open. The record takes its day from the page,
        // 2026-12-13, and its time from the moment of saving, so 21:07 and not 09:30. The 45
        // seconds appear neither in the body nor in the listed record.
        clock_.set(QDateTime(kRecordEntrySheetToday, QTime(21, 7, 45)));
        // Three decimals, to show that the amount is sent and listed as typed and not rounded to
        // 12.35 or cut to 12.34.
        fill(sheet, QStringLiteral("12.345"), QStringLiteral("旅行"));
        sheet->descriptionEdit()->setPlainText(QStringLiteral("  午饭  "));
        sheet->postedChip()->click();
        QCOMPARE(sheet->postedChip()->text(), QStringLiteral("否"));
        sheet->saveButton()->click();
        // The sheet is gone at once; the save goes on behind it.
        QTRY_VERIFY(!bed_->find<RecordEntrySheet>());

        QTRY_COMPARE(home_.entries.size(), 1);
        QCOMPARE(saves().size(), 1);
        Json body = saves().first().json();
        const QString requestId = json::text(body, "client_request_id");
        QVERIFY2(kRequestId.match(requestId).hasMatch(), qPrintable(requestId));
        // The id differs from run to run. With a fixed text in its place the whole body can be
        // compared as a string, which also pins the order of the keys and shows that the
        // description was trimmed.
        body["client_request_id"] = "<id>";
        QCOMPARE(
            json::dump(body),
            QStringLiteral(R"({"phone":"13800138000","category":"餐饮","amount":12.345,"description":"午饭",)"
                           R"("is_expense":true,"is_posted":false,"record_date":"2026-12-13",)"
                           R"("record_time":"21:07","client_request_id":"<id>","ledger":"旅行"})"));

        // The reply supplies just the id, 41; the other fields have to come from what was entered
        // and sent.
        RecordEntry expected;
        expected.id = 41;
        expected.category = QStringLiteral("餐饮");
        expected.amount = *Money::parse(QStringLiteral("12.345"));
        expected.description = QStringLiteral("午饭");
        expected.date = QDateTime(kRecordEntrySheetToday.addDays(-1), QTime(21, 7));
        expected.isExpense = true;
        expected.isPosted = false;
        expected.ledger = QStringLiteral("旅行");
        expected.clientRequestId = requestId;
        QCOMPARE(home_.entries.first(), expected);
        QCOMPARE(bed_->toastText(), QString());

        // Every save has a request id of its own.
        sheet = openSheet();
        fill(sheet, QStringLiteral("3"));
        sheet->saveButton()->click();
        // The first save is already among the requests, so the second makes two and is the last.
        QTRY_COMPARE(saves().size(), 2);
        QVERIFY(json::text(saves().last().json(), "client_request_id") != requestId);
    }

    // The tab lists and counts only the ledger it shows: a record saved into another ledger stays
    // out of the list and the day's totals, and the toast names where it went.
    void aRecordJoinsTheListOnlyWhereTheTabShowsIt_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("toast");
        QTest::newRow("the shown ledger") << "私人"
                                          << "私人" << true << "";
        QTest::newRow("another ledger") << "私人"
                                        << "旅行" << false << "已记到「旅行」账本";
        QTest::newRow("from a ledger into 私人") << "旅行"
                                                 << "私人" << false << "已记到「私人」账本";
        QTest::newRow("all ledgers shown") << "全部"
                                           << "旅行" << true << "";
    }
    void aRecordJoinsTheListOnlyWhereTheTabShowsIt() {
        QFETCH(QString, tab);
        QFETCH(QString, target);
        QFETCH(bool, listed);
        QFETCH(QString, toast);
        QVERIFY(openTab(tab));
        RecordEntrySheet* sheet = openSheet();
        fill(sheet, QStringLiteral("50"), target);
        sheet->saveButton()->click();
        // Needed for the rows that expect no entry: before the reply is in, the list is empty in
        // any case and the check would prove nothing.
        QVERIFY(saveAnswered());
        if (listed) {
            QTRY_COMPARE(home_.entries.size(), 1);
            QCOMPARE(home_.entries.first().ledger, target);
        } else {
            QTRY_COMPARE(bed_->toastText(), toast);
            // The toast alone doesn't end the save's work, so a late entry gets its chance to show
            // up before the list is counted.
            settle();
            QCOMPARE(home_.entries.size(), 0);
        }
        // The day's expense total counts what the list holds.
        QCOMPARE(page()->day().totalExpense, listed ? Money::fromMicros(50'000'000) : Money());
        QCOMPARE(bed_->toastText(), toast);
    }

    void aDroppedConnectionQueuesTheBodyWithItsId() {
        // The request gets through and the connection is cut without a reply, so the client can't
        // tell whether the record was kept.
        service().on("POST", kRecordEntrySheetSavePath, FakeReply::dropped());
        QVERIFY(openTab());
        RecordEntrySheet* sheet = openSheet();
        fill(sheet, QStringLiteral("8"));
        sheet->saveButton()->click();
        QTRY_COMPARE(home_.entries.size(), 1);
        const Json sent = saves().first().json();
        // The queue holds the very body that was sent, request id included, so a later sending can
        // be recognised as the same save.
        QCOMPARE(queued(), QList<Json>{sent});
        const RecordEntry& record = home_.entries.first();
        // The id is given by the service, so a record that waits in the queue is listed without
        // one. Its request id is what identifies it until then.
        QCOMPARE(record.id, std::nullopt);
        QCOMPARE(record.clientRequestId, json::text(sent, "client_request_id"));
        QCOMPARE(record.amount, Money::fromYuan(8));
        QCOMPARE(bed_->toastText(), QString());
        // What was earned comes with the reply, so without a reply there is no dialog.
        QVERIFY(shownResults().isEmpty());
    }

    void aSaveTheQueueCannotKeepIsReportedAndNotListed() {
        service().on("POST", kRecordEntrySheetSavePath, FakeReply::dropped());
        // Creates a directory where the queue's file should be. The file can't be written then, so
        // both ways of keeping the record fail: the dropped request and the queue.
        QVERIFY(QDir().mkpath(OfflineCache::filePath()));
        QVERIFY(openTab());
        RecordEntrySheet* sheet = openSheet();
        fill(sheet, QStringLiteral("8"));
        sheet->saveButton()->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("保存失败"));
        QVERIFY(home_.entries.isEmpty());
    }

    void refusalsTellTheServicesMessage_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("toast");
        // The service's text is trimmed and put after "保存失败：".
        QTest::newRow("with a message") << 3301 << " 记账失败 "
                                        << "保存失败：记账失败";
        // Without a text from the service the tab adds no toast of its own.
        QTest::newRow("without a message") << 5001 << ""
                                           << "";
    }
    void refusalsTellTheServicesMessage() {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, toast);
        service().on("POST", kRecordEntrySheetSavePath, FakeReply::envelope(code, nullptr, message));
        QVERIFY(openTab());
        RecordEntrySheet* sheet = openSheet();
        fill(sheet, QStringLiteral("8"));
        sheet->saveButton()->click();
        // Both wait and settle() are needed: one row expects an empty toast, which would also be
        // found before the reply had been handled.
        QVERIFY(saveAnswered());
        settle();
        QCOMPARE(bed_->toastText(), toast);
        QVERIFY(home_.entries.isEmpty());
        // A refusal is an answer, unlike a lost connection, so the body must not be queued for
        // another try.
        QVERIFY(queued().isEmpty());
    }

    // The ledger list gives 家庭 with the share permission "read", so the page can refuse without a
    // request.
    void aReadOnlyLedgerIsRefusedBeforeSending() {
        QVERIFY(openTab());
        RecordEntrySheet* sheet = openSheet();
        fill(sheet, QStringLiteral("8"), QStringLiteral("家庭"));
        sheet->saveButton()->click();
        QTRY_COMPARE(bed_->toastText(), RecordPage::kReadOnlySharedLedgerMessage);
        settle();
        QCOMPARE(bed_->sentCount(kRecordEntrySheetSavePath), 0);
        QVERIFY(home_.entries.isEmpty());
        QVERIFY(queued().isEmpty());
    }

    // The HTTP client's own guard answers 2310 locally; its notice is the application's, so the
    // tab says it too rather than dropping the save without a word.
    void theClientsReadOnlyAnswerIsShown() {
        installLedgerWriteGuard();
        // Set after installLedgerWriteGuard(), so this answer is the one in force. The ledger list
        // doesn't mark 旅行 as read-only, so the page's own check lets the save pass and the
        // client's guard is what stops it; the test before this one covers the page's check.
        HttpService::ledgerReadOnlyByName = [](const QString& name) -> std::optional<bool> {
            return name == QStringLiteral("旅行");
        };
        QVERIFY(openTab());
        RecordEntrySheet* sheet = openSheet();
        fill(sheet, QStringLiteral("8"), QStringLiteral("旅行"));
        sheet->saveButton()->click();
        QTRY_COMPARE(bed_->toastText(), RecordPage::kReadOnlySharedLedgerMessage);
        settle();
        QVERIFY(saves().isEmpty());
        QVERIFY(home_.entries.isEmpty());
        QVERIFY(queued().isEmpty());
    }

    void theParkResultOpensItsDialogOnce_data() {
        QTest::addColumn<Json>("data");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("earned something")
            << recordEntrySheetSaved(41, Json::parse(R"({"xp_gained": 10})")) << 1;
        QTest::newRow("earned nothing") << recordEntrySheetSaved(41) << 0;
        // The reply reports 10 xp but no record id. The record still joins the list, while the
        // park result is left aside.
        QTest::newRow("no id") << Json::parse(R"({"gamification": {"xp_gained": 10}})") << 0;
    }
    void theParkResultOpensItsDialogOnce() {
        QFETCH(Json, data);
        QFETCH(int, dialogs);
        service().on("POST", kRecordEntrySheetSavePath, FakeReply::envelope(1000, data));
        QVERIFY(openTab());
        ParkPages::gameSettlementDialog = recordShown;
        RecordEntrySheet* sheet = openSheet();
        fill(sheet, QStringLiteral("8"));
        sheet->saveButton()->click();
        QTRY_COMPARE(home_.entries.size(), 1);
        // Two of the three rows expect no dialog, so events are run down before counting.
        settle();
        QCOMPARE(shownResults().size(), dialogs);
        if (dialogs)
            QCOMPARE(shownResults().first(), gameSettlementFromJson(Json::parse(R"({"xp_gained": 10})")));
        // The home screen hears of it after the dialog, to reload the park tab.
        QCOMPARE(home_.gamificationShown, dialogs);
    }

    // Saves overlap (the sheet closes before the request): each keeps its own park result.
    void overlappingSavesEachShowTheirOwnResult() {
        // Answers by category, since both saves go to the same path: 早饭 gets id 1 and 1 xp, the
        // other save id 2 and 2 xp. The differing numbers show later which result belongs to which
        // save.
        service().on("POST", kRecordEntrySheetSavePath, [](const FakeRequest& request) {
            const bool first = json::text(request.json(), "category") == QStringLiteral("早饭");
            FakeReply reply = FakeReply::envelope(
                1000, recordEntrySheetSaved(
                          first ? 1 : 2, Json::parse(first ? R"({"xp_gained": 1})" : R"({"xp_gained": 2})")));
            // The first answer comes last.
            if (first) reply.held(QStringLiteral("first"));
            return reply;
        });
        QVERIFY(openTab());
        ParkPages::gameSettlementDialog = recordShown;
        RecordEntrySheet* sheet = openSheet(QStringLiteral("早饭"));
        fill(sheet, QStringLiteral("5"));
        sheet->saveButton()->click();
        // Makes sure that the first request is with the service before the second save begins.
        QTRY_COMPARE(saves().size(), 1);
        // openSheet() takes the first visible sheet it finds, so the old one has to be gone.
        QTRY_VERIFY(!bed_->find<RecordEntrySheet>());
        sheet = openSheet(QStringLiteral("午饭"));
        fill(sheet, QStringLiteral("6"));
        sheet->saveButton()->click();
        // The second save finishes while the first is still held, so one result is in and it must
        // be the second's.
        QTRY_COMPARE(shownResults().size(), 1);
        // A count of 1 confirms that the first reply really was held until now.
        QCOMPARE(service().release(QStringLiteral("first")), 1);
        QTRY_COMPARE(home_.entries.size(), 2);
        QTRY_COMPARE(shownResults().size(), 2);
        // The results stand in the order of the replies, 2 before 1. A result kept in one place
        // for the whole page would be lost or shown twice here.
        QCOMPARE(shownResults(),
                 (QList<GameSettlement>{gameSettlementFromJson(Json::parse(R"({"xp_gained": 2})")),
                                        gameSettlementFromJson(Json::parse(R"({"xp_gained": 1})"))}));
        QCOMPARE(home_.gamificationShown, 2);
    }

    // The save outlives the tab: a record the user saved is queued even when the tab went first.
    void aSaveOutlivesTheTab() {
        // Held and then dropped: the test decides when the connection breaks, which has to be
        // after the tab is gone.
        service().on("POST", kRecordEntrySheetSavePath, FakeReply::dropped().held(QStringLiteral("save")));
        QVERIFY(openTab());
        RecordEntrySheet* sheet = openSheet();
        fill(sheet, QStringLiteral("8"));
        sheet->saveButton()->click();
        // The request must be under way before the tab goes, or the test would show nothing about
        // a save in progress.
        QTRY_COMPARE(service().heldCount(QStringLiteral("save")), 1);
        bed_->navigator()->replaceAll(new QWidget());
        // Waits for the page to be destroyed and not just hidden, so that what follows runs
        // without it.
        QTRY_VERIFY(!page());
        service().release(QStringLiteral("save"));
        // The queue is the one place left to look, since there is no page to update home_.entries.
        QTRY_COMPARE(queued().size(), 1);
        QCOMPARE(json::text(queued().first(), "category"), QStringLiteral("餐饮"));
    }

    void aBusinessRecordOffersTheFundAndDraftsItsVoucher() {
        routeBusinessBooks();
        QVERIFY(openTab(QStringLiteral("个体户")));
        // The tab learns the kind of its ledger after opening, and a sheet opened earlier could
        // come up without the fund row.
        QTRY_VERIFY(page()->isBusinessLedger());

        RecordEntrySheet* sheet = openSheet(QStringLiteral("办公"));
        QVERIFY(sheet->fundBox());
        // Money subjects only.
        QCOMPARE(sheet->fundBox()->count(), 2);
        QCOMPARE(sheet->fundBox()->itemText(0), QStringLiteral("101 库存现金"));
        QCOMPARE(sheet->fundBox()->itemText(1), QStringLiteral("102 银行存款"));
        // The mapping's money subject is preselected.
        QCOMPARE(sheet->fundBox()->currentData().toString(), QStringLiteral("102"));
        QVERIFY(bed_->find<QLabel>(QStringLiteral("recordEntryFundHint")));
        // Picks 101 on purpose, because the preselected 102 would give the same draft as no choice
        // at all.
        sheet->fundBox()->setCurrentIndex(0);
        fill(sheet, QStringLiteral("20"));
        sheet->saveButton()->click();

        QTRY_COMPARE(service().requestsTo(QStringLiteral("/mosstally/api/acct/voucher/save")).size(), 1);
        const Json voucher =
            service().requestsTo(QStringLiteral("/mosstally/api/acct/voucher/save")).first().json();
        // 41 is the id from the save reply, so the draft can't be sent until the record has been
        // saved.
        QCOMPARE(voucher["source_record_id"], Json(41));
        QCOMPARE(voucher["ledger_id"], Json(2));
        // The expense side comes from the mapping of 办公 and is not touched by the choice of fund.
        QCOMPARE(voucher["entries"][0]["subject_code"], Json("560"));
        // The money subject the user picked replaces the mapping's.
        QCOMPARE(voucher["entries"][1]["subject_code"], Json("101"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("已生成记账凭证草稿，可在「记账凭证」中确认"));
        // The chart and map are read once for the tab's life.
        sheet = openSheet(QStringLiteral("办公"));
        QVERIFY(sheet->fundBox());
        // Still one request after the second sheet, which nevertheless has its fund row.
        QCOMPARE(service().requestsTo(QStringLiteral("/mosstally/api/acct/subjects")).size(), 1);
        sheet->cancelButton()->click();
    }

    // A record dated before the books start is refused with the closed month's code; the toast
    // says what the service said, not that a month was closed.
    void aRecordBeforeTheBooksStartIsToldSo() {
        routeBusinessBooks();
        const QString refusal = QStringLiteral("账套自 2026 年 6 月启用，此前日期的凭证不能录入");
        // Has to follow routeBusinessBooks(), which sets a successful reply for the same path. The
        // record's own save keeps the reply from init() and succeeds, so the refusal concerns the
        // draft alone.
        service().on("POST", QStringLiteral("/mosstally/api/acct/voucher/save"),
                     FakeReply::envelope(3812, Json(nullptr), refusal));
        QVERIFY(openTab(QStringLiteral("个体户")));
        QTRY_VERIFY(page()->isBusinessLedger());
        RecordEntrySheet* sheet = openSheet(QStringLiteral("办公"));
        fill(sheet, QStringLiteral("20"));
        sheet->saveButton()->click();
        QTRY_COMPARE(service().requestsTo(QStringLiteral("/mosstally/api/acct/voucher/save")).size(), 1);
        // The service's text stands by itself, without the "保存失败：" that a refused record save puts
        // in front.
        QTRY_COMPARE(bed_->toastText(), refusal);
    }

    // The ledger the record goes to decides, not the tab's; the fund row follows the tab's ledger,
    // so the draft takes the mapping's money subject.
    void aBusinessLedgerChosenFromAPersonalTabGetsItsDraft() {
        routeBusinessBooks();
        QVERIFY(openTab());
        RecordEntrySheet* sheet = openSheet(QStringLiteral("办公"));
        // The tab is on 私人, so there is no fund row, and choosing 个体户 in the next step is what
        // makes the save a business one.
        QVERIFY(!sheet->fundBox());
        fill(sheet, QStringLiteral("20"), QStringLiteral("个体户"));
        sheet->saveButton()->click();
        QTRY_COMPARE(service().requestsTo(QStringLiteral("/mosstally/api/acct/voucher/save")).size(), 1);
        const Json voucher =
            service().requestsTo(QStringLiteral("/mosstally/api/acct/voucher/save")).first().json();
        QCOMPARE(voucher["ledger_id"], Json(2));
        // Nobody picked a money subject, so the second entry keeps 102 from the mapping, where the
        // test with a fund row gets 101.
        QCOMPARE(voucher["entries"][1]["subject_code"], Json("102"));
    }

    // Two saves, each missing one of the conditions for a draft: the first is posted but goes to
    // 私人, the second goes to 个体户 but is not posted.
    void personalAndUnpostedRecordsMakeNoDraft() {
        QVERIFY(openTab());
        RecordEntrySheet* sheet = openSheet();
        fill(sheet, QStringLiteral("8"));
        sheet->saveButton()->click();
        QTRY_COMPARE(home_.entries.size(), 1);
        sheet = openSheet();
        fill(sheet, QStringLiteral("9"), QStringLiteral("个体户"));
        // The chip starts as posted, so one click turns it to not posted.
        sheet->postedChip()->click();
        sheet->saveButton()->click();
        // The tab stays on 私人, so the second record isn't listed; the toast is the sign that its
        // save is through.
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("已记到「个体户」账本"));
        settle();
        // Looks at the bookkeeping path as a whole and not just at voucher/save.
        QCOMPARE(bed_->sentCount(QStringLiteral("/mosstally/api/acct/")), 0);
    }
};

MOSS_GUI_TEST(TestRecordEntrySheet, ui)
#include "test_record_entry_sheet.moc"
