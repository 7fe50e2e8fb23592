/*
 * Opens the settings page over a canned ledger list, drives it with simulated clicks and keys, and
 * saves a picture at each stage. Every test starts from the page init() has loaded and ends with
 * cleanup() dropping the whole bed, so no test depends on another. A row's menu button is reached
 * in three steps: the model finds the row by key, the view gives its rectangle, and the delegate
 * places the button inside it. Pass or fail rests on geometry and on widgets appearing; a picture
 * only has to be non-null and is not compared with a reference.
 */
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/ledger/ledger_settings_list.h"
#include "ui/ledger/ledger_settings_page.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

// The same digits are written out in the list path that init() registers, so the two must change
// together.
const QString kLedgerSettingsScreenshotPhone = QStringLiteral("13800138000");

// Own, business and shared ledgers, with the business ledger current.
const char* const kLedgerSettingsScreenshotList = R"([
    {"id":1,"name":"私人","ledger_type":"personal","is_system":true},
    {"id":2,"name":"个体户","ledger_type":"business","is_system":true},
    {"id":12,"name":"早餐铺","ledger_type":"business","entity_name":"上海市浦东新区某某早餐店",
     "address":"上海市浦东新区某某路 100 号","open_year":2019,"share_count":2},
    {"id":13,"name":"旅行","ledger_type":"personal"},
    {"id":40,"name":"家庭","ledger_type":"personal","is_shared":true,"share_permission":"write",
     "owner_phone_masked":"139****1234","owner_remark":"王老板"}])";

}  // namespace

// The ledger settings as drawn on a real X server: the cards of own, business and shared ledgers,
// the row menu, and the add and remark dialogs.
class TestLedgerSettingsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // May be null while the page is still opening, which is why init() tests it before asking
    // whether it is loading.
    LedgerSettingsPage* page() const { return bed_->top<LedgerSettingsPage>(); }
    QPushButton* button(const QString& name) const { return bed_->find<QPushButton>(name); }

    // Maps the widget's top left corner into window coordinates and requires the whole rectangle
    // to fit. In the 430 wide window, a widget 300 wide at x 140 would end at 439 and fail. A
    // failing check returns from this helper only, not from the calling test.
    void checkInside(const QWidget* widget) {
        QVERIFY(widget);
        const QRect inWindow(widget->mapTo(bed_->window(), QPoint()), widget->size());
        QVERIFY2(bed_->window()->rect().contains(inWindow), qPrintable(widget->objectName()));
        const QStringList clipped = clippedLabelTexts(widget);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u" | ")));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(430, 780)});
        // The reply is registered before signing in and opening the page, so it is in place for
        // any request those steps make.
        bed_->service().on(
            "GET", QStringLiteral("/mosstally/ledger/list/13800138000"),
            FakeReply::envelope(1000, json::parse(QByteArray(kLedgerSettingsScreenshotList)).value()));
        bed_->signIn(kLedgerSettingsScreenshotPhone, TestSession::tokenOnly());
        // Id and name match the third entry of the canned list, and the choice is awaited before
        // the page exists.
        awaitTask(bed_->loginManager().updateCurrentLedger(QStringLiteral("早餐铺"), {.ledgerId = 12}));
        QVERIFY(bed_->open(new LedgerSettingsPage(kLedgerSettingsScreenshotPhone, bed_->loginManager())));
        QTRY_VERIFY(page() && !page()->isLoading());
    }
    void cleanup() { bed_.reset(); }

    void listAndRowMenu() {
        // Every card fits the view side by side with its neighbours, in list order.
        QListView* view = page()->listView();
        settleWindow(bed_->window());
        // Row rectangles are in viewport coordinates. A row 100 high at 0 has its bottom at 99, so
        // a next row at 100 passes and one at 50 fails as an overlap.
        int bottom = 0;
        for (int row = 0; row < page()->model()->rowCount(); ++row) {
            const QRect rect = view->visualRect(page()->model()->index(row));
            QVERIFY2(rect.top() >= bottom,
                     qPrintable(QStringLiteral("row %1 at %2, the one before ends at %3")
                                    .arg(row)
                                    .arg(rect.top())
                                    .arg(bottom)));
            QCOMPARE(rect.width(), view->viewport()->width());
            bottom = rect.bottom();
        }
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_settings.png")).isNull());

        // The key is a fixed prefix followed by the ledger's name, so renaming an entry in the
        // canned list breaks this lookup.
        const QModelIndex shop = page()->model()->indexOfKey(QStringLiteral("ledger_more_早餐铺"));
        const QRect more = LedgerCardDelegate::moreButtonRect(view->visualRect(shop));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, more.center());
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("popupMenu")));
        checkInside(bed_->find<QWidget>(QStringLiteral("popupMenu")));
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_settings_menu.png")).isNull());

        // The shared ledger's menu near the bottom opens above its button when there is no room below.
        QTest::keyClick(bed_->find<QWidget>(QStringLiteral("popupMenuLayer")), Qt::Key_Escape);
        // The first menu must be gone before the second click, or the next search for popupMenu
        // could find the old one.
        QTRY_VERIFY(!bed_->find<QWidget>(QStringLiteral("popupMenu")));
        const QModelIndex family = page()->model()->indexOfKey(QStringLiteral("ledger_more_家庭"));
        // Scrolling comes before visualRect(), because the rectangle moves with the scroll
        // position and the click must land in the visible part.
        view->scrollTo(family);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          LedgerCardDelegate::moreButtonRect(view->visualRect(family)).center());
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("popupMenu")));
        checkInside(bed_->find<QWidget>(QStringLiteral("popupMenu")));
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_settings_shared_menu.png")).isNull());
    }

    void addBusinessLedgerDialog() {
        button(QStringLiteral("ledger_add"))->click();
        QTRY_VERIFY(bed_->find<AppDialog>());
        // The kind is chosen before the name is typed, and the dialog is pictured filled in but
        // never submitted.
        button(QStringLiteral("ledger_add_kind_business"))->click();
        bed_->find<QLineEdit>(QStringLiteral("ledger_add_name"))->insert(QStringLiteral("小卖部"));
        settleWindow(bed_->window());
        checkInside(bed_->find<AppDialog>());
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_settings_add_business.png")).isNull());
    }

    void ownerRemarkDialog() {
        // This row is the one entry with is_shared set, and it carries the owner's remark and
        // masked phone.
        const QModelIndex family = page()->model()->indexOfKey(QStringLiteral("ledger_more_家庭"));
        page()->listView()->scrollTo(family);
        QTest::mouseClick(
            page()->listView()->viewport(), Qt::LeftButton, {},
            LedgerCardDelegate::moreButtonRect(page()->listView()->visualRect(family)).center());
        // The menu entry is waited for and then clicked; the remark field, in turn, shows that the
        // dialog has opened.
        QTRY_VERIFY(button(QStringLiteral("ledger_menu_owner_remark")));
        button(QStringLiteral("ledger_menu_owner_remark"))->click();
        QTRY_VERIFY(bed_->find<QLineEdit>(QStringLiteral("ledger_owner_remark_field")));
        settleWindow(bed_->window());
        checkInside(bed_->find<AppDialog>());
        QVERIFY(!grabAndSave(bed_->window(), QStringLiteral("ledger_settings_owner_remark.png")).isNull());
    }
};

MOSS_GUI_TEST(TestLedgerSettingsScreenshot, x11)
#include "test_ledger_settings_screenshot.moc"
