/*
 * Drives the record page against a real service process, from a typed record to the voucher in its
 * database. The service is started for the class as a whole, while the fixed clock and the page's
 * test bed are made anew before each test. The page reaches the service through the bed; the
 * voucher checks query the service's database by the record's id. The steps must keep their order:
 * record without mapping, mapping saved, record turned into a draft, with the voucher count
 * checked after each.
 */
#include "base/seam.h"
#include "base/spawn.h"
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/record_data_rows.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/ledger/record_day_models.h"
#include "ui/ledger/record_entry_sheet.h"
#include "ui/ledger/record_page.h"
#include "ui/ledger/record_page_views.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

const QString kRecordDraftWaitingPhone = QStringLiteral("13600000036");
const QString kRecordDraftWaitingCategory = QStringLiteral("设备维修");
const QDate kRecordDraftWaitingToday(2026, 3, 14);

}  // namespace

// A business record saved before its category has a subject mapping, on the real local service:
// the toast names the way to its draft, and once the mapping is saved that way takes the waiting
// record into the books as a voucher draft.
class TestRecordDraftWaitingE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    FakeClock clock_{QDateTime(kRecordDraftWaitingToday, QTime(20, 0))};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<PageTestBed> bed_;
    QList<RecordEntry> entries_;
    QPointer<RecordPage> page_;

    RecordDataSection* expenses() const {
        return page_->findChild<RecordDataSection*>(QStringLiteral("recordDataExpenseSection"));
    }
    int vouchersOf(qint64 recordId) const {
        return service_
            .queryValue(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers WHERE source_record_id = ?"),
                        {recordId})
            .toInt();
    }

