/*
 * Runs the reminders page over a scripted service and checks its cards, the marking of an item as
 * done, and the empty, failed and retried lists. open() returns after the first load, so tests can
 * read cards at once and poll only for what follows a click. Reading and marking share one path
 * and differ by method. In the list of requests to that path, index 0 is therefore the first read
 * and index 1 the marking that comes after it.
 */
#include "base/spawn.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/archives/acct_reminders_page.h"
#include "ui/kit/app_toast.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctRemindersPagePath = u"/mosstally/api/acct/reminders"_s;

FakeReply acctRemindersPageListReply(const char* list) {
    return FakeReply::envelope(1000, {{"list", Json::parse(list)}});
}

const char* kAcctRemindersPageList = R"([
    {"code":"IT_PREPAY","title":"预缴","detail":"按季预缴","due":"2027-01-15","basis":"个税法","status":" done ","done_at":"2026-12-01 09:00:00"},
    {"code":"ARCHIVE_KEEP","title":"保管","detail":"按年限","due":"—","basis":"办法","status":"TODO"},
    {"title":"无代码","due":"--","status":"DONE"},
    {"code":"X","title":"无截止","basis":"依据甲"}
])";

}  // namespace

// The reminders screen against a scripted service: done states, due texts, the marking and its
// answers, the empty and failed lists.
class TestAcctRemindersPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctRemindersPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // Returns true when the first load has ended, even if it failed; the book type selects the
    // guide text.
    bool open(const QString& bookType = u"FULL"_s) {
        page_ = new AcctRemindersPage(u"13800138000"_s, 42, bookType);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor([this] { return !page_->reminders().isLoading(); }, 5000);
    }
    // Cards are numbered by their position in the list, from 0; the result is null when there is
    // no such card.
    QWidget* card(int i) { return bed_->find<QWidget>(u"reminder_card_%1"_s.arg(i)); }
    QString cardLabel(int i, const QString& name) {
        QLabel* l = card(i)->findChild<QLabel*>(name);
        return l ? l->text() : u"<none>"_s;
    }
    // Matches the whole text and looks at hidden labels too.
    bool shows(const QString& text) {
        for (QLabel* l : page_->findChildren<QLabel*>())
            if (l->text() == text) return true;
        return false;
    }

