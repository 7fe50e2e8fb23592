#include "support/test_registry.h"
#include "support/wheel_turn.h"
#include "ui/acct/books/acct_trial_balance_table.h"
#include "ui/kit/table_kit.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// `count` subjects with a debit opening each, balanced by one credit row.
acct_trial::Columns acctTrialTableRows(int count) {
    acct_trial::Columns columns;
    for (int i = 0; i < count; ++i) {
        acct_trial::Row row{u"%1 科目"_s.arg(101 + i), {}};
        row.amounts[0] = Money::fromCents(10000);
        columns.rows.append(row);
        columns.totals[0] = columns.totals[0] + row.amounts[0];
    }
    acct_trial::Row credit{u"301 实收资本"_s, {}};
    credit.amounts[1] = columns.totals[0];
    credit.amounts[2] = Money::fromCents(-500);
    columns.totals[1] = credit.amounts[1];
    columns.totals[2] = credit.amounts[2];
    columns.rows.append(credit);
    return columns;
}

}  // namespace

// The trial balance's table: the fixed subject column scrolls down with the amount block whichever
// is wheeled, the header groups the pairs, and a side's sign shows as text in the table's colour.
class TestAcctTrialTable : public QObject {
    Q_OBJECT

private slots:
    void subjectColumnFollowsTheAmounts() {
        AcctTrialBalanceTable table;
        table.resize(360, 420);
        table.setColumns(acctTrialTableRows(12));
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        auto* subjects = table.findChild<QTableView*>(u"trial_subjects"_s);
        QVERIFY(subjects);
        QScrollBar* down = table.body()->verticalScrollBar();
        QTRY_VERIFY(down->maximum() > 0);
        QCOMPARE(subjects->verticalScrollBar()->maximum(), down->maximum());

        // The wheel over the amounts moves the subjects too, and the other way round.
        QVERIFY(turnWheel(table.body()->viewport(), table.body()->viewport()->rect().center()));
        QVERIFY(down->value() > 0);
        QCOMPARE(subjects->verticalScrollBar()->value(), down->value());
        const int moved = down->value();
        QVERIFY(turnWheel(subjects->viewport(), subjects->viewport()->rect().center(), 1));
        QVERIFY(down->value() < moved);
        QCOMPARE(subjects->verticalScrollBar()->value(), down->value());
    }

    void headerAndCells() {
        AcctTrialBalanceTable table;
        table.setColumns(acctTrialTableRows(1));
        auto* amounts = qobject_cast<QTableView*>(table.body());
        QVERIFY(amounts);
        auto* header = qobject_cast<GroupedHeaderView*>(amounts->horizontalHeader());
        QVERIFY(header);
        QCOMPARE(header->sizeHint().height(), 2 * AcctTrialBalanceTable::kHeaderRow);
        QCOMPARE(header->groupOf(1)->title, u"期初余额"_s);
        QCOMPARE(header->groupOf(4)->title, u"本期发生额"_s);
        QCOMPARE(header->groupOf(6)->title, u"期末余额"_s);
        QCOMPARE(header->sectionSize(1), AcctTrialBalanceTable::kAmountWidth);
        QCOMPARE(amounts->rowHeight(0), AcctTrialBalanceTable::kBodyRow);

        const QList<QStringList> texts = table.bodyTexts();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts[1], (QStringList{u"301 实收资本"_s, QString(), u"100.00"_s, u"-5.00"_s, QString(),
                                        QString(), QString()}));
        QCOMPARE(texts[2].first(), u"合计"_s);
        // A negative side keeps the table's colour; the totals row is bold on its band.
        QAbstractItemModel* model = amounts->model();
        QVERIFY(model->index(1, 3).data(table_roles::kPlainSign).toBool());
        QVERIFY(model->index(2, 1).data(table_roles::kTotals).toBool());
        QVERIFY(model->index(2, 1).data(Qt::BackgroundRole).isValid());
    }
};

MOSS_GUI_TEST(TestAcctTrialTable, ui)
#include "test_acct_trial_table.moc"
