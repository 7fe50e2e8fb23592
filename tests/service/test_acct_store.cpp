#include "held_spare_threads.h"
#include "service_harness.h"
#include "service/acct/store/book_store.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/period_store.h"
#include "service/acct/store/voucher_store.h"
#include "service/server/spare_threads.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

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

    // One line as the books read it, as text, so that a difference shows whole.
    static QString lineText(const accounting::PostedLine& l) {
        return QStringLiteral("%1 %2 #%3.%4 %5 %6 %7 %8/%9 %10 %11 %12")
            .arg(l.date.toString(Qt::ISODate), l.postedAt, QString::number(l.voucherId),
                 QString::number(l.position), l.voucherNo, l.subjectCode, l.summary,
                 QString::number(l.debit.micros()), QString::number(l.credit.micros()), l.source,
                 accounting::voucherStatusText(l.status),
                 l.reversalOf ? QString::number(*l.reversalOf) : QStringLiteral("-"));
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
    // The lines of a few subjects (a journal's) come with their vouchers' heads: only this ledger's, of
    // the year (and month) asked, of vouchers in the books, an entry without a summary of its own
    // reading as its voucher's; alike whether their vouchers are looked up one by one (a few lines of
    // a year) or the period's heads are walked (many lines, or a month), which hands them over in
    // booking order (day, posting time, voucher, place in it). Generated vouchers whose truth is
    // known as they are made.
    void subjectLinesInBookingOrder_data() {
        QTest::addColumn<int>("vouchers");
        QTest::addColumn<int>("month");
        // The months the vouchers fall in; every month when empty.
        QTest::addColumn<QList<int>>("months");
        // Voucher ids far apart, as a ledger's are among many busy ones.
        QTest::addColumn<bool>("spread");
        // Past the lines looked up one by one: each voucher has about 1.2 lines of this ledger on them.
        const int many = int(accounting::store::kBookLinesLookedUpAtMost) * 3 / 2;
        QTest::newRow("few lines of a year") << 150 << 0 << QList<int>() << false;
        QTest::newRow("many lines of a year") << many << 0 << QList<int>() << false;
        QTest::newRow("a month of many") << many << 3 << QList<int>() << false;
        QTest::newRow("a month of few") << 150 << 3 << QList<int>() << false;
        // A year's heads are read a month at a time at once: months without a voucher between
        // those with many, and the year's first and last months alone.
        QTest::newRow("many lines of some months") << many << 0 << QList<int>{2, 3, 7, 10} << false;
        QTest::newRow("many lines at the year's ends") << many << 0 << QList<int>{1, 12} << false;
        QTest::newRow("many lines of one month") << many << 0 << QList<int>{5} << false;
        QTest::newRow("many lines, ids far apart") << many << 0 << QList<int>() << true;
        QTest::newRow("a month of many, ids far apart") << many << 7 << QList<int>() << true;
    }
    void subjectLinesInBookingOrder() {
        QFETCH(int, vouchers);
        QFETCH(int, month);
        QFETCH(QList<int>, months);
        QFETCH(bool, spread);
        const qint64 other =
            service_->businessLedgerWithFullBooks(service_->addUser(QStringLiteral("13800000002")));
        const QStringList asked{QStringLiteral("112"), QStringLiteral("11201"), QStringLiteral("11202")};
        const QStringList codes = asked + QStringList{QStringLiteral("501"), QStringLiteral("101")};
        // With a status no release writes, which the books pass over as out of them.
        const QStringList statuses{QStringLiteral("POSTED"), QStringLiteral("REVERSED"),
                                   QStringLiteral("DRAFT"), QStringLiteral("AUDITED"),
                                   QStringLiteral("posted")};
        QRandomGenerator random(20261217);
        QStringList expected;
        std::vector<std::tuple<QDate, QString, qint64, int, QString>> order;
        {
            Database::Transaction transaction(db(), Database::Transaction::Grouping::alone);
            for (int n = 0; n < vouchers; ++n) {
                const qint64 ledger = random.bounded(5) == 0 ? other : ledger_;
                const int year = random.bounded(8) == 0 ? 2025 : 2026;
                const int monthOf =
                    months.isEmpty() ? int(random.bounded(1, 13)) : months[int(random.bounded(months.size()))];
                const QDate day(year, monthOf, int(random.bounded(1, 29)));
                const QString status = statuses[int(random.bounded(7)) % 5];
                // A few posting times a day, so that vouchers of one day and time fall back on their ids.
                const QString postedAt =
                    day.toString(Qt::ISODate) + QStringLiteral(" %1:00:00").arg(9 + random.bounded(3));
                const QString number = QStringLiteral("记-%1").arg(n, 4, 10, QLatin1Char('0'));
                const QVariant reversalOf = random.bounded(10) == 0 ? QVariant(qint64(n)) : QVariant();
                const QVariant givenId = spread ? QVariant(qint64(n + 1) * 100003) : QVariant();
                const qint64 id =
                    db().run(QStringLiteral(
                                 "INSERT INTO acct_vouchers (id, ledger_id, voucher_no, voucher_date, year, "
                                 "month, status, source, summary, posted_at, reversal_of) VALUES "
                                 "(?, ?, ?, ?, ?, ?, ?, 'manual', '凭证摘要', ?, ?)"),
                             {givenId, ledger, number, day.toString(Qt::ISODate), year, day.month(), status,
                              postedAt, reversalOf})
                        .lastInsertId()
                        .toLongLong();
                // Two or three lines, written last place first.
                const int count = 2 + int(random.bounded(2));
                for (int position = count - 1; position >= 0; --position) {
                    const QString code = codes[int(random.bounded(codes.size()))];
                    const QString summary =
                        random.bounded(4) == 0 ? QStringLiteral(" ") : QStringLiteral("行%1").arg(position);
                    const qint64 micros = qint64(random.bounded(1, 100000)) * 10000;
                    db().run(QStringLiteral(
                                 "INSERT INTO acct_voucher_entries (voucher_id, position, summary, "
                                 "subject_code, debit_micros, credit_micros) VALUES (?, ?, ?, ?, ?, ?)"),
                             {id, position, summary, code, position == 0 ? micros : 0,
                              position == 0 ? 0 : micros});
                    if (ledger != ledger_ || year != 2026 || (month && day.month() != month) ||
                        (status != u"POSTED" && status != u"REVERSED") || !asked.contains(code))
                        continue;
                    accounting::PostedLine line;
                    line.date = day;
                    line.postedAt = postedAt;
                    line.voucherId = id;
                    line.voucherNo = number;
                    line.source = QStringLiteral("manual");
                    line.status = *accounting::voucherStatusFromText(status);
                    if (reversalOf.isValid()) line.reversalOf = reversalOf.toLongLong();
                    line.position = position;
                    line.subjectCode = code;
                    line.summary = summary.trimmed().isEmpty() ? QStringLiteral("凭证摘要") : summary;
                    (position == 0 ? line.debit : line.credit) = Money::fromMicros(micros);
                    order.emplace_back(day, postedAt, id, position, lineText(line));
                }
            }
            transaction.commit();
        }
        std::sort(order.begin(), order.end());
        for (const auto& entry : order) expected << std::get<4>(entry);
        QVERIFY(expected.size() > 5);
        // The ledger's lines on the subjects, of any year or status: how the store chooses its way.
        const int onSubjects =
            db().value(QStringLiteral("SELECT COUNT(*) FROM acct_voucher_entries WHERE ledger_id = ? AND "
                                      "subject_code IN ('112', '11201', '11202')"),
                       {ledger_})
                .toInt();
        const bool walked = month || onSubjects > int(accounting::store::kBookLinesLookedUpAtMost);
        QCOMPARE(walked, month || vouchers > 1000);

        accounting::store::BookRead read;
        if (month) read.month = month;
        read.heads = true;
        read.codes = asked;
        const auto readLines = [&] {
            std::vector<accounting::PostedLine> lines = accounting::store::linesForBook(db(), ledger_, 2026, read);
            // Looked up one by one, the lines come by subject and voucher: the engine orders them.
            if (!walked)
                std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
                    return std::tie(a.date, a.postedAt, a.voucherId, a.position) <
                           std::tie(b.date, b.postedAt, b.voucherId, b.position);
                });
            QStringList got;
            for (const accounting::PostedLine& line : lines)
                if (line.voucherId != 0) got << lineText(line);
            return got;
        };
        // With the spare threads idle, a year's reads are split among them; with all of them busy,
        // the reading thread reads alone.
        SpareThreads::shared().waitUntilIdle();
        QCOMPARE(readLines(), expected);
        const HeldSpareThreads held;
        QCOMPARE(readLines(), expected);
    }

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
