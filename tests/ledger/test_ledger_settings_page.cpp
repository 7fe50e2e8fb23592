/*
 * Runs the ledger settings screen inside a page test bed whose service answers from scripts, and
 * judges it by what a user and the service would see: rows, menus, dialogs, toasts, recorded
 * requests and the login session. Before a test runs, init() builds a new bed and scripts the
 * default replies; a test then overrides replies, opens the screen and drives widgets by their
 * object names. The list reply is built from list_ on each request, so a test that expects a
 * reload to differ edits list_ before the click that causes it. Most tests open the screen through
 * openPage(), which ends by clearing the recorded requests, so their later counts cover only what
 * the test itself set off.
 */
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/ports/ledger_pages.h"
#include "ui/kit/ui_kit.h"
#include "ui/ledger/ledger_settings_list.h"
#include "ui/ledger/ledger_settings_page.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The number is also the last segment of the list path below and is written out in the expected
// JSON bodies, so all of these change together.
const QString kLedgerSettingsPagePhone = QStringLiteral("13800138000");
const QString kLedgerSettingsPageListPath = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kLedgerSettingsPageAddPath = QStringLiteral("/mosstally/ledger/add");
const QString kRenamePath = QStringLiteral("/mosstally/ledger/rename");
const QString kLedgerSettingsPageDeletePath = QStringLiteral("/mosstally/ledger/delete");
const QString kLedgerSettingsPageRemarkPath = QStringLiteral("/mosstally/api/ledger/shared/remark");
const QString kBusinessInfoPath = QStringLiteral("/mosstally/ledger/business-info");
const QString kCurrentSavePath = QStringLiteral("/mosstally/ledger/current/save");
const QString kLedgerSettingsPageProfilePath = QStringLiteral("/mosstally/api/acct/profile");
const QString kVouchersPath = QStringLiteral("/mosstally/api/acct/vouchers");

// What the list answers unless a test says otherwise: the two system ledgers, an own business and
// an own personal ledger, and a ledger shared with the user.
const char* const kLedgerSettingsPageList = R"([
    {"id":1,"name":"私人","ledger_type":"personal","is_system":true,"share_count":0},
    {"id":2,"name":"个体户","ledger_type":"business","is_system":true},
    {"id":12,"name":"店铺","ledger_type":"business","is_system":false,"entity_name":"某某百货",
     "address":"某某路 100 号","open_year":2015,"share_count":2},
    {"id":13,"name":"旅行","ledger_type":"personal","is_system":false},
    {"id":40,"name":"家庭","ledger_type":"personal","is_system":false,"is_shared":true,
     "share_permission":"read","owner_phone_masked":"139****1234","owner_remark":"王老板"}])";

// Unwraps the parse result without looking at it, so the literals passed in must be valid JSON.
Json ledgerSettingsPageParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

}  // namespace

// The ledger settings against a scripted service: the list and its fallback, the cards and their
// menus, and every operation with its refusals, toasts and effects on the session.
class TestLedgerSettingsPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Current content of the service's list. The handler set in init() captures this object and
    // reads the member when a request comes in, so an edit shows in the next read without
    // scripting the reply again.
    Json list_;

    // Dereferences bed_, which holds a value only between init() and cleanup().
    FakeService& service() { return bed_->service(); }
    // Gives the screen when it is the top page. Waiting code tests the pointer before using it, as
    // in page() && !page()->isLoading().
    LedgerSettingsPage* page() const { return bed_->top<LedgerSettingsPage>(); }
    // Needs a signed-in user: the manager's session is dereferenced without a check.
    const LoginSession& session() const { return *bed_->loginManager().session(); }

    // Signs in with the current ledger given, then opens the screen and waits for its list.
    void openPage(const QString& currentLedger = QStringLiteral("私人"), CurrentLedgerOptions options = {}) {
        // Sign-in comes first because the current ledger belongs to the session, and both precede
        // the page so that its first list already has a ledger to mark.
        bed_->signIn(kLedgerSettingsPagePhone, TestSession::tokenOnly());
        awaitTask(bed_->loginManager().updateCurrentLedger(currentLedger, options));
        QVERIFY(bed_->open(new LedgerSettingsPage(kLedgerSettingsPagePhone, bed_->loginManager())));
        QTRY_VERIFY(page() && !page()->isLoading());
        // Drops the requests made while opening. Without this the first list read would be
        // counted, and checks such as "one GET after saving" or "no request at all" would be off
        // by one.
        service().clearRequests();
    }

    // Row keys in model order, so comparing them checks order as well as content. An own or system
    // ledger with an id reads ledger_item_local:12, a shared one ledger_item_shared:40, and a row
    // without an id uses its name, as in ledger_item_local:name:全部.
    QStringList keys() const {
        QStringList out;
        for (int row = 0; row < page()->model()->rowCount(); ++row)
            out << page()->model()->index(row).data(LedgerListModel::KeyRole).toString();
        return out;
    }
    // Returns a list rather than a single key so that comparing it with one entry also proves that
    // no second row is marked.
    QStringList currentKeys() const {
        QStringList out;
        for (int row = 0; row < page()->model()->rowCount(); ++row) {
            if (page()->model()->isCurrent(row))
                out << page()->model()->index(row).data(LedgerListModel::KeyRole).toString();
        }
        return out;
    }

    // A click on the card of that key, away from its menu button.
    void tap(const QString& key) {
        // The row is scrolled into view before its rectangle is read: visualRect() is in viewport
        // coordinates, which change with scrolling, and a click outside the visible area would
        // miss the card. The click goes to the viewport because that is the widget in which an
        // item view receives the mouse.
        const QModelIndex index = page()->model()->indexOfKey(key);
        QVERIFY2(index.isValid(), qPrintable(key));
        page()->listView()->scrollTo(index);
        const QRect card = LedgerCardDelegate::cardRect(page()->listView()->visualRect(index));
        QTest::mouseClick(page()->listView()->viewport(), Qt::LeftButton, {},
                          card.topLeft() + QPoint(30, 20));
    }
    // Opens the menu of the row named `name` and picks `value` (menus that lack it fail the test).
    void choose(const QString& name, const QString& value) {
        // openMenu() returns once the popup exists, so the entry can be looked up straight away by
        // its object name, for example ledger_menu_rename.
        openMenu(name);
        QPushButton* entry = bed_->find<QPushButton>(QStringLiteral("ledger_menu_") + value);
        QVERIFY2(entry, qPrintable(value));
        entry->click();
    }
    void openMenu(const QString& name) {
        // indexOfKey() finds a row by its menu button's key as well as by its item key. The
        // button's key is built from the ledger's name, which lets tests reach rows that have no
        // id.
        const QModelIndex index = page()->model()->indexOfKey(QStringLiteral("ledger_more_") + name);
        QVERIFY2(index.isValid(), qPrintable(name));
        page()->listView()->scrollTo(index);
        // The buttons on a card are painted by the delegate and are not widgets, so the click
        // position comes from the delegate's own geometry for the row.
        const QRect more = LedgerCardDelegate::moreButtonRect(page()->listView()->visualRect(index));
        QTest::mouseClick(page()->listView()->viewport(), Qt::LeftButton, {}, more.center());
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("popupMenu")));
    }
    // Strips the object name prefix, so ledger_menu_delete becomes delete. The popup must be open,
    // since the pointer is not tested, and the order of the entries is kept for the comparison.
    QStringList menuValues() const {
        QStringList out;
        for (QPushButton* entry :
             bed_->find<QWidget>(QStringLiteral("popupMenu"))->findChildren<QPushButton*>())
            out << entry->objectName().mid(QStringLiteral("ledger_menu_").size());
        return out;
    }

    QLineEdit* field(const QString& name) const { return bed_->find<QLineEdit>(name); }
    QPushButton* button(const QString& name) const { return bed_->find<QPushButton>(name); }
    // Replaces the whole content: insert() overwrites the selection made just before it, so
    // passing an empty text clears the field.
    void type(const QString& name, const QString& text) {
        QLineEdit* edit = field(name);
        QVERIFY2(edit, qPrintable(name));
        // As typed: the field's length limit applies (key clicks take ASCII only).
        edit->selectAll();
        edit->insert(text);
    }
    // Waits for the name field, whose presence the tests take as the sign that the add dialog is
    // open.
    void openAddDialog() {
        button(QStringLiteral("ledger_add"))->click();
        QTRY_VERIFY(field(QStringLiteral("ledger_add_name")));
    }
    // Chooses the business kind before filling the fields that belong to it. The year is taken as
    // text so that tests can pass values that are not years, such as abc.
    void fillBusiness(const QString& year) {
        button(QStringLiteral("ledger_add_kind_business"))->click();
        type(QStringLiteral("ledger_add_entity_name"), QStringLiteral("某某百货"));
        type(QStringLiteral("ledger_add_address"), QStringLiteral("某某路 1 号"));
        type(QStringLiteral("ledger_add_open_year"), year);
    }
    // Picks the request by its place among those sent to this path, whatever their method, with 0
    // the first one recorded. The request must already have arrived, so callers first wait for a
    // toast or a count.
    Json bodyOf(const QString& path, int index = 0) {
        return bed_->service().requestsTo(path).at(index).json();
    }
    // One "METHOD path" entry per request in the order recorded, for tests where the sequence
    // matters and not just the number.
    QStringList paths() {
        QStringList out;
        for (const FakeRequest& request : bed_->service().requests())
            out << request.method + u' ' + request.path;
        return out;
    }
    // Gives an invalid colour when the toast sets no background of its own. A toast must be on
    // screen, because the pointer is used unchecked.
    QColor toastColor() const { return bed_->toast()->bar().backgroundColor.value_or(QColor()); }

