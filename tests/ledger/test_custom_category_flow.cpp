/*
 * Runs the add and delete flows for custom categories against a fake service and checks the
 * request bodies, the tab's tile lists and the toasts. A test signs in, usually scripts replies by
 * method and path, and starts showAddCategory or confirmDeleteCategory through start(), which does
 * not wait. It then works the dialogs by object name and as a rule polls done() before it checks
 * the outcome. TabStandIn supplies the callbacks the flow gets and holds the tiles they change, so
 * its fields have to be set before the flow starts. init() and cleanup() build and drop the page
 * bed and the pinned clock around each test.
 */
#include "base/seam.h"
#include "base/spawn.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/key_typing.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/vouchers/acct_clarify_dialog.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/custom_category_flow.h"
#include "ui/ledger/record_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kCustomCategoryFlowPhone = QStringLiteral("13800138000");
const QString kCustomCategoryFlowAddPath = QStringLiteral("/mosstally/category/add");
const QString kCustomCategoryFlowDeletePath = QStringLiteral("/mosstally/category/delete");
// The last segment is the signed-in phone number, so this literal and kCustomCategoryFlowPhone
// have to change together, or the scripted replies no longer meet the usage check.
const QString kStatsPath = QStringLiteral("/mosstally/record/stats/category/13800138000");
const QString kCustomCategoryFlowProfilePath = QStringLiteral("/mosstally/api/acct/profile");
const QString kMapPath = QStringLiteral("/mosstally/api/acct/category-map");
const QString kMapSavePath = QStringLiteral("/mosstally/api/acct/category-map/save");
const QString kSuggestPath = QStringLiteral("/mosstally/api/acct/category-map/ai-suggest");
// The pinned clock stands on this day, and the usage check ends its range there. The literal
// "2026-12-14" in aCategoryUsedOnTheServiceIsRefusedAfterTheCheck has to follow any change.
const QDate kCustomCategoryFlowToday(2026, 12, 14);
const QString kDefaultIcon = QStringLiteral("label_important_outline");

// Expected bodies are compared as parsed values, so line breaks and indentation inside the raw
// literals do not count.
Json customCategoryFlowJ(const char* text) {
    return Json::parse(text);
}

// Code 1000 is the one the flows take as success. Without an argument the data is null, which for
// an add means a reply that says nothing about the mapping.
FakeReply ok(const Json& data = nullptr) {
    return FakeReply::envelope(1000, data);
}

// Both flags stay true so that the book type alone decides whether a default row is written:
// SIMPLE and FULL get one, BASIC does not.
FakeReply profile(const char* bookType) {
    Json data = Json::object();
    data["registered"] = true;
    data["enabled"] = true;
    data["book_type"] = bookType;
    return ok(data);
}

// The map is read from "list", while the save request carries its rows under "rows".
FakeReply mapList(const Json& rows) {
    Json data = Json::object();
    data["list"] = rows;
    return ok(data);
}

RecordEntry customCategoryFlowRecord(const QString& category, bool isExpense = true) {
    RecordEntry entry;
    entry.id = 1;
    entry.category = category;
    entry.amount = Money::fromYuan(5);
    entry.date = QDateTime(kCustomCategoryFlowToday, QTime(9, 0));
    entry.isExpense = isExpense;
    return entry;
}

using CustomCategoryFlowQuery = QList<QPair<QString, QString>>;

}  // namespace

// The records tab's part, as RecordPage plays it: its tiles and its current ledger.
struct TabStandIn {
    QList<RecordCategory> expense;
    QList<RecordCategory> income;
    // An empty value plays a ledger whose id is not known. The 2 comes back as ledger_id in the
    // expected request bodies and as the id handed to the set-up page.
    std::optional<qint64> ledgerId = 2;
    QList<RecordEntry> entries;
    QPointer<QWidget> page;

    CustomCategoryTab tab(LoginManager& manager) {
        CustomCategoryTab tab;
        tab.page = page;
        tab.phone = kCustomCategoryFlowPhone;
        tab.loginManager = &manager;
        tab.entries = entries;
        tab.ledgerQuery = {{QStringLiteral("ledger"), QStringLiteral("私人")}};
        // The coroutine reads id from the closure and not from its own frame, so the callable has
        // to live until the task has read it.
        tab.currentLedgerId = [id = ledgerId]() -> QCoro::Task<std::optional<qint64>> { co_return id; };
        tab.addTile = [this](const RecordCategory& tile, bool isExpense) {
            (isExpense ? expense : income).append(tile);
        };
        // A tile is matched by name and icon, and its id plays no part. Deleting an expense tile
        // with id 9 therefore also takes an income tile with id 10 if both other fields agree,
        // while a tile of the same name with another icon stays.
        tab.removeTiles = [this](const RecordCategory& tile) {
            const auto same = [&tile](const RecordCategory& t) {
                return t.name == tile.name && t.icon == tile.icon;
            };
            expense.removeIf(same);
            income.removeIf(same);
        };
        return tab;
    }
};