private slots:
    void init() {
        bed_.emplace();
        service().on("GET", kAcctRemindersPagePath, acctRemindersPageListReply(kAcctRemindersPageList));
        service().on("POST", kAcctRemindersPagePath, FakeReply::envelope(1000, Json::object()));
    }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void cards() {
        QVERIFY(open());
        QCOMPARE(cardLabel(0, u"reminder_status"_s), u"已完成"_s);
        QCOMPARE(cardLabel(0, u"reminder_done_at"_s), u"完成时间：2026-12-01 09:00:00"_s);
        // An item already done offers no button to mark it again.
        QVERIFY(!card(0)->findChild<QPushButton*>(u"reminder_mark_done"_s));
        QCOMPARE(cardLabel(1, u"reminder_due"_s), u"截止：无固定日期（见上方说明）　依据：办法"_s);
        QCOMPARE(cardLabel(1, u"reminder_status"_s), u"未完成"_s);
        // Without a basis the caption stays with nothing after it, and "--" reads as no fixed date
        // just as "—" does.
        QCOMPARE(cardLabel(2, u"reminder_due"_s), u"截止：无固定日期（见上方说明）　依据："_s);
        // Done but without done_at: the time label is left out, not shown empty.
        QCOMPARE(cardLabel(2, u"reminder_done_at"_s), u"<none>"_s);
        QCOMPARE(cardLabel(3, u"reminder_due"_s), u"截止：无固定日期（见上方说明）　依据：依据甲"_s);
        QVERIFY(shows(u"这些都是有“截止日期”的合规动作"_s));
    }

    void markDoneReloads() {
        QVERIFY(open());
        // Counted before the click, so the +1 below is the reload that a successful marking
        // triggers.
        const int reads = service().countOf("GET", kAcctRemindersPagePath);
        QTest::mouseClick(card(1)->findChild<QPushButton*>(u"reminder_mark_done"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已标记为完成并留痕"_s);
        QTRY_COMPARE(service().countOf("GET", kAcctRemindersPagePath), reads + 1);
        QCOMPARE(
            service().requestsTo(kAcctRemindersPagePath)[1].json(),
            Json::parse(
                R"({"phone":"13800138000","ledger_id":42,"code":"ARCHIVE_KEEP","title":"保管","action":"done"})"));
    }

    // An item without a code can still be marked; the body sends code as null instead of dropping
    // the key.
    void markWithoutCodeSendsNull() {
        service().on("GET", kAcctRemindersPagePath, acctRemindersPageListReply(R"([{"title":"无代码"}])"));
        QVERIFY(open());
        QTest::mouseClick(card(0)->findChild<QPushButton*>(u"reminder_mark_done"_s), Qt::LeftButton);
        QTRY_COMPARE(service().countOf("POST", kAcctRemindersPagePath), 1);
        QCOMPARE(
            service().requestsTo(kAcctRemindersPagePath)[1].json(),
            Json::parse(
                R"({"phone":"13800138000","ledger_id":42,"code":null,"title":"无代码","action":"done"})"));
    }

    void markFailedKeepsTheList() {
        service().on("POST", kAcctRemindersPagePath, FakeReply::envelope(2003, nullptr, u"提醒事项不存在"_s));
        QVERIFY(open());
        const int reads = service().countOf("GET", kAcctRemindersPagePath);
        QTest::mouseClick(card(1)->findChild<QPushButton*>(u"reminder_mark_done"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"标记失败：提醒事项不存在"_s);
        // After a refused marking the list is not read again, so the cards stay as they were.
        QCOMPARE(service().countOf("GET", kAcctRemindersPagePath), reads);
    }

    void emptyAndFailed() {
        service().on("GET", kAcctRemindersPagePath, acctRemindersPageListReply("[]"));
        QVERIFY(open(QString()));
        QCOMPARE(bed_->find<QLabel>(u"reminders_empty"_s)->text(), u"本账本当前没有需要提醒的时限事项"_s);
        QVERIFY(bed_->find<QLabel>(u"reminders_empty"_s)->isVisible());
        QVERIFY(shows(acctRemindersGuideBody(QString())));
        // The first reply serves the load started below and fails; the second is kept for the
        // retry button.
        service().onSequence("GET", kAcctRemindersPagePath,
                             {FakeReply::envelope(3816, nullptr, u"未启用"_s),
                              acctRemindersPageListReply(kAcctRemindersPageList)});
        spawn(page_->reminders().load(), u"test"_s);
        QTRY_COMPARE(bed_->find<QLabel>(u"reminders_error"_s)->text(), u"提醒清单获取失败：未启用"_s);
        QVERIFY(bed_->find<QLabel>(u"reminders_error"_s)->isVisible());
        QTest::mouseClick(bed_->find<QPushButton>(u"reminders_retry"_s), Qt::LeftButton);
        // Card 3 is the fourth item, so its presence shows that the retry filled the formerly
        // empty list.
        QTRY_VERIFY(card(3));
    }

    void basicGuideText() {
        QVERIFY(open(u"BASIC"_s));
        // The marked words read bold; no asterisks show.
        QVERIFY(acctRemindersGuideBody(u"BASIC"_s).contains(u"**定额执行期结束后**"_s));
        // Stays empty if no label matches, which makes the bold check below fail.
        QString shown;
        for (QLabel* l : page_->findChildren<QLabel*>())
            if (l->text().contains(u"定额执行期结束后"_s)) shown = l->text();
        QVERIFY(shown.contains(u"<b>定额执行期结束后</b>"_s));
        QVERIFY(!shown.contains(u"**"_s));
    }
};

MOSS_GUI_TEST(TestAcctRemindersPage, ui)
#include "test_acct_reminders_page.moc"
