/*
 * Drives the records page against a real service process: two expenses are saved over HTTP, then
 * one is edited and the other deleted through clicks on their rows. The outcome is checked on both
 * sides, by SQL on the service's records and by the list that the page reports. The page reports
 * its list through entriesChanged, the test keeps it in entries_, and rebuild() passes it back
 * through setInputs, so the test can empty the list and ask for a new read. The service runs for
 * the whole test case, while the clock override and the page bed are made anew for each test.
 */
#include "base/seam.h"
#include "core/app/app_context.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/session/login_manager.h"
#include "core/record/record_entry_wire.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/record_data_rows.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/ledger/record_day_models.h"
#include "ui/ledger/record_page.h"
#include "ui/ledger/record_page_views.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

const QString kRecordEntryRowsE2ePhone = QStringLiteral("13600000035");
const QDate kRecordEntryRowsE2eToday(2026, 12, 14);

// Money::parse is dereferenced without a check, so amount has to be a text it accepts, such as
// "28.5". The test later looks for both rows in the expense section although isExpense isn't set
// here, so it leans on the default of RecordEntry.
RecordEntry recordEntryRowsE2eEntry(const char* category, const char* amount) {
    RecordEntry e;
    e.category = QString::fromUtf8(category);
    e.amount = *Money::parse(QString::fromLatin1(amount));
    e.date = QDateTime(kRecordEntryRowsE2eToday, QTime(12, 30));
    e.clientRequestId = newRecordRequestId();
    return e;
}

// One text per entry in list order, with two decimals: 28.5 under 餐饮 becomes "餐饮 28.50". Comparing
// these texts also checks the order of the list.
QStringList shown(const QList<RecordEntry>& entries) {
    QStringList out;
    for (const RecordEntry& e : entries) out.append(e.category + QLatin1Char(' ') + formatFixed(e.amount, 2));
    return out;
}

}  // namespace

// A record edited and another deleted from the records tab's rows on the real local service: the
// service keeps the change, and the day read again shows what it keeps.
class TestRecordEntryRowsE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // 20:00 on the day that both entries carry at 12:30, so they belong to the current day and lie
    // in its past.
    FakeClock clock_{QDateTime(kRecordEntryRowsE2eToday, QTime(20, 0))};
    // Optional, as is bed_, so that init() and cleanup() set their lifetimes: the override is in
    // place before the bed is built and goes after it.
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<PageTestBed> bed_;
    QList<RecordEntry> entries_;
    // Stays the same while rebuild() merely echoes a list back; raising it asks the page to read
    // the day again.
    int refreshTick_ = 0;
    QPointer<RecordPage> page_;

    void rebuild() {
        if (page_) page_->setInputs({entries_, refreshTick_, 0, StatsFilter::all, StatsFilter::all});
    }
    RecordDataSection* expenses() const {
        return page_->findChild<RecordDataSection*>(QStringLiteral("recordDataExpenseSection"));
    }
    // The rectangle is in the coordinates of the list's viewport. It is worked out at each call,
    // since rows can move when the list changes.
    QRect rowRect(const QString& category) {
        return expenses()->partRect(recordDataRowOfCategory(expenses(), category),
                                    RecordDataSection::RowPart::row);
    }

