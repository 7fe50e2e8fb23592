/*
 * Drives the records tab through its buttons and inputs and checks the requests it sends, the list
 * it hands back and the state it shows. HomeStandIn holds the entries, filters and ticks; the tab
 * reports changes through callbacks, and rebuild() passes the result back in as new inputs. A test
 * signs in, calls routeDefaults(), replaces single routes where it needs other replies, and then
 * calls openTab(). Replies arrive through the event loop, so results are awaited with QTRY macros,
 * and extra event turns come before checks that nothing more happened.
 */
#include "base/log_mask.h"
#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/daily_summary_date_picker.h"
#include "ui/ledger/record_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString kRecordPagePhone = QStringLiteral("13800138000");
// This path and the next two end in the number of kRecordPagePhone, so a change to the number has
// to be made in all four constants.
const QString kRecordPageRecordPath = QStringLiteral("/mosstally/record/list/13800138000");
const QString kRecordPageLedgerPath = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kRecordPageCategoryPath = QStringLiteral("/mosstally/category/list/13800138000");
const QString kRecordPageVoucherPath = QStringLiteral("/mosstally/api/acct/vouchers");
// "Today" of every test: Monday 14 December 2026, 09:30.
const QDate kRecordPageToday(2026, 12, 14);

// Noon is a time that no service row of these tests carries, so an entry made here can be told
// from one read from the service, which has 09:05.
RecordEntry recordPageRecord(std::optional<qint64> id, const QString& category, int yuan, QDate day,
                             const QString& ledger = QStringLiteral("私人"), bool isExpense = true) {
    RecordEntry entry;
    entry.id = id;
    entry.category = category;
    entry.amount = Money::fromYuan(yuan);
    entry.date = QDateTime(day, QTime(12, 0));
    entry.isExpense = isExpense;
    entry.ledger = ledger;
    return entry;
}

// Has no id, as the service has not stored it yet. The request id is the only link to the row that
// later comes back for it.
RecordEntry recordPageQueued(const QString& requestId, const QString& category) {
    RecordEntry entry = recordPageRecord(std::nullopt, category, 8, kRecordPageToday);
    entry.clientRequestId = requestId;
    return entry;
}

// A posted expense without attachment; the tests vary only id, category, amount and ledger.
Json recordPageRow(qint64 id, const QString& category, int yuan,
                   const QString& ledger = QStringLiteral("私人")) {
    Json r = Json::object();
    r["id"] = id;
    r["category"] = json::str(category);
    r["amount"] = yuan;
    r["description"] = "";
    r["is_expense"] = true;
    r["is_posted"] = true;
    r["has_attachment"] = false;
    r["ledger"] = json::str(ledger);
    // A one-day list takes the day asked for, whatever the row says.
    r["record_date"] = "2020-01-01";
    // Hour and minute without leading zeros, which has to be read as 09:05.
    r["record_time"] = "9:5";
    return r;
}

// Works on its own copy of the row, so it can be wrapped around a recordPageRow() call.
Json withRequestId(Json r, const QString& requestId) {
    r["client_request_id"] = json::str(requestId);
    return r;
}

// The user's ledgers: own ones of both kinds and one shared read-only.
Json recordPageLedgerList() {
    return Json::parse(R"([
        {"id": 1, "name": "私人", "ledger_type": "personal"},
        {"id": 2, "name": "个体户", "ledger_type": "business"},
        {"id": 3, "name": "旅行", "ledger_type": "personal"},
        {"id": 4, "name": "家庭", "is_shared": true, "share_permission": "read"},
        {"id": 5, "name": "店铺", "is_shared": true, "share_permission": "read"}
    ])");
}

QStringList recordPageCategoriesOf(const QList<RecordEntry>& entries) {
    QStringList out;
    for (const RecordEntry& e : entries) out.append(e.category);
    return out;
}

using RecordPageQuery = QList<QPair<QString, QString>>;

// Decoded in full, so that ledger names compare as plain Chinese text and not as percent escapes.
// The result is a list, so the order of the parameters counts in comparisons.
RecordPageQuery queryOf(const FakeRequest& request) {
    return request.queryItems.queryItems(QUrl::FullyDecoded);
}

// `count` vouchers of records 1 … count, served in pages as the query asks.
FakeReply voucherPage(const FakeRequest& request, int count) {
    const int page = request.queryValue(QStringLiteral("page")).toInt();
    const int limit = request.queryValue(QStringLiteral("limit")).toInt();
    Json list = Json::array();
    // With 250 vouchers and a limit of 100, page 3 runs from 200 to 249 and is short. With 200
    // vouchers page 3 starts at 200, where the loop ends at once, and the list is empty.
    for (int i = (page - 1) * limit; i < std::min(count, page * limit); ++i) {
        Json voucher = Json::object();
        voucher["id"] = 1000 + i;
        // The spaces and small letters are deliberate: the tab has to trim the state and turn it
        // into capitals. Odd i is posted, so record 1 is a draft and record 2 is posted.
        voucher["status"] = i % 2 ? " posted " : "draft";
        voucher["source_record_id"] = i + 1;
        list.push_back(voucher);
    }
    Json data = Json::object();
    data["list"] = list;
    // The total of all pages, not the length of this one.
    data["total"] = count;
    return FakeReply::envelope(1000, data);
}

}  // namespace

