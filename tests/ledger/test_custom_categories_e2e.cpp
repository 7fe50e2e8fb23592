/*
 * Runs the add and delete flows for custom categories against a service started for the test, and
 * checks the tiles, the messages shown and what the service stores. One service and its database
 * last for the whole class, so what one test stores is there for the next, while the page, the
 * session and the tile lists are made anew for each. Flows run through start() and done(), as a
 * user would drive them; post() and listOf() talk to the service directly. Rows that no request
 * here can make are written to the database while the service is stopped.
 */
#include "base/seam.h"
#include "base/spawn.h"
#include "core/app/app_context.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/security/password_hasher.h"
#include "core/foundation/session/login_manager.h"
#include "core/home/record_writes.h"
#include "core/ledger/custom_category_icons.h"
#include "core/record/record_entry_wire.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/ledger/custom_category_flow.h"
#include "ui/ledger/record_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

// The JSON bodies in the tests spell out this number and the next, so a change here has to be made
// there too.
const QString kCustomCategoriesE2ePhone = QStringLiteral("13600000040");
const QString kCustomCategoriesE2eOtherPhone = QStringLiteral("13600000041");
// The day the fake clock stands at. The record that blocks a delete is dated 2019, years before
// it.
const QDate kCustomCategoriesE2eToday(2026, 12, 14);
const QString kCustomCategoriesE2eAddPath = QStringLiteral("/mosstally/category/add");
const QString kCustomCategoriesE2eDeletePath = QStringLiteral("/mosstally/category/delete");

Json customCategoriesE2eJ(const char* text) {
    return Json::parse(text);
}

}  // namespace