private slots:
    // The process and its records are shared by the whole test case, so the row count checked near
    // the end holds as long as no other test leaves records behind.
    void initTestCase() { QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output())); }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        useClock_.emplace(clock_);
        bed_.emplace();
        // Has to come before the sign-in and the opening of the page, so that their requests go to
        // the real process.
        bed_->pointAt(service_);
    }
    void cleanup() {
        bed_.reset();
        useClock_.reset();
    }

    void editAndDeleteReachTheServiceAndSurviveAReload() {
        const ServiceReply login = service_.signInReply(kRecordEntryRowsE2ePhone);
        const QString token = json::text(login.body, "access_token");
        QVERIFY(!token.isEmpty());
        // Saved before the page exists and straight over HTTP, so the page, which starts with an
        // empty list, has to fetch them itself.
        for (const RecordEntry& record :
             {recordEntryRowsE2eEntry("餐饮", "28.5"), recordEntryRowsE2eEntry("交通", "6")}) {
            const ServiceReply saved =
                awaitTask(service_.post(QStringLiteral("/mosstally/record/save"),
                                        recordSaveBody(kRecordEntryRowsE2ePhone, record), token));
            QVERIFY2(saved.code() == 1000, saved.raw.constData());
        }
        bed_->signIn(kRecordEntryRowsE2ePhone, TestSession::tokenOnly(token));
        AppContext::instance().bind({});

        page_ = new RecordPage(kRecordEntryRowsE2ePhone, bed_->loginManager(),
                               {entries_, 0, 0, StatsFilter::all, StatsFilter::all},
                               {.entriesChanged = [this](QList<RecordEntry> list) {
                                   entries_ = std::move(list);
                                   rebuild();
                               }});
        QVERIFY(bed_->open(page_));
        page_->setShowDataView(true);
        QTRY_COMPARE(shown(entries_), (QStringList{"餐饮 28.50", "交通 6.00"}));
        // Loaded is not yet laid out: a click can be aimed at a row once its rectangle is no
        // longer empty.
        QTRY_VERIFY(expenses()->list()->isVisible() && !rowRect(QStringLiteral("交通")).isEmpty());
        // Kept from before the edit, to show later that the same record was changed and no new one
        // made.
        const qint64 lunchId = *entries_.first().id;

        // Edit: a tap on the row, a new amount and description, "保存修改".
        QWidget* viewport = expenses()->list()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          rowRect(QStringLiteral("餐饮")).topLeft() + QPoint(40, 20));
        QLineEdit* amount = nullptr;
        // The macro evaluates the expression again until it holds, so the assignment leaves the
        // editor in amount as soon as it appears.
        QTRY_VERIFY((amount = bed_->find<QLineEdit>(QStringLiteral("recordEditAmount"))));
        amount->setText(QStringLiteral("32"));
        bed_->find<QLineEdit>(QStringLiteral("recordEditDescription"))->setText(QStringLiteral("晚饭"));
        QTest::mouseClick(bed_->find<QPushButton>(QStringLiteral("recordEditSave")), Qt::LeftButton);
        // The column holds millionths, so 32 is stored as 32 * 1,000,000 = 32000000.
        QTRY_COMPARE(
            service_.queryValue(QStringLiteral("SELECT amount_micros FROM records WHERE id = ?"), {lunchId})
                .toLongLong(),
            32000000LL);

        // Delete: the long press (right click), "删除", then "删除" in the question.
        const QRect transport = rowRect(QStringLiteral("交通"));
        const QPoint at = transport.topLeft() + QPoint(40, 20);
        QContextMenuEvent press(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        // sendEvent delivers at once and takes no ownership, so the event can live on the stack.
        QApplication::sendEvent(viewport, &press);
        QPushButton* remove = nullptr;
        QTRY_VERIFY((remove = bed_->find<QPushButton>(QStringLiteral("recordActionDelete"))));
        QTest::mouseClick(remove, Qt::LeftButton);
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = bed_->find<QPushButton>(QStringLiteral("recordDeleteConfirm"))));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM records")).toInt(), 1);
        // Compared without waiting, so it relies on the page having dropped the row by the time
        // the service has.
        QCOMPARE(shown(entries_), QStringList{"餐饮 32.00"});

        // The day read again from a list that forgot everything shows what the service keeps.
        entries_.clear();
        ++refreshTick_;
        rebuild();
        QTRY_COMPARE(shown(entries_), QStringList{"餐饮 32.00"});
        QCOMPARE(entries_.first().description, QStringLiteral("晚饭"));
        QCOMPARE(entries_.first().id, std::optional<qint64>(lunchId));
        // An empty toast shows that neither the edit nor the delete raised a notice.
        QCOMPARE(bed_->toastText(), QString());
    }
};

MOSS_GUI_TEST(TestRecordEntryRowsE2e, e2e)
#include "test_record_entry_rows_e2e.moc"
