/*
 * Signs in to a running service, posts entries through its HTTP interface, then opens the record
 * page and checks what it loads back. The entry list makes a round trip: the page hands it out
 * through its callback, the test stores it and passes it in again as input. Entries are saved
 * before the page opens, and the session is bound before the page is built. A fake clock holds
 * today still, so the expected days and sums are constants.
 */
#include "base/seam.h"
#include "core/app/app_context.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/session/login_manager.h"
#include "core/record/record_entry_wire.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/ledger/daily_summary_date_picker.h"
#include "ui/ledger/record_page.h"

#include <QTest>
#include <QToolButton>

namespace {

const QString kRecordPageE2ePhone = QStringLiteral("13600000021");
// Mid-month, so the day before falls in the same month and one month's sums cover both. The date
// strings checked at the end of the test follow from this value and change with it.
const QDate kRecordPageE2eToday(2026, 12, 14);

RecordEntry recordPageE2eEntry(const QString& ledger, QDate day, const char* category, const char* amount,
                               bool isExpense = true) {
    RecordEntry e;
    e.category = QString::fromUtf8(category);
    // Dereferenced directly, so the amount must be text that parses.
    e.amount = *Money::parse(QString::fromLatin1(amount));
    e.date = QDateTime(day, QTime(12, 30));
    e.isExpense = isExpense;
    e.ledger = ledger;
    e.clientRequestId = newRecordRequestId();
    return e;
}

// Keeps order and duplicates, so a comparison checks sequence and count as well as names.
QStringList recordPageE2eCategoriesOf(const QList<RecordEntry>& entries) {
    QStringList out;
    for (const RecordEntry& e : entries) out.append(e.category);
    return out;
}

}  // namespace

// The records tab against the real local service: the day it loads, a move to the day before, and
// the month sums its date picker shows, for the current ledger only.
class TestRecordPageE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Declared before the override that uses it, so it is destroyed after it.
    FakeClock clock_{QDateTime(kRecordPageE2eToday, QTime(20, 0))};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<PageTestBed> bed_;
    QList<RecordEntry> entries_;
    // Becomes null if the page is deleted, which the callback's check relies on.
    QPointer<RecordPage> page_;

    void save(const QString& token, RecordEntry record) {
        const ServiceReply reply = awaitTask(service_.post(
            QStringLiteral("/mosstally/record/save"), recordSaveBody(kRecordPageE2ePhone, record), token));
        // On failure this returns from save alone; the calling test goes on to its next line.
        QVERIFY2(reply.code() == 1000, reply.raw.constData());
    }

private slots:
    void initTestCase() { QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output())); }
    void init() {
        // The clock goes in before the bed is built, and cleanup undoes the two in reverse.
        useClock_.emplace(clock_);
        bed_.emplace();
        bed_->pointAt(service_);
    }
    void cleanup() {
        bed_.reset();
        useClock_.reset();
    }

    void loadsTheDayMovesBackAndSumsTheMonth() {
        const ServiceReply login = service_.signInReply(kRecordPageE2ePhone);
        const QString token = json::text(login.body, "access_token");
        QVERIFY(!token.isEmpty());
        save(token, recordPageE2eEntry(QStringLiteral("私人"), kRecordPageE2eToday, "餐饮", "28.5"));
        save(token, recordPageE2eEntry(QStringLiteral("私人"), kRecordPageE2eToday, "工资", "8600", false));
        // Same day, other ledger: if it leaked in, today's expense would be 528.5 instead of 28.5.
        save(token, recordPageE2eEntry(QStringLiteral("个体户"), kRecordPageE2eToday, "进货", "500"));
        save(token,
             recordPageE2eEntry(QStringLiteral("私人"), kRecordPageE2eToday.addDays(-1), "交通", "36"));
        save(token, recordPageE2eEntry(QStringLiteral("私人"), kRecordPageE2eToday.addDays(-1), "交通", "4"));
        bed_->signIn(kRecordPageE2ePhone, TestSession::tokenOnly(token));
        // What the splash gate does at start: requests carry the session's token.
        AppContext::instance().bind({});

        page_ = new RecordPage(
            kRecordPageE2ePhone, bed_->loginManager(),
            {entries_, 0, 0, StatsFilter::posted, StatsFilter::posted},
            {.entriesChanged = [this](QList<RecordEntry> list) {
                entries_ = std::move(list);
                // page_ is null until the constructor returns, so a call made during construction
                // only stores the list.
                if (page_) page_->setInputs({entries_, 0, 0, StatsFilter::posted, StatsFilter::posted});
            }});
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(recordPageE2eCategoriesOf(entries_), (QStringList{"餐饮", "工资"}));
        QCOMPARE(recordPageE2eCategoriesOf(page_->day().incomeEntries), QStringList{"工资"});
        QTRY_COMPARE(page_->ledgerNames().mid(0, 2), (QStringList{"私人", "个体户"}));

        page_->findChild<QToolButton*>(QStringLiteral("recordPrevDay"))->click();
        QTRY_COMPARE(recordPageE2eCategoriesOf(page_->day().expenseEntries), (QStringList{"交通", "交通"}));
        // The earlier day is added behind today's entries, not swapped for them.
        QCOMPARE(recordPageE2eCategoriesOf(entries_), (QStringList{"餐饮", "工资", "交通", "交通"}));

        page_->findChild<QToolButton*>(QStringLiteral("recordDate"))->click();
        DailySummaryDatePickerDialog* picker = nullptr;
        // The assignment sits inside the retried expression, so the lookup repeats until the
        // dialog exists.
        QTRY_VERIFY((picker = bed_->find<DailySummaryDatePickerDialog>()));
        QTRY_VERIFY(!picker->isLoading() && picker->summaries().contains(QStringLiteral("2026-12-13")));
        // 36 + 4 = 40 spent, with no income that day.
        QCOMPARE(picker->summaries().value(QStringLiteral("2026-12-13")),
                 (DaySummary{Money::fromYuan(40), Money()}));
        // The business ledger's purchase is not in the current ledger's sums.
        QCOMPARE(picker->summaries().value(QStringLiteral("2026-12-14")),
                 (DaySummary{*Money::parse(QStringLiteral("28.5")), Money::fromYuan(8600)}));
        picker->cancelButton()->click();
    }
};

MOSS_GUI_TEST(TestRecordPageE2e, e2e)
#include "test_record_page_e2e.moc"
