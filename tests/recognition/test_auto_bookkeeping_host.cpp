/*
 * Drives the host's batch handler from a list of triggers to the rows posted to the service, with
 * the manager real and both the HTTP service and the native side scripted. HostBed builds that
 * setting and starts the handler as a coroutine, which waits while the confirm dialog is open. A
 * test then works the dialog, waits for done_, and only afterwards reads the recorded requests and
 * the toast. The manager is a singleton, so the session bound in setUp has to be unbound in
 * tearDown before the next test. The second class runs the same flow to save pictures of it.
 */
#include "core/ledger/ledger_type_store.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "support/await_task.h"
#include "support/fake_native_host.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/recognition/recognize_confirm_dialog.h"
#include "ui/shell/auto_bookkeeping_host.h"
#include "ui/shell/main_window.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAutoBookkeepingHostPhone = u"13800000001"_s;
const QString kAutoBookkeepingHostSave = u"/mosstally/record/save"_s;

// Builds an entry that proposes one category for a private ledger and another for a business one,
// so a test can tell from the saved category which kind of ledger was applied. An empty path
// leaves "file_path" out of the extras altogether rather than storing an empty text.
AutoBookkeepingTrigger autoBookkeepingHostTrigger(const QString& id, double amount,
                                                  const QString& path = QString()) {
    AutoBookkeepingTrigger t;
    t.id = id;
    t.amount = amount;
    t.merchant = u"便利店"_s;
    t.suggestedCategory = u"餐饮"_s;
    // A fixed time with a one-digit hour and minute: the dialog has to pad it, so 9:05 is expected
    // as "09:05" in the time column.
    t.occurredAt = QDateTime(QDate(2026, 2, 3), QTime(9, 5));
    Json extras = Json::object();
    if (!path.isEmpty()) extras["file_path"] = json::str(path);
    extras["category_private"] = "餐饮";
    extras["category_business"] = "商品采购";
    t.extras = extras;
    return t;
}

}  // namespace

// What both classes stand on: the window with the host, a signed-in session in "个体户", a
// scripted service and native host.
struct HostBed {
    std::optional<PageTestBed> bed_;
    std::optional<FakeNativeHost> host_;
    // Kept as a member because handOver returns while the handler is still waiting for the user's
    // answer.
    QCoro::Task<> running_;
    bool done_ = false;

