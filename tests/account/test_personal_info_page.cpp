/*
 * Tests the personal info form against a fake service and a small region tree whose loading the
 * test itself lets go, so that either the profile or the tree can arrive first. A test sets the
 * service's replies, opens the page, releases the tree and waits for the form before it touches a
 * field. Saving is judged by the tip shown, by the body the fake service received and by what the
 * navigator does afterwards. The occupation picker is tested both from the form and on its own.
 */
#include "base/seam.h"
#include "core/account/region_data.h"
#include "core/app/app_context.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/fake_service.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/account/occupation_picker.h"
#include "ui/account/personal_info_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/navigator.h"

#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

const QString kPersonalInfoPagePhone = QStringLiteral("13800138000");
const QString kInfoPath = QStringLiteral("/mosstally/user/info/13800138000");
const QString kUpdatePath = QStringLiteral("/mosstally/user/update");

// Covers the shapes the cascade has to handle: a district with two streets, a district without
// any, and a province without children. The tests pick by position, so the order matters: province
// 0 has cities, province 1 has none, and district 1 is the one without streets.
const QByteArray kTree = R"([
  {"name": "浙江省", "children": [
    {"name": "杭州市", "children": [
      {"name": "西湖区", "children": [{"name": "北山街道"}, {"name": "灵隐街道"}]},
      {"name": "上城区"}
    ]}
  ]},
  {"name": "空省"}
])";

// The place is a full path through the tree above. Its street is the second of its district, so a
// form that simply took the first entry would be noticed.
Json savedProfile() {
    Json data = Json::object();
    data["phone"] = "13800138000";
    data["nickname"] = "小禾";
    data["gender"] = "女";
    data["age"] = 31;
    data["occupation"] = "会计";
    data["email"] = "he@example.com";
    data["province"] = "浙江省";
    data["city"] = "杭州市";
    data["district"] = "西湖区";
    data["street"] = "灵隐街道";
    return data;
}

// The tree of the tests, whose load waits until the test lets it go.
class HeldRegionData : public QObject, public RegionData {
    Q_OBJECT
public:
    explicit HeldRegionData(const QString& path) : RegionData(path) {}
    // Waits for the signal only if release() has not been called yet. A test may therefore release
    // before or after the page asks for the tree, and later loads pass straight through.
    QCoro::Task<> load() override {
        if (!released_) co_await qCoro(this, &HeldRegionData::releasedSignal);
        co_await RegionData::load();
    }
    void release() {
        // The flag is what lets a later load() through. The signal alone would be lost on a load
        // that starts after it was emitted, and that load would wait for good.
        released_ = true;
        emit releasedSignal();
    }
signals:
    void releasedSignal();

private:
    bool released_ = false;
};

}  // namespace

class TestPersonalInfoPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString treePath_;
    std::optional<PageTestBed> bed_;
    // Declared before the override that refers to it, so that by default the override is destroyed
    // first.
    std::optional<HeldRegionData> tree_;
    std::optional<ScopedOverride<RegionData>> useTree_;
    // Set by open() and not cleared between tests, so use it only after open() in the same test.
    // Some tests still pass it to resultOf() after the page has been popped, as the key to its
    // result.
    PersonalInfoPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    template <class W>
    W* child(const QString& name) const {
        return childOf<W>(page_, name);
    }
    QComboBox* box(const QString& name) const { return child<QComboBox>(name); }
    LoadStateStack* body() const { return page_->findChild<LoadStateStack*>(); }
    void open() { page_ = bed_->push(new PersonalInfoPage(kPersonalInfoPagePhone)); }
    // Runs the event loop for up to 5000 ms until the body reaches its content state. It returns
    // false on timeout, hence the QVERIFY around the calls.
    bool formShown() {
        return QTest::qWaitFor([this] { return body()->state() == LoadStateStack::State::content; }, 5000);
    }
    // Presses "保存" and waits for the tip.
    QString save() {
        // A tip left from before would satisfy the wait below at once, and its text would be taken
        // for the answer to this save.
        if (AppToast* shown = bed_->toast()) shown->dismiss();
        child<QPushButton>(QStringLiteral("saveButton"))->click();
        // The placeholder text returned on timeout matches no expected tip, so the caller's
        // QCOMPARE fails and prints the reason.
        if (!QTest::qWaitFor([this] { return bed_->toast() != nullptr; }, 5000))
            return QStringLiteral("<no tip>");
        return bed_->toastText();
    }
    // Gives an empty Json when nothing was sent or the last body does not parse, so callers fail
    // on their comparison instead of on a missing entry.
    Json lastSaveBody() {
        const auto saves = bed_->service().requestsTo(kUpdatePath);
        return saves.isEmpty() ? Json() : json::parse(saves.last().body).value_or(Json());
    }
    // Keeps the order in which the object yields its keys. Since QStringList compares element by
    // element, saveBody() checks the order of the keys as well as their presence.
    static QStringList keysOf(const Json& object) {
        QStringList keys;
        for (const auto& [key, value] : object.items()) keys << QString::fromStdString(key);
        return keys;
    }

