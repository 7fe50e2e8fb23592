/*
 * Drives the expense threshold screen with real clicks and keys against a scripted service and a
 * fake clock. A test first scripts the replies, and if needed the clock or the local file, because
 * opening the page triggers its load. It then reads the list model and labels for what is shown,
 * and the recorded requests, the local threshold file and the pending flag file for what was
 * saved. Saving runs asynchronously after an edit, so checks on its outcome poll with the QTRY
 * macros, while checks on the model can follow an edit at once.
 */
#include "base/seam.h"
#include "core/threshold/threshold_sync.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/material_icons.h"
#include "ui/ledger/expense_threshold_page.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kExpenseThresholdPagePhone = u"13800138000"_s;
const QString kExpenseThresholdPageOtherPhone = u"13900139000"_s;
const QString kExpenseThresholdPageSave = u"/mosstally/threshold/save"_s;

QString listPath(const QString& phone) {
    return u"/mosstally/threshold/list/"_s + phone;
}
QString categoriesPath(const QString& phone) {
    return u"/mosstally/category/list/"_s + phone;
}
QString statsPath(const QString& phone) {
    return u"/mosstally/record/stats/category/"_s + phone;
}

// Dereferences the parse result unchecked, so pass it only text that is a valid amount.
Money expenseThresholdPageYuan(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

QStringList expenseThresholdPageDefaultNames() {
    QStringList names;
    for (const ExpenseThresholdDefault& row : expenseThresholdDefaults()) names << row.category;
    return names;
}

}  // namespace