// The home screen's part, as the home screen plays it: it owns the record list and the filters,
// takes the tab's changes and hands everything back to the tab.
struct HomeStandIn {
    QList<RecordEntry> entries;
    int refreshTick = 0;
    int jumpTick = 0;
    StatsFilter expenseFilter = StatsFilter::posted;
    StatsFilter incomeFilter = StatsFilter::posted;
    // Counts lists handed back by the tab, not filter changes, so a test can tell one replacement
    // from two, or from none.
    int changes = 0;
    QPointer<RecordPage> page;

    RecordPage* make(LoginManager& manager, const QString& phone = kRecordPagePhone) {
        page = new RecordPage(phone, manager, {entries, refreshTick, jumpTick, expenseFilter, incomeFilter},
                              {.entriesChanged =
                                   [this](QList<RecordEntry> list) {
                                       // The tab does not keep the new list by itself: it sees the
                                       // list only when rebuild() passes it back, still inside
                                       // this callback.
                                       ++changes;
                                       entries = std::move(list);
                                       rebuild();
                                   },
                               .expenseFilterChanged =
                                   [this](StatsFilter filter) {
                                       expenseFilter = filter;
                                       rebuild();
                                   },
                               .incomeFilterChanged =
                                   [this](StatsFilter filter) {
                                       incomeFilter = filter;
                                       rebuild();
                                   }});
        return page;
    }
    void rebuild() {
        // Inputs are copied in as they stand now. Raising a tick or editing entries has no effect
        // on the tab until this is called. The page pointer turns null when the page is destroyed,
        // and the call then does nothing.
        if (page) page->setInputs({entries, refreshTick, jumpTick, expenseFilter, incomeFilter});
    }
};

// The records tab against the fake service: what it loads and with which query, how a day read
// replaces the home screen's list, day navigation and its bounds, the voucher states of a business
// ledger, the ledger names and custom categories, and the month sums it hands the date picker.
class TestRecordPage : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(kRecordPageToday, QTime(9, 30))};
    // Declared after clock_, which it refers to, so it is destroyed before it.
    std::optional<ScopedOverride<Clock>> useClock_;
    HomeStandIn home_;
    std::optional<PageTestBed> bed_;

    FakeService& service() { return bed_->service(); }
    RecordPage* page() const { return home_.page; }
    LoginManager& manager() { return bed_->loginManager(); }

    // The usual replies: the ledgers above, no custom categories, an empty day.
    void routeDefaults() {
        // A later on() for the same path takes the place of the reply set here; tests rely on that
        // and call this first.
        service().on("GET", kRecordPageLedgerPath, FakeReply::envelope(1000, recordPageLedgerList()));
        service().on("GET", kRecordPageCategoryPath, FakeReply::envelope(1000, Json::array()));
        service().on("GET", kRecordPageRecordPath, FakeReply::envelope(1000, Json::array()));
    }
    // Opens the tab and waits until the service has its first day read.
    bool openTab(const QString& phone = kRecordPagePhone) {
        // Reads home_.entries at this moment, so a test fills the list before opening the tab.
        if (!bed_->open(home_.make(manager(), phone))) return false;
        // With an empty phone no day read is sent, and waiting for one would only run into the
        // timeout.
        if (phone.isEmpty()) return true;
        return QTest::qWaitFor([this] { return !dayReads().isEmpty(); });
    }
    // Reads of the ledger list that came to an end, answered or failed: the ledger kinds' and the
    // tab's own.
    qsizetype ledgerReadsDone() {
        // Replies that came in are counted by the service; a dropped connection leaves no reply
        // and shows only in the log. A reply that arrives but cannot be read may count twice, so
        // callers ask for at least one and not for an exact number.
        return received(kRecordPageLedgerPath) +
               bed_->log().linesContaining(QStringLiteral("可选操作失败")).size() +
               bed_->log().linesContaining(QStringLiteral("账本属性读取失败")).size();
    }
    // Counts replies that have come back, while requestsTo() lists requests as they reach the
    // service. A held reply is in the second but not yet in the first.
    int received(const QString& path) { return service().receivedCount(path); }
    QList<FakeRequest> dayReads() {
        QList<FakeRequest> out;
        // The month sums of the date picker use the same path with "start" and "end", so only
        // requests with a "date" are day reads.
        for (const FakeRequest& r : bed_->service().requestsTo(kRecordPageRecordPath))
            if (!r.queryValue(QStringLiteral("date")).isEmpty()) out.append(r);
        return out;
    }
    QStringList readDays() {
        // The days in the order in which the requests reached the service.
        QStringList out;
        for (const FakeRequest& r : dayReads()) out.append(r.queryValue(QStringLiteral("date")));
        return out;
    }
    QToolButton* button(const QString& name) const { return childOf<QToolButton>(page(), name); }
    QString shownDay() const { return button(QStringLiteral("recordDate"))->text(); }
    QString shownWeekday() const { return childOf<QLabel>(page(), QStringLiteral("recordWeekday"))->text(); }

