/*
 * Checks the path of rich reply content from JSON to blocks, back to JSON, to plain text, and to
 * the choice between blocks and the plain reply. Most tests are table-driven: a _data method fills
 * rows of JSON text and expected results, and the method of the same name parses and compares
 * them. Reading is lenient, so wrong members, cells or blocks are dropped or replaced and nothing
 * is expected to throw. Parsing comes before every other step, so a change in the reader can also
 * move the flattening and show-rule results.
 */
#include "base/json_util.h"
#include "core/ai/content/ai_rich_content.h"
#include "core/ai/content/ai_rich_content_wire.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Json parsed(const char* text) {
    const std::optional<Json> value = json::parse(QByteArray(text));
    // A broken fixture aborts the run at once, so a typo in the JSON cannot pass for a reader that
    // dropped a block.
    if (!value) qFatal("bad fixture JSON: %s", text);
    return *value;
}

QString written(const AiContentBlocks& blocks) {
    // Comparing text also checks the key order, which a comparison of JSON objects might not
    // notice.
    return json::dump(aiContentBlocksToJson(blocks));
}

QString repeated(const QString& unit, int count) {
    return unit.repeated(count);
}

}  // namespace

// (Colours in the fixtures carry no "#": moc misreads raw strings holding one.)
// Reading reply blocks within their limits, writing them back in their fixed key order, flattening
// them to text and deciding between blocks and the plain reply.
class TestAiRichContent : public QObject {
    Q_OBJECT

private slots:
    // Each case reads a `blocks` value and compares what is written back: the written text is what
    // the conversation cache stores and compares, so it shows every field that was kept.
    void parseAndWrite_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        const auto row = [](const char* name, const char* in, const char* out) {
            // The literals hold Chinese text as UTF-8 bytes, hence fromUtf8 on both columns.
            QTest::newRow(name) << QString::fromUtf8(in) << QString::fromUtf8(out);
        };
        // A top-level value that is not a list gives no blocks, written as an empty list.
        row("an object is no list", R"({"type":"text","text":"a"})", "[]");
        row("a string is no list", R"("text")", "[]");
        row("null is no list", "null", "[]");
        // Block types are matched without trimming or case folding, so only the last item
        // survives. The chart kind further down is looser.
        row("types are exact",
            R"([{"type":"Text","text":"a"},{"type":" text","text":"b"},{"text":"c"},{"type":"text","text":"d"}])",
            R"([{"type":"text","text":"d"}])");
        // The blank test must cover U+FEFF as well, which QString::trimmed() does not remove. The
        // doubled backslashes leave the escapes for the JSON parser to decode.
        row("a blank text drops the block", "[{\"type\":\"text\",\"text\":\" \\u3000\\u00a0\\ufeff\"}]",
            "[]");
        row("line breaks around a text are kept", R"([{"type":"text","text":"\n你好\n"}])",
            R"([{"type":"text","text":"\n你好\n"}])");
        // A member of the wrong type is dropped on its own, without conversion and without losing
        // the rest of the style. The alignment keeps its capitals.
        row("text style members by type",
            R"([{"type":"text","text":"a","style":{"color":"fff","background":3,"bold":"true","italic":true,"font_size":"16","align":"CENTER"}}])",
            R"([{"type":"text","text":"a","style":{"color":"fff","italic":true,"align":"CENTER"}}])");
        // A false bold is not written, but the style object itself stays, so having an empty style
        // remains distinct from having none.
        row("an empty style is written empty", R"([{"type":"text","text":"a","style":{"bold":false}}])",
            R"([{"type":"text","text":"a","style":{}}])");
        row("a style that is no object is none", R"([{"type":"text","text":"a","style":"bold"}])",
            R"([{"type":"text","text":"a"}])");
        // The blank title goes, yet rows is written even when empty.
        row("a table with nothing is kept", R"([{"type":"table","title":"  "}])",
            R"([{"type":"table","rows":[]}])");
        // A bad width costs the column its width but not its place: b, c and d stay without one.
        // An empty title is still a title, whereas the number 5 is not.
        row("columns: a numeric title drops the column; widths only when positive numbers",
            R"([{"type":"table","columns":[{"title":""},{"title":5},{"title":"b","width":0},{"title":"c","width":-2},{"title":"d","width":"30"},{"title":"e","width":0.4,"align":" Right "},3],"rows":[]}])",
            R"([{"type":"table","columns":[{"title":""},{"title":"b"},{"title":"c"},{"title":"d"},{"title":"e","width":0.4,"align":" Right "}],"rows":[]}])");
        // A bare array is taken as the cells of a row. A null cell becomes an empty text instead
        // of vanishing, so later cells keep their column.
        row("a bare array row, a row without cells and a string row",
            R"([{"type":"table","rows":[["x",1.5,true],{"style":{"bold":true}},"row",{"cells":[null],"style":{"bold":true}}]}])",
            R"([{"type":"table","rows":[{"cells":[{"text":"x"},{"text":"1.5"},{"text":"true"}]},{"cells":[{"text":""}],"style":{"bold":true}}]}])");
        // 3.0000004 is 4e-7 away from 3 and so reads "3"; 1e-7 and 0.000001 become "0" by the same
        // rule. Lists and objects are spelled out in brackets, with null as nothing.
        row("cell values; within 1e-6 of a whole number is that number",
            R"([{"type":"table","rows":[[3.0000004,100,2.5,-0.0,1e21,1e-7,0.000001,123456789012345680000,[1,"a",null],{"value":{"k":false,"n":[2]}}]]}])",
            R"([{"type":"table","rows":[{"cells":[{"text":"3"},{"text":"100"},{"text":"2.5"},{"text":"0"},{"text":"1e+21"},{"text":"0"},{"text":"0"},{"text":"123456789012345680000"},{"text":"[1, a, ]"},{"text":"{k: false, n: [2]}"}]}]}])");
        // An empty text still counts as given and hides the value 12; only the null text lets it
        // through.
        row("cell objects: text before value, null text falls to value",
            R"([{"type":"table","rows":[[{"text":null,"value":12},{"text":"","value":12},{"value":" "},{"text":"t","style":{"bold":true}}]]}])",
            R"([{"type":"table","rows":[{"cells":[{"text":"12"},{"text":""},{"text":""},{"text":"t","style":{"bold":true}}]}]}])");
        // A false header_bold is written, unlike a false bold in a text style, so an explicit "not
        // bold" survives for headers. The style comes after the rows in the output.
        row("table style and title",
            R"([{"type":"table","title":" 账单 ","title_style":{"color":""},"style":{"background":"fff","header_bold":false,"font_size":12,"border_color":1},"rows":[]}])",
            R"([{"type":"table","title":" 账单 ","title_style":{},"rows":[],"style":{"background":"fff","font_size":12,"header_bold":false}}])");
        row("chart kind written with capitals and blanks",
            R"([{"type":"chart","chart_type":" Bar ","categories":["a"],"series":[{"values":[1]}]}])",
            R"([{"type":"chart","chart_type":"bar","categories":["a"],"series":[{"name":"系列1","values":[1]}]}])");
        row("unknown or missing chart kind",
            R"([{"type":"chart","chart_type":"area","categories":["a"],"series":[{"values":[1]}]},{"type":"chart","categories":["a"],"series":[{"values":[1]}]}])",
            "[]");
        // Blank categories go first, leaving 3, and each value list is then fitted to that length:
        // [1,"2","x",4,5] is cut to 1, 2, 0 and [5] is padded to 5, 0, 0. A series without a
        // values list is dropped. Default names count the kept series, so the fourth entry becomes
        // 系列3.
        row("categories, padding, cutting and naming",
            R"([{"type":"chart","chart_type":"line","title":"  ","unit":" 元 ","x_label":"","y_label":5,"categories":["1月",""," 2月 ",null,"3月"],"series":[{"values":[1,"2","x",4,5]},{"name":"收入","values":[5]},{"name":"none"},{"name":" ","values":[]},7]}])",
            R"([{"type":"chart","chart_type":"line","unit":"元","categories":["1月","2月","3月"],"series":[{"name":"系列1","values":[1,2,0]},{"name":"收入","values":[5,0,0]},{"name":"系列3","values":[0,0,0]}]}])");
        row("a line chart without series or without categories is dropped",
            R"([{"type":"chart","chart_type":"line","categories":["a"],"series":[3]},{"type":"chart","chart_type":"bar","categories":[" "],"series":[{"values":[1]}]}])",
            "[]");
        // Pie slices may also arrive under data, with label in place of name and numbers given as
        // text.
        row("pie slices under data",
            R"([{"type":"chart","chart_type":"pie","data":[{"label":"交通","value":"30"},{"name":"餐饮","value":10.5}]}])",
            R"([{"type":"chart","chart_type":"pie","slices":[{"name":"交通","value":30},{"name":"餐饮","value":10.5}]}])");
        // The mere presence of slices rules out data, even when slices has the wrong type.
        row("slices that are no list hide data",
            R"([{"type":"chart","chart_type":"pie","slices":{},"data":[{"name":"a","value":1}]}])", "[]");
        row("slices of zero, negative, unnamed or not finite are dropped",
            R"([{"type":"chart","chart_type":"pie","slices":[{"name":"a","value":0},{"name":"b","value":-1},{"name":" ","value":3},{"name":"c","value":"NaN"},{"name":"d","value":"inf"},{"name":"e","value":2}]}])",
            R"([{"type":"chart","chart_type":"pie","slices":[{"name":"e","value":2}]}])");
        // A bad series value turns into 0 instead of being removed, because values are matched to
        // categories by position. Slices have no such link and can simply be dropped.
        row("a chart number that is not finite counts as 0",
            R"([{"type":"chart","chart_type":"bar","categories":["a","b"],"series":[{"values":["Infinity","nan"]}]}])",
            R"([{"type":"chart","chart_type":"bar","categories":["a","b"],"series":[{"name":"系列1","values":[0,0]}]}])");
    }
    void parseAndWrite() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        // The parse result is dereferenced directly, so each input row has to be valid JSON.
        QCOMPARE(written(parseAiContentBlocks(*json::parse(input))), output);
    }

    // The limits count only what is kept: items that are no objects do not count towards 50 blocks,
    // columns that read as none do not count towards 20.
    void limits() {
        Json list = Json::array();
        for (int i = 0; i < 60; ++i) {
            list.push_back(42);
            list.push_back(parsed(R"({"type":"text","text":"t"})"));
            // The running number shows which blocks were kept: texts 0 to 49 survive, so the last
            // one reads "49".
            list.back()["text"] = json::str(QString::number(i));
        }
        const AiContentBlocks blocks = parseAiContentBlocks(list);
        QCOMPARE(blocks.size(), 50);
        QCOMPARE(std::get<AiTextBlock>(blocks.last()).text, u"49"_s);

        // The numeric title makes this first column unreadable. The 25 good ones that follow are
        // cut to 20, which shows that it used up no place.
        Json table = parsed(R"({"type":"table","columns":[{"title":1}],"rows":[]})");
        for (int i = 0; i < 25; ++i) table["columns"].push_back(parsed(R"({"title":"c"})"));
        Json row = Json::array();
        for (int i = 0; i < 30; ++i) row.push_back(i);
        for (int i = 0; i < 210; ++i) table["rows"].push_back(row);
        Json cell = Json::object();
        cell["text"] = json::str(repeated(u"账"_s, 2500));
        // The long cell replaces the first number of the first row. 账 is one UTF-16 unit, so
        // size() counts characters here and 2500 is cut to 2000.
        table["rows"][0][0] = cell;
        const AiTableBlock read = *ai_rich_json::readTable(table);
        QCOMPARE(read.columns.size(), 20);
        QCOMPARE(read.rows.size(), 200);
        QCOMPARE(read.rows.first().cells.size(), 20);
        QCOMPARE(read.rows.first().cells.first().text.size(), 2000);
        QCOMPARE(read.effectiveColumnCount(), 20);

        Json chart = parsed(R"({"type":"chart","chart_type":"line","categories":[],"series":[]})");
        // The categories are pushed as numbers and still count as labels. The single value of each
        // series is then padded to the 30 that are kept.
        for (int i = 0; i < 40; ++i) chart["categories"].push_back(i);
        for (int i = 0; i < 8; ++i) chart["series"].push_back(parsed(R"({"values":[1]})"));
        const AiChartBlock line = *ai_rich_json::readChart(chart);
        QCOMPARE(line.categories.size(), 30);
        QCOMPARE(line.series.size(), 6);
        QCOMPARE(line.series.last().values.size(), 30);
        QCOMPARE(line.series.last().name, u"系列6"_s);

        Json pie = parsed(R"({"type":"chart","chart_type":"pie","slices":[]})");
        // Slices of the same name are not merged, so 20 equal ones reach the limit of 15.
        for (int i = 0; i < 20; ++i) pie["slices"].push_back(parsed(R"({"name":"s","value":1})"));
        QCOMPARE(ai_rich_json::readChart(pie)->slices.size(), 15);
    }

    // Reading the written JSON gives the same blocks, so they show and flatten alike.
    void roundTrip() {
        const Json source = parsed(R"([
            {"type":"text","text":" 本月 ","style":{"color":"","background":"FFF8E1","bold":true,"font_size":15.5,"align":""}},
            {"type":"table","title":"账单","title_style":{"bold":true},"columns":[{"title":"分类","width":2,"align":"left","style":{"italic":true}},{"title":"金额"}],
             "rows":[{"cells":["餐饮",{"text":"30","style":{"background":"eee"}}],"style":{"color":"c00"}},["交通"]],
             "style":{"header_bold":true,"alternate_row_background":"fafafa"}},
            {"type":"chart","chart_type":"pie","title":"占比","unit":"元","slices":[{"name":"餐饮","value":30},{"name":"交通","value":10.5}]},
            {"type":"chart","chart_type":"line","x_label":"日","y_label":"元","categories":["3月1日","3月2日"],"series":[{"name":"支出","values":[1.25,2]},{"name":"收入","values":[0,3]}]}
        ])");
        const AiContentBlocks first = parseAiContentBlocks(source);
        QCOMPARE(first.size(), 4);
        // Both sides of the comparisons have been read once, since the source uses short forms
        // such as a bare array row that are rewritten on the first pass.
        const AiContentBlocks again = parseAiContentBlocks(aiContentBlocksToJson(first));
        QCOMPARE(written(again), written(first));
        QCOMPARE(flattenAiContentBlocks(again), flattenAiContentBlocks(first));
        // Empty colour and alignment texts come back as none; everything else is equal.
        const auto& text = std::get<AiTextBlock>(again.first());
        QVERIFY(!text.style->color && !text.style->align);
        QCOMPARE(text.style->fontSize, 15.5);
        QVERIFY(again.at(1) == first.at(1));
        QVERIFY(again.at(2) == first.at(2));
        QVERIFY(again.at(3) == first.at(3));
    }

    void flatten_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* name, const char* in, const QString& out) {
            QTest::newRow(name) << QString::fromUtf8(in) << out;
        };
        // The shares come from the sum of 40.5: 30 / 40.5 is 74.1 % and 10.5 / 40.5 is 25.9 %.
        // Whole amounts show no decimals, others show two, and the unit stands in front.
        row("pie with shares",
            R"([{"type":"chart","chart_type":"pie","title":"本月支出","unit":"元","slices":[{"name":"餐饮","value":30},{"name":"交通","value":10.5}]}])",
            u"本月支出\n餐饮 元30（74.1%）\n交通 元10.50（25.9%）"_s);
        row("blank text, then a table of only a title", R"([{"type":"table","title":"账单","rows":[]}])",
            u"账单"_s);
        // The row ["3"] gives one field with no trailing tab, and the row holding only a blank
        // leaves no line behind.
        row("table rows by tab, short rows give fewer fields",
            R"([{"type":"text","text":"看这里 "},{"type":"table","columns":[{"title":"a"},{"title":"b"}],"rows":[["1","2"],["3"],[" "]]}])",
            u"看这里 \na\tb\n1\t2\n3"_s);
        // 1.005 is stored as slightly less than 1.005, so plain binary rounding to two places
        // would give 1.00; the expected 1.01 needs rounding on the decimal digits.
        row("line series by category",
            R"([{"type":"chart","chart_type":"bar","unit":"元","categories":["周一","周二"],"series":[{"name":"支出","values":[1.005,2]}]}])",
            u"周一\u3000支出 元1.01\n周二\u3000支出 元2"_s);
    }
    void flatten() {
        QFETCH(QString, input);
        QFETCH(QString, text);
        AiContentBlocks blocks = parseAiContentBlocks(*json::parse(input));
        // The parser drops blank texts, so this block is added by hand to reach the flattening
        // code. The check goes by the row's name, so renaming that row in flatten_data() would
        // skip the step.
        if (QByteArray(QTest::currentDataTag()).startsWith("blank text"))
            blocks.prepend(AiTextBlock{u"  "_s, {}});
        QCOMPARE(flattenAiContentBlocks(blocks), text);
    }

    void showRule_data() {
        QTest::addColumn<QString>("blocks");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("rich");
        const auto row = [](const char* name, const char* blocks, const QString& reply, bool rich) {
            QTest::newRow(name) << QString::fromUtf8(blocks) << reply << rich;
        };
        row("no blocks", "[]", u"文字"_s, false);
        row("text equal to the reply", R"([{"type":"text","text":"今天花了35元"}])", u"今天花了35元"_s, true);
        // Blanks are not counted: "a b c" has 3 characters against 10 in the reply.
        row("3 of 10 is below 40 %", R"([{"type":"text","text":"a b c"}])", u"0123456789"_s, false);
        // The limit is inclusive: 4 / 10 is exactly 40 % and passes, while 4 / 11 is about 36 %
        // and fails.
        row("4 of 10 is 40 %", R"([{"type":"text","text":"abcd"}])", u"0123456789"_s, true);
        row("4 of 11 is below", R"([{"type":"text","text":"abcd"}])", u"0123456789A"_s, false);
        row("blank reply", R"([{"type":"text","text":"x"}])", u" \u3000\ufeff"_s, true);
        // One row is enough to show the table whatever the ratio, even if its cell is empty.
        row("a table row wins", R"([{"type":"table","rows":[[""]]}])", u"一段很长的回复文字"_s, true);
        // Without rows the title is all that counts: 2 of 10 characters, or 20 %.
        row("an empty table goes by the ratio", R"([{"type":"table","title":"ab"}])", u"0123456789"_s, false);
        // A blank reply does not force the blocks to show; they need some content of their own.
        row("an empty table and a blank reply", R"([{"type":"table"}])", u""_s, false);
    }
    void showRule() {
        QFETCH(QString, blocks);
        QFETCH(QString, reply);
        QFETCH(bool, rich);
        QCOMPARE(shouldRenderAiRichBlocks(parseAiContentBlocks(*json::parse(blocks)), reply), rich);
    }

    void numberText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 100.0 << u"100"_s;
        // The text has the fewest digits that read back as the same double, and for 0.1 + 0.2 that
        // takes all 17.
        QTest::newRow("shortest") << 0.1 + 0.2 << u"0.30000000000000004"_s;
        QTest::newRow("negative") << -2.5 << u"-2.5"_s;
        // Plain digits run up to just below 1e21 and down to 1e-6; beyond either end the exponent
        // form starts, as in ECMAScript.
        QTest::newRow("last plain large") << 1e20 << u"100000000000000000000"_s;
        QTest::newRow("first exponent large") << 1.5e21 << u"1.5e+21"_s;
        QTest::newRow("last plain small") << 1.5e-6 << u"0.0000015"_s;
        QTest::newRow("first exponent small") << 1.5e-7 << u"1.5e-7"_s;
    }
    void numberText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        // This conversion does not snap to whole numbers: 1.5e-7 keeps its digits here, although a
        // table cell shows numbers that close to zero as "0".
        QCOMPARE(ecmaNumberText(value), text);
    }
};

MOSS_TEST(TestAiRichContent, unit)
#include "test_ai_rich_content.moc"