// The threshold screen against a scripted service: what it reads and shows, where it falls back
// to, how edits and resets save, and that two accounts keep their own thresholds.
class TestExpenseThresholdPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Declared before the override that refers to it, so it outlives that override when the
    // members are destroyed.
    FakeClock clock_;
    std::optional<ScopedOverride<Clock>> useClock_;
    // Points at the page opened last; a second openPage() in the same test replaces it, and
    // model() and the row helpers then work on the new page.
    ExpenseThresholdPage* page_ = nullptr;

    // A first use: no thresholds, no custom categories, no spending.
    void serveEmpty(const QString& phone = kExpenseThresholdPagePhone) {
        // The list reply is an object keyed by category, whereas categories and statistics are
        // arrays. Tests call this first and then script single paths again, since a later reply
        // for the same path takes the place of the earlier one.
        bed_->service().on("GET", listPath(phone), FakeReply::envelope(1000, Json::object()));
        bed_->service().on("GET", categoriesPath(phone), FakeReply::envelope(1000, Json::array()));
        bed_->service().on("GET", statsPath(phone), FakeReply::envelope(1000, Json::array()));
        bed_->service().on("POST", kExpenseThresholdPageSave, FakeReply::envelope(1000));
    }

    // Opens the screen and waits for its first load.
    void openPage(const QString& phone = kExpenseThresholdPagePhone, const QString& ledger = u"私人"_s) {
        // The replies must be in place by now, because the page starts loading when it is opened.
        // A failed QVERIFY in this helper marks the test as failed but leaves only the helper, so
        // the calling test goes on.
        page_ = new ExpenseThresholdPage(phone, ledger);
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(!page_->isLoading());
    }

    ExpenseThresholdModel* model() const { return page_->model(); }
    QStringList rows() const {
        QStringList names;
        for (int row = 0; row < model()->rowCount(); ++row)
            names << model()->index(row).data(ExpenseThresholdModel::CategoryRole).toString();
        return names;
    }
    // Reads the exact amount in micros. The field text can be rounded, as with 50.5 shown as 51,
    // so tests of the stored value use this and not fieldText().
    Money threshold(const QString& category) const {
        return Money::fromMicros(
            model()->indexOf(category).data(ExpenseThresholdModel::ThresholdRole).toLongLong());
    }
    QString fieldText(const QString& category) const {
        return model()->indexOf(category).data(ExpenseThresholdModel::FieldTextRole).toString();
    }
    QString label(const QString& name) const { return bed_->find<QLabel>(name)->text(); }

    // The amount field of a row, opened by a click on it.
    QLineEdit* openField(const QString& category) {
        const QModelIndex index = model()->indexOf(category);
        // A row outside the viewport cannot be clicked. Its rectangle is taken only after
        // scrolling, because visualRect() is relative to the viewport and changes with the scroll
        // position.
        page_->list()->scrollTo(index);
        const QRect field = ExpenseThresholdDelegate::fieldRect(page_->list()->visualRect(index));
        QTest::mouseClick(page_->list()->viewport(), Qt::LeftButton, {}, field.center());
        // Null when the click opened no field; callers check this before typing.
        return qobject_cast<QLineEdit*>(page_->list()->indexWidget(index));
    }
    void type(const QString& category, const QString& text) {
        QLineEdit* field = openField(category);
        QVERIFY(field);
        // With the old text selected, the first key replaces it; otherwise the digits would be
        // added to the amount already shown.
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    void clickReset(const QString& category) {
        const QModelIndex index = model()->indexOf(category);
        page_->list()->scrollTo(index);
        const QRect reset = ExpenseThresholdDelegate::resetRect(page_->list()->visualRect(index));
        QTest::mouseClick(page_->list()->viewport(), Qt::LeftButton, {}, reset.center());
    }
    // The flag is a file per phone that exists while edits still have to reach the service: a
    // successful save removes it and a failed one leaves it.
    bool pending(const QString& phone = kExpenseThresholdPagePhone) const {
        return QFile::exists(ThresholdSync::pendingFlagPath(phone));
    }
    std::optional<ExpenseThresholds> localFile(const QString& phone = kExpenseThresholdPagePhone) {
        return awaitTask(ThresholdSync::readLocal(phone));
    }
    // The body of the newest threshold save; null before the first.
    Json lastSaved() {
        const QList<FakeRequest> saves = bed_->service().requestsTo(kExpenseThresholdPageSave);
        return saves.isEmpty() ? Json() : saves.last().json();
    }

private slots:
    void init() {
        bed_.emplace();
        useClock_.emplace(clock_);
    }
    void cleanup() {
        useClock_.reset();
        bed_.reset();
        // The clock belongs to the test object and not to a single test, so a test that moved it
        // would otherwise change the month for the next. The captions expected below are those of
        // December.
        clock_.set(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    }

    void firstUseShowsTheDefaults() {
        serveEmpty();
        openPage();
        QCOMPARE(rows(), expenseThresholdPageDefaultNames());
        QCOMPARE(fieldText(u"餐饮"_s), u"1500"_s);
        QCOMPARE(label(u"expenseThresholdTotalCaption"_s), u"12月总预算"_s);
        // The total of the default thresholds; other tests derive their expected totals from this
        // 12950.
        QCOMPARE(label(u"expenseThresholdTotal"_s), u"¥12950"_s);
        QCOMPARE(label(u"expenseThresholdSpentCaption"_s), u"12月已支出"_s);
        QCOMPARE(label(u"expenseThresholdSpent"_s), u"¥0"_s);
        QCOMPARE(model()->indexOf(u"餐饮"_s).data(ExpenseThresholdModel::SpentCaptionRole).toString(),
                 u"12月已支出"_s);
        // Opening saves nothing.
        QCOMPARE(bed_->service().countOf("POST", kExpenseThresholdPageSave), 0);
        QVERIFY(!QFile::exists(ThresholdSync::thresholdsFilePath(kExpenseThresholdPagePhone)));
    }

    void requestsCarryNoLedgerButTheCategoryList() {
        // Set before opening, since the load takes its month from the clock. The range covers the
        // whole month and not just the days up to the 10th, and 2024 is a leap year, hence the
        // 29th.
        clock_.set(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
        serveEmpty();
        openPage(kExpenseThresholdPagePhone, u"个体户"_s);
        const FakeRequest list = bed_->service().requestsTo(listPath(kExpenseThresholdPagePhone)).value(0);
        QCOMPARE(list.query, QString());
        const FakeRequest stats = bed_->service().requestsTo(statsPath(kExpenseThresholdPagePhone)).value(0);
        QCOMPARE(stats.query, u"start=2024-02-01&end=2024-02-29&type=expense"_s);
        const FakeRequest categories =
            bed_->service().requestsTo(categoriesPath(kExpenseThresholdPagePhone)).value(0);
        QCOMPARE(categories.queryValue(u"type"_s), u"expense"_s);
        QCOMPARE(categories.queryValue(u"ledger"_s), u"个体户"_s);
        QCOMPARE(label(u"expenseThresholdTotalCaption"_s), u"2月总预算"_s);
    }

    void allLedgersListEveryCustomCategory() {
        serveEmpty();
        openPage(kExpenseThresholdPagePhone, u"全部"_s);
        const FakeRequest categories =
            bed_->service().requestsTo(categoriesPath(kExpenseThresholdPagePhone)).value(0);
        // The ledger name 全部 stands for no filter, so the ledger parameter is left out entirely
        // instead of being sent with that name.
        QCOMPARE(categories.query, u"type=expense"_s);
    }

    void serviceThresholdsWithCustomCategoriesAndSpending() {
        serveEmpty();
        // 旧类别 is neither a default nor in the category list below, so its 30 must vanish from the
        // rows and from the total.
        bed_->service().on(
            "GET", listPath(kExpenseThresholdPagePhone),
            FakeReply::envelope(1000, Json::parse(R"({"餐饮": 2000, "旧类别": 30, "我的": 50.5})")));
        // Only 系统 is marked as a system category and gets no row. 新增 has no is_system field at all
        // and still counts as custom.
        bed_->service().on("GET", categoriesPath(kExpenseThresholdPagePhone),
                           FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "我的", "is_system": 0},
            {"id": 2, "name": "系统", "is_system": 1},
            {"id": 3, "name": "新增"}])")));
        bed_->service().on("GET", statsPath(kExpenseThresholdPagePhone),
                           FakeReply::envelope(1000, Json::parse(R"([
            {"category": "交通", "total": 100},
            {"category": "餐饮", "total": 2000.5},
            {"category": "", "total": 7},
            {"category": "无阈值", "total": 999}])")));
        openPage();

        // Rows with spending come first, 餐饮 before 交通 although the reply lists them the other way
        // round. 我的 follows because it has a stored threshold, then the remaining defaults in
        // their own order. 新增, with no stored threshold, comes last and gets 100.
        QStringList expected{u"餐饮"_s, u"交通"_s, u"我的"_s};
        for (const QString& name : expenseThresholdPageDefaultNames())
            if (name != u"餐饮" && name != u"交通") expected << name;
        expected << u"新增"_s;
        QCOMPARE(rows(), expected);
        QCOMPARE(threshold(u"我的"_s), expenseThresholdPageYuan("50.5"));
        // The field shows 50.5 rounded up to a whole yuan, while the threshold itself stays exact.
        QCOMPARE(fieldText(u"我的"_s), u"51"_s);
        QCOMPARE(threshold(u"新增"_s), Money::fromYuan(100));
        QVERIFY(model()->indexOf(u"我的"_s).data(ExpenseThresholdModel::CustomRole).toBool());
        QVERIFY(!model()->indexOf(u"餐饮"_s).data(ExpenseThresholdModel::CustomRole).toBool());
        // 2000.5 spent against 2000 is over by half a yuan, a difference that whole-yuan
        // comparison could hide. 交通 has spent 100 of its default 300.
        QVERIFY(model()->indexOf(u"餐饮"_s).data(ExpenseThresholdModel::OverRole).toBool());
        QVERIFY(!model()->indexOf(u"交通"_s).data(ExpenseThresholdModel::OverRole).toBool());
        // 12950 - 1500 + 2000 + 50.5 + 100; spending without a threshold row is not counted.
        QCOMPARE(label(u"expenseThresholdTotal"_s), u"¥13601"_s);
        // 2000.5 + 100 = 2100.5, shown as 2101; the nameless 7 and the 999 of 无阈值 are left out.
        // That is below the total, so the label is not marked as over.
        QCOMPARE(label(u"expenseThresholdSpent"_s), u"¥2101"_s);
        QCOMPARE(bed_->find<QLabel>(u"expenseThresholdSpent"_s)->property("over").toBool(), false);
    }

    void serviceWithoutThresholdsFallsBackToTheLocalFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty object") << u"empty"_s;
        QTest::newRow("code 1000 with text values") << u"text"_s;
        QTest::newRow("no connection") << u"dropped"_s;
    }
    void serviceWithoutThresholdsFallsBackToTheLocalFile() {
        QFETCH(QString, kind);
        serveEmpty();
        // A threshold sent as text does not count, so 餐饮 must end at its default 1500 and not at
        // 9.
        if (kind == u"text")
            bed_->service().on("GET", listPath(kExpenseThresholdPagePhone),
                               FakeReply::envelope(1000, {{"餐饮", "9"}}));
        if (kind == u"dropped") {
            bed_->service().on("GET", listPath(kExpenseThresholdPagePhone), FakeReply::dropped());
            bed_->service().on("GET", categoriesPath(kExpenseThresholdPagePhone), FakeReply::dropped());
            bed_->service().on("GET", statsPath(kExpenseThresholdPagePhone), FakeReply::dropped());
        }
        ExpenseThresholds local;
        local.set(u"交通"_s, Money::fromYuan(42));
        local.set(u"私房类别"_s, Money::fromYuan(7));
        // Written before the page opens, because the fallback is read during the load. The file
        // holds only two categories; 餐饮 is missing from it and is filled from the defaults.
        awaitTask(ThresholdSync::writeLocal(kExpenseThresholdPagePhone, local));
        openPage();
        QCOMPARE(rows().first(), u"交通"_s);
        QCOMPARE(threshold(u"交通"_s), Money::fromYuan(42));
        QCOMPARE(threshold(u"餐饮"_s), Money::fromYuan(1500));
        // Without a readable category list nothing is dropped; with one, an unknown category goes.
        QCOMPARE(model()->indexOf(u"私房类别"_s).isValid(), kind == u"dropped");
        QCOMPARE(label(u"expenseThresholdSpent"_s), u"¥0"_s);
    }

    void damagedLocalFileStartsFromTheDefaults() {
        serveEmpty();
        QFile file(ThresholdSync::thresholdsFilePath(kExpenseThresholdPagePhone));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Well-formed JSON, so it is the contents that are refused and not the syntax. The failure
        // is logged once and the load carries on.
        file.write(R"({"v":1,"data_b64":"AAAA","cmac":"00"})");
        file.close();
        openPage();
        QCOMPARE(rows(), expenseThresholdPageDefaultNames());
        QCOMPARE(bed_->log().linesContaining(u"阈值设置可选操作失败（已忽略）："_s).size(), 1);
    }

    void typingSavesEveryAcceptedValue() {
        serveEmpty();
        openPage();
        QSignalSpy changes(model(), &ExpenseThresholdModel::thresholdChanged);
        type(u"餐饮"_s, u"12.5"_s);
        QCOMPARE(threshold(u"餐饮"_s), expenseThresholdPageYuan("12.5"));
        // One signal per key: 1, 12, 12. and 12.5. The unfinished "12." is accepted as well.
        QCOMPARE(changes.size(), 4);
        // 12950 - 1500 + 12.5 = 11462.5, shown rounded up.
        QCOMPARE(label(u"expenseThresholdTotal"_s), u"¥11463"_s);
        // Saves in flight were replaced by the newest; the last one carries 12.5.
        QTRY_VERIFY(!pending());
        QTRY_COMPARE(lastSaved()["thresholds"]["餐饮"], Json(12.5));
        QCOMPARE(lastSaved()["phone"], Json("13800138000"));
        // A save carries the whole table and not just the edited row, so one edit still sends all
        // 34 thresholds.
        QCOMPARE(lastSaved()["thresholds"].size(), 34u);
        QCOMPARE(localFile()->value(u"餐饮"_s), std::optional<Money>(expenseThresholdPageYuan("12.5")));
        // Four keys allow at most four posts; fewer arrive when a newer save replaces one that is
        // still under way.
        QVERIFY(bed_->service().countOf("POST", kExpenseThresholdPageSave) <= 4);
    }

    void textThatIsNoThresholdChangesNothing() {
        serveEmpty();
        openPage();
        QSignalSpy changes(model(), &ExpenseThresholdModel::thresholdChanged);
        QLineEdit* field = openField(u"交通"_s);
        QVERIFY(field);
        // Emptying the field is tested apart from typing: the field may stay empty while the
        // threshold keeps its 300, and neither a signal nor a save follows.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QString());
        QTest::keyClicks(field, u"-abc"_s);
        QCOMPARE(field->text(), QString());
        QCOMPARE(threshold(u"交通"_s), Money::fromYuan(300));
        QCOMPARE(fieldText(u"交通"_s), QString());
        QCOMPARE(changes.size(), 0);
        QCOMPARE(label(u"expenseThresholdTotal"_s), u"¥12950"_s);
        QCOMPARE(bed_->sentCount(kExpenseThresholdPageSave), 0);
    }

    void resetSetsTheDefaultOrOneHundred() {
        serveEmpty();
        // Both amounts differ from their reset values, so each reset is a visible change: 餐饮 has a
        // default of 1500, while the custom 我的 has none and goes to 100.
        bed_->service().on("GET", listPath(kExpenseThresholdPagePhone),
                           FakeReply::envelope(1000, {{"餐饮", 9}, {"我的", 3}}));
        bed_->service().on("GET", categoriesPath(kExpenseThresholdPagePhone),
                           FakeReply::envelope(1000, Json::parse(R"([{"name": "我的"}])")));
        openPage();
        clickReset(u"餐饮"_s);
        QCOMPARE(threshold(u"餐饮"_s), Money::fromYuan(1500));
        QCOMPARE(fieldText(u"餐饮"_s), u"1500"_s);
        clickReset(u"我的"_s);
        QCOMPARE(threshold(u"我的"_s), Money::fromYuan(100));
        QTRY_COMPARE(lastSaved()["thresholds"]["我的"], Json(100.0));
        QCOMPARE(lastSaved()["thresholds"]["餐饮"], Json(1500.0));
        QTRY_VERIFY(!pending());
    }

    void resetWhileTheFieldIsOpen() {
        serveEmpty();
        openPage();
        type(u"餐饮"_s, u"7"_s);
        // Confirms that the field is really open; without it the reset would not compete with any
        // typed text.
        QVERIFY(page_->list()->indexWidget(model()->indexOf(u"餐饮"_s)));
        clickReset(u"餐饮"_s);
        // The field's own text, committed as the click took the focus, does not win over the reset.
        QCOMPARE(threshold(u"餐饮"_s), Money::fromYuan(1500));
        QCOMPARE(fieldText(u"餐饮"_s), u"1500"_s);
        // The field may be closed or still open after the click; if it is open, it must show the
        // reset amount and not the typed 7.
        if (auto* field = qobject_cast<QLineEdit*>(page_->list()->indexWidget(model()->indexOf(u"餐饮"_s))))
            QCOMPARE(field->text(), u"1500"_s);
        QTRY_VERIFY(!pending());
        QTRY_COMPARE(lastSaved()["thresholds"]["餐饮"], Json(1500.0));
    }

    void fieldOpensAgainAfterItWasClosed() {
        serveEmpty();
        openPage();
        type(u"居住"_s, u"2600"_s);
        QLineEdit* field = qobject_cast<QLineEdit*>(page_->list()->indexWidget(model()->indexOf(u"居住"_s)));
        QVERIFY(field);
        QTest::keyClick(field, Qt::Key_Return);
        // The field need not disappear within the key event itself, so its removal is polled for
        // before the row is opened again.
        QTRY_VERIFY(!page_->list()->indexWidget(model()->indexOf(u"居住"_s)));
        QCOMPARE(fieldText(u"居住"_s), u"2600"_s);
        QVERIFY(openField(u"居住"_s));
        // Another row's click moves the field there.
        QVERIFY(openField(u"交通"_s));
        QTRY_VERIFY(!page_->list()->indexWidget(model()->indexOf(u"居住"_s)));
        QCOMPARE(threshold(u"居住"_s), Money::fromYuan(2600));
    }

    void failedSaveStaysPending() {
        serveEmpty();
        bed_->service().on("POST", kExpenseThresholdPageSave,
                           FakeReply::envelope(5001, nullptr, QString(), 500));
        openPage();
        type(u"交通"_s, u"9"_s);
        // One key makes one save, so a single arrival is enough to know that the failing reply was
        // used.
        QTRY_COMPARE(bed_->service().receivedCount(kExpenseThresholdPageSave), 1);
        QVERIFY(pending());
        // The local file is written even though the service refused the save, so the edit is not
        // lost.
        QCOMPARE(localFile()->value(u"交通"_s), std::optional<Money>(Money::fromYuan(9)));

        bed_->service().on("POST", kExpenseThresholdPageSave, FakeReply::envelope(1000));
        // The next edit sends the table again, and its success clears the flag that the failure
        // had left behind.
        type(u"交通"_s, u"8"_s);
        QTRY_VERIFY(!pending());
        QCOMPARE(lastSaved()["thresholds"]["交通"], Json(8.0));
    }

    void accountSwitchDoesNotMixThresholds() {
        serveEmpty();
        openPage();
        type(u"餐饮"_s, u"88"_s);
        QTRY_VERIFY(!pending());

        // Another account on the same computer, without a connection.
        bed_->service().on("GET", listPath(kExpenseThresholdPageOtherPhone), FakeReply::dropped());
        bed_->service().on("GET", categoriesPath(kExpenseThresholdPageOtherPhone), FakeReply::dropped());
        bed_->service().on("GET", statsPath(kExpenseThresholdPageOtherPhone), FakeReply::dropped());
        openPage(kExpenseThresholdPageOtherPhone);
        // The first account's 88 must not show up here; with neither a reply nor a local file, the
        // default applies.
        QCOMPARE(threshold(u"餐饮"_s), Money::fromYuan(1500));
        type(u"交通"_s, u"5"_s);
        QTRY_COMPARE(localFile(kExpenseThresholdPageOtherPhone)->value(u"交通"_s),
                     std::optional<Money>(Money::fromYuan(5)));
        QCOMPARE(localFile(kExpenseThresholdPageOtherPhone)->value(u"餐饮"_s),
                 std::optional<Money>(Money::fromYuan(1500)));
        QCOMPARE(localFile(kExpenseThresholdPagePhone)->value(u"餐饮"_s),
                 std::optional<Money>(Money::fromYuan(88)));
        QCOMPARE(localFile(kExpenseThresholdPagePhone)->value(u"交通"_s),
                 std::optional<Money>(Money::fromYuan(300)));
        // The save path names no account, so the phone in the body is what tells the two apart.
        QTRY_COMPARE(lastSaved()["phone"], Json("13900139000"));
    }

    void closedPageStillSavesItsLastEdit() {
        serveEmpty();
        openPage();
        type(u"餐饮"_s, u"66"_s);
        // The page is closed without waiting for the save, so from here on the test looks only at
        // the flag file and the service and no longer at page_.
        bed_->close();
        QTRY_VERIFY(!pending());
        QTRY_COMPARE(lastSaved()["thresholds"]["餐饮"], Json(66.0));
    }

    void everyRowIconHasAGlyph() {
        // These three names do not come from the default rows and are therefore listed by hand;
        // the loop adds one icon per default category.
        QStringList icons{u"label_outline"_s, u"restart_alt"_s, u"account_balance_wallet"_s};
        for (const ExpenseThresholdDefault& row : expenseThresholdDefaults()) icons << row.icon;
        QCOMPARE(material_icons::missing(icons), QStringList());
    }
};

MOSS_GUI_TEST(TestExpenseThresholdPage, ui)
#include "test_expense_threshold_page.moc"