    AutoBookkeepingHost* host() { return bed_->find<AutoBookkeepingHost>(); }
    // Starts the handler without waiting for its end and returns the dialog it opened, or null
    // when it opened none. Clearing done_ first lets a test wait for this batch and not see the
    // end of an earlier one.
    RecognizeConfirmDialog* handOver(QList<AutoBookkeepingTrigger> triggers) {
        done_ = false;
        // The lambda captures nothing on purpose. Coroutine parameters are copied into the
        // coroutine's frame, while captures would live in the temporary lambda object, which is
        // gone after this statement although the coroutine is still suspended. The done pointer
        // stays valid because it points at a member of the fixture.
        running_ = [](AutoBookkeepingHost* h, QList<AutoBookkeepingTrigger> t, bool* done) -> QCoro::Task<> {
            co_await h->onBatchTriggers(t);
            *done = true;
        }(host(), triggers, &done_);
        // No event loop runs between the start and this search: a QCoro task begins at once and
        // runs to its first suspension, so the dialog has to be up by then to be found.
        return bed_->find<RecognizeConfirmDialog>();
    }
    bool setUp(QSize size) {
        bed_.emplace(PageTestBedOptions{.windowSize = size});
        host_.emplace();
        // Scripted before the manager's init below. The empty list means no captures are waiting,
        // so the batch under test comes from handOver alone.
        host_->answer(u"takeCaptureFiles"_s, QVariantList());
        // One ledger of each type, so that moving from the first to the second also changes which
        // category proposal applies.
        bed_->service().on("GET", u"/mosstally/ledger/list/"_s + kAutoBookkeepingHostPhone,
                           FakeReply::envelope(1000, *json::parse(QByteArray(R"([
            {"id":1,"name":"私人","ledger_type":"personal","is_system":true},
            {"id":2,"name":"个体户","ledger_type":"business","is_system":true}])"))));
        bed_->service().on("GET", u"/mosstally/category/list/"_s + kAutoBookkeepingHostPhone,
                           FakeReply::envelope(1000, Json::array()));
        bed_->service().on("GET", u"/mosstally/api/acct/*"_s, FakeReply::envelope(3801));
        bed_->service().on("POST", u"/mosstally/api/acct/*"_s, FakeReply::envelope(3801));
        bed_->signIn(kAutoBookkeepingHostPhone, u"个体户"_s);
        awaitTask(AutoBookkeepingManager::instance().init());
        if (!bed_->open()) return false;
        // This binding is what makes the manager signed in; signedOutDropsTheBatch undoes just
        // this step.
        AutoBookkeepingManager::instance().bindSession(&bed_->loginManager());
        // Waited for here so that the ledger types are loaded before a test hands over its batch.
        awaitTask(LedgerTypeStore::ensureLoaded(kAutoBookkeepingHostPhone));
        return true;
    }
    // The session is unbound first, while the login manager that was passed to bindSession by
    // pointer still exists inside bed_. The host and the bed then go in the reverse order of their
    // creation.
    void tearDown() {
        AutoBookkeepingManager::instance().unbindSession(false);
        running_ = QCoro::Task<>();
        host_.reset();
        bed_.reset();
    }
};

// The host's batch handler with the real manager over a scripted service: the table it opens, the
// rows it saves, and the notices it shows.
class TestAutoBookkeepingHost : public QObject, HostBed {
    Q_OBJECT

private slots:
    // QVERIFY returns only from the function it stands in, so setUp reports a window that did not
    // open as false and the test is stopped here.
    void init() { QVERIFY(setUp(QSize(420, 860))); }
    void cleanup() { tearDown(); }

    void tableShowsTheEntriesAndSavesThem() {
        // The replies are used up in order: the first and third rows are accepted, the second is
        // refused. That gives the "2 笔" saved and "1 笔" failed in the notice below.
        bed_->service().onSequence("POST", kAutoBookkeepingHostSave,
                                   {FakeReply::envelope(1000, {{"id", 1}}), FakeReply::envelope(3507),
                                    FakeReply::envelope(1000, {{"id", 3}})});
        RecognizeConfirmDialog* dialog =
            handOver({autoBookkeepingHostTrigger(u"a"_s, 1),
                      autoBookkeepingHostTrigger(u"b"_s, 2, u"/tmp/second.png"_s),
                      autoBookkeepingHostTrigger(u"c"_s, 3)});
        QVERIFY(dialog);
        QCOMPARE(dialog->cell(0, 3)->text(), u"2026-02-03"_s);
        QCOMPARE(dialog->cell(0, 4)->text(), u"09:05"_s);
        // The batch's picture is the second trigger's, the only one with a file.
        QVERIFY(dialog->findChild<QComboBox*>(u"confirmUpload"_s));
        // No "ledger" in the triggers: the table starts on "私人"; the user picks 个体户.
        QCOMPARE(dialog->chosenLedger(), u"私人"_s);
        dialog->pickLedger(u"个体户"_s);
        QTRY_COMPARE(dialog->chosenLedger(), u"个体户"_s);
        // Emitted by hand to stand for the user picking the first entry; QComboBox does not send
        // activated when the index is changed from code.
        dialog->findChild<QComboBox*>(u"confirmUpload"_s)->activated(0);
        dialog->handleConfirm();
        QTRY_VERIFY(done_);
        // Three requests although the second was refused: one failure does not stop the rows after
        // it.
        QCOMPARE(bed_->service().countOf("POST", kAutoBookkeepingHostSave), 3);
        const Json first = bed_->service().requestsTo(kAutoBookkeepingHostSave).first().json();
        QCOMPARE(first["ledger"], Json("个体户"));
        // The business ledger's proposal replaced the category.
        QCOMPARE(first["category"], Json("商品采购"));
        // The refused row says why, in the service's words (its code's text when it sent none).
        QCOMPARE(bed_->toastText(), u"已记入个体户账本 2 笔，另有 1 笔失败：账本不存在"_s);
    }

    // Every row failing: refused, the service's text; without an answer, the generic advice.
    void everyRowFailing_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refused") << FakeReply::envelope(3507, nullptr, u"该账本不存在或已取消共享"_s)
                                 << u"记账失败 3 笔：该账本不存在或已取消共享"_s;
        QTest::newRow("no answer") << FakeReply::dropped() << u"记账失败 3 笔，请重试或手动记账"_s;
    }
    void everyRowFailing() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, notice);
        // One reply serves all three posts, so no row succeeds and the notice has no saved part.
        bed_->service().on("POST", kAutoBookkeepingHostSave, reply);
        RecognizeConfirmDialog* dialog =
            handOver({autoBookkeepingHostTrigger(u"a"_s, 1), autoBookkeepingHostTrigger(u"b"_s, 2),
                      autoBookkeepingHostTrigger(u"c"_s, 3)});
        QVERIFY(dialog);
        dialog->handleConfirm();
        // The count is waited for before done_, which shows that a dropped connection does not end
        // the batch early either.
        QTRY_COMPARE(bed_->service().countOf("POST", kAutoBookkeepingHostSave), 3);
        QTRY_VERIFY(done_);
        QCOMPARE(bed_->toastText(), notice);
    }

    void cancelSavesNothing() {
        RecognizeConfirmDialog* dialog = handOver({autoBookkeepingHostTrigger(u"a"_s, 1)});
        QVERIFY(dialog);
        dialog->findChild<QPushButton*>(u"confirmCancel"_s)->click();
        QTRY_VERIFY(done_);
        QCOMPARE(bed_->service().countOf("POST", kAutoBookkeepingHostSave), 0);
        // An empty text means no notice was shown: cancelling is neither a success nor a failure
        // to report.
        QCOMPARE(bed_->toastText(), QString());
    }

    void deferredLedgerIsPreselected() {
        AutoBookkeepingTrigger t = autoBookkeepingHostTrigger(u"a"_s, 1);
        // markedDeferred returns a changed copy, so the result has to be assigned back. It writes
        // the ledger name into the extras, where the dialog's first choice comes from.
        t = t.markedDeferred(u"个体户"_s);
        RecognizeConfirmDialog* dialog = handOver({t});
        QVERIFY(dialog);
        QCOMPARE(dialog->chosenLedger(), u"个体户"_s);
        // Passes either when an upload choice is already made or when the dialog has no upload box
        // to ask with.
        QVERIFY(dialog->uploadChoice() || !dialog->findChild<QComboBox*>(u"confirmUpload"_s));
    }

    // The ledger the rows are saved into, from the first entry's "ledger".
    void ledgerFallbacks_data() {
        QTest::addColumn<QString>("given");  // "-" for no "ledger" at all
        QTest::addColumn<QString>("saved");
        // Missing, blank and "全部" all fall back to "私人". A name outside the scripted ledger list
        // is kept: "旅行" goes in and "旅行" is saved.
        QTest::newRow("none") << "-" << "私人";
        QTest::newRow("blank") << "  " << "私人";
        QTest::newRow("all") << "全部" << "私人";
        QTest::newRow("own") << "个体户" << "个体户";
        QTest::newRow("unknown") << "旅行" << "旅行";
    }
    void ledgerFallbacks() {
        QFETCH(QString, given);
        QFETCH(QString, saved);
        bed_->service().on("POST", kAutoBookkeepingHostSave, FakeReply::envelope(1000, {{"id", 1}}));
        // Every ledger takes the rows' category, so only the ledger decides.
        bed_->service().on("GET", u"/mosstally/category/list/"_s + kAutoBookkeepingHostPhone,
                           FakeReply::envelope(1000, Json::array({{{"name", "餐饮"}, {"type", "expense"}}})));
        AutoBookkeepingTrigger first = autoBookkeepingHostTrigger(u"a"_s, 1);
        // "-" leaves the key out, which is a different case from the blank text in the second row.
        if (given != u"-"_s) first.extras["ledger"] = json::str(given);
        AutoBookkeepingTrigger second = autoBookkeepingHostTrigger(u"b"_s, 2);
        // The second entry names a ledger of its own. In the "none" case both rows must still be
        // saved to "私人", so this name must have no effect.
        second.extras["ledger"] = "个体户";
        RecognizeConfirmDialog* dialog = handOver({first, second});
        QVERIFY(dialog);
        dialog->handleConfirm();
        QTRY_VERIFY(done_);
        QCOMPARE(bed_->service().countOf("POST", kAutoBookkeepingHostSave), 2);
        for (const FakeRequest& request : bed_->service().requestsTo(kAutoBookkeepingHostSave))
            QCOMPARE(request.json()["ledger"], json::str(saved));
    }

    // With no session bound the handler must still run to its end, and it must do so without
    // opening a dialog.
    void signedOutDropsTheBatch() {
        AutoBookkeepingManager::instance().unbindSession(false);
        handOver({autoBookkeepingHostTrigger(u"a"_s, 1)});
        QTRY_VERIFY(done_);
        QVERIFY(!bed_->find<RecognizeConfirmDialog>());
    }
};

