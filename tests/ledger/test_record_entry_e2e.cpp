#include "base/seam.h"
#include "base/spawn.h"
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/record/record_entry_wire.h"
#include "core/record/record_save.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/record_entry_sheet.h"
#include "ui/ledger/record_page.h"
#include "ui/park/game_settlement_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kRecordEntryE2ePhone = QStringLiteral("13600000022");

}  // namespace

// The main road against the real local service: a record typed into the entry sheet is saved,
// the park's result opens once, the record is in the day's list after a reload, and the same body
// sent again with its request id stores nothing and earns nothing.
class TestRecordEntryE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<PageTestBed> bed_;
    QList<RecordEntry> entries_;
    int gamificationShown_ = 0;
    QPointer<RecordPage> page_;

    RecordPage* makePage() {
        page_ = new RecordPage(
            kRecordEntryE2ePhone, bed_->loginManager(),
            {entries_, 0, 0, StatsFilter::posted, StatsFilter::posted},
            {.entriesChanged =
                 [this](QList<RecordEntry> list) {
                     entries_ = std::move(list);
                     if (page_) page_->setInputs({entries_, 0, 0, StatsFilter::posted, StatsFilter::posted});
                 },
             .gamificationShown = [this] { ++gamificationShown_; }});
        return page_;
    }
    int storedRecords() {
        return service_
            .queryValue(QStringLiteral("SELECT COUNT(*) FROM records r JOIN users u ON u.id = r.user_id "
                                       "WHERE u.phone = ?"),
                        {kRecordEntryE2ePhone})
            .toInt();
    }

private slots:
    void initTestCase() { QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output())); }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace();
        bed_->pointAt(service_);
    }
    void cleanup() { bed_.reset(); }

    void savesShowsTheResultOnceAndNeverTwice() {
        const ServiceReply login = service_.signInReply(kRecordEntryE2ePhone);
        const QString token = json::text(login.body, "access_token");
        QVERIFY(!token.isEmpty());
        bed_->signIn(kRecordEntryE2ePhone, TestSession::tokenOnly(token));
        AppContext::instance().bind({});

        QVERIFY(bed_->open(makePage()));
        QTRY_COMPARE(page_->ledgerNames().mid(0, 2), (QStringList{"私人", "个体户"}));
        spawn(page_->showAmountInput(
                  {QStringLiteral("restaurant"), QStringLiteral("餐饮"), true, std::nullopt}, true),
              QStringLiteral("test"));
        RecordEntrySheet* sheet = nullptr;
        QTRY_VERIFY((sheet = bed_->find<RecordEntrySheet>()));
        sheet->amountEdit()->setText(QStringLiteral("28.5"));
        sheet->saveButton()->click();

        // The first expense: the celebration, then the result.
        AchievementCelebration* celebration = nullptr;
        QTRY_VERIFY((celebration = bed_->find<AchievementCelebration>()));
        QCOMPARE(celebration->names(), QStringList{"首笔支出"});
        QTest::mouseClick(celebration, Qt::LeftButton, {}, QPoint(10, 10));
        GameSettlementDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = bed_->find<GameSettlementDialog>()));
        QCOMPARE(dialog->xpLabel()->text(), QStringLiteral("+10 经验"));
        QCOMPARE(dialog->coinsLabel()->text(), QStringLiteral("+50 金币"));
        QCOMPARE(dialog->streakLabel()->text(), QStringLiteral("连续 1 天"));
        QCOMPARE(gamificationShown_, 0);
        dialog->closeButton()->click();
        QTRY_COMPARE(gamificationShown_, 1);
        QCOMPARE(entries_.size(), 1);
        const RecordEntry saved = entries_.first();
        QVERIFY(saved.id.value_or(0) > 0);

        // A new tab reads the day from the service.
        entries_.clear();
        bed_->navigator()->replaceAll(makePage());
        QTRY_COMPARE(entries_.size(), 1);
        QCOMPARE(entries_.first().id, saved.id);
        QCOMPARE(entries_.first().amount, *Money::parse(QStringLiteral("28.5")));
        QCOMPARE(entries_.first().clientRequestId, saved.clientRequestId);
        QCOMPARE(page_->day().expenseEntries.size(), 1);

        // The same body with its request id, as a queued upload would send it: the first id, no
        // second record, and nothing for a second dialog.
        const RecordSaveOutcome again =
            awaitTask(postRecordSave(recordSaveBody(kRecordEntryE2ePhone, saved)));
        QVERIFY(again.ok);
        QCOMPARE(again.id, saved.id);
        QVERIFY(!again.gamification);
        QCOMPARE(storedRecords(), 1);
    }
};

MOSS_GUI_TEST(TestRecordEntryE2e, e2e)
#include "test_record_entry_e2e.moc"
