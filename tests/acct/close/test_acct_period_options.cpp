/*
 * Calls the four period-list functions directly with a fixed current year or date and an optional
 * books' start, and compares the whole list each returns, order included. No service or clock
 * takes part, so the results depend on the arguments alone. Report lists and bank lists are
 * checked side by side because they end at different points.
 */
#include "core/acct/close/acct_bank_reconciliation.h"
#include "core/acct/reports/acct_report_controller.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The periods the report screen and the bank statement offer, as tables: none before the books'
// start once it is known, the same periods as before while it is not.
class TestAcctPeriodOptions : public QObject {
    Q_OBJECT

private slots:
    void reportYears_data() {
        QTest::addColumn<int>("startYear");
        QTest::addColumn<QList<int>>("years");
        QTest::newRow("start unknown") << 0 << QList<int>{2021, 2022, 2023, 2024, 2025, 2026};
        QTest::newRow("started long ago") << 2015 << QList<int>{2021, 2022, 2023, 2024, 2025, 2026};
        QTest::newRow("started last year") << 2025 << QList<int>{2025, 2026};
        QTest::newRow("starts this year") << 2026 << QList<int>{2026};
        // A start beyond the current year still yields one entry: with 2026 as the current year
        // and a start in 2027, the list is 2027 alone, not empty.
        QTest::newRow("starts next year") << 2027 << QList<int>{2027};
    }
    void reportYears() {
        QFETCH(int, startYear);
        QFETCH(QList<int>, years);
        // A year of 0 in the table stands for an unknown start and becomes nullopt.
        const std::optional<AcctBooksStart> start =
            startYear ? std::optional(AcctBooksStart{.year = startYear, .month = 6}) : std::nullopt;
        QCOMPARE(acctReportYearOptions(2026, start), years);
    }

    void months_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<bool>("startKnown");
        QTest::addColumn<QList<int>>("reportMonths");
        QTest::addColumn<QList<int>>("bankMonths");
        const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        QTest::newRow("start year, start unknown") << 2025 << false << all << all;
        QTest::newRow("start year") << 2025 << true << QList<int>{6, 7, 8, 9, 10, 11, 12}
                                    << QList<int>{6, 7, 8, 9, 10, 11, 12};
        // Today is fixed at 2026-03-10, so the bank list ends at month 3 while the report list
        // runs to 12.
        QTest::newRow("a later year, up to today's month") << 2026 << true << all << QList<int>{1, 2, 3};
    }
    void months() {
        QFETCH(int, year);
        QFETCH(bool, startKnown);
        QFETCH(QList<int>, reportMonths);
        QFETCH(QList<int>, bankMonths);
        const std::optional<AcctBooksStart> start =
            startKnown ? std::optional(AcctBooksStart{.year = 2025, .month = 6}) : std::nullopt;
        QCOMPARE(acctReportMonthOptions(year, start), reportMonths);
        QCOMPARE(acctBankMonthOptions(year, QDate(2026, 3, 10), start), bankMonths);
    }

    void bankYears() {
        const QDate today(2026, 3, 10);
        // Bank years come newest first, the reverse of the report years.
        QCOMPARE(acctBankYearOptions(today), (QList<int>{2026, 2025}));
        QCOMPARE(acctBankYearOptions(today, AcctBooksStart{.year = 2025, .month = 6}), (QList<int>{2026, 2025}));
        QCOMPARE(acctBankYearOptions(today, AcctBooksStart{.year = 2026, .month = 1}), (QList<int>{2026}));
    }
};

MOSS_TEST(TestAcctPeriodOptions, unit)
#include "test_acct_period_options.moc"