// Custom categories on the real local service: added and deleted through the records tab's flows,
// a delete refused while a record uses the category, the business ledger's mapping answers, and
// the service's own checks of names and ids.
class TestCustomCategoriesE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Both tokens are fetched once in initTestCase() and stay in use after each restart of the
    // service.
    QString token_;
    QString otherToken_;
    qint64 business_ = 0;
    // The other user's ledgers shared with this one: for writing, and read-only.
    qint64 sharedForWriting_ = 0;
    qint64 sharedReadOnly_ = 0;
    FakeClock clock_{QDateTime(kCustomCategoriesE2eToday, QTime(20, 0))};
    // Optional, so that the override can begin in init() and end in cleanup(), while the clock
    // itself lasts as long as the class.
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<PageTestBed> bed_;
    // These two lists take the place of the tab's own tiles: the flows change them only through
    // the functions that tab() hands over.
    QList<RecordCategory> expense_;
    QList<RecordCategory> income_;
    QPointer<QWidget> page_;
    // Belongs to the flow started last, and is shared with its coroutine.
    std::shared_ptr<bool> done_;

    // Sends a request past the client's own code, so that the service's answer can be checked
    // alone. Without a token it speaks for the first user.
    ServiceReply post(const QString& path, const Json& body, const QString& token = QString()) {
        return awaitTask(service_.post(path, body, token.isEmpty() ? token_ : token));
    }
    // Asks as the first user, whichever ledger is named. The ledger name is Chinese text in a
    // query, so it is percent-encoded as UTF-8.
    Json listOf(const QString& ledger) {
        return awaitTask(service_.get(QStringLiteral("/mosstally/category/list/") +
                                          kCustomCategoriesE2ePhone + QStringLiteral("?ledger=") +
                                          QString::fromUtf8(QUrl::toPercentEncoding(ledger)),
                                      token_))
            .data();
    }
    // The id of the category of that name the service lists for the ledger.
    std::optional<qint64> listedId(const QString& ledger, const QString& name) {
        // Compares the name only, not the direction, and takes the first match; no match gives an
        // empty optional, which the tests use to show that nothing was stored.
        for (const Json& row : listOf(ledger))
            if (json::text(row, "name") == name) return json::integer(row, "id");
        return std::nullopt;
    }
    // Call it before tab() or add(), since tab() copies the current ledger's name from the session
    // when it is built.
    void useLedger(const QString& ledger) {
        awaitTask(bed_->loginManager().updateCurrentLedger(ledger, {.markDirty = false}));
    }
    // Builds what the records tab hands to the flows. The ledger id is given only by the tests on
    // the business ledger; the personal ones leave it empty.
    CustomCategoryTab tab(std::optional<qint64> ledgerId = std::nullopt, QList<RecordEntry> entries = {}) {
        CustomCategoryTab tab;
        tab.page = page_;
        tab.phone = kCustomCategoriesE2ePhone;
        tab.loginManager = &bed_->loginManager();
        // The tests pass no entries, so a refusal because of existing records must come from
        // asking the service and not from what the tab has loaded.
        tab.entries = std::move(entries);
        const QString ledger = bed_->loginManager().session()->currentLedger;
        tab.ledgerQuery = {{QStringLiteral("ledger"), ledger}};
        // The id is captured by value, because tab() has returned long before the flow asks for
        // it.
        tab.currentLedgerId = [ledgerId]() -> QCoro::Task<std::optional<qint64>> { co_return ledgerId; };
        tab.addTile = [this](const RecordCategory& tile, bool isExpense) {
            (isExpense ? expense_ : income_).append(tile);
        };
        tab.removeTiles = [this](const RecordCategory& tile) {
            // Name and icon decide, not the id, and both directions are searched. A test that
            // expects a tile to go must therefore put one with the same name and icon into the
            // list.
            const auto same = [&tile](const RecordCategory& t) {
                return t.name == tile.name && t.icon == tile.icon;
            };
            expense_.removeIf(same);
            income_.removeIf(same);
        };
        return tab;
    }
    void start(QCoro::Task<> flow) {
        // A new flag for every flow: one left over from an earlier flow would be true already and
        // end the wait too soon.
        done_ = std::make_shared<bool>(false);
        spawn(
            [](QCoro::Task<> inner, std::shared_ptr<bool> done) -> QCoro::Task<> {
                // The flag is set when the whole flow has ended, including any message or dialog
                // that follows the first one, so toasts and tiles can be checked once it is true.
                co_await std::move(inner);
                *done = true;
            }(std::move(flow), done_),
            QStringLiteral("测试"));
    }
    // Also false before the first start().
    bool done() const { return done_ && *done_; }
    // Returns null for a hidden button as well as for a missing one, so it can serve as the
    // condition of a wait.
    QPushButton* button(const QString& name) {
        auto* b = bed_->find<QPushButton>(name);
        return b && b->isVisible() ? b : nullptr;
    }
    // Opens the dialog, fills in the name and submits. It returns false if the submit button does
    // not appear in time, and returns true right after the click: the flow is still running then,
    // so the caller waits for done() or for the next dialog.
    bool add(bool isExpense, const QString& name, std::optional<qint64> ledgerId = std::nullopt) {
        start(showAddCategory(tab(ledgerId), isExpense));
        if (!QTest::qWaitFor([this] { return button(QStringLiteral("add_category_submit")); })) return false;
        bed_->find<QLineEdit>(QStringLiteral("add_category_name"))->setText(name);
        button(QStringLiteral("add_category_submit"))->click();
        return true;
    }
    // Stores a record of 12 yuan directly on the service, using the client's own function for the
    // request body, so that the category counts as used there while the tab knows nothing of it.
    void saveRecord(const QString& ledger, const QString& category, bool isExpense) {
        RecordEntry entry;
        entry.category = category;
        entry.amount = Money::fromYuan(12);
        entry.date = QDateTime(QDate(2019, 5, 1), QTime(8, 0));
        entry.isExpense = isExpense;
        entry.ledger = ledger;
        // Each saved record gets a request id of its own.
        entry.clientRequestId = newRecordRequestId();
        const ServiceReply saved =
            post(QStringLiteral("/mosstally/record/save"), recordSaveBody(kCustomCategoriesE2ePhone, entry));
        QVERIFY2(saved.code() == 1000, saved.raw.constData());
    }