// Adding and deleting custom categories against the fake service: what is sent, the tile, the
// mapping steps that follow an add (hint, default row, clarification rounds, the not-enabled
// dialog), and the checks and replies of a delete.
class TestCustomCategoryFlow : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(kCustomCategoryFlowToday, QTime(9, 30))};
    // Optional, so that the override can be installed in init() and lifted in cleanup(). clock_ is
    // declared first and so outlives it.
    std::optional<ScopedOverride<Clock>> useClock_;
    // Built anew for each test, so no scripted reply, recorded request or login carries over to
    // the next one.
    std::optional<PageTestBed> bed_;
    TabStandIn tab_;
    // Shared with the running flow, which keeps its own reference. A flow that ends late then sets
    // the flag it was started with and not that of a later start(). It is null until the first
    // start(), and done() reads that as false.
    std::shared_ptr<bool> done_;

    FakeService& service() { return bed_->service(); }
    LoginManager& manager() { return bed_->loginManager(); }

    // Starts a flow as the tab does, without waiting for it; done() tells when it ended.
    void start(QCoro::Task<> flow) {
        done_ = std::make_shared<bool>(false);
        // The lambda captures nothing and takes the flow and the flag as parameters. Parameters
        // are moved into the coroutine frame, whereas captures would die with the temporary lambda
        // at the end of this statement, while the flow may still be suspended.
        spawn(
            [](QCoro::Task<> inner, std::shared_ptr<bool> done) -> QCoro::Task<> {
                // The flag is set only after the inner flow has run to its end. If it throws, the
                // next line is skipped and done() stays false, so a QTRY_VERIFY on it times out.
                co_await std::move(inner);
                *done = true;
            }(std::move(flow), done_),
            QStringLiteral("测试"));
    }
    bool done() const { return done_ && *done_; }
    template <class W = QPushButton>
    W* find(const QString& name) {
        // A widget that exists but is hidden counts as absent here, so a wait on find() ends only
        // when the user could click it. The null result is meant for such waits: call through the
        // pointer only after one has succeeded.
        W* widget = bed_->find<W>(name);
        return widget && widget->isVisible() ? widget : nullptr;
    }
    // Opens the add dialog, types the name and adds.
    bool addThrough(bool isExpense, const QString& name) {
        // The QTRY macros leave a function with a plain return and cannot be used where a bool is
        // due, hence qWaitFor and a result for the caller's QVERIFY. True means only that submit
        // was clicked: the request and any later dialog are still to come, so callers wait again.
        start(showAddCategory(tab_.tab(manager()), isExpense));
        if (!QTest::qWaitFor([this] { return find<QLineEdit>(QStringLiteral("add_category_name")); }))
            return false;
        find<QLineEdit>(QStringLiteral("add_category_name"))->setText(name);
        find(QStringLiteral("add_category_submit"))->click();
        return true;
    }
    QList<Json> bodiesTo(const QString& path) {
        QList<Json> out;
        for (const FakeRequest& r : service().requestsTo(path)) out.append(r.json());
        return out;
    }
    bool toastHasBadge() {
        // No toast at all gives false, which is what a data row with an empty hint expects.
        AppToast* toast = bed_->toast();
        return toast && toast->findChild<QLabel*>(QStringLiteral("acctAiBadge"));
    }