private slots:
    void init() {
        useClock_.emplace(clock_);
        // One test object runs all the tests, and some of them move the clock, so it is put back
        // each time.
        clock_.set(QDateTime(kRecordPageToday, QTime(9, 30)));
        // Clears the entries, ticks, filters and the change count left by the test before.
        home_ = HomeStandIn();
        bed_.emplace();
    }
    void cleanup() {
        // The bed goes first, so that the page never runs on the real clock.
        bed_.reset();
        useClock_.reset();
    }

    void queriesCarryTheCurrentLedger_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<RecordPageQuery>("scope");
        // The scope is the part of the query that names the ledger. An own ledger goes by name
        // alone, 全部 sends nothing, and a shared one adds its id.
        QTest::newRow("an own ledger by name") << "私人" << false << RecordPageQuery{{"ledger", "私人"}};
        QTest::newRow("all ledgers: no filter") << "全部" << false << RecordPageQuery{};
        QTest::newRow("a shared ledger by name and id")
            << "家庭" << true << RecordPageQuery{{"ledger", "家庭"}, {"ledger_id", "4"}};
    }
    void queriesCarryTheCurrentLedger() {
        QFETCH(QString, ledger);
        QFETCH(bool, shared);
        QFETCH(RecordPageQuery, scope);
        bed_->signIn(kRecordPagePhone,
                     {.ledger = ledger,
                      .ledgerId = shared ? std::optional<qint64>(4) : std::nullopt,
                      .isShared = shared,
                      .permission = shared ? SharePermission::read : SharePermission::none});
        routeDefaults();
        QVERIFY(openTab());

        QCOMPARE(dayReads().size(), 1);
        // The day comes first and the scope after it. Comparing the whole list also shows that
        // nothing else is sent.
        RecordPageQuery day{{"date", "2026-12-14"}};
        QCOMPARE(queryOf(dayReads().first()), day + scope);
        QTRY_COMPARE(service().requestsTo(kRecordPageCategoryPath).size(), 1);
        // Custom categories are asked for with the same scope but without a day.
        QCOMPARE(queryOf(service().requestsTo(kRecordPageCategoryPath).first()), scope);
        QTRY_VERIFY(service().requestsTo(kRecordPageLedgerPath).size() >= 1);
        QCOMPARE(shownDay(), QStringLiteral("2026-12-14"));
        QCOMPARE(shownWeekday(), QStringLiteral("周一"));
    }

    void aDayReadReplacesThatDayOfEveryLedgerAndKeepsTheOthers() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        const RecordEntry yesterday =
            recordPageRecord(1, QStringLiteral("昨天的"), 3, kRecordPageToday.addDays(-1));
        // One entry of another day, and two of today from different ledgers, so the reply has to
        // remove the last two and leave the first.
        home_.entries = {
            yesterday, recordPageRecord(2, QStringLiteral("旧的"), 4, kRecordPageToday),
            recordPageRecord(3, QStringLiteral("旅行的"), 5, kRecordPageToday, QStringLiteral("旅行"))};
        service().on("GET", kRecordPageRecordPath,
                     FakeReply::envelope(1000, Json::array({recordPageRow(5, QStringLiteral("午饭"), 12),
                                                            recordPageRow(6, QStringLiteral("打车"), 30)})));
        QVERIFY(openTab());
        QTRY_COMPARE(home_.changes, 1);
        // 旅行的 is gone although the tab is in 私人 and the reply has no row for it: the day is
        // replaced across ledgers.
        QCOMPARE(recordPageCategoriesOf(home_.entries), (QStringList{"昨天的", "午饭", "打车"}));
        // The day asked for, not the row's "record_date"; the row's time, leniently read.
        QCOMPARE(home_.entries[1].date, QDateTime(kRecordPageToday, QTime(9, 5)));
        QCOMPARE(recordPageCategoriesOf(page()->day().expenseEntries), (QStringList{"午饭", "打车"}));
        // The sum of the two new rows, 12 and 30.
        QCOMPARE(childOf<QLabel>(page(), QStringLiteral("recordExpenseTotal"))->text(),
                 QStringLiteral("¥42.00"));
    }

    void aDayReplyThatIsNoGoodChangesNothing_data() {
        QTest::addColumn<FakeReply>("reply");
        // Tells the two kinds of failure apart: an answer the service gives with a code other than
        // 1000, or with none, is passed over in silence; a reply of the wrong shape or a lost
        // connection leaves one line in the log.
        QTest::addColumn<bool>("logged");
        // Carries a good row on purpose, so that a tab which ignored the code would change the
        // list and fail the test.
        QTest::newRow("another code")
            << FakeReply::envelope(2001, Json::array({recordPageRow(5, "午饭", 12)}), "参数错误") << false;
        QTest::newRow("success flag without code 1000")
            << FakeReply::json(Json::parse(R"({"success": true, "data": []})")) << false;
        // The first row is fine and the second has its amount as text. One bad row discards the
        // whole reply, so the list is never half replaced.
        QTest::newRow("a row of the wrong shape")
            << FakeReply::envelope(1000, Json::parse(R"([{"id": 5, "category": "午饭", "amount": 1},
                                                        {"id": 6, "category": "打车", "amount": "30"}])"))
            << true;
        QTest::newRow("data that is no list") << FakeReply::envelope(1000, Json::object()) << true;
        QTest::newRow("a body that is no JSON") << FakeReply::raw("<html>", "text/html") << true;
        QTest::newRow("no connection") << FakeReply::dropped() << true;
    }
    void aDayReplyThatIsNoGoodChangesNothing() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, logged);
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        service().on("GET", kRecordPageRecordPath, reply);
        home_.entries = {recordPageRecord(2, QStringLiteral("旧的"), 4, kRecordPageToday)};
        QVERIFY(openTab());
        QTRY_COMPARE(bed_->log().linesContaining(QStringLiteral("记账页可选操作失败（已忽略）：")).size(),
                     logged ? 1 : 0);
        QCoreApplication::processEvents();
        QCOMPARE(home_.changes, 0);
        QCOMPARE(recordPageCategoriesOf(home_.entries), QStringList{"旧的"});
        // These reads run in the background, so the user gets no message about them.
        QCOMPARE(bed_->toastText(), QString());
    }

    void unsavedRecordsStayUntilTheServiceListsThem() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        // Neither entry has an id, so a day read must not take them for rows the service has
        // dropped.
        home_.entries = {recordPageQueued(QStringLiteral("r1"), QStringLiteral("排队一")),
                         recordPageQueued(QStringLiteral("r2"), QStringLiteral("排队二"))};
        service().on(
            "GET", kRecordPageRecordPath,
            FakeReply::envelope(1000, Json::array({withRequestId(recordPageRow(9, "入库一", 8), "r1")})));
        QVERIFY(openTab());
        QTRY_COMPARE(home_.changes, 1);
        // Row 9 carries the request id r1 and takes the place of 排队一. No row carries r2, so 排队二
        // stays and comes before the rows read.
        QCOMPARE(recordPageCategoriesOf(home_.entries), (QStringList{"排队二", "入库一"}));

        // Once the service lists the other one too, each shows once.
        service().on(
            "GET", kRecordPageRecordPath,
            FakeReply::envelope(1000, Json::array({withRequestId(recordPageRow(9, "入库一", 8), "r1"),
                                                   withRequestId(recordPageRow(10, "入库二", 8), "r2")})));
        // Raising the tick and rebuilding is how the home screen asks for the day again.
        ++home_.refreshTick;
        home_.rebuild();
        QTRY_COMPARE(home_.changes, 2);
        QCOMPARE(recordPageCategoriesOf(home_.entries), (QStringList{"入库一", "入库二"}));
    }

    void arrowsMoveOneCalendarDayUpToToday() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        QVERIFY(openTab());
        // Today is the last day.
        button(QStringLiteral("recordNextDay"))->click();
        QCoreApplication::processEvents();
        // The click on today changes neither the day nor the time of day, and the next check shows
        // that it sends no read either.
        QCOMPARE(page()->selectedDate(), QDateTime(kRecordPageToday, QTime(9, 30)));
        QCOMPARE(dayReads().size(), 1);

        // Back keeps the time of day.
        button(QStringLiteral("recordPrevDay"))->click();
        // Going back subtracts a day from 09:30 on the 14th and so lands on 09:30 on the 13th;
        // going on, further down, lands on midnight.
        QCOMPARE(page()->selectedDate(), QDateTime(kRecordPageToday.addDays(-1), QTime(9, 30)));
        QCOMPARE(shownDay(), QStringLiteral("2026-12-13"));
        QCOMPARE(shownWeekday(), QStringLiteral("周日"));
        // Each day's read reaches the service before the next click: reads on separate
        // connections may arrive in any order.
        QTRY_COMPARE(dayReads().size(), 2);
        button(QStringLiteral("recordPrevDay"))->click();
        QTRY_COMPARE(dayReads().size(), 3);
        // On takes the start of the next day, and from yesterday reaches today.
        button(QStringLiteral("recordNextDay"))->click();
        QCOMPARE(page()->selectedDate(), QDateTime(kRecordPageToday.addDays(-1), QTime(0, 0)));
        QTRY_COMPARE(dayReads().size(), 4);
        button(QStringLiteral("recordNextDay"))->click();
        QCOMPARE(page()->selectedDate(), QDateTime(kRecordPageToday, QTime(0, 0)));
        // Five reads for five days shown: the first one and one for each click that moved.
        QTRY_COMPARE(readDays(),
                     (QStringList{"2026-12-14", "2026-12-13", "2026-12-12", "2026-12-13", "2026-12-14"}));
    }

    void theFirstDayIsTheFirstOf1970() {
        // Set before the tab is opened, because the tab takes its first day from the clock. The
        // 2nd leaves room for just one step back.
        clock_.set(QDateTime(QDate(1970, 1, 2), QTime(10, 0)));
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        QVERIFY(openTab());
        button(QStringLiteral("recordPrevDay"))->click();
        QCOMPARE(page()->selectedDate(), QDateTime(QDate(1970, 1, 1), QTime(10, 0)));
        button(QStringLiteral("recordPrevDay"))->click();
        // The second click meets the lower bound and leaves day and time as they were.
        QCOMPARE(page()->selectedDate(), QDateTime(QDate(1970, 1, 1), QTime(10, 0)));
        QTRY_COMPARE(readDays(), (QStringList{"1970-01-02", "1970-01-01"}));
        QCoreApplication::processEvents();
        // Two reads, for the 2nd and the 1st; the refused click adds none.
        QCOMPARE(dayReads().size(), 2);
    }

    void ticksReloadTheShownDayOrJumpToToday() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        QVERIFY(openTab());
        // Two steps back, so that a reload of the shown day, the 12th, cannot be mistaken for a
        // jump to today.
        button(QStringLiteral("recordPrevDay"))->click();
        button(QStringLiteral("recordPrevDay"))->click();
        // Both clicks and the opening have to be counted before the tick is raised, or the later
        // counts would mix them up.
        QTRY_COMPARE(dayReads().size(), 3);
        QTRY_COMPARE(service().requestsTo(kRecordPageCategoryPath).size(), 1);

        // Entering the tab again reloads the day shown, and the ledger data.
        ++home_.refreshTick;
        home_.rebuild();
        QTRY_COMPARE(dayReads().size(), 4);
        // The refresh tick keeps the day that is shown and does not go to today.
        QCOMPARE(readDays().last(), QStringLiteral("2026-12-12"));
        QTRY_COMPARE(service().requestsTo(kRecordPageCategoryPath).size(), 2);
        QCOMPARE(page()->selectedDate().date(), kRecordPageToday.addDays(-2));

        // A quick second tap shows today and loads it.
        clock_.set(QDateTime(kRecordPageToday, QTime(11, 0)));
        // The clock was moved to 11:00 first, so the check below shows that the jump takes the
        // present time and not the time at which the tab was opened.
        ++home_.jumpTick;
        home_.rebuild();
        QCOMPARE(page()->selectedDate(), QDateTime(kRecordPageToday, QTime(11, 0)));
        QCOMPARE(shownDay(), QStringLiteral("2026-12-14"));
        QTRY_COMPARE(dayReads().size(), 5);
        QCOMPARE(readDays().last(), QStringLiteral("2026-12-14"));

        // A rebuild without a tick change loads nothing.
        home_.rebuild();
        QCoreApplication::processEvents();
        // Ticks count only when they differ from the last inputs, so filters and entries can be
        // passed in at will without a new day read.
        QCOMPARE(dayReads().size(), 5);
    }

    void anOlderDayReplyNeverOverwritesANewerOne() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        // The first read of the day answers last, with what was there before.
        auto reads = std::make_shared<int>(0);
        // The counter is shared through a pointer, so it keeps counting even if the handler is
        // copied. The first request gets the old row and is held until released by name; later
        // ones are answered at once.
        service().on("GET", kRecordPageRecordPath, [reads](const FakeRequest&) {
            if (++*reads == 1)
                return FakeReply::envelope(1000, Json::array({recordPageRow(1, "过时的", 1)}))
                    .held(u"first"_s);
            return FakeReply::envelope(1000, Json::array({recordPageRow(2, "最新的", 2)}));
        });
        QVERIFY(bed_->open(home_.make(manager())));
        QTRY_COMPARE(dayReads().size(), 1);
        // Starts the second read of the same day while the reply to the first is still held.
        ++home_.refreshTick;
        home_.rebuild();
        // The one reply received so far is the newer one, as the older is still held. Releasing it
        // only now makes it arrive last.
        QTRY_COMPARE(received(kRecordPageRecordPath), 1);
        QCOMPARE(service().release(u"first"_s), 1);
        // Waits until the old reply has really come in; without this the checks below could pass
        // before it had a chance to do harm.
        QTRY_COMPARE(received(kRecordPageRecordPath), 2);
        QCoreApplication::processEvents();
        // One change, from the newer read. The late reply is dropped and does not reach the home
        // screen at all.
        QCOMPARE(home_.changes, 1);
        QCOMPARE(recordPageCategoriesOf(home_.entries), QStringList{"最新的"});
    }

    void voucherStatesOfTheShownMonth_data() {
        QTest::addColumn<int>("vouchers");
        QTest::addColumn<int>("pages");
        // A page with fewer than 100 vouchers ends the reading, so three vouchers take one
        // request.
        QTest::newRow("one short page") << 3 << 1;
        QTest::newRow("250 vouchers: three pages") << 250 << 3;
        // Both pages are full, so only an empty third one shows that the list has ended.
        QTest::newRow("exactly two pages ask for a third") << 200 << 3;
        // Seven pages would be needed, but reading stops after five, which leaves 500 states.
        QTest::newRow("never more than five pages") << 700 << 5;
    }
    void voucherStatesOfTheShownMonth() {
        QFETCH(int, vouchers);
        QFETCH(int, pages);
        bed_->signIn(kRecordPagePhone, QStringLiteral("个体户"));
        routeDefaults();
        // The number is captured by value, and the page to serve is worked out from each request.
        service().on("GET", kRecordPageVoucherPath,
                     [vouchers](const FakeRequest& r) { return voucherPage(r, vouchers); });
        QVERIFY(openTab());
        QTRY_COMPARE(received(kRecordPageVoucherPath), pages);
        // 700 vouchers give 500 states, the other rows give all of theirs.
        QTRY_COMPARE(page()->voucherStatusByRecord().size(), std::min(vouchers, 500));
        QCoreApplication::processEvents();
        // A further page would have been asked for by now, so the count is checked once more after
        // an event turn.
        QCOMPARE(service().requestsTo(kRecordPageVoucherPath).size(), pages);
        QVERIFY(page()->isBusinessLedger());

        // Pages are asked for in order from 1. The sign-in gave only the ledger's name, so the id
        // 2 in the query comes from the ledger list; year and month are those of the shown day.
        for (int i = 0; i < pages; ++i) {
            const FakeRequest& request = service().requestsTo(kRecordPageVoucherPath)[i];
            const RecordPageQuery query{
                {"phone", kRecordPagePhone},      {"ledger_id", "2"}, {"year", "2026"}, {"month", "12"},
                {"page", QString::number(i + 1)}, {"limit", "100"}};
            QCOMPARE(queryOf(request), query);
        }
        // Record 1 comes from index 0 of voucherPage() and record 2 from index 1, whose state is
        // served as " posted " and whose voucher id is 1000 + 1.
        QCOMPARE(page()->voucherStatusByRecord().value(1), QStringLiteral("DRAFT"));
        QCOMPARE(page()->voucherStatusByRecord().value(2), QStringLiteral("POSTED"));
        QCOMPARE(page()->voucherIdByRecord().value(2), qint64(1001));
    }

    void aPersonalLedgerAsksForNoVoucherStates() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("个体户"));
        routeDefaults();
        service().on("GET", kRecordPageVoucherPath, [](const FakeRequest& r) { return voucherPage(r, 3); });
        QVERIFY(openTab());
        // The states have to be there first, or finding them empty after the switch would prove
        // nothing.
        QTRY_COMPARE(page()->voucherStatusByRecord().size(), 3);

        // Switching to a personal ledger empties the states and asks for none.
        awaitTask(manager().updateCurrentLedger(QStringLiteral("旅行"), {.markDirty = false}));
        // The refresh makes the tab load again for the ledger that is now current.
        ++home_.refreshTick;
        home_.rebuild();
        QTRY_VERIFY(page()->voucherStatusByRecord().isEmpty());
        QVERIFY(page()->voucherIdByRecord().isEmpty());
        QVERIFY(!page()->isBusinessLedger());
        // In a business ledger a new entry like this one would cause another voucher read, as
        // aChangedListReloadsTheVoucherStatesOnce shows; here it must not.
        home_.entries.append(
            recordPageRecord(7, QStringLiteral("新的"), 1, kRecordPageToday, QStringLiteral("旅行")));
        home_.rebuild();
        QTRY_COMPARE(dayReads().size(), 2);
        QCoreApplication::processEvents();
        // The one request is from the time in the business ledger.
        QCOMPARE(service().requestsTo(kRecordPageVoucherPath).size(), 1);
    }

    void allLedgersShowEveryRecordAsPersonal() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("全部"));
        routeDefaults();
        home_.entries = {
            recordPageRecord(1, QStringLiteral("私人的"), 1, kRecordPageToday),
            recordPageRecord(2, QStringLiteral("个体户的"), 2, kRecordPageToday, QStringLiteral("个体户"))};
        // The second row names a business ledger. Its records are shown with the others, but the
        // tab as a whole is still treated as personal.
        service().on("GET", kRecordPageRecordPath,
                     FakeReply::envelope(1000, Json::array({recordPageRow(1, "私人的", 1),
                                                            recordPageRow(2, "个体户的", 2, "个体户")})));
        QVERIFY(openTab());
        QTRY_COMPARE(home_.changes, 1);
        QCOMPARE(recordPageCategoriesOf(page()->day().dayEntries), (QStringList{"私人的", "个体户的"}));
        QVERIFY(!page()->isBusinessLedger());
        // The fixed categories are the personal ones, which begin with 餐饮.
        QCOMPARE(page()->fixedExpense().first().name, QStringLiteral("餐饮"));
        QCoreApplication::processEvents();
        // No voucher request is sent, even with a business record in the list.
        QCOMPARE(service().requestsTo(kRecordPageVoucherPath).size(), 0);
    }

    void aChangedListReloadsTheVoucherStatesOnce() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("个体户"));
        routeDefaults();
        service().on("GET", kRecordPageVoucherPath, [](const FakeRequest& r) { return voucherPage(r, 3); });
        QVERIFY(openTab());
        QTRY_COMPARE(received(kRecordPageVoucherPath), 1);
        QTRY_COMPARE(page()->voucherStatusByRecord().size(), 3);

        // The same list again: nothing to reload.
        home_.rebuild();
        QCoreApplication::processEvents();
        // Passing in an equal list is not a change; otherwise each rebuild of the home screen
        // would cost a request.
        QCOMPARE(service().requestsTo(kRecordPageVoucherPath).size(), 1);
        // A record gains an attachment: the states are read again.
        home_.entries.append(
            recordPageRecord(3, QStringLiteral("进货"), 50, kRecordPageToday, QStringLiteral("个体户")));
        // A new entry in the list is a change, so the second read follows.
        home_.rebuild();
        QTRY_COMPARE(received(kRecordPageVoucherPath), 2);
        // Only the flag differs here, with the same ids and the same length, so the comparison of
        // the lists has to take hasAttachment into account.
        home_.entries.last().hasAttachment = true;
        home_.rebuild();
        QTRY_COMPARE(received(kRecordPageVoucherPath), 3);
    }

    void ledgerNamesAndReadOnlySharedNames() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        QVERIFY(openTab());
        // Names keep the order of the reply, own ledgers and shared ones together.
        QTRY_COMPARE(page()->ledgerNames(), (QStringList{"私人", "个体户", "旅行", "家庭", "店铺"}));
        // Only the two ledgers shared with "read" are in the set; the own ones are not.
        QCOMPARE(page()->readOnlySharedNames(), (QSet<QString>{"家庭", "店铺"}));
    }

    void ledgerNamesStayPersonalWhileNoReadSucceeded_data() {
        QTest::addColumn<FakeReply>("reply");
        // The list itself is good, so it would show up at once if the code 2001 were overlooked.
        QTest::newRow("refused") << FakeReply::envelope(2001, recordPageLedgerList());
        // The name is a number where text is expected.
        QTest::newRow("rows of the wrong shape")
            << FakeReply::envelope(1000, Json::parse(R"([{"name": 7}])"));
        QTest::newRow("no connection") << FakeReply::dropped();
    }
    void ledgerNamesStayPersonalWhileNoReadSucceeded() {
        QFETCH(FakeReply, reply);
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        service().on("GET", kRecordPageLedgerPath, reply);
        QVERIFY(openTab());
        QTRY_VERIFY(ledgerReadsDone() >= 1);
        // The records tab and the ledger kinds read the one reply; the reader that joined the
        // other's request takes it from its future a few turns later.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        // Until a list has been read, 私人 is the only name offered, so there is still a ledger to
        // choose.
        QCOMPARE(page()->ledgerNames(), QStringList{"私人"});
        QVERIFY(page()->readOnlySharedNames().isEmpty());
    }

    void customCategoriesLeaveOutPresetsOfTheirDirection() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        // Two rows are kept: 猫粮, and 餐饮 as income, since that name is a preset only for expenses.
        // Left out are the expense 餐饮 and 工资 as presets of their own direction, the system row,
        // the empty name and the type that is neither expense nor income.
        service().on("GET", kRecordPageCategoryPath, FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "餐饮", "type": "expense", "is_system": 0},
            {"id": 2, "name": "猫粮", "type": "expense"},
            {"id": 3, "name": "餐饮", "type": "income"},
            {"id": 4, "name": "工资", "type": "income"},
            {"id": 5, "name": "系统类", "type": "expense", "is_system": 1},
            {"id": 6, "name": "", "type": "expense"},
            {"id": 7, "name": "其他方向", "type": "transfer"}
        ])")));
        QVERIFY(openTab());
        const QString icon = QStringLiteral("label_important_outline");
        // Custom categories get one common icon, are not marked as fixed and carry the id of their
        // row. A row without "is_system" counts as custom.
        QTRY_COMPARE(page()->customExpense(), (QList<RecordCategory>{{icon, "猫粮", false, 2}}));
        QCOMPARE(page()->customIncome(), (QList<RecordCategory>{{icon, "餐饮", false, 3}}));
        // The preset 工资 is still there once, in its fixed form without an id.
        QCOMPARE(page()->fixedIncome().first(), (RecordCategory{"work", "工资", true, std::nullopt}));
    }

    void writesToReadOnlySharedLedgersAreRefused() {
        bed_->signIn(kRecordPagePhone, {.ledger = QStringLiteral("店铺"),
                                        .ledgerId = 5,
                                        .isShared = true,
                                        .permission = SharePermission::read});
        routeDefaults();
        QVERIFY(openTab());
        // The checks on 家庭 need the ledger list, which arrives after the tab has opened.
        QTRY_VERIFY(!page()->readOnlySharedNames().isEmpty());
        // Read-only by the list even when another ledger is current, and the current one by the session.
        QVERIFY(page()->isReadOnlySharedWriteTarget(QStringLiteral(" 家庭 ")));
        QVERIFY(page()->isReadOnlySharedWriteTarget(QStringLiteral("店铺")));
        // The own ledger can be written to even while the current one is read-only.
        QVERIFY(!page()->isReadOnlySharedWriteTarget(QStringLiteral("私人")));
        // A name of blanks only is no ledger and is not refused here.
        QVERIFY(!page()->isReadOnlySharedWriteTarget(QStringLiteral("  ")));

        awaitTask(manager().updateCurrentLedger(
            QStringLiteral("共享可写"),
            {.ledgerId = 8, .isShared = true, .permission = SharePermission::read, .markDirty = false}));
        // This ledger is not in the served list, so the answer can only come from the permission
        // in the session.
        QVERIFY(page()->isReadOnlySharedWriteTarget(QStringLiteral("共享可写")));
        awaitTask(manager().updateCurrentLedger(
            QStringLiteral("共享可写"),
            {.ledgerId = 8, .isShared = true, .permission = SharePermission::write, .markDirty = false}));
        // The name is the same and only the permission has changed, so the answer follows the
        // session at once, without a reload.
        QVERIFY(!page()->isReadOnlySharedWriteTarget(QStringLiteral("共享可写")));
    }

    void thePickerGetsTheMonthSumsAndShowsTheChosenDay() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        // What the tab holds: only the current ledger's records count at the start.
        home_.entries = {recordPageRecord(1, QStringLiteral("午饭"), 12, kRecordPageToday),
                         recordPageRecord(2, QStringLiteral("旅行的"), 100, kRecordPageToday.addDays(-1),
                                          QStringLiteral("旅行"))};
        // One path serves both kinds of reads: a "date" means a day read, otherwise "start" tells
        // November from the other month. Month replies are held, so the picker can be checked
        // before and after they arrive.
        service().on("GET", kRecordPageRecordPath, [](const FakeRequest& r) {
            if (!r.queryValue(QStringLiteral("date")).isEmpty())
                return FakeReply::envelope(1000, Json::array({recordPageRow(1, "午饭", 12)}));
            if (r.queryValue(QStringLiteral("start")) == u"2026-11-01")
                return FakeReply::envelope(1000, Json::parse(R"([{"record_date": "2026-11-03", "amount": 4},
                    {"record_date": "2026-11-04", "amount": "5"}])"))
                    .held(u"month"_s);
            // Holds two rows for the 3rd, one of them income, a row without a date, which must not
            // be counted, and the 14th, which the tab already knows.
            return FakeReply::envelope(1000, Json::parse(R"([
                {"record_date": "2026-12-03", "amount": 20},
                {"record_date": "2026-12-03", "amount": 5.5, "is_expense": false},
                {"record_date": "", "amount": 7},
                {"record_date": "2026-12-14", "amount": 12, "is_expense": true}
            ])"))
                .held(u"month"_s);
        });
        QVERIFY(openTab());
        // The day's entries have to be in place before the picker opens, as it starts with sums
        // made from them.
        QTRY_COMPARE(home_.changes, 1);

        button(QStringLiteral("recordDate"))->click();
        DailySummaryDatePickerDialog* picker = nullptr;
        QTRY_VERIFY((picker = bed_->find<DailySummaryDatePickerDialog>()));
        QCOMPARE(picker->selectedDate(), kRecordPageToday);
        // An expense of 12 and no income, from the entries the tab holds, as the month reply is
        // still held.
        QCOMPARE(picker->summaries().value(QStringLiteral("2026-12-14")),
                 (DaySummary{Money::fromYuan(12), Money()}));
        // The 100 of the 13th belongs to 旅行 and not to the current ledger, so that day has no sum.
        QVERIFY(!picker->summaries().contains(QStringLiteral("2026-12-13")));
        QCOMPARE(picker->summaries().size(), 1);

        // Waits for the request to be held; releasing earlier would find nothing to release.
        QTRY_COMPARE(service().heldCount(u"month"_s), 1);
        service().release(u"month"_s);
        QTRY_VERIFY(picker->summaries().contains(QStringLiteral("2026-12-03")));
        const FakeRequest month = service().requestsTo(kRecordPageRecordPath).last();
        // The range covers the whole month, from the first to its last day, and names the current
        // ledger.
        QCOMPARE(queryOf(month),
                 (RecordPageQuery{{"start", "2026-12-01"}, {"end", "2026-12-31"}, {"ledger", "私人"}}));
        // A row without "is_expense" is an expense.
        QCOMPARE(picker->summaries().value(QStringLiteral("2026-12-03")),
                 (DaySummary{Money::fromYuan(20), *Money::parse(QStringLiteral("5.5"))}));
        // The 3rd and the 14th. The row with the empty date has added no third entry.
        QCOMPARE(picker->summaries().size(), 2);

        // A month whose reply cannot be read adds nothing, and says nothing.
        picker->goPrevMonth();
        QTRY_COMPARE(service().heldCount(u"month"_s), 1);
        service().release(u"month"_s);
        // The third reply on this path: the day, December and now November.
        QTRY_COMPARE(received(kRecordPageRecordPath), 3);
        QTRY_VERIFY(!picker->isLoading());
        // The first November row is readable and the second has its amount as text. As with a day
        // read, the whole reply is dropped, so the 3rd of November is missing too.
        QCOMPARE(picker->summaries().size(), 2);
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("可选操作失败")).size(), 0);

        picker->goNextMonth();
        // Back in December the click goes to the middle of the cell of the 3rd, and the choice
        // takes effect with the confirm button.
        QTest::mouseClick(picker->grid(), Qt::LeftButton, {},
                          picker->grid()->cellRect(QDate(2026, 12, 3)).center());
        picker->confirmButton()->click();
        QTRY_COMPARE(shownDay(), QStringLiteral("2026-12-03"));
        // A day from the picker starts at midnight, unlike a step back with the arrow, which keeps
        // the time.
        QCOMPARE(page()->selectedDate(), QDateTime(QDate(2026, 12, 3), QTime(0, 0)));
        QTRY_COMPARE(readDays().last(), QStringLiteral("2026-12-03"));
    }

    void withoutAPhoneNothingIsLoaded() {
        bed_->signIn(kRecordPagePhone, QStringLiteral("私人"));
        routeDefaults();
        // The session is signed in, but the tab itself is given an empty phone, and that is what
        // stops it from loading.
        QVERIFY(openTab(QString()));
        // Moving between days works without the service.
        button(QStringLiteral("recordPrevDay"))->click();
        QCOMPARE(page()->selectedDate().date(), kRecordPageToday.addDays(-1));
        // Several event turns give a request that was started by mistake time to be sent.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // Counts requests of the whole bed, so it covers ledger and category reads as well as day
        // reads.
        QCOMPARE(bed_->sentCount(), 0);
    }
};

MOSS_GUI_TEST(TestRecordPage, ui)
#include "test_record_page.moc"
