#include "support/test_registry.h"
#include "ui/kit/table_kit.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>

namespace {

struct Line {
    QString name;
    QDate day;
    Money debit;
    Money credit;
    Money balance;
};

QList<TableColumn<Line>> columns() {
    return {
        {.title = QStringLiteral("摘要"), .text = [](const Line& l) { return l.name; }},
        {.title = QStringLiteral("日期"),
         .format = CellFormat::date,
         .date = [](const Line& l) { return l.day; }},
        {.title = QStringLiteral("借方"),
         .format = CellFormat::debitCredit,
         .money = [](const Line& l) { return l.debit; }},
        {.title = QStringLiteral("贷方"),
         .format = CellFormat::debitCredit,
         .money = [](const Line& l) { return l.credit; }},
        {.title = QStringLiteral("余额"),
         .format = CellFormat::money,
         .alignment = Qt::AlignCenter,
         .decimals = 3,
         .money = [](const Line& l) { return l.balance; }},
    };
}

}  // namespace

// Columns described over typed rows: texts, alignment, amounts and the totals row.
class TestTableKit : public QObject {
    Q_OBJECT

private slots:
    void cellsFollowTheColumnSpec() {
        RowTableModel<Line> model(columns());
        model.setRows(
            {{QStringLiteral("午饭"), QDate(2026, 12, 1), Money::fromCents(1200), Money(),
              Money::fromCents(-5)},
             {QStringLiteral("现金"), QDate(2026, 12, 2), Money(), Money::fromCents(1200), Money()}});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("借方"));
        const auto text = [&model](int row, int column) {
            return model.index(row, column).data().toString();
        };
        QCOMPARE(text(0, 0), QStringLiteral("午饭"));
        QCOMPARE(text(0, 1), QStringLiteral("2026-12-01"));
        QCOMPARE(text(0, 2), QStringLiteral("12.00"));
        // A side with nothing on it is blank; a money column shows its zero.
        QCOMPARE(text(0, 3), QString());
        QCOMPARE(text(1, 4), QStringLiteral("0.000"));
        QCOMPARE(text(0, 4), QStringLiteral("-0.050"));
        QCOMPARE(model.index(0, 4).data(table_roles::kMicros).toLongLong(), qint64(-50000));
        QVERIFY(!model.index(0, 0).data(table_roles::kMicros).isValid());

        const auto alignment = [&model](int column) {
            return Qt::Alignment(model.index(0, column).data(Qt::TextAlignmentRole).toInt()) &
                   Qt::AlignHorizontal_Mask;
        };
        QCOMPARE(alignment(0), Qt::Alignment(Qt::AlignLeft));
        QCOMPARE(alignment(1), Qt::Alignment(Qt::AlignLeft));
        QCOMPARE(alignment(2), Qt::Alignment(Qt::AlignRight));
        QCOMPARE(alignment(4), Qt::Alignment(Qt::AlignHCenter));
    }

    void theTotalsRowComesLast() {
        RowTableModel<Line> model(columns());
        model.setRows({{QStringLiteral("午饭"), {}, Money::fromCents(1200), Money(), Money()}});
        model.setTotals(QStringLiteral("合计"), {{2, Money::fromCents(1200)}, {3, Money::fromCents(1200)}});
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.isTotalsRow(1));
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("合计"));
        QCOMPARE(model.index(1, 1).data().toString(), QString());
        QCOMPARE(model.index(1, 3).data().toString(), QStringLiteral("12.00"));
        QVERIFY(model.index(1, 3).data(table_roles::kTotals).toBool());
        QVERIFY(!model.index(0, 3).data(table_roles::kTotals).toBool());
    }

    void theStyleIsTheKits() {
        RowTableModel<Line> model(columns());
        QTableView view;
        view.setModel(&model);
        styleTable(&view, 0);
        QVERIFY(view.property("appTable").toBool());
        QVERIFY(qobject_cast<MoneyDelegate*>(view.itemDelegate()));
        QVERIFY(!view.verticalHeader()->isVisibleTo(&view));
        QCOMPARE(view.horizontalHeader()->objectName(), QStringLiteral("appTableHeader"));
        QCOMPARE(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    }
};

MOSS_GUI_TEST(TestTableKit, ui)
#include "test_table_kit.moc"