private slots:
    void init() {
        useClock_.emplace(clock_);
        tab_ = TabStandIn();
        done_.reset();
        bed_.emplace();
        auto* page = new QWidget();
        tab_.page = page;
        QVERIFY(bed_->open(page));
    }
    void cleanup() {
        // The reverse of init(): the bed is torn down while the pinned clock is still in force.
        bed_.reset();
        useClock_.reset();
    }

    // ---- adding ----

    void aCancelledDialogSendsNothing() {
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("私人"));
        start(showAddCategory(tab_.tab(manager()), true));
        QTRY_VERIFY(find(QStringLiteral("add_category_cancel")));
        find(QStringLiteral("add_category_cancel"))->click();
        QTRY_VERIFY(done());
        QCOMPARE(bed_->sentCount(), 0);
        QVERIFY(tab_.expense.isEmpty());
    }

    // The tile carries the picked icon, which the service never hears of; a hint says how the
    // service mapped the category, with the AI badge when the AI did.
    void anAddHandledByTheServiceShowsItsHint_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("badge");
        QTest::newRow("seed") << QByteArray(R"({"acct_mapping_source":"seed","acct_mapping":{"is_ai":false,
                                     "debit_subject":{"code":"121","name":"存货"},"credit_subject":{"code":"101","name":"现金"}}})")
                              << "已按预置规则映射：借 121 存货 / 贷 101 现金" << false;
        QTest::newRow("ai") << QByteArray(R"({"acct_mapping_source":"ai","acct_mapping":{"is_ai":true,
                                   "subject_code":"504","counter_subject_code":"101"}})")
                            << "AI 已判定：借 504 / 贷 101" << true;
        // There is no is_ai flag in this reply and the badge is expected all the same, so the
        // badge must not hang on that flag alone.
        QTest::newRow("a register by the AI")
            << QByteArray(R"({"acct_mapping_source":"book_ai","acct_mapping":{"book":"进货登记簿"}})")
            << "AI 已判定该类别登记到「进货登记簿」；可在「类别 → 账册映射」中调整" << true;
        QTest::newRow("existing: nothing to say")
            << QByteArray(R"({"acct_mapping_source":"existing"})") << "" << false;
    }
    void anAddHandledByTheServiceShowsItsHint() {
        QFETCH(QByteArray, data);
        QFETCH(QString, hint);
        QFETCH(bool, badge);
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("个体户"));
        service().on("POST", kCustomCategoryFlowAddPath, ok(Json::parse(data.toStdString())));

        start(showAddCategory(tab_.tab(manager()), true));
        QTRY_VERIFY(find<QLineEdit>(QStringLiteral("add_category_name")));
        // The blanks around the name must be gone both from the request and from the tile, as the
        // comparisons below show.
        find<QLineEdit>(QStringLiteral("add_category_name"))->setText(QStringLiteral("  进货 "));
        // A picked icon decorates the tile.
        find(QStringLiteral("add_category_pick_icon"))->click();
        QTRY_VERIFY(find<QLineEdit>(QStringLiteral("icon_picker_search")));
        find<QLineEdit>(QStringLiteral("icon_picker_search"))->setText(QStringLiteral("shopping_bag"));
        auto* grid = find<QListView>(QStringLiteral("icon_picker_grid"));
        // The search has to leave exactly one icon. With more rows, index 0 could be a different
        // one and the tile check below would fail for the wrong reason.
        QCOMPARE(grid->model()->rowCount(), 1);
        QVERIFY(clickItem(grid, grid->model()->index(0, 0)));
        // The picker hands its choice back asynchronously. Submitting before the dialog shows the
        // icon could create the tile with the default one.
        QTRY_COMPARE(
            bed_->find<QWidget>(QStringLiteral("add_category_icon"))->property("iconName").toString(),
            QStringLiteral("shopping_bag"));
        find(QStringLiteral("add_category_submit"))->click();
        QTRY_VERIFY(done());

        // The whole body is compared, so an icon field in the request would fail here.
        QCOMPARE(bodiesTo(kCustomCategoryFlowAddPath),
                 QList<Json>{customCategoryFlowJ(R"({"phone":"13800138000","name":"进货","type":"expense",
                                                    "ledger":"个体户"})")});
        // The new tile has no id. Deleting such a tile sends no delete request, see
        // aTileWithoutIdGoesWithoutARequest.
        QCOMPARE(tab_.expense, (QList<RecordCategory>{{"shopping_bag", "进货", false, std::nullopt}}));
        QCOMPARE(bed_->toastText(), hint);
        QCOMPARE(toastHasBadge(), badge);
        // The service dealt with the mapping: the client writes none.
        QCOMPARE(service().countOf("GET", kMapPath), 0);
        QCOMPARE(bed_->sentCount(kSuggestPath), 0);
    }

    // Accepted without a word on the mapping: the default row joins the ledger's map once.
    void anAddTheServiceDidNotMapGetsTheDefaultRow_data() {
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<FakeReply>("addReply");
        QTest::addColumn<QByteArray>("bookType");
        QTest::addColumn<FakeReply>("mapReply");
        // Empty means that no save request and no toast may follow. Otherwise it holds the
        // complete rows of the one save request, not just the added row.
        QTest::addColumn<QByteArray>("saved");
        // This row has to come back unchanged and ahead of the new one, its is_ai flag included,
        // because the save sends the full list.
        const Json existing = customCategoryFlowJ(
            R"([{"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101",
                                     "auto_post":1,"is_ai":1}])");
        QTest::newRow("expense on simple books")
            << true << ok(customCategoryFlowJ("{}")) << QByteArray("SIMPLE") << mapList(existing)
            << QByteArray(
                   R"([{"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101",
                             "auto_post":1,"is_ai":1},
                            {"category":"宠物","is_expense":1,"subject_code":"504","counter_subject_code":"101",
                             "auto_post":0}])");
        QTest::newRow("income") << false << ok() << QByteArray("FULL") << mapList(Json::array())
                                << QByteArray(R"([{"category":"宠物","is_expense":0,"subject_code":"102",
                                                 "counter_subject_code":"501","auto_post":0}])");
        // A body that cannot be parsed still counts as an accepted add here and leads to the
        // default row. In otherRefusalsAndFailures the unreadable reply comes with status 500 and
        // leads to no mapping step.
        QTest::newRow("an accepted reply that is no JSON")
            << true << FakeReply::raw("<html>ok</html>", "text/html") << QByteArray("FULL")
            << mapList(Json::array())
            << QByteArray(
                   R"([{"category":"宠物","is_expense":1,"subject_code":"504","counter_subject_code":"101",
                             "auto_post":0}])");
        QTest::newRow("third-tier books keep no subjects")
            << true << ok() << QByteArray("BASIC") << mapList(Json::array()) << QByteArray();
        // The 1.0 has to compare equal to an expense's 1. The row's subject 502 differs from the
        // default 504, and it is left as it is: an existing row is not overwritten.
        QTest::newRow("the map has the category already")
            << true << ok() << QByteArray("FULL")
            << mapList(customCategoryFlowJ(
                   R"([{"category":"宠物","is_expense":1.0,"subject_code":"502","counter_subject_code":"101"}])"))
            << QByteArray();
        // A row is identified by category and direction together, so the income row for 宠物 stays
        // and an expense row is appended after it.
        QTest::newRow("the income row does not count for an expense")
            << true << ok() << QByteArray("FULL")
            << mapList(customCategoryFlowJ(
                   R"([{"category":"宠物","is_expense":0,"subject_code":"102","counter_subject_code":"501"}])"))
            << QByteArray(
                   R"([{"category":"宠物","is_expense":0,"subject_code":"102","counter_subject_code":"501"},
                            {"category":"宠物","is_expense":1,"subject_code":"504","counter_subject_code":"101",
                             "auto_post":0}])");
        // Without the current rows there is nothing to append to, so nothing is saved. The flow
        // also ends without a click, so 3816 on this request does not hold it up with the dialog
        // that the same code brings up on an add.
        QTest::newRow("a map that cannot be read")
            << true << ok() << QByteArray("FULL") << FakeReply::envelope(3816, nullptr, "未启用")
            << QByteArray();
    }
    void anAddTheServiceDidNotMapGetsTheDefaultRow() {
        QFETCH(bool, isExpense);
        QFETCH(FakeReply, addReply);
        QFETCH(QByteArray, bookType);
        QFETCH(FakeReply, mapReply);
        QFETCH(QByteArray, saved);
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("个体户"));
        service().on("POST", kCustomCategoryFlowAddPath, addReply);
        service().on("GET", kCustomCategoryFlowProfilePath, profile(bookType.constData()));
        service().on("GET", kMapPath, mapReply);
        service().on("POST", kMapSavePath, ok(customCategoryFlowJ(R"({"count":1})")));

        QVERIFY(addThrough(isExpense, QStringLiteral("宠物")));
        QTRY_VERIFY(done());
        QCOMPARE((isExpense ? tab_.expense : tab_.income).size(), 1);
        if (saved.isEmpty()) {
            QCOMPARE(bed_->sentCount(kMapSavePath), 0);
            QCOMPARE(bed_->toastText(), QString());
            return;
        }
        QCOMPARE(bodiesTo(kMapSavePath).size(), 1);
        Json expected = Json::object();
        expected["phone"] = json::str(kCustomCategoryFlowPhone);
        expected["ledger_id"] = 2;
        expected["rows"] = Json::parse(saved.toStdString());
        QCOMPARE(bodiesTo(kMapSavePath).first(), expected);
        QCOMPARE(bed_->toastText(), QStringLiteral("已为该类别预置科目映射，可在「类别 → 科目映射」中调整"));
    }

    void noLedgerIdWritesNoDefaultRow() {
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("私人"));
        // This has to precede addThrough(), because tab() takes the id when it is called.
        tab_.ledgerId.reset();
        service().on("POST", kCustomCategoryFlowAddPath, ok());
        QVERIFY(addThrough(true, QStringLiteral("宠物")));
        QTRY_VERIFY(done());
        QCOMPARE(bed_->sentCount(kCustomCategoryFlowProfilePath), 0);
        QCOMPARE(service().countOf("GET", kMapPath), 0);
        QCOMPARE(tab_.expense.size(), 1);
    }

    // Two rounds at most: each answers the questions of the latest reply, the second request
    // carries the answers of both, and the overlay stands while each request runs.
    void questionsRunAtMostTwoRounds() {
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("个体户"));
        // The object names of the answer buttons are built from the question's key and the option
        // text: key "use" with option 经营 gives acct_clarify_option_use_经营.
        service().on("POST", kCustomCategoryFlowAddPath,
                     ok(customCategoryFlowJ(R"({"acct_mapping_source":"need_more_info","questions":[
            {"key":"use","question":"用途？","options":["自用","经营"],"reason":"区分费用"}]})")));
        // The service keeps the handler until cleanup(), after this function has returned, so its
        // state is shared and not captured by reference to locals.
        auto overlayShown = std::make_shared<QList<bool>>();
        auto replies = std::make_shared<int>(0);
        service().on("POST", kSuggestPath, [this, overlayShown, replies](const FakeRequest&) {
            // Sampled inside the handler, that is, while the request is running. A look after the
            // reply could not tell whether the overlay had been up.
            overlayShown->append(bed_->find<AcctJudgingDialog>() != nullptr);
            Json data = customCategoryFlowJ(
                R"({"status":"need_more_info","questions":[{"key":"size","question":"规模？"}]})");
            // The first reply asks 规模？, which opens round two. The second still says
            // need_more_info and asks 第三问？, but no third dialog may follow: done() has to come
            // without another click, with the toast for an undecided mapping.
            if (++*replies == 2) data["questions"][0]["question"] = "第三问？";
            return ok(data);
        });

        QVERIFY(addThrough(true, QStringLiteral("材料")));
        QTRY_VERIFY(find(QStringLiteral("acct_clarify_option_use_经营")));
        QVERIFY(bed_->find<QLabel>(QStringLiteral("acctClarifyRound"))
                    ->text()
                    .endsWith(QStringLiteral("（第 1/2 轮）")));
        find(QStringLiteral("acct_clarify_option_use_经营"))->click();
        find(QStringLiteral("acct_clarify_submit"))->click();

        // This question brings no options, so writing one's own answer is the choice on offer. The
        // text field is used only after that option has been clicked, and the blanks typed around
        // 小店 must not reach the request.
        QTRY_VERIFY(find(QStringLiteral("acct_clarify_option_size_其他（自己填写）")));
        QVERIFY(bed_->find<QLabel>(QStringLiteral("acctClarifyRound"))
                    ->text()
                    .endsWith(QStringLiteral("（第 2/2 轮）")));
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("acctClarifyConfirmed"))->text(),
                 QStringLiteral("· 用途？ → 经营"));
        find(QStringLiteral("acct_clarify_option_size_其他（自己填写）"))->click();
        typeText(find<QLineEdit>(QStringLiteral("acct_clarify_text_size")), QStringLiteral(" 小店 "));
        find(QStringLiteral("acct_clarify_submit"))->click();

        QTRY_VERIFY(done());
        QCOMPARE(bed_->toastText(),
                 QStringLiteral("AI 暂无法确定科目，已保留标签；请在「类别 → 科目映射」中确认或调整"));
        const QList<Json> bodies = bodiesTo(kSuggestPath);
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies[0], customCategoryFlowJ(
                                R"({"phone":"13800138000","ledger_id":2,"category":"材料","is_expense":true,
                                 "apply":true,"clarifications":[{"question":"用途？","answer":"经营"}]})"));
        QCOMPARE(bodies[1]["clarifications"], customCategoryFlowJ(R"([{"question":"用途？","answer":"经营"},
                                                  {"question":"规模？","answer":"小店"}])"));
        QCOMPARE(*overlayShown, (QList<bool>{true, true}));
        QVERIFY(!find<QWidget>(QStringLiteral("acctJudgingDialog")));
        // The service handled the mapping ("need_more_info"): no default row.
        QCOMPARE(service().countOf("GET", kMapPath), 0);
    }

    void whatOneRoundEndsWith_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("badge");
        QTest::newRow("mapped by the AI")
            << ok(customCategoryFlowJ(
                   R"({"source":"ai","is_ai":true,"subject_code":"504","counter_subject_code":"101",
                       "basis":["个体工商户会计制度 第504号科目"]})"))
            << "AI 已判定：借 504 / 贷 101（依据：财会字〔1997〕19号 第504号科目）" << true;
        QTest::newRow("mapped, nothing to cite")
            << ok(customCategoryFlowJ(R"({"source":"existing"})"))
            << "已按 AI 判定写入科目映射，可在「类别 → 科目映射」中调整" << false;
        // The service's own message is shown as it is. A refusal without one falls back to a fixed
        // text, and a lost connection has its own wording.
        QTest::newRow("refused with a message")
            << FakeReply::envelope(2003, nullptr, "问题过多") << "问题过多" << false;
        QTest::newRow("refused without one")
            << FakeReply::envelope(5001) << "AI 判定失败，请稍后重试" << false;
        QTest::newRow("no connection") << FakeReply::dropped() << "网络连接失败，请检查网络后重试" << false;
    }
    void whatOneRoundEndsWith() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, hint);
        QFETCH(bool, badge);
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("个体户"));
        // The questions sit inside acct_mapping here and not at the top level, and the question
        // has no key. The flow has to find them in both places and name the first keyless question
        // q1.
        service().on(
            "POST", kCustomCategoryFlowAddPath,
            ok(customCategoryFlowJ(R"({"acct_mapping_source":"need_more_info","acct_mapping":{"questions":[
            {"question":"用途？","options":["自用"]}]}})")));
        service().on("POST", kSuggestPath, reply);
        QVERIFY(addThrough(true, QStringLiteral("材料")));
        QTRY_VERIFY(find(QStringLiteral("acct_clarify_option_q1_自用")));
        find(QStringLiteral("acct_clarify_option_q1_自用"))->click();
        find(QStringLiteral("acct_clarify_submit"))->click();
        QTRY_VERIFY(done());
        QCOMPARE(bed_->toastText(), hint);
        QCOMPARE(toastHasBadge(), badge);
        QVERIFY(!find<QWidget>(QStringLiteral("acctJudgingDialog")));
        // Whatever the reply, a round that ended is neither retried nor asked again.
        QCOMPARE(bed_->sentCount(kSuggestPath), 1);
    }

    void aDeclinedRoundKeepsTheTag() {
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("个体户"));
        // The reply names no acct_mapping_source: the questions alone are enough to open the
        // dialog.
        service().on("POST", kCustomCategoryFlowAddPath,
                     ok(customCategoryFlowJ(R"({"questions":[{"question":"用途？"}]})")));
        // Should the flow go on to the default row, BASIC books make that step write nothing, so
        // the toast checked below can only be the one for the skipped round.
        service().on("GET", kCustomCategoryFlowProfilePath, profile("BASIC"));
        QVERIFY(addThrough(true, QStringLiteral("材料")));
        QTRY_VERIFY(find(QStringLiteral("acct_clarify_skip")));
        find(QStringLiteral("acct_clarify_skip"))->click();
        QTRY_VERIFY(done());
        QCOMPARE(bed_->toastText(), QStringLiteral("已创建标签；稍后可在「类别 → 科目映射」中手工配置科目"));
        QCOMPARE(bed_->sentCount(kSuggestPath), 0);
        QCOMPARE(tab_.expense.size(), 1);
    }

    void questionsWithoutALedgerId() {
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("个体户"));
        // The suggest request carries the ledger's id, so without one asking the user would lead
        // nowhere: the flow shows a toast in place of the dialog.
        tab_.ledgerId.reset();
        service().on("POST", kCustomCategoryFlowAddPath,
                     ok(customCategoryFlowJ(R"({"acct_mapping_source":"need_more_info",
                                                "questions":[{"question":"用途？"}]})")));
        QVERIFY(addThrough(true, QStringLiteral("材料")));
        QTRY_VERIFY(done());
        QCOMPARE(bed_->toastText(),
                 QStringLiteral("已创建标签；该标签暂未生成科目映射，可稍后在「类别 → 科目映射」中手工配置"));
        QVERIFY(!bed_->find<QWidget>(QStringLiteral("acctClarifyDialog")));
    }

    // 3816: the dialog says why; with the ledger's id it offers the set-up wizard.
    void notEnabledOffersTheWizard_data() {
        QTest::addColumn<bool>("knownLedger");
        QTest::newRow("known ledger") << true;
        QTest::newRow("no ledger id: only 稍后") << false;
    }
    void notEnabledOffersTheWizard() {
        QFETCH(bool, knownLedger);
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("个体户"));
        if (!knownLedger) tab_.ledgerId.reset();
        // The envelope's code decides, not the status: 3816 with status 400 opens the dialog,
        // while 2003 with the same status ends in a toast. The blanks around the message have to
        // be trimmed before it is shown.
        service().on("POST", kCustomCategoryFlowAddPath,
                     FakeReply::envelope(3816, nullptr, " 该账本尚未启用合规记账，请先完成建账 ", 400));
        QVERIFY(addThrough(true, QStringLiteral("材料")));
        QTRY_VERIFY(find(QStringLiteral("acct_not_enabled_later")));
        QVERIFY(bed_->find<QWidget>(QStringLiteral("acctNotEnabledDialog"))
                    ->findChild<QLabel*>(QStringLiteral("dialogMessage"))
                    ->text() == QStringLiteral("该账本尚未启用合规记账，请先完成建账"));
        // Checked while the dialog is still open: the tile is there although the service refused
        // the add, whatever the user answers next.
        QCOMPARE(tab_.expense.size(), 1);
        if (!knownLedger) {
            QVERIFY(!bed_->find<QPushButton>(QStringLiteral("acct_not_enabled_setup")));
            find(QStringLiteral("acct_not_enabled_later"))->click();
            QTRY_VERIFY(done());
            return;
        }
        find(QStringLiteral("acct_not_enabled_setup"))->click();
        QTRY_VERIFY(bed_->top<AcctSetupPage>());
        QCOMPARE(bed_->top<AcctSetupPage>()->ledgerId(), qint64(2));
        QCOMPARE(bed_->top<AcctSetupPage>()->ledgerName(), QStringLiteral("个体户"));
        // The flow waits for the set-up page it opened and ends only after that page has been
        // popped.
        QVERIFY(!done());
        bed_->navigator()->pop();
        QTRY_VERIFY(done());
    }

    void otherRefusalsAndFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("a refusal with a message")
            << FakeReply::envelope(2003, nullptr, " 该分类已存在 ", 400) << "保存失败：该分类已存在";
        // Code 1000 does not make up for the status: an add counts as accepted only if the status
        // is 200 as well.
        QTest::newRow("a refusal at any status but 200")
            << FakeReply::envelope(1000, nullptr, "名称太长", 422) << "保存失败：名称太长";
        QTest::newRow("a refusal without a message")
            << FakeReply::envelope(2003, nullptr, QString(), 400) << "";
        QTest::newRow("a refusal that is no JSON") << FakeReply::raw("bad", "text/plain", 500) << "";
        QTest::newRow("no connection: the tile only") << FakeReply::dropped() << "";
    }
    void otherRefusalsAndFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("个体户"));
        service().on("POST", kCustomCategoryFlowAddPath, reply);
        QVERIFY(addThrough(false, QStringLiteral("补贴")));
        QTRY_VERIFY(done());
        // The tile appears after a refusal and after a lost connection alike, with the default
        // icon because none was picked. It lands on the income side, since addThrough() was given
        // false.
        QCOMPARE(tab_.income, (QList<RecordCategory>{{kDefaultIcon, "补贴", false, std::nullopt}}));
        QCOMPARE(bed_->toastText(), toast);
        // Counts cannot be negative, so a sum of zero proves that none of the mapping requests was
        // sent.
        QCOMPARE(bed_->sentCount(kCustomCategoryFlowProfilePath) + service().countOf("GET", kMapPath) +
                     bed_->sentCount(kSuggestPath),
                 0);
    }

    void theTabGoingAwayEndsTheFlowQuietly() {
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("私人"));
        // Holding the reply leaves the flow suspended in the middle of the request, so that the
        // page can be destroyed under it.
        service().on("POST", kCustomCategoryFlowAddPath, ok().held(QStringLiteral("add")));
        QVERIFY(addThrough(true, QStringLiteral("宠物")));
        QTRY_COMPARE(service().heldCount(QStringLiteral("add")), 1);
        bed_->navigator()->replace(new QWidget());
        QTRY_VERIFY(!tab_.page);
        QCoreApplication::processEvents();
        // Released only once the page is gone. The reply still arrives, and the flow must then
        // leave the tile list alone.
        service().release(QStringLiteral("add"));
        QTRY_COMPARE(service().receivedCount(), 1);
        QCoreApplication::processEvents();
        QVERIFY(tab_.expense.isEmpty());
    }

    // ---- deleting ----

    void aCategoryOfTheListIsRefusedAtOnce() {
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("私人"));
        // The record is income while the tile is an expense: the name alone makes the category
        // count as used, and the tab's own records settle it before any request is sent.
        tab_.entries = {customCategoryFlowRecord(QStringLiteral("宠物"), false)};
        tab_.expense = {{kDefaultIcon, QStringLiteral("宠物"), false, 9}};
        start(confirmDeleteCategory(tab_.tab(manager()), tab_.expense.first()));
        QTRY_VERIFY(done());
        QCOMPARE(bed_->toastText(), QStringLiteral("\"宠物\"已有记账数据，无法删除"));
        QCOMPARE(bed_->toast()->bar().duration, std::chrono::milliseconds(2000));
        QCOMPARE(bed_->sentCount(), 0);
        QCOMPARE(tab_.expense.size(), 1);
    }

    // Income of years ago counts: both directions over the whole history of the current ledger.
    void aCategoryUsedOnTheServiceIsRefusedAfterTheCheck() {
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("私人"));
        tab_.expense = {{kDefaultIcon, QStringLiteral("宠物"), false, 9}};
        // The expense half holds only 宠物粮, which contains the name but is another category, so the
        // check has to compare whole names and go on. The income half holds 宠物 itself, and that
        // refuses the delete.
        service().on("GET", kStatsPath, [](const FakeRequest& r) {
            if (r.queryValue(QStringLiteral("type")) == u"income")
                return ok(customCategoryFlowJ(
                    R"([{"category":"奖金","total":100},{"category":"宠物","total":5}])"));
            return ok(customCategoryFlowJ(R"([{"category":"宠物粮","total":30}])"));
        });
        start(confirmDeleteCategory(tab_.tab(manager()), tab_.expense.first()));
        QTRY_VERIFY(done());
        QCOMPARE(bed_->toastText(), QStringLiteral("\"宠物\"已有记账数据，无法删除"));
        const QList<FakeRequest> checks = service().requestsTo(kStatsPath);
        QCOMPARE(checks.size(), 2);
        // The whole history is asked for, from 1970-01-01 to the pinned day. The ledger item comes
        // from the tab's ledgerQuery, and the order of the items counts in this comparison. Income
        // is asked second, after the expense half found nothing.
        QCOMPARE(
            checks[0].queryItems.queryItems(QUrl::FullyDecoded),
            (CustomCategoryFlowQuery{
                {"start", "1970-01-01"}, {"end", "2026-12-14"}, {"type", "expense"}, {"ledger", "私人"}}));
        QCOMPARE(checks[1].queryValue(QStringLiteral("type")), QStringLiteral("income"));
        QCOMPARE(bed_->sentCount(kCustomCategoryFlowDeletePath), 0);
    }

    // Only the tiles of that name and icon go, from both halves, once the service said 1000.
    void aConfirmedDeleteRemovesTheTile() {
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("私人"));
        // The two expense tiles share a name and differ in icon, so only the first may go. In the
        // income list one tile matches in both fields and the other has another name.
        tab_.expense = {{kDefaultIcon, QStringLiteral("宠物"), false, 9},
                        {QStringLiteral("pets"), QStringLiteral("宠物"), false, std::nullopt}};
        tab_.income = {{kDefaultIcon, QStringLiteral("宠物"), false, 10},
                       {kDefaultIcon, QStringLiteral("补贴"), false, 11}};
        service().on("GET", kStatsPath, ok(Json::array()));
        // Held, so that the tile lists can be looked at between the click and the service's
        // answer.
        service().on("POST", kCustomCategoryFlowDeletePath, ok().held(QStringLiteral("delete")));
        start(confirmDeleteCategory(tab_.tab(manager()), tab_.expense.first()));
        QTRY_VERIFY(find(QStringLiteral("dialogConfirm")));
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("确定要删除\"宠物\"吗？"));
        find(QStringLiteral("dialogConfirm"))->click();
        QTRY_COMPARE(service().requestsTo(kCustomCategoryFlowDeletePath).size(), 1);
        // Nothing goes before the service has answered.
        QCoreApplication::processEvents();
        QCOMPARE(tab_.expense.size(), 2);
        QCOMPARE(service().release(QStringLiteral("delete")), 1);
        QTRY_VERIFY(done());
        QCOMPARE(service().requestsTo(kCustomCategoryFlowDeletePath).first().json(),
                 customCategoryFlowJ(R"({"id":9,"phone":"13800138000"})"));
        QCOMPARE(tab_.expense, (QList<RecordCategory>{{"pets", "宠物", false, std::nullopt}}));
        QCOMPARE(tab_.income, (QList<RecordCategory>{{kDefaultIcon, "补贴", false, 11}}));
    }

    void aRefusedOrFailedDeleteKeepsTheTile_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        // The service's message is shown without a prefix, unlike a refused add, which puts 保存失败：
        // in front of it.
        QTest::newRow("a refusal") << FakeReply::envelope(2003, nullptr, "\"宠物\"已有记账数据，无法删除")
                                   << "\"宠物\"已有记账数据，无法删除";
        QTest::newRow("a refusal without a message") << FakeReply::envelope(4001) << "删除失败，请稍后重试";
        // The success flag is ignored, and an empty message counts as none, so the fixed text
        // appears.
        QTest::newRow("success true is not code 1000")
            << FakeReply::json(customCategoryFlowJ(R"({"code":5002,"success":true,"message":""})"))
            << "删除失败，请稍后重试";
        QTest::newRow("no connection") << FakeReply::dropped() << "删除失败，请稍后重试";
        QTest::newRow("a reply that is no JSON")
            << FakeReply::raw("<html>", "text/html", 502) << "删除失败，请稍后重试";
    }
    void aRefusedOrFailedDeleteKeepsTheTile() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("私人"));
        tab_.expense = {{kDefaultIcon, QStringLiteral("宠物"), false, 9}};
        service().on("GET", kStatsPath, ok(Json::array()));
        service().on("POST", kCustomCategoryFlowDeletePath, reply);
        start(confirmDeleteCategory(tab_.tab(manager()), tab_.expense.first()));
        QTRY_VERIFY(find(QStringLiteral("dialogConfirm")));
        find(QStringLiteral("dialogConfirm"))->click();
        QTRY_VERIFY(done());
        QCOMPARE(bed_->toastText(), toast);
        QCOMPARE(tab_.expense.size(), 1);
    }

    void aTileWithoutIdGoesWithoutARequest() {
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("私人"));
        // With no id there is nothing to name in a delete request. The usage check and the
        // confirmation still come first, and then the tile is removed locally.
        tab_.expense = {{QStringLiteral("pets"), QStringLiteral("宠物"), false, std::nullopt}};
        service().on("GET", kStatsPath, ok(Json::array()));
        start(confirmDeleteCategory(tab_.tab(manager()), tab_.expense.first()));
        QTRY_VERIFY(find(QStringLiteral("dialogConfirm")));
        find(QStringLiteral("dialogConfirm"))->click();
        QTRY_VERIFY(done());
        QVERIFY(tab_.expense.isEmpty());
        QCOMPARE(bed_->sentCount(kCustomCategoryFlowDeletePath), 0);
    }

    // A check that cannot answer lets the user decide; cancelling sends nothing.
    void aFailedCheckStillAsks_data() {
        QTest::addColumn<FakeReply>("reply");
        // This also tells how far the check gets. With 1 the expense request failed, was logged
        // once and ended the check. With 0 the reply was readable but had a code other than 1000,
        // which counts as nothing found, so income is asked too.
        QTest::addColumn<int>("warnings");
        QTest::newRow("no JSON") << FakeReply::raw("<html>", "text/html") << 1;
        QTest::newRow("rows of another shape") << ok(customCategoryFlowJ(R"([{"category":3}])")) << 1;
        QTest::newRow("no connection") << FakeReply::dropped() << 1;
        QTest::newRow("another code: asks the other direction") << FakeReply::envelope(3507) << 0;
    }
    void aFailedCheckStillAsks() {
        QFETCH(FakeReply, reply);
        QFETCH(int, warnings);
        bed_->signIn(kCustomCategoryFlowPhone, QStringLiteral("私人"));
        tab_.expense = {{kDefaultIcon, QStringLiteral("宠物"), false, 9}};
        service().on("GET", kStatsPath, reply);
        start(confirmDeleteCategory(tab_.tab(manager()), tab_.expense.first()));
        // That the question appears at all is the point: a check that failed must not be taken for
        // a category in use.
        QTRY_VERIFY(find(QStringLiteral("dialogCancel")));
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("记账页可选操作失败（已忽略）：")).size(),
                 warnings);
        // A failed check goes no further than the expense half.
        int incomeChecks = 0;
        for (const FakeRequest& r : service().requestsTo(kStatsPath))
            incomeChecks += r.queryValue(QStringLiteral("type")) == u"income";
        // The loop adds one for each request of type income, so the sum is 0 after a failed check
        // and 1 after the reply with code 3507.
        QCOMPARE(incomeChecks, warnings ? 0 : 1);
        find(QStringLiteral("dialogCancel"))->click();
        QTRY_VERIFY(done());
        QCOMPARE(bed_->sentCount(kCustomCategoryFlowDeletePath), 0);
        QCOMPARE(tab_.expense.size(), 1);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated moc code has to be included here,
// below the full class definition.
MOSS_GUI_TEST(TestCustomCategoryFlow, ui)
#include "test_custom_category_flow.moc"
