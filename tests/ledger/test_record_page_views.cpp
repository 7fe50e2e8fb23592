#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/kit/tile_grid_layout.h"
#include "ui/ledger/record_category_grid.h"
#include "ui/ledger/record_day_models.h"
#include "ui/ledger/record_entry_sheet.h"
#include "ui/ledger/record_page.h"
#include "ui/ledger/record_page_views.h"
#include "ui/shell/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace {

const QString kRecordPageViewsPhone = QStringLiteral("13800138000");
const QString kRecordPageViewsRecordPath = QStringLiteral("/mosstally/record/list/13800138000");
const QString kRecordPageViewsLedgerPath = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kRecordPageViewsCategoryPath = QStringLiteral("/mosstally/category/list/13800138000");
// "Today" of every test: Monday 14 December 2026.
const QDate kRecordPageViewsToday(2026, 12, 14);

RecordEntry recordPageViewsRecord(qint64 id, const QString& category, const QString& amount,
                                  bool isExpense = true, bool isPosted = true,
                                  const QString& ledger = QStringLiteral("私人"),
                                  QDate day = kRecordPageViewsToday) {
    RecordEntry entry;
    entry.id = id;
    entry.category = category;
    entry.amount = *Money::parse(amount);
    entry.date = QDateTime(day, QTime(12, 0));
    entry.isExpense = isExpense;
    entry.isPosted = isPosted;
    entry.ledger = ledger;
    return entry;
}

Json recordPageViewsRowOf(const RecordEntry& entry) {
    Json r = Json::object();
    r["id"] = *entry.id;
    r["category"] = json::str(entry.category);
    r["amount"] = Json::parse(entry.amount.toFixed(2).toStdString());
    r["description"] = "";
    r["is_expense"] = entry.isExpense;
    r["is_posted"] = entry.isPosted;
    r["has_attachment"] = false;
    r["ledger"] = json::str(entry.ledger);
    r["record_time"] = "12:00";
    return r;
}

// The shown day of the current ledger "私人": two posted meals, an unposted taxi ride, a posted
// salary and an unposted red packet.
QList<RecordEntry> recordPageViewsFixtureDay() {
    return {recordPageViewsRecord(1, QStringLiteral("餐饮"), QStringLiteral("12.5")),
            recordPageViewsRecord(2, QStringLiteral("交通"), QStringLiteral("36"), true, false),
            recordPageViewsRecord(3, QStringLiteral("工资"), QStringLiteral("8600"), false),
            recordPageViewsRecord(4, QStringLiteral("餐饮"), QStringLiteral("7.5")),
            recordPageViewsRecord(5, QStringLiteral("红包"), QStringLiteral("66.6"), false, false)};
}

Json recordPageViewsRowsOf(const QList<RecordEntry>& entries) {
    Json rows = Json::array();
    for (const RecordEntry& entry : entries) rows.push_back(recordPageViewsRowOf(entry));
    return rows;
}

// A right click on tile `index` of the grid: the desktop's long press.
void recordPageViewsRightClick(RecordCategoryGrid* grid, int index) {
    const QPoint at = grid->tileRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->mapToGlobal(at));
    QApplication::sendEvent(grid, &event);
}

// A click on tile `index`, scrolled into view first as a user would.
void recordPageViewsClickTile(QScrollArea* area, RecordCategoryGrid* grid, int index) {
    const QRect rect = grid->tileRect(index);
    area->ensureVisible(rect.center().x(), rect.center().y(), rect.width() / 2, rect.height() / 2);
    QTest::mouseClick(grid, Qt::LeftButton, {}, rect.center());
}

QStringList recordPageViewsNamesOf(const QList<RecordCategory>& tiles) {
    QStringList out;
    for (const RecordCategory& tile : tiles) out.append(tile.name);
    return out;
}

QStringList labelsOf(const RecordCategoryGrid* grid) {
    QStringList out;
    for (const RecordCategoryGrid::Tile& tile : grid->tiles()) out.append(tile.label);
    return out;
}

// The cards of a data half as "category subtotal" in order.
QStringList recordPageViewsCardsOf(const RecordDataSection* half) {
    QStringList out;
    for (const RecordCategoryGroupModel::Card& card : half->cards()->cards())
        out.append(card.category + u' ' + formatFixed(card.subtotal, 2));
    return out;
}

