/*
 * Follows reply blocks from JSON text to pixels: the text is parsed into blocks, the look and size
 * rules turn these into colours, column edges, axis steps, tooltip texts and heights, and a view
 * puts them on screen. The value tests feed short literals through small parsing helpers and
 * compare plain results, without showing a window. Many come in pairs, a _data slot filling the
 * rows that its namesake fetches by column name. The screenshot test at the end builds real views
 * in an exposed window and moves a pointer over a chart; its steps depend on their order, since
 * the last one deletes the view.
 */
#include "core/ai/content/ai_rich_content_wire.h"
#include "core/stats/ai_chart_values.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/ai/ai_rich_content_view.h"
#include "ui/kit/chart_tooltip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// QTest can only hold a column type that is known to Qt's meta-type system, and this macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QColor>)

namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON. QByteArray(text)
// copies up to the terminating null and takes the literal's bytes as they are.
AiContentBlocks aiRichContentViewBlocksOf(const char* text) {
    return parseAiContentBlocks(*json::parse(QByteArray(text)));
}

// The literal must give at least one block, and the first must be a table: std::get throws
// std::bad_variant_access for another kind. The block is copied out before the temporary list dies
// at the end of the statement.
AiTableBlock tableOf(const char* text) {
    return std::get<AiTableBlock>(aiRichContentViewBlocksOf(text).first());
}

// Works as tableOf does, with the same demands on the text, for a literal whose first block is a
// chart.
AiChartBlock chartOf(const char* text) {
    return std::get<AiChartBlock>(aiRichContentViewBlocksOf(text).first());
}

}  // namespace