private slots:
    void initTestCase() {
        // If the service does not start, its own output becomes the failure message.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kCustomCategoriesE2ePhone);
        otherToken_ = service_.signIn(kCustomCategoriesE2eOtherPhone);
        QVERIFY(!token_.isEmpty() && !otherToken_.isEmpty());
        // This ledger is not created here: it is there once the user has signed in, and so are the
        // other user's ledgers of the names 个体户 and 私人 used below.
        business_ = service_.ledgerIdOf(kCustomCategoriesE2ePhone, QStringLiteral("个体户"));
        QVERIFY(business_ > 0);

        // Created by the other user with that user's token, so that the first user reaches it only
        // through the share written below.
        const ServiceReply partnership =
            post(QStringLiteral("/mosstally/ledger/add"),
                 customCategoriesE2eJ(R"({"phone":"13600000041","name":"合伙","ledger_type":"personal"})"),
                 otherToken_);
        QCOMPARE(partnership.code(), 1000);
        sharedForWriting_ = service_.ledgerIdOf(kCustomCategoriesE2eOtherPhone, QStringLiteral("合伙"));
        sharedReadOnly_ = service_.ledgerIdOf(kCustomCategoriesE2eOtherPhone, QStringLiteral("个体户"));
        // The database is written only while the service is down, so the shares go in between this
        // stop and the start at the end.
        awaitTask(service_.stop());
        // The user is looked up by phone inside the statement. The values are bound in the order
        // ledger, permission, phone.
        const char* share =
            "INSERT INTO ledger_shares (ledger_id, target_user_id, permission, created_at) "
            "SELECT ?, id, ?, '2026-12-01 00:00:00' FROM users WHERE phone = ?";
        QVERIFY(service_.execWhileStopped(
            QString::fromLatin1(share),
            {sharedForWriting_, QStringLiteral("write"), kCustomCategoriesE2ePhone}));
        QVERIFY(
            service_.execWhileStopped(QString::fromLatin1(share),
                                      {sharedReadOnly_, QStringLiteral("read"), kCustomCategoriesE2ePhone}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
    }
    void init() {
        // The clock is put in place before the bed is built, so that the client starts under the
        // fake time.
        useClock_.emplace(clock_);
        expense_.clear();
        income_.clear();
        bed_.emplace();
        // The client is pointed at the running service and given the first user's token before the
        // page is opened, so everything the page sends already goes to the right place.
        bed_->pointAt(service_);
        bed_->signIn(kCustomCategoriesE2ePhone, TestSession::tokenOnly(token_));
        AppContext::instance().bind({});
        page_ = new QWidget();
        QVERIFY(bed_->open(page_));
    }
    void cleanup() {
        // The page goes first, while the fake clock is still in force; then the real clock
        // returns.
        bed_.reset();
        useClock_.reset();
    }

    // Added through the dialog to the personal ledger, listed by the service, deleted again.
    void addAndDeleteOnTheService() {
        // Chosen before add(), which reads the ledger from the session.
        useLedger(QStringLiteral("私人"));
        QVERIFY(add(true, QStringLiteral("宠物")));
        QTRY_VERIFY(done());
        QCOMPARE(expense_.size(), 1);
        // A personal ledger needs no mapping: nothing is said.
        QCOMPARE(bed_->toastText(), QString());
        // Asks the service itself, because the tile in expense_ only shows what the client
        // believes.
        const std::optional<qint64> id = listedId(QStringLiteral("私人"), QStringLiteral("宠物"));
        QVERIFY(id);

        // The tile as the next load gives it: with the service's id.
        const RecordCategory loaded{QStringLiteral("label_important_outline"), QStringLiteral("宠物"), false,
                                    id};
        // Replaces the tile that the add flow appended, so the list holds exactly the one to be
        // deleted.
        expense_ = {loaded};
        start(confirmDeleteCategory(tab(), loaded));
        QTRY_VERIFY(button(QStringLiteral("dialogConfirm")));
        // Nothing is deleted until the question is confirmed; the flow waits here.
        button(QStringLiteral("dialogConfirm"))->click();
        QTRY_VERIFY(done());
        QVERIFY(expense_.isEmpty());
        QCOMPARE(listedId(QStringLiteral("私人"), QStringLiteral("宠物")), std::nullopt);
    }

    // The icon picked in the dialog is what the category's tile shows after the next load, in a
    // fresh client as after a restart; deleting the category forgets it.
    void aPickedIconIsKeptForTheCategory() {
        useLedger(QStringLiteral("私人"));
        start(showAddCategory(tab(), true));
        QTRY_VERIFY(button(QStringLiteral("add_category_pick_icon")));
        // The name is entered before the picker opens and must survive it, since the category is
        // looked up by this name after the submit.
        bed_->find<QLineEdit>(QStringLiteral("add_category_name"))->setText(QStringLiteral("猫粮"));
        QTest::mouseClick(button(QStringLiteral("add_category_pick_icon")), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QLineEdit>(QStringLiteral("icon_picker_search")));
        QTest::keyClicks(bed_->find<QLineEdit>(QStringLiteral("icon_picker_search")), QStringLiteral("pets"));
        auto* grid = bed_->find<QListView>(QStringLiteral("icon_picker_grid"));
        // The click below goes to the first cell, so it has to wait until the search has narrowed
        // the grid to the one icon.
        QTRY_COMPARE(grid->model()->rowCount(), 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 0)).center());
        // The dialog shows the picked icon before it is submitted, as the user sees it.
        QTRY_COMPARE(
            bed_->find<QToolButton>(QStringLiteral("add_category_icon"))->property("iconName").toString(),
            QStringLiteral("pets"));
        QTest::mouseClick(button(QStringLiteral("add_category_submit")), Qt::LeftButton);
        QTRY_VERIFY(done());
        const std::optional<qint64> id = listedId(QStringLiteral("私人"), QStringLiteral("猫粮"));
        QVERIFY(id);

        // Loads the categories through a new RecordWrites each time, so the icon comes from what
        // was kept and not from the tiles of this test. The name is unique to this test, which
        // makes the first match the right one.
        const auto loadedTile = [this]() -> std::optional<RecordCategory> {
            RecordWrites fresh(kCustomCategoriesE2ePhone, bed_->loginManager());
            awaitTask(fresh.loadCustomCategories());
            for (const RecordCategory& tile : fresh.customExpense())
                if (tile.name == u"猫粮") return tile;
            return std::nullopt;
        };
        const std::optional<RecordCategory> loaded = loadedTile();
        QVERIFY(loaded);
        QCOMPARE(loaded->icon, QStringLiteral("pets"));
        // The tile carries the same id the service lists, and the flow below needs it to delete
        // the category.
        QCOMPARE(loaded->id, id);

        start(confirmDeleteCategory(tab(), *loaded));
        QTRY_VERIFY(button(QStringLiteral("dialogConfirm")));
        QTest::mouseClick(button(QStringLiteral("dialogConfirm")), Qt::LeftButton);
        QTRY_VERIFY(done());
        // Icons are kept by category id. One left behind would be shown for whatever category
        // carried that id later.
        QVERIFY(!custom_category_icons::all().contains(*id));
        // Added again under the same name, it starts from the default icon.
        QVERIFY(add(true, QStringLiteral("猫粮")));
        QTRY_VERIFY(done());
        // Both the forgotten icon and the default for a category without a picked one are covered
        // here.
        QCOMPARE(loadedTile()->icon, QStringLiteral("label_important_outline"));
    }

    // The same name twice in one ledger and direction: the second add is refused with its message,
    // and its tile shows until the next load.
    void aNameTakenIsRefused() {
        useLedger(QStringLiteral("私人"));
        // The first add succeeds and the second repeats it exactly: same name, same ledger, same
        // direction.
        QVERIFY(add(false, QStringLiteral("红包")));
        QTRY_VERIFY(done());
        QVERIFY(add(false, QStringLiteral("红包")));
        QTRY_VERIFY(done());
        QCOMPARE(bed_->toastText(), QStringLiteral("保存失败：该分类已存在"));
        // The tile is appended without waiting for the service to agree, so the refused add leaves
        // two.
        QCOMPARE(income_.size(), 2);
        int listed = 0;
        // Each match counts as one, so the sum is the number of rows with that name. It has to
        // stay at 1 after the refusal.
        for (const Json& row : listOf(QStringLiteral("私人"))) listed += json::text(row, "name") == u"红包";
        QCOMPARE(listed, 1);
        // The other direction is another list.
        QCOMPARE(post(kCustomCategoriesE2eAddPath,
                      customCategoriesE2eJ(R"({"phone":"13600000040","name":"红包","type":"expense"})"))
                     .code(),
                 1000);
    }

    // A record of the category in the ledger's history: the tab refuses after asking the service,
    // and the service refuses a delete sent all the same.
    void aCategoryInUseIsNotDeleted() {
        useLedger(QStringLiteral("私人"));
        // Added directly, because the answer gives the id that the tile and the delete request
        // need.
        const ServiceReply added =
            post(kCustomCategoriesE2eAddPath,
                 customCategoriesE2eJ(R"({"phone":"13600000040","name":"旅行","type":"income"})"));
        QCOMPARE(added.code(), 1000);
        const qint64 id = json::integerOr(added.data(), "id", 0);
        // Saved as income, the direction of the category.
        saveRecord(QStringLiteral("私人"), QStringLiteral("旅行"), false);

        income_ = {{QStringLiteral("label_important_outline"), QStringLiteral("旅行"), false, id}};
        // No button is clicked after this: the refusal comes before the question, and the flow
        // ends by itself.
        start(confirmDeleteCategory(tab(), income_.first()));
        QTRY_VERIFY(done());
        QCOMPARE(bed_->toastText(), QStringLiteral("\"旅行\"已有记账数据，无法删除"));
        // Counts only what the client under test sent. The delete below goes through post() and is
        // sent by the test.
        QCOMPARE(bed_->sentCount(kCustomCategoriesE2eDeletePath), 0);

        Json body = Json::object();
        body["id"] = id;
        body["phone"] = json::str(kCustomCategoriesE2ePhone);
        // The service refuses for the same reason and with the same message as the client, so the
        // rule holds even for a client that does not ask first.
        const ServiceReply refused = post(kCustomCategoriesE2eDeletePath, body);
        QCOMPARE(refused.code(), 2003);
        QCOMPARE(json::text(refused.body, "message"), QStringLiteral("\"旅行\"已有记账数据，无法删除"));
        QCOMPARE(listedId(QStringLiteral("私人"), QStringLiteral("旅行")), std::optional<qint64>(id));
        // Another user cannot delete it, nor learn that it exists.
        Json other = body;
        // Phone and token are changed together, since a phone that does not match the token is
        // refused for that reason alone. The code differs from the one for a category in use,
        // which would give away that the id exists.
        other["phone"] = json::str(kCustomCategoriesE2eOtherPhone);
        QCOMPARE(post(kCustomCategoriesE2eDeletePath, other, otherToken_).code(), 4001);
    }

    // A business ledger without compliant books: refused with 3816 and nothing stored; the dialog
    // offers the wizard.
    void aBusinessLedgerWithoutBooks() {
        // This test has to stay before aBusinessLedgerWithBooks(), which switches the books on in
        // the same database; Qt Test runs the slots in the order they are declared.
        useLedger(QStringLiteral("个体户"));
        QVERIFY(add(true, QStringLiteral("材料"), business_));
        QTRY_VERIFY(button(QStringLiteral("acct_not_enabled_setup")));
        // The label is looked up inside the dialog itself, so that no other dialog's message is
        // read by mistake.
        QCOMPARE(bed_->find<QWidget>(QStringLiteral("acctNotEnabledDialog"))
                     ->findChild<QLabel*>(QStringLiteral("dialogMessage"))
                     ->text(),
                 QStringLiteral("该账本尚未启用合规记账，请先完成建账"));
        // Declines the wizard, which lets the flow end.
        button(QStringLiteral("acct_not_enabled_later"))->click();
        QTRY_VERIFY(done());
        // As with a name already taken, the tile stays although the service stored nothing.
        QCOMPARE(expense_.size(), 1);
        QCOMPARE(listedId(QStringLiteral("个体户"), QStringLiteral("材料")), std::nullopt);
    }

    // With books: a name of the seed table is mapped by the service; another gets the client's
    // default row, which the service keeps.
    void aBusinessLedgerWithBooks() {
        // The books are switched on directly in the database, since no request here sets them up.
        // The row stays for the rest of the run.
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(
            QStringLiteral(
                "INSERT OR REPLACE INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, 'FULL', 1)"),
            {business_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        useLedger(QStringLiteral("个体户"));

        QVERIFY(add(true, QStringLiteral("进货"), business_));
        QTRY_VERIFY(done());
        // The message names both accounts, which tells that the service found the name in its
        // table; the general message below is for a name it does not know.
        QCOMPARE(bed_->toastText(), QStringLiteral("已按预置规则映射：借 121 存货 / 贷 101 现金"));

        QVERIFY(add(true, QStringLiteral("打印费"), business_));
        QTRY_VERIFY(done());
        QCOMPARE(bed_->toastText(), QStringLiteral("已为该类别预置科目映射，可在「类别 → 科目映射」中调整"));
        const ServiceReply map =
            awaitTask(service_.get(QStringLiteral("/mosstally/api/acct/category-map?phone=%1&ledger_id=%2")
                                       .arg(kCustomCategoriesE2ePhone)
                                       .arg(business_),
                                   token_));
        // The whole list is compared, in order and with every field: 进货 has the accounts 121 and
        // 101 and 打印费 has 504 and 101. Having just two rows also shows that the 材料 refused earlier
        // left no mapping behind.
        QCOMPARE(map.data()["list"], customCategoriesE2eJ(R"([
            {"category":"进货","is_expense":1,"subject_code":"121","counter_subject_code":"101","auto_post":0,
             "tax_deductibility":"","is_ai":0,"ai_source":"","ai_reason":"","ai_confidence":null,"ai_basis":[]},
            {"category":"打印费","is_expense":1,"subject_code":"504","counter_subject_code":"101","auto_post":0,
             "tax_deductibility":"","is_ai":0,"ai_source":"","ai_reason":"","ai_confidence":null,"ai_basis":[]}])"));
        QVERIFY(listedId(QStringLiteral("个体户"), QStringLiteral("进货")));
        QVERIFY(listedId(QStringLiteral("个体户"), QStringLiteral("打印费")));
    }

    // Every refusal of an add travels with a status other than 200.
    void theServiceChecksWhatItIsGiven_data() {
        // The body is kept as raw text, so that a row can hold values of the wrong type, such as a
        // number for the name.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank name") << QByteArray(R"({"phone":"13600000040","name":"  ","type":"expense"})")
                                    << 400 << 2003 << "分类名称不能为空";
        // Seven characters of two units each make 14, over the 12 that six characters or twelve
        // letters fill.
        QTest::newRow("seven Chinese characters")
            << QByteArray(R"({"phone":"13600000040","name":"一二三四五六七","type":"expense"})") << 400
            << 2003 << "分类名称最多6个汉字或12个字母";
        // An empty message means that the text of the answer is not checked, only its status and
        // code.
        QTest::newRow("another type")
            << QByteArray(R"({"phone":"13600000040","name":"甲","type":"both"})") << 400 << 2003 << "";
        QTest::newRow("name not text")
            << QByteArray(R"({"phone":"13600000040","name":5,"type":"expense"})") << 400 << 2003 << "";
        QTest::newRow("unknown ledger")
            << QByteArray(R"({"phone":"13600000040","name":"甲","type":"expense","ledger":"没有"})") << 400
            << 3507 << "";
        // post() uses the first user's token, so the phone in the body does not belong to the
        // sender.
        QTest::newRow("another user's phone")
            << QByteArray(R"({"phone":"13600000041","name":"甲","type":"expense"})") << 403 << 2003 << "";
    }
    void theServiceChecksWhatItIsGiven() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(QString, message);
        const ServiceReply reply = post(kCustomCategoriesE2eAddPath, Json::parse(body.toStdString()));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        if (!message.isEmpty()) QCOMPARE(json::text(reply.body, "message"), message);
    }

    // A ledger shared for writing takes categories from the user it is shared with: kept under its
    // owner and told in the owner's share log; a ledger shared read-only takes none.
    void sharedLedgers() {
        Json body =
            customCategoriesE2eJ(R"({"phone":"13600000040","name":"共享","type":"expense","ledger":"合伙"})");
        // The id says which of the two shared ledgers is meant; the rest of the body stays the
        // same for both requests.
        body["ledger_id"] = sharedForWriting_;
        const ServiceReply added = post(kCustomCategoriesE2eAddPath, body);
        QCOMPARE(added.code(), 1000);
        const qint64 id = json::integerOr(added.data(), "id", 0);
        // Reads the owner of the stored row from the database, as the answer to the add does not
        // need to tell it: a category in a shared ledger belongs to the ledger's owner, not to the
        // sender.
        const QString owner = QStringLiteral(
            "SELECT u.phone FROM categories c JOIN users u ON u.id = c.user_id "
            "WHERE c.id = ?");
        QCOMPARE(service_.queryValue(owner, {id}).toString(), kCustomCategoriesE2eOtherPhone);
        // The newest entry comes first, and its text is the value read, so the same query serves
        // after the add and after the delete.
        const QString lastLog = QStringLiteral(
            "SELECT content FROM ledger_share_logs WHERE ledger_id = ? AND module = '分类' ORDER BY id DESC");
        QCOMPARE(service_.queryValue(lastLog, {sharedForWriting_}).toString(),
                 QStringLiteral("新增支出分类「共享」"));

        Json removal = Json::object();
        removal["id"] = id;
        removal["phone"] = json::str(kCustomCategoriesE2ePhone);
        // Write permission is enough to delete, although the row is kept under the other user.
        QCOMPARE(post(kCustomCategoriesE2eDeletePath, removal).code(), 1000);
        QCOMPARE(service_.queryValue(lastLog, {sharedForWriting_}).toString(),
                 QStringLiteral("删除支出分类「共享」"));

        body["ledger_id"] = sharedReadOnly_;
        const ServiceReply refused = post(kCustomCategoriesE2eAddPath, body);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.code(), 2310);
        // Nor can the reader delete the owner's category of that ledger.
        awaitTask(service_.stop());
        // The owner is taken from the ledger's own row, so this category belongs to the other user
        // just as if that user had added it.
        QVERIFY(service_.execWhileStopped(
            QStringLiteral(
                "INSERT INTO categories (user_id, ledger_id, name, type, created_at) "
                "SELECT user_id, id, '店里', 'income', '2026-12-01 00:00:00' FROM ledgers WHERE id = ?"),
            {sharedReadOnly_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // Only the id changes in the body; the phone is still that of the user who may only read.
        removal["id"] =
            service_.queryValue(QStringLiteral("SELECT id FROM categories WHERE name = '店里'")).toLongLong();
        const ServiceReply readOnly = post(kCustomCategoriesE2eDeletePath, removal);
        QCOMPARE(readOnly.status, 403);
        QCOMPARE(readOnly.code(), 2310);
        // The query gives a valid value only if a row is found, so this shows that the refused
        // delete left the category in place.
        QVERIFY(
            service_.queryValue(QStringLiteral("SELECT 1 FROM categories WHERE name = '店里'")).isValid());
    }

    void anotherUsersLedgerIsOutOfReach() {
        // Unlike the two ledgers above, this one was never shared with the first user.
        const qint64 othersLedger =
            service_.ledgerIdOf(kCustomCategoriesE2eOtherPhone, QStringLiteral("私人"));
        Json body = customCategoriesE2eJ(R"({"phone":"13600000040","name":"潜入","type":"expense"})");
        body["ledger_id"] = othersLedger;
        const ServiceReply reply = post(kCustomCategoriesE2eAddPath, body);
        QCOMPARE(reply.status, 400);
        // The same code as for a ledger that does not exist, so the answer does not reveal that
        // this one does.
        QCOMPARE(reply.code(), 3507);
        // Counts over the whole table, so a row stored under another ledger or user would be
        // noticed too.
        QCOMPARE(service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = '潜入'"))
                     .toInt(),
                 0);
    }
};

MOSS_GUI_TEST(TestCustomCategoriesE2e, e2e)
#include "test_custom_categories_e2e.moc"
