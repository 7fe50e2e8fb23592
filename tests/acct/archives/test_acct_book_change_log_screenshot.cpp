/*
 * Renders the change log with two scripted entries in a real window, checks that no label text is
 * clipped and saves the picture. The entries must be on screen before the window is grabbed, so
 * the test first waits for an entry title. The dialog is closed at the end, before the bed is torn
 * down.
 */
#include "base/spawn.h"
#include "core/acct/archives/acct_book_change_log_wire.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/archives/acct_book_change_log_dialog.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

// The change log of a corrected hand-made row as a user sees it; the picture is saved for a person
// to look at.
class TestAcctBookChangeLogScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

private slots:
    // The clipping check depends on this width: a wider window would leave room for lines that
    // have to wrap here.
    void init() { bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)}); }
    void cleanup() { bed_.reset(); }

    void changeLog() {
        // The first entry changes date, amount and summary at once and names an actor; the second
        // has one change and no actor.
        bed_->service().on("GET", u"/mosstally/api/acct/audit-logs"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"list":[
            {"action":"SIMPLE_BOOK_CORRECT","target_type":"simple_book","target_id":"7","created_at":"2026-03-06 08:12:40",
             "actor_phone_masked":"138****8000",
             "detail":"book=收支凭证粘贴簿;new_id=9;new_row=2026-03-06 三月房租（含物业费）;date=2026-03-05->2026-03-06;amount=1200->1250;summary=三月房租->三月房租（含物业费）"},
            {"action":"SIMPLE_BOOK_UPDATE","target_type":"simple_book","target_id":"7","created_at":"2026-03-05 19:02:11",
             "detail":"book=收支凭证粘贴簿;direction=INCOME->EXPENSE"}]})")));
        auto* page = new QWidget();
        QVERIFY(bed_->open(page));
        spawn(showAcctBookChangeLogDialog(
                  page, 42, u"13800138000"_s,
                  acctBookChangeLogTargetOf(
                      Json::parse(R"({"id":7,"date":"2026-03-05","summary":"三月房租","source":"manual"})"))),
              u"测试"_s);
        // The dialog is tested for null first, because the poll may run before it exists.
        QTRY_VERIFY(bed_->find<AcctBookChangeLogDialog>() &&
                    bed_->find<AcctBookChangeLogDialog>()->findChild<QLabel*>(u"acct_book_change_title"_s));
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_book_change_log.png"_s);
        // Ends the dialog that the coroutine spawned above is waiting on.
        bed_->find<AcctBookChangeLogDialog>()->reject();
    }
};

MOSS_GUI_TEST(TestAcctBookChangeLogScreenshot, x11)
#include "test_acct_book_change_log_screenshot.moc"