private slots:
    void initTestCase() { QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output())); }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        // The clock goes in before the bed and comes out after it in cleanup, so the bed and the
        // page it opens live entirely under the fixed time.
        useClock_.emplace(clock_);
        bed_.emplace();
        bed_->pointAt(service_);
    }
    void cleanup() {
        bed_.reset();
        useClock_.reset();
    }

    void theWaitingRecordReachesTheBooksOnceMapped() {
        const ServiceReply login = service_.signInReply(kRecordDraftWaitingPhone);
        const QString token = json::text(login.body, "access_token");
        QVERIFY(!token.isEmpty());
        const qint64 ledgerId =
            service_
                .queryValue(QStringLiteral("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                                           "WHERE u.phone = ? AND l.name = '个体户'"),
                            {kRecordDraftWaitingPhone})
                .toLongLong();
        // toLongLong() gives 0 for a value it cannot convert, so a ledger that was not found stops
        // the test here.
        QVERIFY(ledgerId > 0);
        // Double-entry books kept on the business ledger: what no client screen here sets up.
        awaitTask(service_.stop());
        // The profile row is written straight to the database, and only while the service is down.
        // The token was issued before this restart and is used after it, so a sign-in has to
        // outlive the process.
        QVERIFY(service_.execWhileStopped(
            QStringLiteral("INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, 'FULL', 1)"),
            {ledgerId}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));

        LoginManager& manager = bed_->loginManager();
        signIn(manager, kRecordDraftWaitingPhone, TestSession::tokenOnly(token));
        awaitTask(manager.updateCurrentLedger(QStringLiteral("个体户"), {.markDirty = false}));
        AppContext::instance().bind({});
        page_ = new RecordPage(kRecordDraftWaitingPhone, manager,
                               {entries_, 0, 0, StatsFilter::all, StatsFilter::all},
                               {.entriesChanged = [this](QList<RecordEntry> list) {
                                   // The test plays the page's owner: it keeps the list the page
                                   // reports and hands it back as input. page_ is still null while
                                   // the constructor runs, and null again once the page is
                                   // deleted, hence the check.
                                   entries_ = std::move(list);
                                   if (page_)
                                       page_->setInputs({entries_, 0, 0, StatsFilter::all, StatsFilter::all});
                               }});
        QVERIFY(bed_->open(page_));

        // The record, typed in the entry sheet, before its category has a mapping.
        spawn(page_->showAmountInput(
                  {QStringLiteral("build"), kRecordDraftWaitingCategory, true, std::nullopt}, true),
              QStringLiteral("test"));
        RecordEntrySheet* sheet = nullptr;
        // The macro evaluates this repeatedly until it holds; the assignment inside keeps the
        // latest result, and the null test guards isVisible().
        QTRY_VERIFY((sheet = bed_->find<RecordEntrySheet>()) && sheet->isVisible());
        sheet->amountEdit()->setText(QStringLiteral("260"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(
            bed_->toastText(),
            QStringLiteral(
                "这条流水还没有科目映射：先到「类别 → 科目映射」配置，再在记账页的「数据」里长按这条流水，"
                "选「转为草稿凭证」生成凭证草稿"));
        QTRY_COMPARE(entries_.size(), 1);
        // An id shows that the service has stored the record; a save made without a connection
        // would have none.
        QVERIFY(entries_.first().id);
        const qint64 recordId = *entries_.first().id;
        QCOMPARE(vouchersOf(recordId), 0);

        // The mapping saved afterwards makes no draft by itself.
        Json map = Json::object();
        map["phone"] = json::str(kRecordDraftWaitingPhone);
        map["ledger_id"] = ledgerId;
        // For an expense the subject code takes the debit and the counter code the credit, as the
        // voucher entries at the end show.
        map["rows"] = Json::array({Json{{"category", json::str(kRecordDraftWaitingCategory)},
                                        {"is_expense", 1},
                                        {"subject_code", "504"},
                                        {"counter_subject_code", "101"}}});
        const ServiceReply saved =
            awaitTask(service_.post(QStringLiteral("/mosstally/api/acct/category-map/save"), map, token));
        QVERIFY2(saved.code() == 1000, saved.raw.constData());
        QCOMPARE(vouchersOf(recordId), 0);

        // The way the toast named: the data view, a long press on the record, 转为草稿凭证.
        page_->setShowDataView(true);
        QRect row;
        // The rectangle is fetched anew on each try and kept in row, so the press below uses the
        // one that passed.
        QTRY_VERIFY(
            expenses()->list()->isVisible() &&
            !(row = expenses()->partRect(recordDataRowOfCategory(expenses(), kRecordDraftWaitingCategory),
                                         RecordDataSection::RowPart::row))
                 .isEmpty());
        QWidget* viewport = expenses()->list()->viewport();
        const QPoint at = row.topLeft() + QPoint(40, 20);
        // A context menu event stands in for the long press. It is sent to the viewport because
        // the point is in the viewport's coordinates, and it carries the global position as well.
        QContextMenuEvent press(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &press);
        QPushButton* draft = nullptr;
        QTRY_VERIFY((draft = bed_->find<QPushButton>(QStringLiteral("recordActionDraft"))));
        QTest::mouseClick(draft, Qt::LeftButton);
        QTRY_COMPARE(vouchersOf(recordId), 1);
        // Amounts are stored in millionths, so the 260 typed in the sheet is 260 × 1,000,000 =
        // 260000000. Each entry reads code, debit/credit: 504 is debited and 101 credited by the
        // same sum, so the voucher balances.
        QCOMPARE(service_
                     .queryValue(QStringLiteral(
                                     "SELECT group_concat(line, ';') FROM (SELECT e.subject_code || ' ' || "
                                     "e.debit_micros || '/' || e.credit_micros AS line FROM "
                                     "acct_voucher_entries e JOIN acct_vouchers v ON v.id = e.voucher_id "
                                     "WHERE v.source_record_id = ? ORDER BY e.position)"),
                                 {recordId})
                     .toString(),
                 QStringLiteral("504 260000000/0;101 0/260000000"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("已生成草稿凭证（原附件已一并绑定为凭证附件）"));
    }
};

MOSS_GUI_TEST(TestRecordDraftWaitingE2e, e2e)
#include "test_record_draft_waiting_e2e.moc"
