#include "support/test_registry.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/table_kit.h"

#include <QFontInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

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

// The delegate's style option for a cell, as it paints it.
class TableKitProbeDelegate : public MoneyDelegate {
public:
    using MoneyDelegate::MoneyDelegate;
    QStyleOptionViewItem optionFor(const QModelIndex& index) const {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option;
    }
};

struct TableKitSides {
    QString label;
    Money debit;
    Money credit;
};

// A statement's line: its title over a note, the figure as text, whether a section ends under it.
struct TableKitFigure {
    QString title;
    QString note;
    QString figure;
    bool sectionEnd = false;
};

QList<TableColumn<TableKitFigure>> tableKitFigureColumns() {
    return {{.title = u"项目"_s,
             .text = [](const TableKitFigure& f) { return f.title; },
             .note = [](const TableKitFigure& f) { return f.note; }},
            {.title = u"金额"_s,
             .alignment = Qt::AlignRight,
             .text = [](const TableKitFigure& f) { return f.figure; },
             .strong = true}};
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

    // A negative amount is red unless its column shows the sign as text; the totals row is bold
    // and, when asked, on its band.
    void negativeColourAndTotalsBand() {
        RowTableModel<TableKitSides> model({
            {.title = u"科目"_s, .text = [](const TableKitSides& r) { return r.label; }},
            {.title = u"借"_s,
             .format = CellFormat::debitCredit,
             .money = [](const TableKitSides& r) { return r.debit; }},
            {.title = u"贷"_s,
             .format = CellFormat::debitCredit,
             .money = [](const TableKitSides& r) { return r.credit; },
             .negativeInRed = false},
        });
        model.setRows({{u"504"_s, Money::fromCents(-8000), Money::fromCents(-8000)}});
        model.setTotals(u"合计"_s, {{1, Money::fromCents(-8000)}});
        TableKitProbeDelegate delegate;
        const auto textColour = [&](int row, int column) {
            return delegate.optionFor(model.index(row, column)).palette.color(QPalette::Text);
        };
        QCOMPARE(textColour(0, 1), AppColors::kError);
        QVERIFY(textColour(0, 2) != AppColors::kError);
        QCOMPARE(model.index(0, 2).data().toString(), u"-80.00"_s);
        QVERIFY(!model.index(1, 0).data(Qt::BackgroundRole).isValid());
        model.setTotalsFill(AppColors::kTotalsFill);
        QCOMPARE(model.index(1, 0).data(Qt::BackgroundRole).value<QColor>(), AppColors::kTotalsFill);
        QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(delegate.optionFor(model.index(1, 0)).font.bold());
        QVERIFY(!delegate.optionFor(model.index(0, 0)).font.bold());
    }

    // Two header rows; a group spans its columns, the others stand alone; the grid keeps its sizes.
    void groupedHeaderAndGrid() {
        RowTableModel<Line> model(columns());
        QTableView view;
        view.setModel(&model);
        auto* header = new GroupedHeaderView({{u"发生额"_s, 2, 2}}, 30, &view);
        view.setHorizontalHeader(header);
        styleGridTable(&view, 40, {{0, 108}, {2, 82}});
        QCOMPARE(header->sizeHint().height(), 60);
        QVERIFY(!header->groupOf(0));
        QVERIFY(!header->groupOf(1));
        QCOMPARE(header->groupOf(3)->title, u"发生额"_s);
        QVERIFY(!header->groupOf(4));
        QVERIFY(view.property("gridTable").toBool());
        QVERIFY(view.showGrid());
        QCOMPARE(header->sectionSize(0), 108);
        QCOMPARE(header->sectionSize(2), 82);
        QCOMPARE(header->objectName(), u"appTableHeader"_s);
        model.setRows({{u"午饭"_s, {}, Money(), Money(), Money()}});
        QCOMPARE(view.rowHeight(0), 40);
    }

    // The totals band shows under a style sheet that styles the items (as the app's does).
    void totalsBandUnderStyledItems() {
        const QColor band(0x12, 0x34, 0x56);
        RowTableModel<Line> model(columns());
        model.setRows({{u"午饭"_s, {}, Money::fromCents(1200), Money(), Money()}});
        model.setTotals(u"合计"_s, {});
        model.setTotalsFill(band);
        QTableView view;
        view.setModel(&model);
        styleGridTable(&view, 40, {{1, 90}});
        view.setStyleSheet(u"QTableView::item { padding: 0 1px; border: none; }"_s);
        view.resize(480, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage image = view.viewport()->grab().toImage();
        // The date cell of the totals row holds no text: only its background.
        const QRect cell = view.visualRect(model.index(1, 1));
        QCOMPARE(QColor(image.pixel(cell.center())), band);
        QVERIFY(QColor(image.pixel(view.visualRect(model.index(0, 1)).center())) != band);
    }

    // A note under a title, a strong figure, and the line under each row: none under the last.
    void notesStrongFiguresAndRules() {
        RowTableModel<TableKitFigure> model(tableKitFigureColumns());
        model.setRows({{u"营业收入"_s, QString(), u"300.00"_s, true},
                       {u"营业税金"_s, u"第三档不核算"_s, u"—"_s, false},
                       {u"本年应税所得"_s, QString(), u"11000.00"_s, true}});
        model.setRowRule(
            [](const TableKitFigure& f) { return f.sectionEnd ? RowRule::section : RowRule::thin; });
        const auto rule = [&model](int row) {
            return RowRule(model.index(row, 0).data(table_roles::kRule).toInt());
        };
        QCOMPARE(rule(0), RowRule::section);
        QCOMPARE(rule(1), RowRule::thin);
        QCOMPARE(rule(2), RowRule::none);
        QCOMPARE(model.index(1, 0).data(table_roles::kNote).toString(), u"第三档不核算"_s);
        QCOMPARE(model.index(1, 0).data().toString(), u"营业税金"_s);
        QVERIFY(model.index(1, 1).data(table_roles::kNote).toString().isEmpty());
        QVERIFY(model.index(0, 1).data(table_roles::kStrong).toBool());
        QVERIFY(!model.index(0, 0).data(table_roles::kStrong).toBool());

        QTableView view;
        view.setModel(&model);
        styleTable(&view, 0);
        // Rows as tall as their contents, however small the test's font.
        view.verticalHeader()->setMinimumSectionSize(1);
        view.resize(320, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TableKitProbeDelegate delegate;
        const QFont plain = delegate.optionFor(model.index(0, 0)).font;
        const QFont strong = delegate.optionFor(model.index(0, 1)).font;
        QVERIFY(strong.weight() >= QFont::DemiBold);
        QCOMPARE(QFontInfo(strong).pixelSize(), QFontInfo(plain).pixelSize() + 1);
        // The cells make room for the note and for their row's line (the plain cells of rows 0 and
        // 2 differ only by the line).
        QStyleOptionViewItem option;
        option.initFrom(&view);
        const auto height = [&](int row) {
            return view.itemDelegate()->sizeHint(option, model.index(row, 0)).height();
        };
        QVERIFY(height(1) >= height(2) + QFontMetrics(plain).height() / 2);
        QCOMPARE(height(0), height(2) + rowRuleThickness(RowRule::section));
        QVERIFY(view.rowHeight(1) > view.rowHeight(2));
        // The section line is drawn at the bottom of its row, in the row's full width.
        const QImage image = view.viewport()->grab().toImage();
        const QRect first = view.visualRect(model.index(0, 0));
        QCOMPARE(QColor(image.pixel(first.left() + 2, first.bottom())), AppColors::kBlueGrey);
        QVERIFY(QColor(image.pixel(first.left() + 2, first.bottom() - 3)) != AppColors::kBlueGrey);
    }

    // Totals that come with the rows: a row the columns read like the others, last and bold.
    void totalsRowOfItsOwn() {
        RowTableModel<TableKitFigure> model(tableKitFigureColumns());
        model.setRows({{u"现金"_s, QString(), u"-3000.00"_s}});
        model.setRowRule([](const TableKitFigure&) { return RowRule::thin; });
        model.setTotalsRow(TableKitFigure{u"资产合计"_s, QString(), u"64500.00"_s});
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.isTotalsRow(1));
        QCOMPARE(model.index(1, 0).data().toString(), u"资产合计"_s);
        QCOMPARE(model.index(1, 1).data().toString(), u"64500.00"_s);
        QVERIFY(model.index(1, 1).data(table_roles::kTotals).toBool());
        // The line above the totals belongs to the row before them.
        QCOMPARE(RowRule(model.index(0, 0).data(table_roles::kRule).toInt()), RowRule::thin);
        QCOMPARE(RowRule(model.index(1, 0).data(table_roles::kRule).toInt()), RowRule::none);
        model.setTotalsRow(std::nullopt);
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(!model.isTotalsRow(1));
    }

    // Columns share the width by ratio as the view is resized; the view stays as tall as its rows,
    // which grow when a narrower column wraps their text.
    void ratioColumnsAndFullHeight() {
        RowTableModel<TableKitFigure> model(
            {{.title = u"资产"_s, .text = [](const TableKitFigure& f) { return f.title; }},
             {.title = u"金额"_s, .text = [](const TableKitFigure& f) { return f.figure; }},
             {.title = u"负债"_s, .text = [](const TableKitFigure& f) { return f.note; }},
             {.title = u"金额"_s, .text = [](const TableKitFigure& f) { return f.figure; }}});
        QTableView view;
        view.setModel(&model);
        styleTable(&view);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        stretchColumnsInRatio(&view, {3, 2, 3, 2});
        fitTableHeight(&view);
        view.resize(500, 50);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int width = view.viewport()->width();
        QCOMPARE(view.columnWidth(0), width * 3 / 10);
        QCOMPARE(view.columnWidth(1), width * 2 / 10);
        QCOMPARE(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2) + view.columnWidth(3),
                 width);

        model.setRows({{u"固定资产清理"_s, u"负债及业主权益合计"_s, u"0.00"_s},
                       {u"现金"_s, u"业主投资"_s, u"50000.00"_s}});
        QTRY_COMPARE(view.height(), tableFullHeight(&view));
        QVERIFY(view.height() > view.horizontalHeader()->height());
        const int wide = view.rowHeight(0);
        view.resize(140, view.height());
        QTRY_COMPARE(view.columnWidth(0), view.viewport()->width() * 3 / 10);
        QTRY_VERIFY(view.rowHeight(0) > wide);
        QTRY_COMPARE(view.height(), tableFullHeight(&view));
    }

    // Text that wraps is measured at the width it is painted in, inside the style sheet's item
    // padding: a title that only fits the column without the padding takes two lines, not one
    // line cut short.
    void wrappedTextInsidePadding() {
        RowTableModel<TableKitFigure> model(tableKitFigureColumns());
        model.setRows({{u"负债及业主权益合计"_s, QString(), u"64500.00"_s}});
        QTableView view;
        view.setModel(&model);
        styleTable(&view);
        view.setStyleSheet(u"QTableView::item { padding: 4px 20px; }"_s);
        view.verticalHeader()->setMinimumSectionSize(1);
        const QFontMetrics metrics(view.font());
        const int line = metrics.height();
        // Room for the title beside the style's text margins, not beside the padding as well.
        view.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.setColumnWidth(0, metrics.horizontalAdvance(model.index(0, 0).data().toString()) + 12);
        view.resize(view.columnWidth(0) + 160, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.resizeRowsToContents();
        QVERIFY2(view.rowHeight(0) >= 2 * line + 8, qPrintable(QString::number(view.rowHeight(0))));
    }
};

MOSS_GUI_TEST(TestTableKit, ui)
#include "test_table_kit.moc"