// The look rules of reply blocks, the chart values and how the layout sizes blocks.
class TestAiRichContentView : public QObject {
    Q_OBJECT

private slots:
    void hexColor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QColor>>("color");
        // The three-digit form doubles each digit, so 1a2 becomes 11AA22. That is why the short
        // and the long spellings below can share one expected colour.
        const QColor teal = QColor::fromRgb(0x11AA22);
        QTest::newRow("rgb with #") << u"#1a2"_s << std::optional(teal);
        QTest::newRow("rrggbb without #") << u"11AA22"_s << std::optional(teal);
        QTest::newRow("aarrggbb, opaque") << u"#FF11AA22"_s << std::optional(teal);
        // Eight digits carry the alpha first: 0x80 is 128 of 255. fromRgba keeps that alpha, while
        // fromRgb would make the expected colour opaque.
        QTest::newRow("half red") << u"80FF0000"_s << std::optional(QColor::fromRgba(0x80FF0000));
        QTest::newRow("blanks around") << u" #1A2 "_s << std::optional(teal);
        QTest::newRow("five digits") << u"#12345"_s << std::optional<QColor>();
        QTest::newRow("not hex") << u"#GGHHII"_s << std::optional<QColor>();
        QTest::newRow("two #") << u"##1a2"_s << std::optional<QColor>();
        QTest::newRow("blank") << u"  "_s << std::optional<QColor>();
        QTest::newRow("a sign is no digit") << u"+1a2"_s << std::optional<QColor>();
    }
    void hexColor() {
        QFETCH(QString, text);
        QFETCH(std::optional<QColor>, color);
        const std::optional<QColor> read = _parseHexColor(text);
        QCOMPARE(read.has_value(), color.has_value());
        // Safe to dereference, because the line above has ended the test unless both sides agree
        // on having a value. Comparing rgba() includes the alpha channel.
        if (color) QCOMPARE(read->rgba(), color->rgba());
    }

    // Case and surrounding blanks do not matter. An unknown word and a missing value both give no
    // alignment at all rather than a default, which keeps "not set" distinct from "left".
    void textAlign() {
        QCOMPARE(_parseTextAlign(u"CENTER"_s), AiTextAlign::center);
        QCOMPARE(_parseTextAlign(u"  right "_s), AiTextAlign::right);
        QCOMPARE(_parseTextAlign(u"Left"_s), AiTextAlign::left);
        QVERIFY(!_parseTextAlign(u"justify"_s));
        QVERIFY(!_parseTextAlign(std::nullopt));
    }

    // Weights are whole numbers from the column widths: 120 is cut to 100, 0.4 is raised to 1, 2.6
    // rounds to 3 and 0 becomes 1. A column without a width counts as 1.
    void columnWeights_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<int>>("weights");
        QTest::newRow("widths 120 and 30")
            << uR"([{"type":"table","columns":[{"title":"a","width":120},{"title":"b","width":30}]}])"_s
            << QList<int>{100, 30};
        QTest::newRow("fractions")
            << uR"([{"type":"table","columns":[{"title":"a","width":0.4},{"title":"b","width":2.6}]}])"_s
            << QList<int>{1, 3};
        QTest::newRow("zero width")
            << uR"([{"type":"table","columns":[{"title":"a","width":0},{"title":"b","width":5}]}])"_s
            << QList<int>{1, 5};
        // The longest row decides the number of columns. Two are declared but the row has four
        // cells, so the undeclared ones join with weight 1 and no cell is left without a column.
        QTest::newRow("more cells than columns")
            << uR"([{"type":"table","columns":[{"title":"a","width":3},{"title":"b"}],"rows":[["1","2","3","4"]]}])"_s
            << QList<int>{3, 1, 1, 1};
        QTest::newRow("nothing") << uR"([{"type":"table"}])"_s << QList<int>{};
    }
    void columnWeights() {
        QFETCH(QString, table);
        QFETCH(QList<int>, weights);
        QCOMPARE(
            aiTableColumnWeights(std::get<AiTableBlock>(parseAiContentBlocks(*json::parse(table)).first())),
            weights);
    }

    // Edges are running x positions, not widths: they start at 0, end at the full width and number
    // one more than the columns. Without columns only the starting 0 is left.
    void columnEdges_data() {
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<QList<int>>("minimums");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("edges");
        // The weights add up to 4, so one unit is 400 / 4 = 100 px and the columns get 100, 100
        // and 200, each well above its minimum of 20.
        QTest::newRow("everything fits: by weight") << QList<int>{1, 1, 2} << QList<int>{20, 20, 20} << 400
                                                    << QList<int>{0, 100, 200, 400};
        // A date column of weight 1 gets 60 of 300 but needs 90: the two others, 100 over their
        // minimums each, give up 15 each.
        QTest::newRow("a narrow column takes from the roomy ones")
            << QList<int>{2, 2, 1} << QList<int>{20, 20, 90} << 300 << QList<int>{0, 105, 210, 300};
        // Each column would get 75 but the last needs 100. The missing 25 comes from the other
        // three, 8.33 each, leaving them 66.67. The edges 66.67, 133.33 and 200 are rounded as
        // positions, which gives widths of 67, 66 and 67 without the rounding adding up to a gap
        // at the end.
        QTest::newRow("the lack shared among the others")
            << QList<int>{1, 1, 1, 1} << QList<int>{40, 40, 40, 100} << 300
            << QList<int>{0, 67, 133, 200, 300};
        // The minimums need 350 of 300 px, so they are set aside altogether and the equal weights
        // split the width at 150.
        QTest::newRow("the minimums do not fit: by weight")
            << QList<int>{1, 1} << QList<int>{150, 200} << 300 << QList<int>{0, 150, 300};
        QTest::newRow("no columns") << QList<int>{} << QList<int>{} << 300 << QList<int>{0};
    }
    void columnEdges() {
        QFETCH(QList<int>, weights);
        QFETCH(QList<int>, minimums);
        QFETCH(int, width);
        QFETCH(QList<int>, edges);
        QCOMPARE(aiTableColumnEdges(weights, minimums, width), edges);
    }

    void cascade() {
        // Table, column, row and cell each set something here, and several set the same property,
        // so every check below shows which level wins. Column c has no settings of its own.
        const AiTableBlock table = tableOf(
            R"([{"type":"table","columns":[{"title":"a","align":"right","style":{"color":"112233"}},{"title":"b"},{"title":"c"}],
            "rows":[{"cells":[{"text":"x","style":{"bold":false,"background":"eeeeee"}},"y","z"],"style":{"bold":true,"color":"445566","align":"center"}},["p","q"]],
            "style":{"alternate_row_background":"fafafa","align":"left","font_size":12}}])");
        // Bold cannot be switched off again; the cell's own background stops the shading there only.
        const _ResolvedCellVisual first = aiDataCellVisual(table, 0, 0, false);
        QVERIFY(first.bold);
        QCOMPARE(first.background, QColor::fromRgb(0xEEEEEE));
        QVERIFY(first.backgroundExplicit);
        // The row's colour and centring beat the column's 112233 and right. The font size is set
        // on the table alone and comes down from there.
        QCOMPARE(first.textColor, QColor::fromRgb(0x445566));
        QCOMPARE(first.align, AiTextAlign::center);
        QCOMPARE(first.fontSize, 12.0);
        const _ResolvedCellVisual beside = aiDataCellVisual(table, 0, 1, false);
        // The neighbour has no background of its own, so the table's alternate colour shows:
        // shading begins with data row 0.
        QCOMPARE(beside.background, QColor::fromRgb(0xFAFAFA));
        // The second data row is not shaded; the column's alignment and colour apply.
        const _ResolvedCellVisual second = aiDataCellVisual(table, 1, 0, false);
        QCOMPARE(second.background, QColor(Qt::white));
        // The column's right beats the table's left, as nothing in this row overrides it.
        QCOMPARE(second.align, AiTextAlign::right);
        QCOMPARE(second.textColor, QColor::fromRgb(0x112233));
        QVERIFY(!second.bold);
        // The user's bubble: teal rows, white text; column styles never reach the header.
        QCOMPARE(aiDataCellVisual(table, 1, 1, true).background, QColor::fromRgb(0x00796B));
        QCOMPARE(aiDataCellVisual(table, 1, 1, true).textColor, QColor(Qt::white));
        const _ResolvedCellVisual header = aiHeaderCellVisual(table, 0);
        QCOMPARE(header.textColor, QColor::fromRgb(0x004D40));
        // The align key belongs to the column itself and does reach the header, unlike the colour
        // inside the column's style: the text stays 004D40, not 112233.
        QCOMPARE(header.align, AiTextAlign::right);
        QVERIFY(header.bold);
        QCOMPARE(aiHeaderCellVisual(table, 2).align, AiTextAlign::left);
        // Rows without columns: the first data row takes the default alternate colour.
        QCOMPARE(aiDataCellVisual(tableOf(R"([{"type":"table","rows":[["a"]]}])"), 0, 0, false).background,
                 QColor::fromRgb(0xF7FBF9));
        // Unlike a cell's bold, the header's bold is on by default and can be switched off, by
        // header_bold in the table's style.
        QVERIFY(
            !aiHeaderCellVisual(
                 tableOf(R"([{"type":"table","columns":[{"title":"a"}],"style":{"header_bold":false}}])"), 0)
                 .bold);
    }

    // A title without a style is semibold. Giving it a style, even one that sets only a colour,
    // drops that default, and then bold has to be asked for. In the user's bubble the title is
    // white.
    void titleWeight() {
        QVERIFY(
            aiTableTitleLook(tableOf(R"([{"type":"table","title":"t","rows":[["a"]]}])"), false).semibold);
        QVERIFY(
            !aiTableTitleLook(
                 tableOf(R"([{"type":"table","title":"t","title_style":{"color":"abc"},"rows":[["a"]]}])"),
                 false)
                 .semibold);
        QVERIFY(aiTableTitleLook(
                    tableOf(R"([{"type":"table","title":"t","title_style":{"bold":true},"rows":[["a"]]}])"),
                    false)
                    .semibold);
        QCOMPARE(aiTableTitleLook(tableOf(R"([{"type":"table","title":"t","rows":[["a"]]}])"), true).color,
                 QColor(Qt::white));
    }

    // The step is a quarter of the maximum raised to a round number, 1 at the least: 1234 / 4 =
    // 308.5 gives 500. The top is the next multiple strictly above the maximum, here 1500, so a
    // maximum of 80 with step 20 ends at 100 and not at 80.
    void axis_data() {
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("top");
        QTest::newRow("1234") << 1234.0 << 500.0 << 1500.0;
        QTest::newRow("80: the top moves up a step") << 80.0 << 20.0 << 100.0;
        QTest::newRow("3") << 3.0 << 1.0 << 4.0;
        QTest::newRow("0.4") << 0.4 << 1.0 << 1.0;
        // Zero and negative maximums share one fallback, step 1 and top 2, so the axis never has
        // zero height.
        QTest::newRow("0") << 0.0 << 1.0 << 2.0;
        QTest::newRow("negative") << -5.0 << 1.0 << 2.0;
        QTest::newRow("41: 10.25 needs 20") << 41.0 << 20.0 << 60.0;
    }
    void axis() {
        QFETCH(double, max);
        QFETCH(double, step);
        QFETCH(double, top);
        // The parentheses around the braces are needed: the preprocessor would otherwise split the
        // macro's arguments at the comma inside them.
        QCOMPARE(acctChartAxis(max), (AcctChartAxis{step, top}));
    }

    void tooltipText() {
        const AiChartBlock one = chartOf(
            R"([{"type":"chart","chart_type":"line","unit":"元","categories":["2024-03-04","2024-03-05","x"],"series":[{"name":"支出","values":[1,12.5,3]}]}])");
        // Each point is a series index, a category index and a value. With a single series its
        // name is left out, and the weekday follows because the category reads as a date.
        QCOMPARE(aiLineTooltipText(one, {{0, 1, 12.5}}), u"2024-03-05 12.50元 周二"_s);
        // Category 5 does not exist, so that point gives no line. The category "x" is no date and
        // gets no weekday.
        QCOMPARE(aiLineTooltipText(one, {{0, 2, 3}, {0, 5, 1}}), u"x 3.00元"_s);
        const AiChartBlock two = chartOf(
            R"([{"type":"chart","chart_type":"line","title":"2024年3月","categories":["3月4日"],"series":[{"name":"支出","values":[1]},{"name":"收入","values":[2]}]}])");
        // With two series each line starts with the series name; the unknown series 7 keeps its
        // line but has no name to show. "3月4日" lacks a year, which the chart title supplies, so
        // the weekday can still be worked out.
        QCOMPARE(aiLineTooltipText(two, {{0, 0, 1}, {1, 0, 2}, {7, 0, 4}}),
                 u"支出 3月4日 1.00 周一\n收入 3月4日 2.00 周一\n3月4日 4.00 周一"_s);
    }

    void layoutHeights() {
        // Wrapped cells make taller rows; a narrower width wraps more.
        const char* longCell =
            R"([{"type":"table","columns":[{"title":"说明"}],"rows":[["这是一段很长的说明文字，会在较窄的气泡里折成好几行，每一行都要画出来。"]]}])";
        AiRichContentLayout wide(aiRichContentViewBlocksOf(longCell), false);
        AiRichContentLayout narrow(aiRichContentViewBlocksOf(longCell), false);
        // Both layouts hold the same block, so only the width can make the difference in height.
        QVERIFY(narrow.heightForWidth(120) > wide.heightForWidth(600));
        // A date wider than its share of the row takes room from the columns with room to spare,
        // never so much that a short word ("支出", "餐饮", "交通出行") splits over two lines: the
        // booked table of the assistant stays one line a row at a bubble's widths, its words and
        // its date whole (narrower, it is drawn smaller instead).
        const auto oneRow = [](const char* cell) {
            // Only the description cell varies. It is put in place of %1 before the JSON is
            // parsed, so the text passed in must not contain quotes or backslashes.
            return QString::fromUtf8(
                       R"([{"type":"table","columns":[{"title":"类型"},{"title":"分类"},{"title":"金额"},{"title":"说明"},{"title":"日期"}],"rows":[["支出","交通出行","¥35.00","%1","2026-12-13"]]}])")
                .arg(QString::fromUtf8(cell));
        };
        AiRichContentLayout booked(aiRichContentViewBlocksOf(oneRow("午饭").toUtf8().constData()), false);
        // At 2000 px nothing has to wrap, which makes this the height of one line a row and the
        // yardstick for the narrow widths.
        const int unwrapped = booked.heightForWidth(2000);
        for (const int width : {180, 220, 250, 280, 320})
            QVERIFY2(
                booked.heightForWidth(width) <= unwrapped,
                qPrintable(u"%1 px: %2 vs %3"_s.arg(width).arg(booked.heightForWidth(width)).arg(unwrapped)));
        // A longer run of ideographs still breaks between its characters where it must.
        AiRichContentLayout longWords(
            aiRichContentViewBlocksOf(oneRow("和同事一起吃晚饭打车回家").toUtf8().constData()), false);
        QVERIFY(longWords.heightForWidth(250) > longWords.heightForWidth(2000));
        // A longer word of ideographs, such as the category "宠物医疗用品", stays on one line
        // wherever the table has the room for it beside the dates and amounts that take theirs.
        const char* pets =
            R"([{"type":"table","columns":[{"title":"类型"},{"title":"分类"},{"title":"金额"},{"title":"日期"}],
            "rows":[["支出","宠物医疗用品","¥128.00","2026-12-13"],["支出","餐饮","¥35.00","2026-12-14"]]}])";
        AiRichContentLayout petTable(aiRichContentViewBlocksOf(pets), false);
        const int petsUnwrapped = petTable.heightForWidth(2000);
        for (const int width : {320, 360, 480, 720})
            QVERIFY2(
                petTable.heightForWidth(width) <= petsUnwrapped,
                qPrintable(
                    u"%1 px: %2 vs %3"_s.arg(width).arg(petTable.heightForWidth(width)).arg(petsUnwrapped)));
        // Figures that do not fit side by side at the table's size are drawn smaller, never
        // broken inside: narrow, the table is no taller than when everything fits at full size.
        const char* figures =
            R"([{"type":"table","columns":[{"title":"金额"},{"title":"日期"},{"title":"时间"},{"title":"日期"}],
            "rows":[["¥12,345.67","2026-12-13","23:59","2026-12-31"]]}])";
        AiRichContentLayout narrowFigures(aiRichContentViewBlocksOf(figures), false);
        AiRichContentLayout wideFigures(aiRichContentViewBlocksOf(figures), false);
        QVERIFY2(
            narrowFigures.heightForWidth(240) <= wideFigures.heightForWidth(2000),
            qPrintable(
                u"%1 vs %2"_s.arg(narrowFigures.heightForWidth(240)).arg(wideFigures.heightForWidth(2000))));
        // A title alone does not make a table: without rows and columns the block takes no height
        // at all, the same as an empty list of blocks.
        AiRichContentLayout empty(aiRichContentViewBlocksOf(R"([{"type":"table","title":"账单"}])"), false);
        QCOMPARE(empty.heightForWidth(320), 0);
        AiRichContentLayout nothing({}, false);
        QCOMPARE(nothing.heightForWidth(320), 0);
        // A blank chart title shows no title line.
        const char* blank =
            R"([{"type":"chart","chart_type":"bar","title":"  ","categories":["a"],"series":[{"values":[1]}]}])";
        const char* titled =
            R"([{"type":"chart","chart_type":"bar","title":"本月","categories":["a"],"series":[{"values":[1]}]}])";
        AiRichContentLayout untitledChart(aiRichContentViewBlocksOf(blank), false);
        AiRichContentLayout titledChart(aiRichContentViewBlocksOf(titled), false);
        QVERIFY(titledChart.heightForWidth(320) > untitledChart.heightForWidth(320));
        // The blank title leaves no gap either, so the plot of the first block starts at the very
        // top.
        QCOMPARE(untitledChart.chartAreas(320).first().plot.top(), 0);
        // The pointer within 10 px of a category catches the points of every series there.
        AiRichContentLayout line(
            aiRichContentViewBlocksOf(
                R"([{"type":"chart","chart_type":"line","categories":["a","b"],"series":[{"values":[1,2]},{"values":[3,4]}]}])"),
            false);
        const QRect plot = line.chartAreas(320).first().plot;
        // The last category sits 8 px in from the plot's right end. The offsets 9 and 11 lie on
        // either side of the 10 px reach, so the first finds one point from each of the two series
        // and the second finds none.
        QCOMPARE(line.lineChartPointsNear(320, 0, plot.right() - 8 - 9).size(), 2);
        QCOMPARE(line.lineChartPointsNear(320, 0, plot.right() - 8 - 11).size(), 0);
    }
};