// The home screen's part: it owns the record list and the filters, takes the tab's changes and hands
// everything back to the tab.
struct HomeScreenStandIn {
    QList<RecordEntry> entries;
    int refreshTick = 0;
    StatsFilter expenseFilter = StatsFilter::posted;
    StatsFilter incomeFilter = StatsFilter::posted;
    QList<StatsFilter> expenseChoices;
    QList<StatsFilter> incomeChoices;
    QPointer<RecordPage> page;

    RecordPage* make(LoginManager& manager) {
        page = new RecordPage(kRecordPageViewsPhone, manager,
                              {entries, refreshTick, 0, expenseFilter, incomeFilter},
                              {.entriesChanged =
                                   [this](QList<RecordEntry> list) {
                                       entries = std::move(list);
                                       rebuild();
                                   },
                               .expenseFilterChanged =
                                   [this](StatsFilter filter) {
                                       expenseChoices.append(filter);
                                       expenseFilter = filter;
                                       rebuild();
                                   },
                               .incomeFilterChanged =
                                   [this](StatsFilter filter) {
                                       incomeChoices.append(filter);
                                       incomeFilter = filter;
                                       rebuild();
                                   }});
        return page;
    }
    void rebuild() {
        if (page) page->setInputs({entries, refreshTick, 0, expenseFilter, incomeFilter});
    }
};

}  // namespace

// The records tab's two views over a fixture day: the tiles of each half (presets of the ledger's
// kind, then the custom ones), the totals of both views, the posted-state filters chosen from their
// menus and handed back by the home screen, the data view's cards, the view switch; and the tile
// control with its tap and long press.
class TestRecordPageViews : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(kRecordPageViewsToday, QTime(9, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;
    HomeScreenStandIn home_;
    std::optional<PageTestBed> bed_;

    RecordPage* page() const { return home_.page; }
    FakeService& service() { return bed_->service(); }

    // Opens the tab on `day` (what the day read answers) with these custom categories, and waits
    // until the day has been read.
    bool openTab(const QList<RecordEntry>& day, Json customCategories = Json::array(),
                 Json vouchers = Json::array()) {
        service().on("GET", kRecordPageViewsLedgerPath, FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": 2, "name": "个体户", "ledger_type": "business"}])")));
        service().on("GET", kRecordPageViewsCategoryPath, FakeReply::envelope(1000, customCategories));
        service().on("GET", kRecordPageViewsRecordPath,
                     FakeReply::envelope(1000, recordPageViewsRowsOf(day)));
        Json voucherPage = Json::object();
        voucherPage["list"] = vouchers;
        service().on("GET", QStringLiteral("/mosstally/api/acct/vouchers"),
                     FakeReply::envelope(1000, voucherPage));
        if (!bed_->open(home_.make(bed_->loginManager()))) return false;
        return QTest::qWaitFor([this, count = day.size()] {
            return page()->day().dayEntries.size() == count &&
                   bed_->sentCount(kRecordPageViewsRecordPath) > 0;
        });
    }

    RecordEntrySection* tiles(bool isExpense) const {
        return childOf<RecordEntrySection>(page(), isExpense ? QStringLiteral("recordExpenseSection")
                                                             : QStringLiteral("recordIncomeSection"));
    }
    RecordDataSection* data(bool isExpense) const {
        return childOf<RecordDataSection>(page(), isExpense ? QStringLiteral("recordDataExpenseSection")
                                                            : QStringLiteral("recordDataIncomeSection"));
    }
    // The four totals: record view expense and income, data view expense and income.
    QStringList totals() const {
        return {tiles(true)->header()->totalLabel()->text(), tiles(false)->header()->totalLabel()->text(),
                data(true)->header()->totalLabel()->text(), data(false)->header()->totalLabel()->text()};
    }
    // Shows the data view and goes back to the record view, with the switch.
    void visitDataView() {
        auto* viewSwitch = childOf<QToolButton>(page(), QStringLiteral("recordViewSwitch"));
        QTest::mouseClick(viewSwitch, Qt::LeftButton);
        QVERIFY(page()->showDataView());
        QTest::mouseClick(viewSwitch, Qt::LeftButton);
        QVERIFY(!page()->showDataView());
    }
    QStringList filterLabels() const {
        return {tiles(true)->header()->filterButton()->text(), tiles(false)->header()->filterButton()->text(),
                data(true)->header()->filterButton()->text(), data(false)->header()->filterButton()->text()};
    }
    // Opens the filter menu of `header`, checks which entry is marked, and chooses `label`.
    bool chooseFilter(RecordHalfHeader* header, const QString& marked, const QString& label) {
        header->filterButton()->click();
        QList<QPushButton*> items;
        if (!QTest::qWaitFor([&] {
                items.clear();
                for (auto* item : bed_->window()->findChildren<QPushButton*>())
                    if (item->property("popupMenuItem").toBool() && item->isVisible()) items.append(item);
                return items.size() == 3;
            }))
            return false;
        QStringList texts;
        QString markedText;
        for (QPushButton* item : items) {
            texts.append(item->text());
            if (item->property("marked").toBool()) markedText = item->text();
        }
        if (texts != QStringList{"入账", "未入账", "全部"} || markedText != marked) {
            qWarning() << "menu" << texts << "marked" << markedText;
            return false;
        }
        for (QPushButton* item : items)
            if (item->text() == label) item->click();
        return true;
    }