private slots:
    // Qt Test calls this before every test function and every data row, so neither scripted
    // replies nor edits to list_ carry over from one case to the next.
    void init() {
        bed_.emplace();
        list_ = ledgerSettingsPageParsed(kLedgerSettingsPageList);
        // Scripting a method and path again replaces the earlier reply; tests rely on this to
        // override the defaults set here.
        service().on("GET", kLedgerSettingsPageListPath,
                     [this](const FakeRequest&) { return FakeReply::envelope(1000, list_); });
        // Changing the current ledger makes the session save it to the service, so that request
        // needs an answer even in tests that are about something else.
        service().on("POST", kCurrentSavePath, FakeReply::envelope(1000));
        // An account that is neither registered nor enabled lets the check before a deletion pass,
        // so by default choosing delete leads to the confirmation dialog.
        service().on(
            "GET", kLedgerSettingsPageProfilePath,
            FakeReply::envelope(1000, ledgerSettingsPageParsed(R"({"registered":false,"enabled":false})")));
    }
    void cleanup() { bed_.reset(); }

    void showsTheMergedListWithTheCurrentMark() {
        // The list reply is held back so that the loading state can be observed for as long as the
        // test needs it.
        service().on("GET", kLedgerSettingsPageListPath, [this](const FakeRequest&) {
            return FakeReply::envelope(1000, list_).held(QStringLiteral("list"));
        });
        // openPage() is not usable here: it waits for loading to end, which cannot happen until
        // the held reply is released further down.
        bed_->signIn(kLedgerSettingsPagePhone, TestSession::tokenOnly());
        QVERIFY(bed_->open(new LedgerSettingsPage(kLedgerSettingsPagePhone, bed_->loginManager())));
        QVERIFY(page()->isLoading());
        QVERIFY(!page()->listView()->isVisible());
        // Loading is checked once more after the request has reached the service, which shows that
        // the screen waits for the reply and not merely for the request to go out.
        QTRY_COMPARE(service().heldCount(QStringLiteral("list")), 1);
        QVERIFY(page()->isLoading());
        service().release(QStringLiteral("list"));
        QTRY_VERIFY(!page()->isLoading());
        QVERIFY(page()->listView()->isVisible());
        // Six rows from five entries: 全部 is not in the service's reply but is put in front by the
        // screen, and has no id, so its key uses the name.
        QCOMPARE(keys(),
                 (QStringList{"ledger_item_local:name:全部", "ledger_item_local:1", "ledger_item_local:2",
                              "ledger_item_local:12", "ledger_item_local:13", "ledger_item_shared:40"}));
        QCOMPARE(currentKeys(), QStringList{"ledger_item_local:1"});
        const QModelIndex all = page()->model()->indexOfKey(QStringLiteral("ledger_more_全部"));
        QVERIFY(all.data(LedgerListModel::LinesRole)
                    .toStringList()
                    .last()
                    .startsWith(QStringLiteral("包含范围：")));
        QVERIFY(!button(QStringLiteral("ledger_add"))->isHidden());
        QVERIFY(button(QStringLiteral("ledger_add"))->isEnabled());
    }

    // Covers both a read that fails outright and one that answers 1000 with unusable data. The
    // last two rows show that a single bad entry discards the whole reply: the ledger named "a"
    // must not appear in the list.
    void failedReadsShowTheSystemLedgersAlone_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("another code") << FakeReply::envelope(5001);
        QTest::newRow("no connection") << FakeReply::dropped();
        QTest::newRow("not JSON") << FakeReply::raw("oops", "text/plain");
        QTest::newRow("is_system a text") << FakeReply::envelope(
            1000, ledgerSettingsPageParsed(R"([{"id":1,"name":"a","is_system":"1"}])"));
        QTest::newRow("an entry not an object")
            << FakeReply::envelope(1000, ledgerSettingsPageParsed(R"([1])"));
    }
    void failedReadsShowTheSystemLedgersAlone() {
        QFETCH(FakeReply, reply);
        // Has to be scripted before openPage(), since the screen reads the list as it opens.
        service().on("GET", kLedgerSettingsPageListPath, reply);
        openPage();
        // Keys built from names show that these rows are the screen's own and carry no service
        // ids; other tests use this state to reach the refusals for rows without an id.
        QCOMPARE(keys(), (QStringList{"ledger_item_local:name:全部", "ledger_item_local:name:私人",
                                      "ledger_item_local:name:个体户"}));
        // Row 2 is 个体户. It still shows the business lines, with dashes where no value is known.
        const QStringList lines = page()->model()->index(2).data(LedgerListModel::LinesRole).toStringList();
        QCOMPARE(lines, (QStringList{"账本来源：系统预置", "账本属性：经营账本", "个体户名称：------",
                                     "经营地址：------", "开业年份：------"}));
        // A failed read is silent: the fallback rows are all the user sees of it.
        QCOMPARE(bed_->toastText(), QString());
    }

    void menusOfferWhatEachRowAllows() {
        openPage();
        // One row for each case: 全部 can only be shared, a system business ledger also has business
        // information, an own business ledger can be renamed and deleted too, and a shared one
        // offers the owner's remark instead.
        const QList<std::pair<QString, QStringList>> expected{
            {QStringLiteral("全部"), {"share"}},
            {QStringLiteral("个体户"), {"share", "business_info"}},
            {QStringLiteral("店铺"), {"share", "business_info", "rename", "delete"}},
            {QStringLiteral("家庭"), {"share", "owner_remark"}},
        };
        for (const auto& [name, values] : expected) {
            openMenu(name);
            QCOMPARE(menuValues(), values);
            // The menu must be gone before the next row is opened. Otherwise the wait in
            // openMenu() would be satisfied by the old popup and the wrong entries would be
            // compared.
            QTest::keyClick(bed_->find<QWidget>(QStringLiteral("popupMenuLayer")), Qt::Key_Escape);
            QTRY_VERIFY(!bed_->find<QWidget>(QStringLiteral("popupMenu")));
        }
        // Opening and closing menus must not cost a single request.
        QCOMPARE(service().requests().size(), 0);
    }

    // The name with blanks shows that trimming comes before the comparison, and the last row that
    // ledgers shared with the user count as taken names too.
    void addRefusedLocally_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("全部") << "全部";
        QTest::newRow("私人") << "私人";
        QTest::newRow("个体户 with blanks") << " 个体户 ";
        QTest::newRow("a shared ledger's name") << "家庭";
    }
    void addRefusedLocally() {
        QFETCH(QString, name);
        openPage();
        openAddDialog();
        type(QStringLiteral("ledger_add_name"), name);
        button(QStringLiteral("ledger_add_submit"))->click();
        // The message carries the trimmed name: " 个体户 " is reported as 账本"个体户"已存在.
        QTRY_COMPARE(bed_->toastText(),
                     QStringLiteral("⚠️ 账本\"") + name.trimmed() + QStringLiteral("\"已存在"));
        QCOMPARE(service().countOf("POST", kLedgerSettingsPageAddPath), 0);
        // A name already taken closes the dialog, unlike the business field warnings, which leave
        // it open.
        QVERIFY(!field(QStringLiteral("ledger_add_name")));
    }

    void blankNameClosesAndDoesNothing() {
        openPage();
        openAddDialog();
        // Three blanks trim to an empty name, which is handled like a cancelled dialog: no toast
        // and no request.
        type(QStringLiteral("ledger_add_name"), QStringLiteral("   "));
        button(QStringLiteral("ledger_add_submit"))->click();
        QTRY_VERIFY(!field(QStringLiteral("ledger_add_name")));
        QCOMPARE(bed_->toastText(), QString());
        QCOMPARE(service().requests().size(), 0);
    }

    void nameTakesTenCharacters() {
        openPage();
        openAddDialog();
        // Eleven characters go in and the field keeps the first ten, so the limit is applied on
        // input and not when submitting.
        type(QStringLiteral("ledger_add_name"), QStringLiteral("一二三四五六七八九十一"));
        QCOMPARE(field(QStringLiteral("ledger_add_name"))->text(), QStringLiteral("一二三四五六七八九十"));
    }

    // The business fields are checked in order while the dialog stays open; the current year passes
    // and goes as text.
    void businessLedgerChecksThenAdds() {
        service().on("POST", kLedgerSettingsPageAddPath, FakeReply::envelope(1000));
        openPage();
        openAddDialog();
        type(QStringLiteral("ledger_add_name"), QStringLiteral(" 小店 "));
        button(QStringLiteral("ledger_add_kind_business"))->click();
        // Each step makes one change and names the warning expected next. Input from earlier steps
        // stays in the fields, so the order matters: the first step changes nothing and meets the
        // empty entity name, the second fills it and meets the empty address, and the last two try
        // the years just outside both ends of the range.
        const QList<std::pair<std::function<void()>, QString>> steps{
            {[] {}, QStringLiteral("请填写个体户名称")},
            {[this] { type(QStringLiteral("ledger_add_entity_name"), QStringLiteral(" 某某百货 ")); },
             QStringLiteral("请填写经营地址")},
            {[this] {
                 type(QStringLiteral("ledger_add_address"), QStringLiteral("某某路 1 号"));
                 type(QStringLiteral("ledger_add_open_year"), QStringLiteral("1899"));
             },
             QStringLiteral("请填写正确的开业年份（1900 ~ 当前年份）")},
            {[this] {
                 type(QStringLiteral("ledger_add_open_year"),
                      QString::number(QDate::currentDate().year() + 1));
             },
             QStringLiteral("请填写正确的开业年份（1900 ~ 当前年份）")},
        };
        for (const auto& [change, warning] : steps) {
            change();
            // Each warning is a new toast once the one before has gone.
            if (bed_->toast()) bed_->toast()->dismiss();
            button(QStringLiteral("ledger_add_submit"))->click();
            // Compared without waiting, so the warning has to appear during the click itself.
            QCOMPARE(bed_->toastText(), QStringLiteral("⚠️ ") + warning);
            QVERIFY(field(QStringLiteral("ledger_add_name")));
        }
        QCOMPARE(service().countOf("POST", kLedgerSettingsPageAddPath), 0);

        const QString year = QString::number(QDate::currentDate().year());
        // Corrects only the year; the name, entity name and address typed above are still in the
        // open dialog and are what gets submitted.
        type(QStringLiteral("ledger_add_open_year"), year);
        // The new ledger is put into the service's list before submitting, because the screen
        // reads the list again as soon as the add succeeds.
        list_.push_back(ledgerSettingsPageParsed(R"({"id":14,"name":"小店","ledger_type":"business"})"));
        button(QStringLiteral("ledger_add_submit"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("账本\"小店\"已添加"));
        QCOMPARE(toastColor(), AppColors::kSuccess);
        // The blanks typed around 小店 and 某某百货 are gone, and the year is a JSON string here.
        // Comparing the dumped text also fixes the order of the fields.
        QCOMPARE(json::dump(bodyOf(kLedgerSettingsPageAddPath)),
                 QStringLiteral(R"({"phone":"13800138000","name":"小店","ledger_type":"business",)"
                                R"("entity_name":"某某百货","address":"某某路 1 号","open_year":"%1"})")
                     .arg(year));
        // The list first, then the kind cache, which now knows the new ledger.
        QCOMPARE(paths(),
                 (QStringList{"POST " + kLedgerSettingsPageAddPath, "GET " + kLedgerSettingsPageListPath,
                              "GET " + kLedgerSettingsPageListPath}));
        QVERIFY(keys().contains(QStringLiteral("ledger_item_local:14")));
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerSettingsPagePhone, QStringLiteral("小店")));
        // Adding a ledger does not switch to it: the mark stays on the row with id 1.
        QCOMPARE(currentKeys(), QStringList{"ledger_item_local:1"});
        QVERIFY(button(QStringLiteral("ledger_add"))->isEnabled());
    }

    void personalLedgerSendsNoBusinessFields() {
        service().on("POST", kLedgerSettingsPageAddPath, FakeReply::envelope(1000));
        openPage();
        // Taken before the add and compared as a difference, since the store is reached through
        // static calls and its count may already have been raised by earlier tests.
        const int revision = LedgerTypeStore::revision();
        openAddDialog();
        type(QStringLiteral("ledger_add_name"), QStringLiteral("家用"));
        // The business fields are filled, with a year that would be refused, before the kind goes
        // back to personal. The add must still succeed, which shows that hidden fields are neither
        // checked nor sent.
        fillBusiness(QStringLiteral("abc"));
        button(QStringLiteral("ledger_add_kind_personal"))->click();
        QVERIFY(!field(QStringLiteral("ledger_add_entity_name"))->isVisible());
        button(QStringLiteral("ledger_add_submit"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("账本\"家用\"已添加"));
        QCOMPARE(json::dump(bodyOf(kLedgerSettingsPageAddPath)),
                 QStringLiteral(R"({"phone":"13800138000","name":"家用","ledger_type":"personal"})"));
        QCOMPARE(LedgerTypeStore::revision(), revision + 1);
    }

    // Four outcomes are told apart: a known code has its own text, a missing or null code is an
    // unknown error, a number not in the table gets the general failure text, and a reply that
    // cannot be read counts as a network failure. The code "3502" sent as text falls in the last
    // group although the number 3502 is known.
    void addReplies_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("3501") << FakeReply::envelope(3501) << "账本名称不能为空";
        QTest::newRow("3502") << FakeReply::envelope(3502) << "账本名称已存在";
        QTest::newRow("3504") << FakeReply::envelope(3504) << "添加账本失败";
        QTest::newRow("3507") << FakeReply::envelope(3507) << "账本不存在";
        // A success flag does not stand in for the code: without one the add is reported as
        // failed.
        QTest::newRow("no code") << FakeReply::json(ledgerSettingsPageParsed(R"({"success":true})"))
                                 << "未知错误";
        QTest::newRow("code null") << FakeReply::json(ledgerSettingsPageParsed(R"({"code":null})"))
                                   << "未知错误";
        QTest::newRow("a code the table lacks") << FakeReply::envelope(4242) << "操作失败，请稍后重试";
        QTest::newRow("code as text")
            << FakeReply::json(ledgerSettingsPageParsed(R"({"code":"3502"})")) << "网络连接失败，请稍后重试";
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html") << "网络连接失败，请稍后重试";
        QTest::newRow("no connection") << FakeReply::dropped() << "网络连接失败，请稍后重试";
    }
    void addReplies() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        service().on("POST", kLedgerSettingsPageAddPath, reply);
        openPage();
        openAddDialog();
        type(QStringLiteral("ledger_add_name"), QStringLiteral("新账本"));
        button(QStringLiteral("ledger_add_submit"))->click();
        QTRY_COMPARE(bed_->toastText(), text);
        QCOMPARE(toastColor(), AppColors::kError);
        // Errors stay for two seconds, twice as long as the toast shown after switching ledgers.
        QCOMPARE(bed_->toast()->bar().duration, 2000ms);
        QVERIFY(bed_->toast()->bar().centered);
        // After a failure the button works again and the list is not read, since nothing has
        // changed on the service.
        QVERIFY(button(QStringLiteral("ledger_add"))->isEnabled());
        QCOMPARE(service().countOf("GET", kLedgerSettingsPageListPath), 0);
    }

    // The open-year rule reads the application's clock, not the calendar of the machine: in the
    // 2020 it gives, 2020 passes and 2021 does not, in both dialogs that take a year.
    void theOpenYearFollowsTheClock_data() {
        QTest::addColumn<bool>("addDialog");
        QTest::addColumn<QString>("year");
        QTest::addColumn<bool>("accepted");
        // 1900 is the lowest year accepted; together with the 1899 refused elsewhere it fixes the
        // lower end of the range.
        QTest::newRow("add, 1900") << true << "1900" << true;
        QTest::newRow("add, the clock's year") << true << "2020" << true;
        QTest::newRow("add, the year after") << true << "2021" << false;
        QTest::newRow("business info, the clock's year") << false << "2020" << true;
        QTest::newRow("business info, the year after") << false << "2021" << false;
    }
    void theOpenYearFollowsTheClock() {
        QFETCH(bool, addDialog);
        QFETCH(QString, year);
        QFETCH(bool, accepted);
        // One minute before the end of 2020, the latest moment at which 2020 is still the upper
        // limit. The year 2021 is refused although it is about to begin.
        FakeClock clock(QDateTime(QDate(2020, 12, 31), QTime(23, 59)));
        // Declared after the clock so that it is destroyed before it, and put in place before the
        // screen opens.
        ScopedOverride<Clock> useClock(clock);
        service().on("POST", kLedgerSettingsPageAddPath, FakeReply::envelope(1000));
        service().on("POST", kBusinessInfoPath, FakeReply::envelope(1000));
        openPage();
        const QString warning =
            QStringLiteral("⚠️ 请填写正确的开业年份（1900 ~ 当前年份）");
        if (addDialog) {
            openAddDialog();
            type(QStringLiteral("ledger_add_name"), QStringLiteral("小店"));
            fillBusiness(year);
            button(QStringLiteral("ledger_add_submit"))->click();
            if (accepted) {
                QTRY_COMPARE(bed_->toastText(), QStringLiteral("账本\"小店\"已添加"));
                // The add sends the year as a JSON string while the business information further
                // down sends it as a number, so the two comparisons differ on purpose.
                QCOMPARE(bodyOf(kLedgerSettingsPageAddPath).at("open_year"), Json(year.toStdString()));
            } else {
                // The add dialog warns within the click and stays open, so nothing is waited for;
                // the business information branch waits for its toast instead.
                QCOMPARE(bed_->toastText(), warning);
                QVERIFY(field(QStringLiteral("ledger_add_name")));
                QCOMPARE(service().countOf("POST", kLedgerSettingsPageAddPath), 0);
            }
        } else {
            choose(QStringLiteral("店铺"), QStringLiteral("business_info"));
            QTRY_VERIFY(field(QStringLiteral("ledger_business_info_open_year")));
            field(QStringLiteral("ledger_business_info_open_year"))->setText(year);
            button(QStringLiteral("ledger_business_info_save"))->click();
            if (accepted) {
                QTRY_COMPARE(bed_->toastText(), QStringLiteral("已保存店铺的个体户名称、经营地址与开业年份"));
                QCOMPARE(bodyOf(kBusinessInfoPath).at("open_year"), Json(year.toInt()));
            } else {
                QTRY_COMPARE(bed_->toastText(), warning);
                QCOMPARE(service().countOf("POST", kBusinessInfoPath), 0);
            }
        }
    }

    void theAddButtonWaitsForTheReply() {
        // Holding the reply keeps the screen in the state between submitting and the answer, which
        // would otherwise pass too quickly to check.
        service().on("POST", kLedgerSettingsPageAddPath,
                     FakeReply::envelope(1000).held(QStringLiteral("add")));
        openPage();
        openAddDialog();
        type(QStringLiteral("ledger_add_name"), QStringLiteral("新账本"));
        button(QStringLiteral("ledger_add_submit"))->click();
        // Waiting for the held request makes sure that the add is really under way before the busy
        // state is examined.
        QTRY_COMPARE(service().heldCount(QStringLiteral("add")), 1);
        QVERIFY(page()->isBusy());
        QVERIFY(!button(QStringLiteral("ledger_add"))->isEnabled());
        service().release(QStringLiteral("add"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("账本\"新账本\"已添加"));
        QVERIFY(button(QStringLiteral("ledger_add"))->isEnabled());
    }

    // After trimming, the first two rows equal the present name and the third is empty. All three
    // close the dialog with neither a request nor a toast.
    void renameToTheSameNameDoesNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("same") << "旅行";
        QTest::newRow("with blanks") << "  旅行 ";
        QTest::newRow("blank") << "  ";
    }
    void renameToTheSameNameDoesNothing() {
        QFETCH(QString, typed);
        openPage();
        choose(QStringLiteral("旅行"), QStringLiteral("rename"));
        QTRY_VERIFY(field(QStringLiteral("ledger_rename_field")));
        QCOMPARE(field(QStringLiteral("ledger_rename_field"))->text(), QStringLiteral("旅行"));
        // The same limit of ten characters as for the name in the add dialog.
        QCOMPARE(field(QStringLiteral("ledger_rename_field"))->maxLength(), 10);
        type(QStringLiteral("ledger_rename_field"), typed);
        button(QStringLiteral("ledger_rename_save"))->click();
        QTRY_VERIFY(!field(QStringLiteral("ledger_rename_field")));
        QCOMPARE(service().requests().size(), 0);
        QCOMPARE(bed_->toastText(), QString());
    }

    void renameToAnotherRowsNameIsRefused() {
        openPage();
        choose(QStringLiteral("旅行"), QStringLiteral("rename"));
        QTRY_VERIFY(field(QStringLiteral("ledger_rename_field")));
        // 家庭 is the ledger shared with the user: a rename looks for duplicates among shared
        // ledgers as well as own ones.
        type(QStringLiteral("ledger_rename_field"), QStringLiteral("家庭"));
        button(QStringLiteral("ledger_rename_save"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("⚠️ 账本\"家庭\"已存在"));
        QCOMPARE(service().countOf("POST", kRenamePath), 0);
    }

    void renamingTheCurrentLedgerMovesTheSession() {
        service().on("POST", kRenamePath, FakeReply::envelope(1000));
        // The session starts on ledger 13 with nothing left to sync, so the save request seen
        // later can only come from the rename.
        openPage(QStringLiteral("旅行"), {.ledgerId = 13, .markDirty = false});
        QCOMPARE(currentKeys(), QStringList{"ledger_item_local:13"});
        choose(QStringLiteral("旅行"), QStringLiteral("rename"));
        QTRY_VERIFY(field(QStringLiteral("ledger_rename_field")));
        type(QStringLiteral("ledger_rename_field"), QStringLiteral("出行"));
        // Index 3 is the entry with id 13. It is changed before the save so that the read
        // following the rename returns the new name.
        list_.at(3)["name"] = "出行";
        button(QStringLiteral("ledger_rename_save"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("已重命名为\"出行\""));
        // The rename identifies the ledger by its old name, not by its id.
        QCOMPARE(json::dump(bodyOf(kRenamePath)),
                 QStringLiteral(R"({"phone":"13800138000","old_name":"旅行","new_name":"出行"})"));
        // The session takes over the new name while the id stays 13, so the same row keeps the
        // mark.
        QCOMPARE(session().currentLedger, QStringLiteral("出行"));
        QCOMPARE(session().currentLedgerId, std::optional<qint64>(13));
        QVERIFY(!session().currentLedgerShared);
        QTRY_COMPARE(service().countOf("POST", kCurrentSavePath), 1);
        QCOMPARE(json::text(bodyOf(kCurrentSavePath), "ledger"), QStringLiteral("出行"));
        // The session is dirty from the change until the service has accepted the save, so this is
        // waited for, not compared at once.
        QTRY_VERIFY(!session().currentLedgerDirty);
        QCOMPARE(currentKeys(), QStringList{"ledger_item_local:13"});
    }

    void renamingAnotherLedgerLeavesTheSession() {
        service().on("POST", kRenamePath, FakeReply::envelope(1000));
        openPage();
        choose(QStringLiteral("店铺"), QStringLiteral("rename"));
        QTRY_VERIFY(field(QStringLiteral("ledger_rename_field")));
        type(QStringLiteral("ledger_rename_field"), QStringLiteral("门店"));
        button(QStringLiteral("ledger_rename_save"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("已重命名为\"门店\""));
        // 私人 is current and 店铺 is renamed, so the session has nothing to follow and nothing to
        // save.
        QCOMPARE(session().currentLedger, QStringLiteral("私人"));
        QCOMPARE(service().countOf("POST", kCurrentSavePath), 0);
    }

    void deletingTheCurrentLedgerFallsBackToPersonal() {
        service().on("POST", kLedgerSettingsPageDeletePath, FakeReply::envelope(1000));
        openPage(QStringLiteral("旅行"), {.ledgerId = 13, .markDirty = false});
        choose(QStringLiteral("旅行"), QStringLiteral("delete"));
        // The dialog comes only after the service has answered the check on the ledger's books,
        // hence the wait.
        QTRY_VERIFY(bed_->find<AppDialog>());
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("确定要删除账本\"旅行\"吗？\n已有记账记录不受影响。"));
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("删除账本"));
        // Takes out the entry with id 13 before confirming, so that the read after the deletion no
        // longer contains it.
        list_.erase(3);
        button(QStringLiteral("dialogConfirm"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("账本\"旅行\"已删除"));
        QCOMPARE(json::dump(bodyOf(kLedgerSettingsPageDeletePath)),
                 QStringLiteral(R"({"phone":"13800138000","name":"旅行"})"));
        QCOMPARE(session().currentLedger, QStringLiteral("私人"));
        // The fallback sets 私人 by name and leaves the id empty. The row with id 1 is marked all
        // the same, so a session without an id is matched to its row by name.
        QCOMPARE(session().currentLedgerId, std::optional<qint64>());
        QTRY_COMPARE(service().countOf("POST", kCurrentSavePath), 1);
        QCOMPARE(json::text(bodyOf(kCurrentSavePath), "ledger"), QStringLiteral("私人"));
        QCOMPARE(currentKeys(), QStringList{"ledger_item_local:1"});
        QVERIFY(!keys().contains(QStringLiteral("ledger_item_local:13")));
        // The deletability check asked the books of this ledger first.
        QCOMPARE(service()
                     .requestsTo(kLedgerSettingsPageProfilePath)
                     .at(0)
                     .queryValue(QStringLiteral("ledger_id")),
                 QStringLiteral("13"));
    }

    // The service has renamed or deleted the current ledger when its reply comes back to a screen
    // the user has already left: the session still follows (and is synced), the kind cache is still
    // refreshed; only the screen's own toast is dropped.
    void aChangeTheServiceAcceptedOutlivesTheScreen_data() {
        // current is the ledger the session must end on: the new name after a rename, 私人 after a
        // deletion.
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("current");
        QTest::newRow("rename") << true << "出行";
        QTest::newRow("delete") << false << "私人";
    }
    void aChangeTheServiceAcceptedOutlivesTheScreen() {
        QFETCH(bool, rename);
        QFETCH(QString, current);
        service().on("POST", rename ? kRenamePath : kLedgerSettingsPageDeletePath,
                     FakeReply::envelope(1000).held(QStringLiteral("change")));
        bed_->signIn(kLedgerSettingsPagePhone, TestSession::tokenOnly());
        awaitTask(bed_->loginManager().updateCurrentLedger(QStringLiteral("旅行"),
                                                           {.ledgerId = 13, .markDirty = false}));
        // Opens the bed with its own first page and pushes the settings on top, so that the back
        // button has a page to return to. openPage() would leave the settings as the only page.
        QVERIFY(bed_->open());
        bed_->push(new LedgerSettingsPage(kLedgerSettingsPagePhone, bed_->loginManager()));
        QTRY_VERIFY(page() && !page()->isLoading());
        service().clearRequests();
        const int revision = LedgerTypeStore::revision();

        if (rename) {
            choose(QStringLiteral("旅行"), QStringLiteral("rename"));
            QTRY_VERIFY(field(QStringLiteral("ledger_rename_field")));
            type(QStringLiteral("ledger_rename_field"), QStringLiteral("出行"));
            list_.at(3)["name"] = "出行";
            button(QStringLiteral("ledger_rename_save"))->click();
        } else {
            choose(QStringLiteral("旅行"), QStringLiteral("delete"));
            QTRY_VERIFY(button(QStringLiteral("dialogConfirm")));
            list_.erase(3);
            button(QStringLiteral("dialogConfirm"))->click();
        }
        QTRY_COMPARE(service().heldCount(QStringLiteral("change")), 1);
        // The user leaves while the reply is still held. The depth must be back at 1 before the
        // release, so that the answer arrives with the screen already gone.
        page()->findChild<AppBar*>()->backButton()->click();
        QTRY_COMPARE(bed_->navigator()->depth(), 1);
        service().release(QStringLiteral("change"));

        QTRY_COMPARE(session().currentLedger, current);
        // A rename keeps the id 13, while a deletion clears it because the fallback is set by name
        // alone.
        QCOMPARE(session().currentLedgerId, rename ? std::optional<qint64>(13) : std::optional<qint64>());
        QTRY_COMPARE(service().countOf("POST", kCurrentSavePath), 1);
        QCOMPARE(json::text(bodyOf(kCurrentSavePath), "ledger"), current);
        // The kind cache is refreshed exactly once even though the screen that asked for the
        // change has been left.
        QCOMPARE(LedgerTypeStore::revision(), revision + 1);
        QCOMPARE(bed_->toastText(), QString());
    }

    void deleteCancelledSendsNothing() {
        openPage();
        choose(QStringLiteral("旅行"), QStringLiteral("delete"));
        QTRY_VERIFY(bed_->find<AppDialog>());
        button(QStringLiteral("dialogCancel"))->click();
        QTRY_VERIFY(!bed_->find<AppDialog>());
        QCOMPARE(service().countOf("POST", kLedgerSettingsPageDeletePath), 0);
        // Cancelling has to end the busy state as well, or nothing could be added afterwards.
        QVERIFY(button(QStringLiteral("ledger_add"))->isEnabled());
    }

    // A ledger whose books already hold vouchers cannot be deleted, and neither can one whose
    // books could not be read: not knowing counts as a refusal.
    void deleteStopsAtTheBooks_data() {
        QTest::addColumn<FakeReply>("profile");
        QTest::addColumn<QString>("warning");
        QTest::newRow("vouchers")
            << FakeReply::envelope(1000, ledgerSettingsPageParsed(R"({"registered":true,"enabled":true})"))
            << "⚠️ 该账本已启用合规记账，并且已有 2 张记账凭证，不能删除";
        QTest::newRow("unknown") << FakeReply::dropped()
                                 << "⚠️ 暂时无法校验该账本是否可以删除，请稍后重试";
    }
    void deleteStopsAtTheBooks() {
        QFETCH(FakeReply, profile);
        QFETCH(QString, warning);
        service().on("GET", kLedgerSettingsPageProfilePath, profile);
        // The list holds one voucher but the total says 2, and the warning speaks of 2, so the
        // count comes from the total and not from the entries returned.
        service().on("GET", kVouchersPath,
                     FakeReply::envelope(1000, ledgerSettingsPageParsed(R"({"list":[{"id":1}],"total":2})")));
        openPage();
        choose(QStringLiteral("店铺"), QStringLiteral("delete"));
        QTRY_COMPARE(bed_->toastText(), warning);
        QCOMPARE(toastColor(), QColor(0xF5, 0x7C, 0x00));
        // The check comes before the question, so a user is never asked to confirm a deletion that
        // would then be refused.
        QVERIFY(!bed_->find<AppDialog>());
        QCOMPARE(service().countOf("POST", kLedgerSettingsPageDeletePath), 0);
        QVERIFY(button(QStringLiteral("ledger_add"))->isEnabled());
    }

    void deleteRefusedByTheService() {
        // The default profile lets the screen's own check pass, so the refusal comes from the
        // service after the user has confirmed. The row must stay in the list.
        service().on("POST", kLedgerSettingsPageDeletePath, FakeReply::envelope(3832));
        openPage();
        choose(QStringLiteral("旅行"), QStringLiteral("delete"));
        QTRY_VERIFY(bed_->find<AppDialog>());
        button(QStringLiteral("dialogConfirm"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("该账本已启用合规记账，并且已有记账凭证，不能删除"));
        QVERIFY(keys().contains(QStringLiteral("ledger_item_local:13")));
    }

    void tappingARowMakesItCurrent() {
        openPage();
        tap(QStringLiteral("ledger_item_shared:40"));
        // For a shared ledger the toast also names its owner, by the user's remark with the masked
        // phone number after it.
        QTRY_COMPARE(bed_->toastText(),
                     QStringLiteral("当前账本已切换为\"家庭\"（共享自 王老板（139****1234））"));
        QCOMPARE(toastColor(), AppColors::kSuccess);
        QCOMPARE(bed_->toast()->bar().duration, 1000ms);
        QCOMPARE(session().currentLedger, QStringLiteral("家庭"));
        QCOMPARE(session().currentLedgerId, std::optional<qint64>(40));
        // Switching to a shared ledger records in the session that it is shared and with which
        // permission, along with its name and id.
        QVERIFY(session().currentLedgerShared);
        QCOMPARE(session().currentLedgerPermission, SharePermission::read);
        QCOMPARE(currentKeys(), QStringList{"ledger_item_shared:40"});
        QTRY_COMPARE(service().countOf("POST", kCurrentSavePath), 1);
        // The mark moves without reading the list again.
        QCOMPARE(service().countOf("GET", kLedgerSettingsPageListPath), 0);

        tap(QStringLiteral("ledger_item_local:12"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("当前账本已切换为\"店铺\""));
        QCOMPARE(session().currentLedgerId, std::optional<qint64>(12));
        // Going back to an own ledger must clear the shared flag and the permission, or the limits
        // of the previous ledger would stay in force.
        QVERIFY(!session().currentLedgerShared);
        QCOMPARE(session().currentLedgerPermission, SharePermission::none);
        QTRY_COMPARE(service().countOf("POST", kCurrentSavePath), 2);

        // The current row again: nothing.
        bed_->toast()->dismiss();
        tap(QStringLiteral("ledger_item_local:12"));
        // There is no event to wait for when nothing should happen, so pending work gets one
        // chance to run. The earlier toast was dismissed first so that an empty text proves that
        // no new one came.
        QCoreApplication::processEvents();
        QCOMPARE(bed_->toastText(), QString());
        QCOMPARE(service().countOf("POST", kCurrentSavePath), 2);
    }

    void businessInformationIsSavedAndReloaded() {
        service().on("POST", kBusinessInfoPath, FakeReply::envelope(1000));
        openPage();
        choose(QStringLiteral("店铺"), QStringLiteral("business_info"));
        QTRY_VERIFY(field(QStringLiteral("ledger_business_info_entity_name")));
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("设置店铺的经营信息"));
        QCOMPARE(field(QStringLiteral("ledger_business_info_entity_name"))->text(),
                 QStringLiteral("某某百货"));
        QCOMPARE(field(QStringLiteral("ledger_business_info_open_year"))->text(), QStringLiteral("2015"));
        QVERIFY(field(QStringLiteral("ledger_business_info_entity_name"))->hasFocus());
        // Only the address is changed, with blanks around it. The other two fields must be sent as
        // they were filled in from the list.
        type(QStringLiteral("ledger_business_info_address"), QStringLiteral(" 新地址 8 号 "));
        button(QStringLiteral("ledger_business_info_save"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("已保存店铺的个体户名称、经营地址与开业年份"));
        // The ledger is addressed by its id here, unlike rename and delete, which send its name.
        // The address arrives trimmed and the year as a number.
        QCOMPARE(json::dump(bodyOf(kBusinessInfoPath)),
                 QStringLiteral(R"({"phone":"13800138000","ledger_id":12,"entity_name":"某某百货",)"
                                R"("address":"新地址 8 号","open_year":2015})"));
        // One read after the save brings the new values to the card.
        QCOMPARE(service().countOf("GET", kLedgerSettingsPageListPath), 1);
    }

    // An empty entity name passes the dialog and is refused by the save, so its text has no
    // warning sign. A year out of range or left out is refused with the warning instead.
    void businessInformationRefusals_data() {
        QTest::addColumn<QString>("entityName");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("toast");
        QTest::newRow("empty name: the save's own check, after the dialog") << ""
                                                                            << "2015"
                                                                            << "请填写个体户名称";
        QTest::newRow("bad year: a warning")
            << "某某百货"
            << "1899"
            << "⚠️ 请填写正确的开业年份（1900 ~ 当前年份）";
        QTest::newRow("no year") << "某某百货"
                                 << ""
                                 << "⚠️ 请填写正确的开业年份（1900 ~ 当前年份）";
    }
    void businessInformationRefusals() {
        QFETCH(QString, entityName);
        QFETCH(QString, year);
        QFETCH(QString, toast);
        openPage();
        choose(QStringLiteral("店铺"), QStringLiteral("business_info"));
        QTRY_VERIFY(field(QStringLiteral("ledger_business_info_entity_name")));
        field(QStringLiteral("ledger_business_info_entity_name"))->setText(entityName);
        field(QStringLiteral("ledger_business_info_open_year"))->setText(year);
        button(QStringLiteral("ledger_business_info_save"))->click();
        QTRY_COMPARE(bed_->toastText(), toast);
        // All three cases close the dialog, whereas the add dialog stays open for a bad year.
        QVERIFY(!field(QStringLiteral("ledger_business_info_entity_name")));
        QCOMPARE(service().countOf("POST", kBusinessInfoPath), 0);
    }

    void rowsWithoutIdsRefuseWhatNeedsOne() {
        // The failed read leaves only the fallback rows, which have no ids, while both saving
        // business information and sharing need one.
        service().on("GET", kLedgerSettingsPageListPath, FakeReply::envelope(5001));
        openPage();
        choose(QStringLiteral("个体户"), QStringLiteral("business_info"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("该账本还没有同步完成，请下拉刷新列表后重试"));
        QCOMPARE(toastColor(), AppColors::kError);
        // Removes the first toast so that the next comparison cannot be met by a leftover one.
        bed_->toast()->dismiss();
        choose(QStringLiteral("全部"), QStringLiteral("share"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("该账本尚未完成同步，暂时无法共享；请稍后重试"));
        // The sharing refusal uses the toast's default background, unlike the refusal above it,
        // which is shown in the error colour.
        QVERIFY(!bed_->toast()->bar().backgroundColor);
        QCOMPARE(bed_->navigator()->depth(), 1);
        QVERIFY(!bed_->find<AppDialog>());
    }

    void sharingOpensTheSharePage() {
        openPage();
        choose(QStringLiteral("店铺"), QStringLiteral("share"));
        // The share page is pushed on top of the settings, so the depth grows from 1 to 2.
        QTRY_COMPARE(bed_->navigator()->depth(), 2);
        QCOMPARE(bed_->navigator()->top()->findChild<AppBar*>()->title(), QStringLiteral("共享账本 · 店铺"));
    }

    // reloads is the number of list reads expected afterwards: one when the service accepted the
    // remark, none otherwise. A reply without a code is an unknown error here too, but a dropped
    // connection has a different text from the one used when adding.
    void ownerRemark_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("reloads");
        QTest::newRow("a remark") << " 王总 " << FakeReply::envelope(1000) << "作者备注名已保存：王总" << 1;
        QTest::newRow("cleared") << "" << FakeReply::envelope(1000) << "已清除作者备注名" << 1;
        QTest::newRow("refused") << "王总" << FakeReply::envelope(3507) << "账本不存在" << 0;
        QTest::newRow("no code") << "王总" << FakeReply::json(Json::object()) << "未知错误" << 0;
        QTest::newRow("no connection")
            << "王总" << FakeReply::dropped() << "网络连接失败，请检查网络状态" << 0;
    }
    void ownerRemark() {
        QFETCH(QString, typed);
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        QFETCH(int, reloads);
        service().on("POST", kLedgerSettingsPageRemarkPath, reply);
        openPage();
        choose(QStringLiteral("家庭"), QStringLiteral("owner_remark"));
        QTRY_VERIFY(field(QStringLiteral("ledger_owner_remark_field")));
        // The field starts with the remark already stored, so the user edits it and does not begin
        // from nothing.
        QCOMPARE(field(QStringLiteral("ledger_owner_remark_field"))->text(), QStringLiteral("王老板"));
        QCOMPARE(field(QStringLiteral("ledger_owner_remark_field"))->placeholderText(),
                 QStringLiteral("如：王老板（留空表示清除）"));
        field(QStringLiteral("ledger_owner_remark_field"))->setText(typed);
        button(QStringLiteral("ledger_owner_remark_save"))->click();
        QTRY_COMPARE(bed_->toastText(), toast);
        // Remark toasts keep the default background whether the save succeeded or failed.
        QVERIFY(!bed_->toast()->bar().backgroundColor);
        // " 王总 " is sent as 王总, and an empty field sends an empty remark, so clearing is an
        // ordinary save and not a request left out.
        QCOMPARE(
            json::dump(bodyOf(kLedgerSettingsPageRemarkPath)),
            QStringLiteral(R"({"phone":"13800138000","ledger_id":40,"remark":"%1"})").arg(typed.trimmed()));
        QCOMPARE(service().countOf("GET", kLedgerSettingsPageListPath), reloads);
    }

    void ownerRemarkCancelledSendsNothing() {
        openPage();
        choose(QStringLiteral("家庭"), QStringLiteral("owner_remark"));
        QTRY_VERIFY(field(QStringLiteral("ledger_owner_remark_field")));
        button(QStringLiteral("dialogCancel"))->click();
        // Once the dialog has closed, no remark may have been sent.
        QTRY_VERIFY(!field(QStringLiteral("ledger_owner_remark_field")));
        QCOMPARE(service().countOf("POST", kLedgerSettingsPageRemarkPath), 0);
    }

    // One error toast at a time, one warning toast at a time; each new toast replaces the one
    // on screen, which frees its kind again.
    void toastsOfOneKindWaitForEachOther() {
        // With the fallback rows, choosing business information raises an error toast without any
        // request, which gives the test an easy second error.
        service().on("GET", kLedgerSettingsPageListPath, FakeReply::envelope(5001));
        service().on("POST", kLedgerSettingsPageAddPath, FakeReply::envelope(3504));
        openPage();
        openAddDialog();
        type(QStringLiteral("ledger_add_name"), QStringLiteral("新账本"));
        button(QStringLiteral("ledger_add_submit"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("添加账本失败"));

        choose(QStringLiteral("个体户"), QStringLiteral("business_info"));
        // The menu closing shows that the choice was handled. The text is still that of the first
        // error, so the second was dropped and neither queued nor shown in its place.
        QTRY_VERIFY(!bed_->find<QWidget>(QStringLiteral("popupMenu")));
        QCOMPARE(bed_->toastText(), QStringLiteral("添加账本失败"));

        openAddDialog();
        // A name already taken raises a warning, which is another kind of toast and therefore
        // replaces the error still on screen.
        type(QStringLiteral("ledger_add_name"), QStringLiteral("全部"));
        button(QStringLiteral("ledger_add_submit"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("⚠️ 账本\"全部\"已存在"));

        // The same choice that was ignored above now shows its error, because the warning has
        // removed the earlier one.
        choose(QStringLiteral("个体户"), QStringLiteral("business_info"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("该账本还没有同步完成，请下拉刷新列表后重试"));
    }

    void theFactoryHostsTheScreen() {
        bed_->signIn(kLedgerSettingsPagePhone, TestSession::tokenOnly());
        QVERIFY(bed_->open());
        // The factory is a callable that has to be set elsewhere, so it is tested before it is
        // called.
        QVERIFY(LedgerPages::ledgerSettings);
        // Creates the screen through the factory instead of its constructor, then checks that it
        // loads and that its back button returns to the page below.
        bed_->push(LedgerPages::ledgerSettings(kLedgerSettingsPagePhone, bed_->loginManager()));
        QTRY_VERIFY(page() && !page()->isLoading());
        QCOMPARE(bed_->find<AppBar>()->title(), QStringLiteral("账本设置"));
        // The five ledgers of the default reply plus the added 全部.
        QCOMPARE(page()->ledgers().size(), 6);
        page()->findChild<AppBar*>()->backButton()->click();
        QTRY_COMPARE(bed_->navigator()->depth(), 1);
    }
};

// The class uses Q_OBJECT inside a source file, so the moc output has to be included after its
// definition, as the next line does.
MOSS_GUI_TEST(TestLedgerSettingsPage, ui)
#include "test_ledger_settings_page.moc"