// The table opened by the host over the application, and its result notice (under a real X server).
class TestAutoBookkeepingHostScreenshot : public QObject, HostBed {
    Q_OBJECT

private slots:
    void init() { QVERIFY(setUp(QSize(720, 900))); }
    void cleanup() { tearDown(); }

    void tableAndNotice() {
        bed_->service().on("POST", kAutoBookkeepingHostSave, FakeReply::envelope(1000, {{"id", 9}}));
        RecognizeConfirmDialog* dialog =
            handOver({autoBookkeepingHostTrigger(u"a"_s, 36.5), autoBookkeepingHostTrigger(u"b"_s, 12)});
        QVERIFY(dialog);
        // Waits for both ledgers to be offered, so the picture is not taken with a half-filled
        // choice.
        QTRY_COMPARE(dialog->offeredLedgers().size(), 2);
        grabAndSave(bed_->window(), u"host_confirm_table.png"_s);
        dialog->pickLedger(u"个体户"_s);
        QTRY_COMPARE(dialog->chosenLedger(), u"个体户"_s);
        dialog->handleConfirm();
        QTRY_VERIFY(done_);
        // With no refused row the notice ends after the count; compare the longer text in
        // tableShowsTheEntriesAndSavesThem.
        QCOMPARE(bed_->toastText(), u"已记入个体户账本 2 笔"_s);
        grabAndSave(bed_->window(), u"host_result_notice.png"_s);
    }
};

// The Q_OBJECT classes are defined in this source file, so the moc output has to be included after
// them at the end.
MOSS_GUI_TEST(TestAutoBookkeepingHost, ui)
MOSS_GUI_TEST(TestAutoBookkeepingHostScreenshot, x11)
#include "test_auto_bookkeeping_host.moc"
