/*
 * Drives the ledger sharing page and the share log page against canned service replies and saves a
 * PNG of each state worth looking at. Before a test, init builds a fresh test bed, registers the
 * replies and signs in; cleanup destroys it, so bed_ holds a value only in between. A test opens
 * its page, waits until loading ends, brings it into a state with input events and grabs the
 * window. The images are checked only for not being null; clipped labels, the countdown and the
 * swipe offset are asserted separately. Each grab shows whatever the steps before it left on
 * screen, so their order matters.
 */
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/swipe_to_delete.h"
#include "ui/ledger/ledger_share_log_page.h"
#include "ui/ledger/ledger_share_page.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

const QString kLedgerShareScreenshotPhone = QStringLiteral("13800138000");

// The rows differ in what they lack: share 6 has no remark and share 7 no masked phone.
// sharingPage looks up the delete button of share 6 by its id, so that row must stay.
const char* const kShares = R"({"list":[
    {"share_id":5,"target_phone_masked":"139****5678","remark":"小王","permission":"write"},
    {"share_id":6,"target_phone_masked":"137****0001","remark":"","permission":"read"},
    {"share_id":7,"target_phone_masked":"","remark":"会计李姐","permission":"read"}]})";

// The total of 25 against five rows means more can be loaded, which is why logPageWithARowMidSwipe
// expects the "more" button. Row 8 is the one it swipes, and row 5 leaves out ledger_name.
const char* const kLogs = R"({"list":[
    {"id":9,"action":"write","module":"记账","at":"2026-12-14 09:12:05","content":"新增支出「餐饮」¥32.50（2026-12-14 09:10）","ledger_name":"店铺"},
    {"id":8,"action":"write","module":"附件","at":"2026-12-14 09:11:40","content":"上传附件「午餐发票.jpg」到记录 #1024","ledger_name":"店铺"},
    {"id":7,"action":"read","module":"记账","at":"2026-12-14 09:05:11","content":"查看记账记录：2026-12-01 至 2026-12-14","ledger_name":"店铺"},
    {"id":6,"action":"read","module":"记账","at":"2026-12-13 21:47:30","content":"查看记账记录：2026-12-13","ledger_name":"早餐铺"},
    {"id":5,"action":"read","module":"记账","at":"2026-12-12 08:03:02","content":"查看分类统计：2026-12-01 至 2026-12-12"}],
    "total":25,"modules":["记账","附件"]})";

}  // namespace

// The sharing page and the share log as drawn on a real X server: the rows with their badges and
// buttons, the form with the countdown running, the log with its filters, and a log row halfway
// through a swipe.
class TestLedgerShareScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // A failed QVERIFY2 returns from this helper only: the test is marked as failed, but its
    // caller goes on and still saves the picture. The message lists the clipped texts.
    void checkNothingClipped() {
        const QStringList clipped = clippedLabelTexts(bed_->window());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u" | ")));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(430, 780)});
        bed_->service().on("GET", QStringLiteral("/mosstally/api/ledger/shares"),
                           FakeReply::envelope(1000, json::parse(QByteArray(kShares)).value()));
        // The wildcard covers whatever phone number a test types, so each one is reported as
        // registered.
        bed_->service().on("GET", QStringLiteral("/mosstally/api/check_phone/*"),
                           FakeReply::envelope(1000, Json::parse(R"({"registered":true})")));
        bed_->service().on("POST", QStringLiteral("/mosstally/api/send_code/ledger_share"),
                           FakeReply::envelope(1000));
        bed_->service().on("GET", QStringLiteral("/mosstally/api/ledger/share/logs"),
                           FakeReply::envelope(1000, json::parse(QByteArray(kLogs)).value()));
        bed_->signIn(kLedgerShareScreenshotPhone, TestSession::tokenOnly());
    }
    void cleanup() { bed_.reset(); }

    void sharingPage() {
        QVERIFY(bed_->open(new LedgerSharePage(kLedgerShareScreenshotPhone, 12, QStringLiteral("店铺"))));
        QTRY_VERIFY(bed_->top<LedgerSharePage>() && !bed_->top<LedgerSharePage>()->isLoading());
        bed_->find<QLineEdit>(QStringLiteral("ledger_share_target_phone"))
            ->insert(QStringLiteral("13912345678"));
        // Needs the phone number typed above and the send_code reply from init.
        QTest::mouseClick(bed_->find<QPushButton>(QStringLiteral("ledger_share_send_code")), Qt::LeftButton);
        QTRY_COMPARE(bed_->top<LedgerSharePage>()->countdown(), 60);
        // Ticks are fired by hand, so the picture shows a countdown already under way without
        // waiting in real time.
        bed_->tickers().fireAll(2);
        // The toast would otherwise cover part of the page in the picture.
        bed_->toast()->dismiss();
        QScrollArea* scroll = bed_->find<QScrollArea>(QStringLiteral("ledgerShareScroll"));
        scroll->verticalScrollBar()->setValue(0);
        settleWindow(bed_->window());
        checkNothingClipped();
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_share_page.png")).isNull());
        // The same page is grabbed a second time from its lower end, since it is taller than the
        // window.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_share_page_form.png")).isNull());

        // Only the dialog is wanted. It is never confirmed, so init registers no reply for a
        // deletion.
        QTest::mouseClick(bed_->find<QPushButton>(QStringLiteral("ledger_share_delete_6")), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>());
        settleWindow(bed_->window());
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_share_delete_dialog.png")).isNull());
    }

    void logPageWithARowMidSwipe() {
        QVERIFY(bed_->open());
        // The id, masked phone and permission are those of share 5 in kShares.
        auto* page =
            bed_->push(new LedgerShareLogPage(kLedgerShareScreenshotPhone, 12, QStringLiteral("店铺"), 5,
                                              QStringLiteral("139****5678"), QStringLiteral("write")));
        QTRY_VERIFY(!page->isLoading());
        settleWindow(bed_->window());
        checkNothingClipped();
        QVERIFY(page->findChild<QPushButton*>(QStringLiteral("ledger_share_logs_more"))->isVisible());
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_share_log_page.png")).isNull());

        // Row 8 dragged 48 px to the left and held: the red strip with its icon shows beside it.
        SwipeToDelete* row = page->findChild<SwipeToDelete*>(QStringLiteral("ledger_share_log_swipe_8"));
        QWidget* card = row->child();
        const QPoint start(row->width() / 2, row->height() / 2);
        // Positions are given in the row's coordinates and mapped through global ones into the
        // card, because the card slides during the drag while the row stays put. A move event
        // names no button of its own; the held one is passed in buttons.
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            const QPoint global = row->mapToGlobal(at);
            QMouseEvent event(type, card->mapFromGlobal(global), global,
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(card, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Six moves of 8 px, from 8 to 48, imitate a drag instead of one jump.
        for (int dx = 8; dx <= 48; dx += 8) send(QEvent::MouseMove, start - QPoint(dx, 0), Qt::LeftButton);
        QCOMPARE(row->offset(), -48.0);
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_share_log_swipe.png")).isNull());
        // Let go at 48 px, the row slides back instead of deleting. The offset has to reach 0
        // again before the next picture.
        send(QEvent::MouseButtonRelease, start - QPoint(48, 0), Qt::NoButton);

        // The date picker over the page.
        QTRY_COMPARE(row->offset(), 0.0);
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("ledger_share_logs_date_filter")),
                          Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>());
        settleWindow(bed_->window());
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_share_log_date_picker.png")).isNull());
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it.
MOSS_GUI_TEST(TestLedgerShareScreenshot, x11)
#include "test_ledger_share_screenshot.moc"