private slots:
    void init() {
        useClock_.emplace(clock_);
        home_ = HomeScreenStandIn();
        bed_.emplace();
    }
    void cleanup() {
        bed_.reset();
        useClock_.reset();
    }

    void tilesArePresetsOfTheKindThenCustomOnes_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<int>("presets");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("custom");
        QTest::newRow("personal expense") << "私人" << true << 35 << "餐饮" << QStringList{"猫粮", "停车"};
        QTest::newRow("personal income") << "私人" << false << 24 << "工资" << QStringList{"房租分成"};
        QTest::newRow("business expense")
            << "个体户" << true << 68 << "商品采购" << QStringList{"猫粮", "停车"};
        QTest::newRow("business income") << "个体户" << false << 45 << "销售货物" << QStringList{"房租分成"};
    }
    void tilesArePresetsOfTheKindThenCustomOnes() {
        QFETCH(QString, ledger);
        QFETCH(bool, isExpense);
        QFETCH(int, presets);
        QFETCH(QString, first);
        QFETCH(QStringList, custom);
        bed_->signIn(kRecordPageViewsPhone, ledger);
        QVERIFY(openTab({}, Json::parse(R"([
            {"id": 31, "name": "猫粮", "type": "expense"},
            {"id": 32, "name": "房租分成", "type": "income"},
            {"id": 33, "name": "停车", "type": "expense"}])")));
        QTRY_COMPARE(page()->isBusinessLedger(), ledger == u"个体户");
        QTRY_VERIFY(!page()->customIncome().isEmpty());

        const QList<RecordCategory> expected = isExpense ? page()->allExpense() : page()->allIncome();
        RecordCategoryGrid* grid = tiles(isExpense)->grid();
        const QStringList labels = labelsOf(grid);
        QCOMPARE(labels, recordPageViewsNamesOf(expected));
        QCOMPARE(labels.size(), presets + custom.size());
        QCOMPARE(labels.first(), first);
        QCOMPARE(recordPageViewsNamesOf(expected.mid(0, presets)),
                 recordPageViewsNamesOf(isExpense ? page()->fixedExpense() : page()->fixedIncome()));
        QCOMPARE(labels.mid(presets), custom);
        QCOMPARE(grid->color(), isExpense ? record_colors::kExpense : record_colors::kIncome);
        // Each tile is a button named by its label to assistive tools; only custom ones have the
        // long press, as their menu.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(list);
        QCOMPARE(list->childCount(), labels.size());
        for (int i = 0; i < labels.size(); ++i) {
            const bool isCustom = i >= presets;
            QCOMPARE(grid->tiles()[i].isCustom, isCustom);
            QCOMPARE(grid->tiles()[i].icon, expected[i].icon);
            QAccessibleInterface* tile = list->child(i);
            QCOMPARE(tile->text(QAccessible::Name), labels[i]);
            QCOMPARE(tile->role(), QAccessible::Button);
            QCOMPARE(
                tile->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()),
                isCustom);
            QCOMPARE(list->indexOfChild(tile), i);
        }
        QCOMPARE(grid->tiles().last().icon, QStringLiteral("label_important_outline"));
    }

    // A tap on a tile opens the entry sheet of its category and its half's direction, for preset
    // and custom tiles alike.
    void aTileTapOpensTheEntrySheetOfItsHalf_data() {
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("title");
        QTest::newRow("a preset expense") << true << "交通"
                                          << "交通 — 支出";
        QTest::newRow("a custom income") << false << "房租分成"
                                         << "房租分成 — 收入";
    }
    void aTileTapOpensTheEntrySheetOfItsHalf() {
        QFETCH(bool, isExpense);
        QFETCH(QString, category);
        QFETCH(QString, title);
        bed_->signIn(kRecordPageViewsPhone, QStringLiteral("私人"));
        QVERIFY(openTab({}, Json::parse(R"([{"id": 32, "name": "房租分成", "type": "income"}])")));
        QTRY_VERIFY(!page()->customIncome().isEmpty());
        const int index = int(labelsOf(tiles(isExpense)->grid()).indexOf(category));
        QVERIFY(index >= 0);
        recordPageViewsClickTile(tiles(isExpense)->scrollArea(), tiles(isExpense)->grid(), index);
        RecordEntrySheet* sheet = nullptr;
        QTRY_VERIFY((sheet = bed_->find<RecordEntrySheet>()) && sheet->isVisible());
        QStringList texts;
        for (const QLabel* label : sheet->findChildren<QLabel*>()) texts.append(label->text());
        QVERIFY2(texts.contains(title), qPrintable(texts.join(u'|')));
        sheet->cancelButton()->click();
        QTRY_VERIFY(!bed_->find<RecordEntrySheet>() || !bed_->find<RecordEntrySheet>()->isVisible());
    }

    // The tiles lie in the grid the category grid rule gives for the half's width.
    void tilesLieInTheCategoryGrid() {
        bed_->signIn(kRecordPageViewsPhone, QStringLiteral("私人"));
        QVERIFY(openTab({}));
        RecordCategoryGrid* grid = tiles(true)->grid();
        const QMargins margins = grid->contentsMargins();
        const QList<QRect> expected = TileGridLayout::tileRects(
            grid->rule(), grid->width() - margins.left() - margins.right(), grid->count());
        QCOMPARE(int(expected.size()), grid->count());
        for (int i = 0; i < grid->count(); ++i) {
            QCOMPARE(grid->tileRect(i), expected[i].translated(margins.left(), margins.top()));
            // What a click there hits.
            QCOMPARE(grid->tileAt(grid->tileRect(i).center()), i);
        }
        QVERIFY(grid->tileRect(1).x() > grid->tileRect(0).right());
        // The gap between two tiles is no tile; the grid is as tall as its last row and the margin.
        QCOMPARE(grid->tileAt(QPoint(grid->tileRect(0).right() + 1, grid->tileRect(0).center().y())), -1);
        QCOMPARE(grid->height(), std::max(tiles(true)->scrollArea()->viewport()->height(),
                                          grid->tileRect(grid->count() - 1).bottom() + 1 + margins.bottom()));
    }

    // The wheel over the tiles scrolls the half's grid, as it did over the tile widgets.
    void aWheelOverTheTilesScrollsTheGrid() {
        bed_->signIn(kRecordPageViewsPhone, QStringLiteral("私人"));
        QVERIFY(openTab({}));
        RecordCategoryGrid* grid = tiles(true)->grid();
        QScrollBar* bar = tiles(true)->scrollArea()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        // Passed up the parents until one takes it, as the application does with the window's wheel.
        const QPointF global = grid->mapToGlobal(QPointF(grid->tileRect(0).center()));
        for (QWidget* w = grid; w; w = w->parentWidget()) {
            QWheelEvent wheel(w->mapFromGlobal(global), global, QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &wheel);
            if (wheel.isAccepted() || w->isWindow()) break;
        }
        QVERIFY(bar->value() > 0);
    }

    // The record view adds the day's records of every ledger, the data view lists and adds those of
    // the current ledger; both take each half's filter, which the menus report to the home screen
    // and which the tab follows only once the home screen hands it back.
    void totalsAndListsFollowTheFilters() {
        bed_->signIn(kRecordPageViewsPhone, QStringLiteral("私人"));
        QVERIFY(openTab(recordPageViewsFixtureDay()));
        // Saved into another ledger on the shown day; and a record of another day.
        home_.entries.append(recordPageViewsRecord(6, QStringLiteral("购物"), QStringLiteral("100"), true,
                                                   true, QStringLiteral("旅行")));
        home_.entries.append(recordPageViewsRecord(7, QStringLiteral("餐饮"), QStringLiteral("999"), true,
                                                   true, QStringLiteral("私人"),
                                                   kRecordPageViewsToday.addDays(-1)));
        home_.rebuild();
        // Built when first shown, the data view follows the filters from then on while hidden.
        visitDataView();

        QCOMPARE(filterLabels(), (QStringList{"入账", "入账", "入账", "入账"}));
        QCOMPARE(totals(), (QStringList{"¥120.00", "¥8600.00", "¥20.00", "¥8600.00"}));
        QCOMPARE(recordPageViewsCardsOf(data(true)), QStringList{"餐饮 20.00"});
        QCOMPARE(recordPageViewsCardsOf(data(false)), QStringList{"工资 8600.00"});

        // The record view's expense menu: "全部" shows the unposted ride in both views.
        QVERIFY(chooseFilter(tiles(true)->header(), QStringLiteral("入账"), QStringLiteral("全部")));
        QTRY_COMPARE(home_.expenseChoices, QList<StatsFilter>{StatsFilter::all});
        QCOMPARE(filterLabels(), (QStringList{"全部", "入账", "全部", "入账"}));
        QCOMPARE(totals(), (QStringList{"¥156.00", "¥8600.00", "¥56.00", "¥8600.00"}));
        QCOMPARE(recordPageViewsCardsOf(data(true)), (QStringList{"餐饮 20.00", "交通 36.00"}));

        // The data view's income menu: "未入账".
        page()->setShowDataView(true);
        QVERIFY(chooseFilter(data(false)->header(), QStringLiteral("入账"), QStringLiteral("未入账")));
        QTRY_COMPARE(home_.incomeChoices, QList<StatsFilter>{StatsFilter::unposted});
        QCOMPARE(totals(), (QStringList{"¥156.00", "¥66.60", "¥56.00", "¥66.60"}));
        QCOMPARE(recordPageViewsCardsOf(data(false)), QStringList{"红包 66.60"});

        // A home screen that keeps its filter: the tab stays as it was handed.
        home_.page->setInputs({home_.entries, 0, 0, StatsFilter::posted, StatsFilter::unposted});
        QCOMPARE(totals(), (QStringList{"¥120.00", "¥66.60", "¥20.00", "¥66.60"}));
    }

    // Ten records of 0.1 add up to exactly 1 in every total and subtotal.
    void totalsAreExact() {
        bed_->signIn(kRecordPageViewsPhone, QStringLiteral("私人"));
        QList<RecordEntry> tenths;
        for (int i = 0; i < 10; ++i) {
            tenths.append(recordPageViewsRecord(i + 1, QStringLiteral("餐饮"), QStringLiteral("0.1")));
            tenths.append(
                recordPageViewsRecord(i + 11, QStringLiteral("红包"), QStringLiteral("0.1"), false));
        }
        QVERIFY(openTab(tenths));
        visitDataView();
        QCOMPARE(totals(), (QStringList{"¥1.00", "¥1.00", "¥1.00", "¥1.00"}));
        QCOMPARE(data(true)->proxy()->total(), Money::fromYuan(1));
        QCOMPARE(recordPageViewsCardsOf(data(false)), QStringList{"红包 1.00"});
    }

    // A business ledger's voucher states reach the records they were made from.
    void voucherStatesReachTheDataView() {
        bed_->signIn(kRecordPageViewsPhone, QStringLiteral("个体户"));
        const QString business = QStringLiteral("个体户");
        QVERIFY(openTab(
            {recordPageViewsRecord(1, QStringLiteral("食材采购"), QStringLiteral("10"), true, true, business),
             recordPageViewsRecord(2, QStringLiteral("房租"), QStringLiteral("20"), true, true, business)},
            Json::array(), Json::parse(R"([{"id": 501, "status": "draft", "source_record_id": 2}])")));
        page()->setShowDataView(true);
        const RecordFilterProxy* half = data(true)->proxy();
        QTRY_COMPARE(half->index(1, 0).data(RecordDayModel::VoucherStatusRole).toString(),
                     QStringLiteral("DRAFT"));
        QCOMPARE(half->index(0, 0).data(RecordDayModel::VoucherStatusRole).toString(), QString());
    }

    void anEmptyDayShowsZeroAndNoRecords() {
        bed_->signIn(kRecordPageViewsPhone, QStringLiteral("私人"));
        QVERIFY(openTab({}));
        page()->setShowDataView(true);
        QCOMPARE(totals(), (QStringList{"¥0.00", "¥0.00", "¥0.00", "¥0.00"}));
        for (const bool isExpense : {true, false}) {
            QVERIFY(data(isExpense)->emptyLabel()->isVisible());
            QCOMPARE(data(isExpense)->emptyLabel()->text(), QStringLiteral("暂无记录"));
            QVERIFY(!data(isExpense)->list()->isVisible());
        }
        // A record of the day brings its card instead.
        home_.entries.append(recordPageViewsRecord(1, QStringLiteral("餐饮"), QStringLiteral("3")));
        home_.rebuild();
        QVERIFY(data(true)->list()->isVisible());
        QVERIFY(!data(true)->emptyLabel()->isVisible());
        QVERIFY(data(false)->emptyLabel()->isVisible());
    }

    // The switch names the view it leads to, and the choice outlives a day change and a reload.
    void theSwitchNamesTheOtherViewAndIsKept() {
        bed_->signIn(kRecordPageViewsPhone, QStringLiteral("私人"));
        QVERIFY(openTab(recordPageViewsFixtureDay()));
        auto* toggle = childOf<QToolButton>(page(), QStringLiteral("recordViewSwitch"));
        QWidget* recordView = childOf<QWidget>(page(), QStringLiteral("recordEntryView"));
        QCOMPARE(toggle->text(), QStringLiteral("数据"));
        QVERIFY(recordView->isVisible());
        // Nothing of the data view is built before it is first shown.
        QVERIFY(!page()->findChild<QWidget*>(QStringLiteral("recordDataView")));

        toggle->click();
        QVERIFY(page()->showDataView());
        QWidget* dataView = childOf<QWidget>(page(), QStringLiteral("recordDataView"));
        QCOMPARE(toggle->text(), QStringLiteral("记账"));
        QVERIFY(dataView->isVisible() && !recordView->isVisible());

        childOf<QToolButton>(page(), QStringLiteral("recordPrevDay"))->click();
        ++home_.refreshTick;
        home_.rebuild();
        QVERIFY(page()->showDataView());
        QCOMPARE(toggle->text(), QStringLiteral("记账"));

        toggle->click();
        QCOMPARE(toggle->text(), QStringLiteral("数据"));
        QVERIFY(recordView->isVisible());
    }

    // A tile reports itself to its half; the add button reports the half.
    void aHalfReportsItsTilesAndItsAddButton() {
        RecordEntrySection half(false);
        QList<RecordCategory> tapped;
        QList<RecordCategory> held;
        int adds = 0;
        half.onTileTapped = [&](RecordCategory tile) { tapped.append(tile); };
        half.onTileLongPressed = [&](RecordCategory tile) { held.append(tile); };
        half.onAddCategory = [&] { ++adds; };
        const RecordCategory salary{QStringLiteral("work"), QStringLiteral("工资"), true, std::nullopt};
        const RecordCategory bonus{QStringLiteral("emoji_events"), QStringLiteral("奖金"), true,
                                   std::nullopt};
        const RecordCategory custom{QStringLiteral("label_important_outline"), QStringLiteral("分成"), false,
                                    9};
        half.setTiles({salary, bonus, custom});
        half.resize(400, 300);
        half.show();
        QVERIFY(QTest::qWaitForWindowExposed(&half));

        RecordCategoryGrid* grid = half.grid();
        QCOMPARE(grid->count(), 3);
        recordPageViewsClickTile(half.scrollArea(), grid, 1);
        recordPageViewsClickTile(half.scrollArea(), grid, 2);
        recordPageViewsRightClick(grid, 2);
        recordPageViewsRightClick(grid, 0);
        QCOMPARE(tapped, (QList<RecordCategory>{bonus, custom}));
        QCOMPARE(held, QList<RecordCategory>{custom});

        QCOMPARE(half.addButton()->toolTip(), QStringLiteral("添加收入分类"));
        half.addButton()->click();
        QCOMPARE(adds, 1);
        QCOMPARE(RecordEntrySection(true).addButton()->toolTip(), QStringLiteral("添加支出分类"));

        // The same tiles again leave a press that is under way; other tiles replace them, and a
        // press on the old ones is no tap.
        const QPoint onBonus = grid->tileRect(1).center();
        QTest::mousePress(grid, Qt::LeftButton, {}, onBonus);
        half.setTiles({salary, bonus, custom});
        QTest::mouseRelease(grid, Qt::LeftButton, {}, onBonus);
        QCOMPARE(tapped.size(), 3);
        QCOMPARE(tapped.last(), bonus);
        QTest::mousePress(grid, Qt::LeftButton, {}, grid->tileRect(0).center());
        half.setTiles({custom});
        QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->tileRect(0).center());
        QCOMPARE(tapped.size(), 3);
        QCOMPARE(labelsOf(grid), QStringList{"分成"});
        recordPageViewsClickTile(half.scrollArea(), grid, 0);
        QCOMPARE(tapped.last(), custom);
    }

    // The tab's own tiles follow its add and delete flows: an accepted add shows the new tile after
    // the custom ones of its half, a confirmed delete takes the tile away once the service agreed,
    // and a refused one leaves it.
    void addedAndDeletedCategoriesChangeTheTiles() {
        const QString addPath = QStringLiteral("/mosstally/category/add");
        const QString deletePath = QStringLiteral("/mosstally/category/delete");
        bed_->signIn(kRecordPageViewsPhone, QStringLiteral("私人"));
        service().on("GET", QStringLiteral("/mosstally/record/stats/category/13800138000"),
                     FakeReply::envelope(1000, Json::array()));
        service().on("POST", addPath,
                     FakeReply::envelope(1000, Json::parse(R"({"acct_mapping_source":"none"})")));
        int deletes = 0;
        service().on("POST", deletePath, [&deletes](const FakeRequest&) {
            return ++deletes == 1 ? FakeReply::envelope(4001, nullptr, QStringLiteral("分类不存在"))
                                  : FakeReply::envelope(1000, nullptr);
        });
        QVERIFY(openTab({}, Json::parse(R"([{"id": 31, "name": "猫粮", "type": "expense"}])")));
        QTRY_COMPARE(labelsOf(tiles(true)->grid()).mid(page()->fixedExpense().size()), QStringList{"猫粮"});

        tiles(true)->addButton()->click();
        QTRY_VERIFY(bed_->find<QLineEdit>(QStringLiteral("add_category_name")));
        bed_->find<QLineEdit>(QStringLiteral("add_category_name"))->setText(QStringLiteral("停车"));
        bed_->find<QPushButton>(QStringLiteral("add_category_submit"))->click();
        QTRY_COMPARE(labelsOf(tiles(true)->grid()).mid(page()->fixedExpense().size()),
                     (QStringList{"猫粮", "停车"}));
        QCOMPARE(labelsOf(tiles(false)->grid()), recordPageViewsNamesOf(page()->fixedIncome()));

        const auto deleteCatFood = [&] {
            recordPageViewsRightClick(tiles(true)->grid(), int(page()->fixedExpense().size()));
            QTRY_VERIFY(bed_->find<QPushButton>(QStringLiteral("dialogConfirm")));
            bed_->find<QPushButton>(QStringLiteral("dialogConfirm"))->click();
        };
        deleteCatFood();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("分类不存在"));
        QCOMPARE(labelsOf(tiles(true)->grid()).mid(page()->fixedExpense().size()),
                 (QStringList{"猫粮", "停车"}));
        deleteCatFood();
        QTRY_COMPARE(labelsOf(tiles(true)->grid()).mid(page()->fixedExpense().size()), QStringList{"停车"});
        QCOMPARE(service().requestsTo(deletePath).size(), 2);
    }
};

MOSS_GUI_TEST(TestRecordPageViews, ui)
#include "test_record_page_views.moc"
