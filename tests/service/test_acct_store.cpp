#include "service_harness.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/period_store.h"
#include "service/acct/store/voucher_store.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

// The accounting stores on a temporary database: what they write reads back the same, by column.
class TestAcctStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }

    accounting::Voucher draft(const QDate& day, const QString& number,
                              std::optional<qint64> record = std::nullopt) {
        accounting::Voucher v;
        v.voucherNo = number;
        v.date = day;
        v.source = record ? accounting::kRecordSource : QStringLiteral("manual");
        v.sourceRecordId = record;
        v.summary = QStringLiteral("摘要");
        return v;
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        ledger_ = service_->businessLedgerWithFullBooks(service_->addUser(QStringLiteral("13800000001")));
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void chartIsSeededOnceAndReadBack() {
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
        const accounting::Chart chart = accounting::store::chartOf(db(), ledger_);
        QCOMPARE(chart.subjects().size(), size_t(30));
        QVERIFY(accounting::store::hasSubject(db(), ledger_, QStringLiteral("101")));
        QCOMPARE(accounting::store::subjectName(db(), ledger_, QStringLiteral("101")),
                 QStringLiteral("现金"));
        db().run(QStringLiteral("UPDATE acct_subjects SET is_active = 0 WHERE ledger_id = ? AND code = '161'"),
                 {ledger_});
        const accounting::Chart changed = accounting::store::chartOf(db(), ledger_);
        QVERIFY(!changed.find(u"161")->isActive);
        QVERIFY(changed.find(u"101")->isLeaf);
        QCOMPARE(changed.find(u"152")->direction, QStringLiteral("CREDIT"));
    }

    void voucherRoundTripInCents() {
        accounting::Voucher v = draft(QDate(2026, 3, 5), QStringLiteral("记-0001"), 42);
        v.id = accounting::store::insertVoucher(db(), ledger_, v);
        const std::vector<accounting::Entry> entries{
            {QStringLiteral("买纸"), QStringLiteral("504"), Money::fromCents(12345), Money()},
            {QStringLiteral("买纸"), QStringLiteral("101"), Money(), Money::fromCents(12345)}};
        accounting::store::replaceEntries(db(), ledger_, v.id, entries);

        const std::optional<accounting::Voucher> read = accounting::store::voucherOf(db(), ledger_, v.id);
        QVERIFY(read);
        QCOMPARE(read->voucherNo, QStringLiteral("记-0001"));
        QCOMPARE(read->date, QDate(2026, 3, 5));
        QCOMPARE(read->status, accounting::VoucherStatus::draft);
        QCOMPARE(read->sourceRecordId, std::optional<qint64>(42));
        QCOMPARE(accounting::store::voucherOfRecord(db(), ledger_, 42)->id, v.id);
        QVERIFY(!accounting::store::voucherOf(db(), ledger_ + 1, v.id));
        const std::vector<accounting::Entry> back = accounting::store::entriesOf(db(), v.id);
        QCOMPARE(back.size(), size_t(2));
        QCOMPARE(back[0].debit, Money::fromCents(12345));
        QCOMPARE(back[1].credit, Money::fromCents(12345));
        QCOMPARE(back[1].subjectCode, QStringLiteral("101"));

        // Moved to April: the head follows, the entries are replaced whole.
        v.date = QDate(2026, 4, 1);
        v.voucherNo = QStringLiteral("记-0009");
        accounting::store::updateVoucherHead(db(), v);
        accounting::store::replaceEntries(db(), ledger_, v.id, {entries[1], entries[0], entries[0]});
        QCOMPARE(accounting::store::numbersOfMonth(db(), ledger_, {2026, 3}), QStringList());
        QCOMPARE(accounting::store::numbersOfMonth(db(), ledger_, {2026, 4}),
                 QStringList{QStringLiteral("记-0009")});
        QCOMPARE(accounting::store::entriesOf(db(), v.id).size(), size_t(3));

        accounting::store::deleteVoucher(db(), v.id);
        QCOMPARE(accounting::store::voucherCount(db(), ledger_), 0);
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_voucher_entries")).toInt(), 0);
    }

    void listFiltersAndPages() {
        for (int i = 1; i <= 5; ++i)
            accounting::store::insertVoucher(
                db(), ledger_,
                draft(QDate(2026, i <= 3 ? 3 : 4, i),
                      voucherNumber(accounting::Period{2026, i <= 3 ? 3 : 4}, i)));
        db().run(QStringLiteral("UPDATE acct_vouchers SET status = 'POSTED' WHERE voucher_no = '记-202603-0002'"));
        QCOMPARE(accounting::store::countVouchers(db(), ledger_, {}), 5);
        QCOMPARE(accounting::store::countVouchers(db(), ledger_, {2026, 3, QString()}), 3);
        QCOMPARE(accounting::store::countVouchers(db(), ledger_,
                                                  {std::nullopt, std::nullopt, QStringLiteral("POSTED")}),
                 1);
        const std::vector<accounting::Voucher> second =
            accounting::store::pageOfVouchers(db(), ledger_, {}, 2, 2);
        QCOMPARE(second.size(), size_t(2));
        QCOMPARE(second[0].voucherNo, QStringLiteral("记-202603-0003"));
        QCOMPARE(second[1].date, QDate(2026, 4, 4));
    }

    // A status the engine does not know is a broken file, not a draft.
    void unknownStatusIsAnError() {
        const qint64 id = accounting::store::insertVoucher(
            db(), ledger_, draft(QDate(2026, 3, 5), QStringLiteral("记-0001")));
        db().run(QStringLiteral("UPDATE acct_vouchers SET status = 'LOST' WHERE id = ?"), {id});
        QVERIFY_THROWS_EXCEPTION(DatabaseError, accounting::store::voucherOf(db(), ledger_, id));
    }

    void attachmentsBindOnceInOrder() {
        const qint64 id = accounting::store::insertVoucher(
            db(), ledger_, draft(QDate(2026, 3, 5), QStringLiteral("记-0001")));
        QVERIFY(accounting::store::bindAttachment(db(), id, 9));
        QVERIFY(accounting::store::bindAttachment(db(), id, 3));
        QVERIFY(!accounting::store::bindAttachment(db(), id, 9));
        // Bound within one second: the id decides.
        QCOMPARE(accounting::store::boundAttachments(db(), id), (QList<qint64>{3, 9}));
    }

    void periodsCloseByMonth() {
        QVERIFY(!accounting::store::isClosed(db(), ledger_, {2026, 3}));
        db().run(QStringLiteral("INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 3, 1), "
                                "(?, 2026, 4, 0)"),
                 {ledger_, ledger_});
        QVERIFY(accounting::store::isClosed(db(), ledger_, {2026, 3}));
        QVERIFY(!accounting::store::isClosed(db(), ledger_, {2026, 4}));
        QCOMPARE(accounting::store::closedMonths(db(), ledger_, 2026), QSet<int>{3});
        QCOMPARE(accounting::store::closedMonths(db(), ledger_, 2025), QSet<int>());
    }
};

MOSS_TEST(TestAcctStore, unit)
#include "test_acct_store.moc"