private slots:
    // The file is written once and read by the tree of each test. The QFile closes, and so
    // flushes, when this function ends.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        treePath_ = dir_.filePath(QStringLiteral("tree.json"));
        QFile file(treePath_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kTree);
    }
    void init() {
        bed_.emplace();
        tree_.emplace(treePath_);
        // In place before any page exists, so a page opened by a test finds the held tree and not
        // the real one.
        useTree_.emplace(*tree_);
        AppContext::instance().bind();
        bed_->signIn(kPersonalInfoPagePhone);
        QVERIFY(bed_->open());
    }
    void cleanup() {
        // The bed goes first, because its page may still be using the tree. The override follows,
        // and the tree it refers to goes last.
        bed_.reset();
        useTree_.reset();
        tree_.reset();
    }

    // The occupation hint is never cut: inside the field while it fits, else whole under it.
    void occupationHintIsShownWhole_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("smallest 360") << 360;
        QTest::newRow("default 420") << 420;
        QTest::newRow("wide 700") << 700;
    }
    void occupationHintIsShownWhole() {
        QFETCH(int, windowWidth);
        const QString hint = QStringLiteral("选填，可手动填写或点右侧选职业");
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        bed_->window()->resize(windowWidth, 800);
        open();
        tree_->release();
        QVERIFY(formShown());
        auto* edit = child<QLineEdit>(QStringLiteral("occupationEdit"));
        edit->clear();
        // Lets the pending layout and resize work run, so that the widths read below belong to the
        // new window size.
        QCoreApplication::processEvents();
        auto* below = child<QLabel>(QStringLiteral("occupationHintBelow"));
        // Either place is accepted here, and each has its own condition: inside the field the hint
        // must be narrower than the field, and below it the label must end within its parent.
        if (edit->placeholderText() == hint) {
            QVERIFY(!below->isVisible());
            QVERIFY(edit->fontMetrics().horizontalAdvance(hint) < edit->width());
        } else {
            QCOMPARE(edit->placeholderText(), QStringLiteral("选填"));
            QVERIFY(below->isVisible());
            QCOMPARE(below->text(), hint);
            QVERIFY(below->geometry().right() < below->parentWidget()->width());
        }
        // Pins down the two ends, so that a page using the same place at all widths would fail. At
        // 420 the outcome depends on the font, and both are allowed.
        if (windowWidth == 360) QVERIFY(below->isVisible());
        if (windowWidth == 700) QVERIFY(!below->isVisible());
        QVERIFY(!clippedLabelTexts(bed_->window()).contains(hint));
    }

    // The saved place arrives before the tree: once the tree is there the lists show it.
    void profileBeforeTheTree() {
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        open();
        // Once the profile has been requested, the held tree is what keeps the page loading; the
        // state must not change to content before release().
        QTRY_COMPARE(service().countOf("GET", kInfoPath), 1);
        QCOMPARE(body()->state(), LoadStateStack::State::loading);
        tree_->release();
        QVERIFY(formShown());
        QVERIFY(!child<QWidget>(QStringLiteral("regionLoading"))->isVisible());
        QCOMPARE(box(QStringLiteral("provinceBox"))->currentText(), QStringLiteral("浙江省"));
        QCOMPARE(box(QStringLiteral("cityBox"))->currentText(), QStringLiteral("杭州市"));
        QCOMPARE(box(QStringLiteral("districtBox"))->currentText(), QStringLiteral("西湖区"));
        QCOMPARE(box(QStringLiteral("streetBox"))->count(), 2);
        QCOMPARE(box(QStringLiteral("streetBox"))->currentText(), QStringLiteral("灵隐街道"));
        QCOMPARE(child<QLabel>(QStringLiteral("currentPlace"))->text(),
                 QStringLiteral("当前：浙江省 杭州市 西湖区 灵隐街道"));
        QCOMPARE(box(QStringLiteral("genderBox"))->currentText(), QStringLiteral("女"));
        QCOMPARE(child<QLineEdit>(QStringLiteral("ageEdit"))->text(), QStringLiteral("31"));
        QCOMPARE(child<QLineEdit>(QStringLiteral("occupationEdit"))->text(), QStringLiteral("会计"));
        QCOMPARE(child<QLineEdit>(QStringLiteral("emailEdit"))->text(), QStringLiteral("he@example.com"));
    }

    // The tree first, then the profile (held until the tree is there): the same form. A stored
    // age 0 and an unknown gender read as empty and "保密".
    void profileAfterTheTree() {
        Json data = savedProfile();
        data["age"] = 0;
        data["gender"] = "未知";
        data["street"] = "旧街道";
        // The reply is held under the name "info" until the test releases it, which fixes the
        // order of the two arrivals without any sleeping.
        service().on("GET", kInfoPath, FakeReply::envelope(1000, data).held(QStringLiteral("info")));
        open();
        tree_->release();
        QTRY_VERIFY(tree_->isLoaded());
        // The request must be waiting before it is released. The number returned by release() then
        // confirms that exactly one reply was let go.
        QTRY_COMPARE(service().heldCount(QStringLiteral("info")), 1);
        QCOMPARE(service().release(QStringLiteral("info")), 1);
        QVERIFY(formShown());
        // A street its district no longer offers becomes the first offered.
        QCOMPARE(box(QStringLiteral("streetBox"))->currentText(), QStringLiteral("北山街道"));
        QCOMPARE(box(QStringLiteral("genderBox"))->currentText(), QStringLiteral("保密"));
        QCOMPARE(child<QLineEdit>(QStringLiteral("ageEdit"))->text(), QString());
    }

    // Opened again after the tree has loaded, the page finds it ready at once and still shows.
    void reopenedAfterTheTreeLoaded() {
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        tree_->release();
        open();
        QVERIFY(formShown());
        bed_->navigator()->pop();
        // A plain pop() carries no result, so the awaited value is an invalid QVariant, unlike the
        // true handed back after a save.
        QCOMPARE(awaitTask(bed_->resultOf(page_)), QVariant());
        QVERIFY(tree_->isLoaded());
        open();
        QVERIFY(formShown());
        QCOMPARE(box(QStringLiteral("streetBox"))->currentText(), QStringLiteral("灵隐街道"));
        // Two pages were opened but the file was read once, so the second page used the tree
        // already in memory.
        QCOMPARE(tree_->readCount(), 1);
    }

    // Choosing down the cascade, and what each dropdown offers on the way.
    void cascadeOnTheForm() {
        // A profile without any fields: no place is preselected, and the lower lists start out
        // hidden.
        Json empty = Json::object();
        service().on("GET", kInfoPath, FakeReply::envelope(1000, empty));
        tree_->release();
        open();
        QVERIFY(formShown());
        QComboBox* province = box(QStringLiteral("provinceBox"));
        QCOMPARE(province->currentIndex(), -1);
        QCOMPARE(province->placeholderText(), QStringLiteral("请选择省份"));
        QVERIFY(!box(QStringLiteral("cityBox"))->isVisibleTo(page_));
        QVERIFY(!child<QLabel>(QStringLiteral("currentPlace"))->isVisibleTo(page_));
        // A province without children: "暂无数据", disabled.
        QVERIFY(chooseComboEntry(province, 1));
        QComboBox* city = box(QStringLiteral("cityBox"));
        QVERIFY(city->isVisibleTo(page_));
        QCOMPARE(city->placeholderText(), QStringLiteral("暂无数据"));
        QVERIFY(!city->isEnabled());
        // Going back to a province with children has to undo the disabled state and the text left
        // by the empty one.
        QVERIFY(chooseComboEntry(province, 0));
        QVERIFY(city->isEnabled());
        QCOMPARE(city->placeholderText(), QStringLiteral("请选择城市"));
        QVERIFY(chooseComboEntry(city, 0));
        QComboBox* district = box(QStringLiteral("districtBox"));
        // Entry 1 is the district without a list of streets.
        QVERIFY(chooseComboEntry(district, 1));
        // A district without streets: its own name, chosen.
        QCOMPARE(box(QStringLiteral("streetBox"))->currentText(), QStringLiteral("上城区"));
        QCOMPARE(child<QLabel>(QStringLiteral("currentPlace"))->text(),
                 QStringLiteral("当前：浙江省 杭州市 上城区 上城区"));
    }

    // An age of 0 is a value and is sent, while an empty field drops the key altogether. The row
    // with 120 is the upper limit, still accepted.
    void saveBody_data() {
        QTest::addColumn<QString>("age");
        QTest::addColumn<QStringList>("keys");
        const QStringList withAge = {"phone",    "email", "gender",   "age",   "occupation",
                                     "province", "city",  "district", "street"};
        QStringList withoutAge = withAge;
        withoutAge.removeAll(QStringLiteral("age"));
        QTest::newRow("with age") << QStringLiteral("0") << withAge;
        QTest::newRow("age 120") << QStringLiteral("120") << withAge;
        QTest::newRow("without age") << QString() << withoutAge;
    }
    void saveBody() {
        QFETCH(QString, age);
        QFETCH(QStringList, keys);
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        service().on("POST", kUpdatePath, FakeReply::envelope(1000));
        tree_->release();
        open();
        QVERIFY(formShown());
        child<QLineEdit>(QStringLiteral("ageEdit"))->setText(age);
        // The blanks around the address and the occupation must be gone in the body that is sent.
        child<QLineEdit>(QStringLiteral("emailEdit"))->setText(QStringLiteral("  new@example.com "));
        child<QLineEdit>(QStringLiteral("occupationEdit"))->setText(QStringLiteral(" 教师 "));
        QCOMPARE(save(), QStringLiteral("保存成功"));
        const Json body = lastSaveBody();
        QCOMPARE(keysOf(body), keys);
        QCOMPARE(json::text(body, "email"), QStringLiteral("new@example.com"));
        QCOMPARE(json::text(body, "occupation"), QStringLiteral("教师"));
        QCOMPARE(json::text(body, "gender"), QStringLiteral("女"));
        QCOMPARE(json::text(body, "street"), QStringLiteral("灵隐街道"));
        if (!age.isEmpty()) {
            // Checked apart from the value, because the field holds text and the service is to
            // receive a number, not a string.
            QVERIFY(body["age"].is_number_integer());
            QCOMPARE(body["age"].get<int>(), age.toInt());
        }
        QVERIFY(service().requestsTo(kUpdatePath).first().hasHeader("Authorization"));
    }

    // An age above 120 is refused before anything is sent; the field takes only three digits.
    void ageOutOfRange() {
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        service().on("POST", kUpdatePath, FakeReply::envelope(1000));
        tree_->release();
        open();
        QVERIFY(formShown());
        QLineEdit* ageEdit = child<QLineEdit>(QStringLiteral("ageEdit"));
        ageEdit->clear();
        // The letter and the dash are dropped, which leaves 1, 2, 1 and 5. Three digits fill the
        // field, so the 5 is refused and "121" remains, one above the limit.
        QTest::keyClicks(ageEdit, QStringLiteral("1a2-15"));
        QCOMPARE(ageEdit->text(), QStringLiteral("121"));
        QCOMPARE(save(), QStringLiteral("请输入 0~120 之间的整数年龄"));
        QCOMPARE(bed_->sentCount(kUpdatePath), 0);
        // No request was started, so the button must stay usable for a corrected second try.
        QVERIFY(child<QPushButton>(QStringLiteral("saveButton"))->isEnabled());
    }

    // Four ways to fail and three kinds of tip: a known code has its own text, an unknown code
    // gets the general one, and a lost or unreadable answer is reported as a network problem.
    void saveFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("tip");
        QTest::newRow("code in the table")
            << FakeReply::envelope(2003) << QStringLiteral("提交的信息不完整或不符合要求，请检查后重试");
        QTest::newRow("code outside the table") << FakeReply::envelope(8765) << QStringLiteral("保存失败");
        QTest::newRow("dropped") << FakeReply::dropped() << QStringLiteral("保存失败，请检查网络");
        QTest::newRow("not json") << FakeReply::raw("<html/>", "text/html", 502)
                                  << QStringLiteral("保存失败，请检查网络");
    }
    void saveFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, tip);
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        service().on("POST", kUpdatePath, reply);
        tree_->release();
        open();
        QVERIFY(formShown());
        QCOMPARE(save(), tip);
        // Polled, because the button may be enabled again slightly after the tip appears.
        QTRY_VERIFY(child<QPushButton>(QStringLiteral("saveButton"))->isEnabled());
        QCOMPARE(bed_->toast()->bar().duration, 2000ms);
        QVERIFY(bed_->toast()->bar().centered);
        // A failed save leaves the page open, so that what was typed is not lost.
        QCOMPARE(bed_->navigator()->top(), page_);
    }

    // 600 ms after "保存成功" the page closes with true; the delay is a ticker the test fires.
    void closesAfterTheDelay() {
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        service().on("POST", kUpdatePath, FakeReply::envelope(1000));
        tree_->release();
        open();
        QVERIFY(formShown());
        QCOMPARE(save(), QStringLiteral("保存成功"));
        QCOMPARE(bed_->navigator()->top(), page_);
        // Exactly one delay is pending, and its period is checked instead of waited for. fireAll()
        // then ends it at once.
        QCOMPARE(bed_->tickers().active().size(), 1);
        QCOMPARE(bed_->tickers().active().first()->period(), 600ms);
        bed_->tickers().fireAll();
        QCOMPARE(awaitTask(bed_->resultOf(page_)), QVariant(true));
    }

    // Leaving during the 600 ms: the page is not closed a second time and hands back nothing.
    void leavingDuringTheDelay() {
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        service().on("POST", kUpdatePath, FakeReply::envelope(1000));
        tree_->release();
        // A page underneath makes a second close visible: a late pop() would take this widget
        // away, and it would no longer be on top at the end.
        auto* below = bed_->push(new QWidget());
        open();
        QVERIFY(formShown());
        QCOMPARE(save(), QStringLiteral("保存成功"));
        bed_->navigator()->pop();
        QCOMPARE(awaitTask(bed_->resultOf(page_)), QVariant());
        // The delay runs out after the page has gone, which is the moment a second close could
        // happen.
        bed_->tickers().fireAll();
        QCOMPARE(bed_->navigator()->top(), below);
    }

    // A profile that was not read is not saved: an empty form would clear what the service keeps.
    void readFailureGuard_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("refused") << FakeReply::envelope(5999);
        QTest::newRow("dropped") << FakeReply::dropped();
        QTest::newRow("not json") << FakeReply::raw("oops", "text/plain");
    }
    void readFailureGuard() {
        QFETCH(FakeReply, reply);
        service().on("GET", kInfoPath, reply);
        tree_->release();
        open();
        QTRY_COMPARE(body()->state(), LoadStateStack::State::failed);
        QCOMPARE(body()->failedLabel()->text(), QStringLiteral("个人信息读取失败"));
        QVERIFY(!child<QPushButton>(QStringLiteral("saveButton"))->isVisible());
        QCOMPARE(bed_->sentCount(kUpdatePath), 0);
        // "重试" reads again and shows the form once the read succeeds.
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        // Counted as a difference, so the check does not depend on how many requests the failed
        // first read took.
        const int readsBefore = service().countOf("GET", kInfoPath);
        auto* retry = child<QPushButton>(QStringLiteral("infoRetry"));
        QVERIFY(retry && retry->isVisible());
        retry->click();
        QVERIFY(formShown());
        QCOMPARE(service().countOf("GET", kInfoPath), readsBefore + 1);
        QCOMPARE(child<QLineEdit>(QStringLiteral("occupationEdit"))->text(), QStringLiteral("会计"));
    }

    // A tree that cannot load keeps the card's progress mark; the rest of the form still saves,
    // with the place as it was read.
    void treeThatFails() {
        // This file is never created, so the load finds nothing to read once it is released.
        HeldRegionData broken(dir_.filePath(QStringLiteral("missing.json")));
        // Lies over the override from init() for the length of this test. It is declared after the
        // tree it refers to and is therefore destroyed before it.
        const ScopedOverride<RegionData> useBroken(broken);
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        service().on("POST", kUpdatePath, FakeReply::envelope(1000));
        broken.release();
        open();
        QVERIFY(formShown());
        QVERIFY(child<QWidget>(QStringLiteral("regionLoading"))->isVisible());
        QCOMPARE(save(), QStringLiteral("保存成功"));
        const Json body = lastSaveBody();
        // The lists have no tree to be filled from, so these values can only come from the profile
        // that was read.
        QCOMPARE(json::text(body, "district"), QStringLiteral("西湖区"));
        QCOMPARE(json::text(body, "street"), QStringLiteral("灵隐街道"));
    }

    // A picked occupation replaces the field's text, cut to 20 characters, with the cursor at
    // its end.
    void occupationFromThePicker() {
        service().on("GET", kInfoPath, FakeReply::envelope(1000, savedProfile()));
        tree_->release();
        open();
        QVERIFY(formShown());
        child<QToolButton>(QStringLiteral("occupationPick"))->click();
        OccupationPickerDialog* picker = nullptr;
        // Polled, since the dialog need not exist as soon as click() returns; the assignment keeps
        // the pointer for the steps below.
        QVERIFY(QTest::qWaitFor([&] { return (picker = bed_->find<OccupationPickerDialog>()) != nullptr; },
                                5000));
        QCOMPARE(picker->expandedIndex(), -1);
        picker->toggleCategory(3);
        auto* groups = picker->findChild<QListWidget*>(QStringLiteral("occupationGroups"));
        // The rows of an open category sit in the same list as the category headings, so the
        // category is opened before the search. value(0) gives nullptr when nothing matches, which
        // the next check catches.
        QListWidgetItem* cashier = groups->findItems(QStringLiteral("出纳"), Qt::MatchContains).value(0);
        QVERIFY(cashier);
        QVERIFY(clickItem(groups, cashier));
        QTRY_COMPARE(child<QLineEdit>(QStringLiteral("occupationEdit"))->text(), QStringLiteral("出纳"));
        // The picked name has two characters, so position 2 is its end.
        QCOMPARE(child<QLineEdit>(QStringLiteral("occupationEdit"))->cursorPosition(), 2);
    }

    // The picker: searching, the message for a miss, the one-open accordion.
    void pickerBrowsingAndSearching() {
        OccupationPickerDialog* picker = new OccupationPickerDialog(bed_->navigator()->top());
        // Opens the dialog without waiting for it. The task is awaited at the end, after a click
        // has supplied the value.
        auto result = openValueDialog<QString>(picker);
        auto* search = picker->findChild<QLineEdit*>(QStringLiteral("occupationSearch"));
        auto* groups = picker->findChild<QListWidget*>(QStringLiteral("occupationGroups"));
        auto* results = picker->findChild<QListWidget*>(QStringLiteral("occupationResults"));
        auto* noResult = picker->findChild<QLabel*>(QStringLiteral("occupationNoResult"));
        QCOMPARE(groups->count(), 14);
        QCOMPARE(groups->item(0)->text(), QStringLiteral("1 计算机/互联网"));
        picker->toggleCategory(0);
        // The list shows 14 categories, and opening the first adds its 20 occupations, 34 rows in
        // all.
        QCOMPARE(groups->count(), 14 + 20);
        picker->toggleCategory(2);
        QCOMPARE(picker->expandedIndex(), 2);
        // Opening another category closes the first, so the count is 14 + 14 = 28 and not 48.
        // Toggling the same one again closes it and leaves 14.
        QCOMPARE(groups->count(), 14 + 14);
        picker->toggleCategory(2);
        QCOMPARE(picker->expandedIndex(), -1);
        QCOMPARE(groups->count(), 14);

        // The match ignores blanks at the ends and the case of the letters: " ui " finds the entry
        // that starts with "UI".
        search->setText(QStringLiteral(" ui "));
        QVERIFY(results->isVisible());
        QCOMPARE(results->count(), 1);
        QCOMPARE(results->item(0)->text(), QStringLiteral("UI设计师"));
        search->setText(QStringLiteral("宇航 "));
        QVERIFY(noResult->isVisible());
        // The message quotes the text as typed, with its trailing blank, although the search
        // itself ignores blanks at the ends.
        QCOMPARE(noResult->text(), QStringLiteral("未找到\"宇航 \"，可直接在输入框手动填写"));
        // Blanks alone count as no search, so the category list comes back in place of a message
        // about a miss.
        search->setText(QStringLiteral("   "));
        QVERIFY(groups->isVisible());
        search->setText(QStringLiteral(" ui "));
        QVERIFY(clickItem(results, results->item(0)));
        QCOMPARE(awaitTask(std::move(result)), std::optional<QString>(QStringLiteral("UI设计师")));
    }
};

MOSS_GUI_TEST(TestPersonalInfoPage, ui)
#include "test_personal_info_page.moc"