// Reply blocks in chat bubbles, as the user sees them.
class TestAiRichContentScreenshot : public QObject {
    Q_OBJECT

    static QWidget* bubble(QWidget* content, bool user) {
        // The frame starts without a parent; the layout it is later added to hands it to the
        // window, which then deletes it. A plain child widget paints its palette's Window colour
        // only with autoFillBackground set.
        auto* frame = new QWidget;
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, user ? QColor::fromRgb(0x009688) : QColor(Qt::white));
        frame->setPalette(palette);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->addWidget(content);
        // With margins of 12 on both sides the content gets 320 - 24 = 296 px.
        frame->setFixedWidth(320);
        return frame;
    }

    // The pointer moving over a widget, delivered at once.
    static void moveOver(QWidget* widget, QPoint at) {
        // sendEvent runs the handler before it returns, so the tooltip can be checked on the next
        // line, and the event can live on the stack. The real cursor does not have to move.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

private slots:
    void bubbles() {
        const char* table =
            R"([{"type":"text","text":"上个月一共支出 ¥1,234.50，明细如下：","style":{"background":"FFF8E1"}},
            {"type":"table","title":"3月支出","columns":[{"title":"分类","width":2},{"title":"金额","align":"right","width":1.5},{"title":"说明","width":3}],
             "rows":[["餐饮","¥530.00","早餐、午饭和晚饭，外加几次咖啡"],{"cells":["交通","¥120.50",{"text":"地铁","style":{"background":"FFEBEE"}}],"style":{"bold":true}},["购物","¥584.00","衣服"]]}])";
        const char* charts =
            R"([{"type":"chart","chart_type":"line","title":"2024年3月每日支出","unit":"元","categories":["2024-03-01","2024-03-02","2024-03-03","2024-03-04","2024-03-05","2024-03-06","2024-03-07","2024-03-08","2024-03-09"],
              "series":[{"name":"支出","values":[35,12.5,80,20,45,0,66,30,18]},{"name":"收入","values":[0,0,100,0,0,20,0,0,50]}]},
            {"type":"chart","chart_type":"bar","title":"本周","unit":"元","categories":["周一","周二","周三","周四","周五"],"series":[{"name":"支出","values":[20,35,12,60,8]}]},
            {"type":"chart","chart_type":"pie","title":"本月支出","unit":"元","slices":[{"name":"餐饮","value":530},{"name":"交通","value":120.5},{"name":"购物","value":584},{"name":"娱乐","value":90}]}])";
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(0xEEF3F1));
        window.setPalette(palette);
        auto* row = new QHBoxLayout(&window);
        auto* left = new QVBoxLayout;
        auto* assistantTable = new AiRichContentView(aiRichContentViewBlocksOf(table), false);
        left->addWidget(bubble(assistantTable, false));
        const char* userTable =
            R"([{"type":"table","title":"我的清单","columns":[{"title":"项目"},{"title":"金额","align":"right"}],
             "rows":[["早餐","12.00"],["午饭","28.00"],{"cells":["打车","35.50"],"style":{"italic":true}}],"style":{"border_color":"80FFFFFF"}}])";
        left->addWidget(bubble(new AiRichContentView(aiRichContentViewBlocksOf(userTable), true), true));
        // The stretch takes the spare height of the column, so the bubbles above it are not pulled
        // taller.
        left->addStretch();
        auto* lineView = new AiRichContentView(aiRichContentViewBlocksOf(charts), false);
        row->addLayout(left);
        // AlignTop keeps the bubble from being stretched to the height of the row, which the
        // height check further down relies on.
        row->addWidget(bubble(lineView, false), 0, Qt::AlignTop);
        window.resize(720, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settleWindow(&window);
        // The view must have been given exactly the height its blocks need at its actual width;
        // less would cut off the last chart.
        QCOMPARE(lineView->height(), lineView->heightForWidth(lineView->width()));

        // Hovering the third day of the line chart shows both series there.
        const QRect plot = lineView->layout().chartAreas(lineView->width()).first().plot;
        // The plot keeps 46 px on the left and 8 on the right, and nine days make eight gaps, so
        // the third day is two eighths along. In a plot 296 px wide that is 46 + 242 * 2 / 8 = 106
        // px from its left edge.
        const int x = plot.left() + 46 + (plot.width() - 46 - 8) * 2 / 8;
        moveOver(lineView, QPoint(x, plot.center().y()));
        // Checked first because the next line dereferences the tooltip.
        QVERIFY(currentChartTooltip());
        QCOMPARE(currentChartTooltip()->text(),
                 u"支出 2024-03-03 80.00元 周日\n收入 2024-03-03 100.00元 周日"_s);
        grabAndSave(&window, u"ai_rich_content_bubbles.png"_s);

        // Leaving the chart hides it; so does removing the view.
        moveOver(lineView, QPoint(x, plot.bottom() + 60));
        QVERIFY(!currentChartTooltip());
        moveOver(lineView, QPoint(x, plot.center().y()));
        QVERIFY(currentChartTooltip());
        // The tooltip is brought back just before this, so its absence afterwards comes from the
        // view's destruction. The window does not delete the view again, since a destroyed widget
        // leaves its parent's children.
        delete lineView;
        QVERIFY(!currentChartTooltip());
    }
};

// The classes are registered apart because only the second one shows a window; it carries the x11
// label instead of unit.
MOSS_GUI_TEST(TestAiRichContentView, unit)
MOSS_GUI_TEST(TestAiRichContentScreenshot, x11)
#include "test_ai_rich_content_view.moc"
