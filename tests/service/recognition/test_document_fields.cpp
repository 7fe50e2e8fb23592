/*
 * Feeds recognised lines of text to the document field rules and compares the JSON they return
 * with the exact object expected. Each `_data` slot builds a table of named rows, and the slot of
 * the same name runs once per row, fetches the columns and makes one comparison. Text reaches the
 * rules as a list of lines, made by splitting one literal or by filling a form's blanks first. The
 * simplest slots pass a single reading of a page; later ones pass two readings, then capitals or
 * figures read again from their own crop. All rows run under a fake clock set before each row,
 * because which dates are accepted depends on today.
 */
#include "base/seam.h"
#include "service/recognition/document_fields.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QTest>
#include <optional>

namespace {

// Unwraps the parse result at once, so the literals passed here have to be valid JSON. The
// expected object is compared as a whole, which means a field left out of the literal is a claim
// that the rules must not return it.
Json parsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

// Empty parts are kept by the split: a text ending in a line break yields a last empty line, and
// an empty text yields a list of one empty string. A document with no lines at all therefore has
// to be written as `QStringList()`.
QStringList documentFieldsLinesOf(const char* text) {
    return QString::fromUtf8(text).split(u'\n');
}

// A form's lines with its blanks (%1, %2 …) filled in, in order.
QStringList filledLines(const char* form, const QStringList& values) {
    // Filling comes before splitting so that a value may hold line breaks and become several
    // lines, as the table rows of the payment slips do. `arg` replaces every occurrence of the
    // lowest-numbered marker left, so values must be listed in marker order and one value can fill
    // several places. Markers may have two digits, so a digit must not follow a marker directly in
    // a form.
    QString text = QString::fromUtf8(form);
    for (const QString& value : values) text = text.arg(value);
    return text.split(u'\n');
}

}  // namespace

// The rules that read an invoice's or a tax-payment certificate's fields off its recognised lines.
// Nothing unconfirmed is read: an amount only where a second source on the page agrees, a date
// only where it fits today (14 December 2026 here) and the other dates and numbers printed.
class TestDocumentFields : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(QDate(2026, 12, 14), QTime(9, 30))};
    // Declared after the clock it points the code at, so it is destroyed first. The optional lets
    // the override begin and end with each row instead of lasting as long as the test object.
    std::optional<ScopedOverride<Clock>> useClock_;

private slots:
    // QtTest calls this before every data row, but after the `_data` slot has built the table.
    // Only the slots that read documents see 14 December 2026; the tables must not depend on the
    // current time.
    void init() { useClock_.emplace(clock_); }
    // Runs after a failed comparison too, so the fake clock cannot stay in place for whichever
    // test follows.
    void cleanup() { useClock_.reset(); }

    // Each row gives our own name, the page's lines and the full expected object. Our name decides
    // the direction: found in the buyer's block it gives 收票, in the seller's block 开票, and the
    // other side becomes the partner.
    void invoices_data() {
        // Our own name as the caller would send it. An empty string means nothing is known about
        // us, and rows with it expect no direction and no partner.
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Json>("fields");
        // The only total here is 1,130.5 with a tax of 13.00 beside no net amount, so the expected
        // object has neither amount nor tax. The trailing line break adds an empty last line,
        // which the rules have to pass over.
        const char* invoice =
            "电子发票（普通发票）\n"
            "发票号码：24312000000012345678\n"
            "开票日期：2024年03月05日\n"
            "购买方信息 名称：上海青禾小店\n"
            "销售方信息 名称：杭州 某某 科技有限公司\n"
            "合计税额 ¥13.00\n"
            "价税合计（小写） ¥1,130.5\n";
        // The entity is padded with blanks and shorter than the printed buyer's name that contains
        // it. It still matches, and the buyer is reported as the trimmed entity and not as
        // printed. Blanks inside the seller's name are dropped. The year 2024 agrees with the 24
        // that opens the twenty-digit number.
        QTest::newRow("received")
            << "  青禾小店 " << documentFieldsLinesOf(invoice)
            << parsed(R"({"date":"2024-03-05","no":"24312000000012345678","direction":"收票",
                                       "partner":"杭州某某科技有限公司",
                                       "seller_name":"杭州某某科技有限公司","buyer_name":"青禾小店",
                                       "attachment_name":"发票_24312000000012345678"})");
        // With no block labels, the first of two names on a line is taken as the buyer and the
        // second as the seller. The number printed as 1234 5678 is joined to its eight digits. The
        // code 044002400111 carries 24 as its sixth and seventh digits, which bears out a date in
        // 2024. The lone 200 is left unread.
        QTest::newRow("issued, names side by side, 8 digits")
            << "某某科技"
            << documentFieldsLinesOf(
                   "发票代码 044002400111 发票号码 1234 5678\n开票日期 2024年12月31日\n"
                   "名称：甲公司 名称：某某科技有限公司\n"
                   "价税合计(小写)￥200")
            << parsed(R"({"date":"2024-12-31","no":"12345678","direction":"开票",
                         "partner":"甲公司","seller_name":"某某科技","buyer_name":"甲公司",
                         "attachment_name":"发票_12345678"})");
        // Nine digits fit neither the eight of a paper invoice nor the twenty of an electronic
        // one, so no number is returned and the attachment is named by the date instead. The date
        // is also a leap day, valid because 2024 is a leap year.
        QTest::newRow("number of 9 digits, no entity, dated name")
            << ""
            << documentFieldsLinesOf("发票代码：033002400111 发票号码：123456789\n开票日期：2024年02月29日")
            << parsed(R"({"date":"2024-02-29","attachment_name":"发票_2024-02-29"})");
        // Both names are still reported, but with ours on neither side there is nothing to derive
        // a direction or a partner from.
        QTest::newRow("entity in neither")
            << "乙商行" << documentFieldsLinesOf("购买方 名称：甲公司\n销售方 名称：丙公司")
            << parsed(R"({"seller_name":"丙公司","buyer_name":"甲公司"})");
        // The same two labels as in the row before, with values of a single character. A
        // two-character name is accepted further down, so the shortest name lies between one and
        // two.
        QTest::newRow("a name of one character is no name")
            << "乙商行" << documentFieldsLinesOf("购买方 名称：甲\n销售方 名称：丙") << parsed("{}");
        // A price without any label near it must not turn into an amount, nor a shop's heading
        // into a name.
        QTest::newRow("nothing readable")
            << "乙" << documentFieldsLinesOf("星巴克咖啡\n拿铁 32.00") << parsed("{}");
        // A semicolon in place of the colon still ends the label 发票号码, so its eight digits are
        // read. The total's label is readable enough as well, but 113.00 has no second figure on
        // the page to agree with.
        QTest::newRow("misread marks; a total alone is unconfirmed")
            << "" << documentFieldsLinesOf("发票号码; 87654321\n价税合计〈小写 ) : ¥113.00")
            << parsed(R"({"no":"87654321","attachment_name":"发票_87654321"})");
        // Built as an empty list on purpose: splitting an empty text would pass one empty line
        // instead and test something else.
        QTest::newRow("no lines") << "乙" << QStringList() << parsed("{}");

        // The standard layouts as printed, read off the picture row by row.
        const char* standard =
            "电子发票（增值税专用发票）\n"
            "发票号码：26332000000012345678\n"
            "开票日期：2026年11月20日\n"
            "购买方信息 名称：杭州青禾小店 统一社会信用代码/纳税人识别号：92330100MA2B3C4D5E\n"
            "销售方信息 名称：杭州云栖软件有限公司 统一社会信用代码/纳税人识别号：91330100MA2F6G7H8J\n"
            "项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额\n"
            "*信息技术服务*软件服务 次 1 3000 3000.00 6% 180.00\n"
            "合 计 ¥3000.00 ¥180.00\n"
            "价税合计（大写） ⊗叁仟壹佰捌拾元整 （小写）¥3180.00\n"
            "开票人：张三";
        // Three printings agree here: the total row's 3000.00 + 180.00, the capitals and the
        // figure all give 3180.00. The name has to stop before the taxpayer number's label that
        // follows it on the same line.
        QTest::newRow("one run, received")
            << "青禾小店" << documentFieldsLinesOf(standard)
            << parsed(R"({"date":"2026-11-20","no":"26332000000012345678","amount":"3180.00","tax":"180.00",
                         "direction":"收票","partner":"杭州云栖软件有限公司","seller_name":"杭州云栖软件有限公司",
                         "buyer_name":"青禾小店","attachment_name":"发票_26332000000012345678"})");
        // The block labels are split over two lines, one character each, so 购 and 销 alone mark the
        // blocks on the line with the names. The capitals stand on one line and the figure on the
        // next. 5,000.00 + 150.00 = 5,150.00, and the amount is returned without its thousands
        // comma.
        QTest::newRow("upright block labels, capitals and figure on two lines, issued")
            << "青禾小店"
            << documentFieldsLinesOf(
                   "电子发票(普通发票)\n发票号码:26442000000000001234\n开票日期:2026年12月08日\n"
                   "购 名称:广州市青禾餐饮管理有限公司 销 名称:青禾小店\n"
                   "买 统一社会信用代码/纳税人识别号:91440101MA5X 售 "
                   "统一社会信用代码/纳税人识别号:92440101MA5Y\n"
                   "项目名称 金额 税率 税额\n*餐饮服务*餐费 5,000.00 3% 150.00\n合计 ￥5,000.00 ￥150.00\n"
                   "价税合计(大写) 伍仟壹佰伍拾元整\n(小写)￥5,150.00")
            << parsed(R"({"date":"2026-12-08","no":"26442000000000001234","amount":"5150.00","tax":"150.00",
                         "direction":"开票","partner":"广州市青禾餐饮管理有限公司","seller_name":"青禾小店",
                         "buyer_name":"广州市青禾餐饮管理有限公司","attachment_name":"发票_26442000000000001234"})");
        // Labels and values part over several lines: the total row's figures follow 合 计 on the
        // next line, and the capitals follow （大写） likewise. 1,000.00 + 130.00 = 1,130.00 is
        // accepted without any yen sign. The names directly follow 购买方 and 销售方 with no 名称 between
        // them.
        QTest::newRow("split runs, total row's figures on the next line, no yen signs")
            << "青禾小店"
            << documentFieldsLinesOf(
                   "发票代码：033002600111\n发票号码：12345678\n开票日期：2026-11-05\n购买方：青禾小店\n"
                   "销售方：杭州某某贸易有限公司\n合 计\n1,000.00 130.00\n"
                   "价税合计\n（大写）\n壹仟壹佰叁拾元整 （小写） 1,130.00")
            << parsed(
                   R"({"date":"2026-11-05","no":"12345678","amount":"1130.00","tax":"130.00","direction":"收票",
                         "partner":"杭州某某贸易有限公司","seller_name":"杭州某某贸易有限公司","buyer_name":"青禾小店",
                         "attachment_name":"发票_12345678"})");
        // The total with tax only from its printed figure, with its capitals or a table of two rows
        // or more.
        QTest::newRow("capitals and a total row over a misread figure: the figure is the total")
            << ""
            << documentFieldsLinesOf(
                   "合计 ¥3000.00 ¥180.00\n价税合计（大写）叁仟壹佰捌拾元整（小写）¥3130.00")
            << parsed("{}");
        // The capitals say 3180 and the figure 3130. Without a total row there is no way to tell
        // which one was misread, so neither is chosen.
        QTest::newRow("capitals and figure differ, nothing confirms either")
            << "" << documentFieldsLinesOf("价税合计（大写）叁仟壹佰捌拾元整（小写）¥3130.00")
            << parsed("{}");
        // A total row should give two figures, the amount and the tax. With 2.00 in front there
        // are three, so the row does not serve as a source, although 1,000.00 + 60.00 would match
        // the capitals' 1060.
        QTest::newRow("capitals alone, a total row of three figures: unconfirmed")
            << "" << documentFieldsLinesOf("合计 2.00 ¥1,000.00 ¥60.00\n价税合计 (大写) 壹仟零陆拾元整")
            << parsed("{}");
        // The row does add up to 904.00, but that sum is printed nowhere. A computed total with no
        // printed counterpart is not returned, and its tax is held back with it.
        QTest::newRow("the total row alone: unconfirmed")
            << "" << documentFieldsLinesOf("合计 ¥800.00 ¥104.00") << parsed("{}");
        // The item row agrees with the total row (800.00 at 13% makes 104.00), yet both only show
        // the parts. The sum of 904.00 is again not printed.
        QTest::newRow("the total row and the item rows, no total printed: no total")
            << ""
            << documentFieldsLinesOf(
                   "项目名称 金额 税率 税额\n*餐饮服务*餐费 800.00 13% 104.00\n合计 ¥800.00 ¥104.00")
            << parsed("{}");
        // Two rows make the total row worth something: 800.00 + 200.00 = 1000.00 and 104.00 +
        // 26.00 = 130.00. Its sum then confirms the printed 1130.00. The capitals are reduced to
        // the mark ⊗ and take no part.
        QTest::newRow("the figure and the total row of two rows")
            << ""
            << documentFieldsLinesOf(
                   "项目名称 金额 税率 税额\n*餐饮服务*餐费 800.00 13% 104.00\n*餐饮服务*茶歇 200.00 13% "
                   "26.00\n"
                   "合计 ¥1000.00 ¥130.00\n价税合计（大写） ⊗ （小写）¥1130.00")
            << parsed(R"({"amount":"1130.00","tax":"130.00"})");
        // (At a rate that prints the amount's own figures as its tax, the row's relation confirms
        // nothing more.)
        QTest::newRow("the figure and the total row of one row, which repeats it: no total")
            << ""
            << documentFieldsLinesOf(
                   "项目名称 金额 税率 税额\n*餐饮服务*餐费 800.00 1% 8.00\n合计 ¥800.00 ¥8.00\n"
                   "价税合计（大写） ⊗ （小写）¥808.00")
            << parsed("{}");
        // Our block's name misread a character: it is ours, spelled as the ledger has it.
        QTest::newRow("buyer's name a little misread")
            << "青禾小店" << documentFieldsLinesOf("购买方 名称：青禾小占\n销售方 名称：杭州某某科技有限公司")
            << parsed(
                   R"({"direction":"收票","partner":"杭州某某科技有限公司","seller_name":"杭州某某科技有限公司",
                         "buyer_name":"青禾小店"})");

        // The older paper layout: the code unlabelled or after 发票代码, the number after "No" or
        // 发票号码, the block labels upright one character a line (beside 名称, 纳税人识别号 …, or
        // alone on a line of their own), a cipher area right of the buyer, notes right of the
        // seller, and a footer whose seller is a stamp.
        const char* paper =
            "3300194130 浙江增值税专用发票 No 01234567\n"
            "发 票 联 3300194130\n"
            "01234567\n"
            "机器编号：499099912345 开票日期：2019年08月15日\n"
            "购 名 称：杭州青禾小店 密 03*<4-+>9/1*<6>*0-3+9\n"
            "买 纳税人识别号：92330100MA2B3C4D5E 码 <>1+2-3*45/86>-9+1*2\n"
            "方 地 址、电 话：杭州市文三路 1 号 0571-88888888 区 9*1+<>0/2\n"
            "开户行及账号：中国工商银行杭州支行 1202021234567890123\n"
            "货物或应税劳务、服务名称 规格型号 单位 数 量 单 价 金 额 税率 税 额\n"
            "*餐饮服务*餐费 次 1 943.40 943.40 6% 56.60\n"
            "合 计 ¥943.40 ¥56.60\n"
            "价税合计（大写） ⊗壹仟元整 （小写）¥1000.00\n"
            "销 名 称：宁波明远贸易有限公司 备 订单号 2019081501\n"
            "售 纳税人识别号：91330206MA2H3J4K5L 注\n"
            "方 地 址、电 话：宁波市中山路 8 号 0574-88886666\n"
            "开户行及账号：招商银行宁波支行 5740123456789012345\n"
            "收款人：张敏 复核：李娜 开票人：王强 销售方：（章）";
        // The unlabelled code 3300194130 holds 19 as its fifth and sixth digits, which bears out
        // the date in 2019. 943.40 + 56.60 = 1000.00 agrees with capitals and figure. The cipher
        // text, the order note beside the seller and the account numbers must not leak into the
        // names or the number.
        QTest::newRow("paper, upright labels beside the fields, received")
            << "杭州青禾小店" << documentFieldsLinesOf(paper)
            << parsed(
                   R"({"date":"2019-08-15","no":"01234567","amount":"1000.00","tax":"56.60","direction":"收票",
                         "partner":"宁波明远贸易有限公司","seller_name":"宁波明远贸易有限公司",
                         "buyer_name":"杭州青禾小店","attachment_name":"发票_01234567"})");
        // The code's digits 19 are earlier than the date's 2020, which is accepted: a code may be
        // used in a later year, only not in an earlier one. Month and day of one figure are also
        // accepted, since this is an eight-digit paper number. 100.00 + 3.00 = 103.00 matches the
        // capitals.
        QTest::newRow("paper, upright labels on lines of their own, issued")
            << "宁波明远贸易有限公司"
            << documentFieldsLinesOf(
                   "发票代码：044001900111 发票号码：87654321\n"
                   "开票日期：2020年3月9日 校验码：12345 67890 12345 67890\n"
                   "购\n名称：杭州青禾小店 密 <>1+2-3*45\n买\n纳税人识别号：92330100MA2B3C4D5E\n方\n"
                   "合计 ¥100.00 ¥3.00\n价税合计（大写）壹佰零叁元整（小写）¥103.00\n"
                   "销\n名称：宁波明远贸易有限公司\n售\n纳税人识别号：91330206MA2H3J4K5L\n方\n"
                   "收款人： 复核： 开票人：王强 销售方：(章)")
            << parsed(
                   R"({"date":"2020-03-09","no":"87654321","amount":"103.00","tax":"3.00","direction":"开票",
                         "partner":"杭州青禾小店","seller_name":"宁波明远贸易有限公司",
                         "buyer_name":"杭州青禾小店","attachment_name":"发票_87654321"})");
        // The footer also carries the label 销售方, followed only by a stamp's placeholder. Taking it
        // as a name would give a false seller and partner, so the object holds the buyer alone.
        QTest::newRow("a footer's stamp is no seller")
            << "杭州青禾小店"
            << documentFieldsLinesOf(
                   "购买方 名称：杭州青禾小店\n收款人：张敏 复核：李娜 开票人：王强 销售方：（章）")
            << parsed(R"({"direction":"收票","buyer_name":"杭州青禾小店"})");
        // Our name appears in the free text right of the seller. A match there must not decide the
        // direction, and the seller's name has to end before the notes column begins.
        QTest::newRow("ours named only in the notes: no direction, no partner")
            << "杭州青禾小店"
            << documentFieldsLinesOf(
                   "购 名称：温州嘉禾食品商行 密 <>1+2-3*45\n"
                   "销 名称：宁波明远贸易有限公司 备 代杭州青禾小店采购\n"
                   "收款人：张敏 复核：李娜 开票人：王强 销售方：（章）")
            << parsed(R"({"seller_name":"宁波明远贸易有限公司","buyer_name":"温州嘉禾食品商行"})");
        // Each block label stands on its own line and the name follows on the next. The label must
        // therefore stay in force for the line after it, until the other block's label replaces
        // it.
        QTest::newRow("parties stacked, labels across on lines of their own, received")
            << "杭州青禾小店"
            << documentFieldsLinesOf(
                   "电子发票（普通发票） 发票号码：25332000000087654321\n开票日期：2025年06月01日\n"
                   "购买方信息\n名称：杭州青禾小店 统一社会信用代码/纳税人识别号：92330100MA2B3C4D5E\n"
                   "销售方信息\n名称：杭州明远软件有限公司 "
                   "统一社会信用代码/纳税人识别号：91330100MA2F6G7H8J\n")
            << parsed(R"({"date":"2025-06-01","no":"25332000000087654321","direction":"收票",
                         "partner":"杭州明远软件有限公司","seller_name":"杭州明远软件有限公司",
                         "buyer_name":"杭州青禾小店","attachment_name":"发票_25332000000087654321"})");
        // Each printed name differs from ours in one character, one on the buyer's side and one on
        // the seller's. They are equally near, so there is no choosing a side, and even the names
        // are withheld because either could be a misread printing of ours.
        QTest::newRow("a name like ours on the other side decides nothing")
            << "杭州明远软件有限公司"
            << documentFieldsLinesOf(
                   "购买方信息 名称：杭州明远软伴有限公司\n销售方信息 名称：杭州博远软件有限公司")
            << parsed("{}");

        // As recognition reads printed forms: letterspaced labels, wide gaps between columns,
        // labels and signs misread.
        QTest::newRow("letterspaced labels and wide gaps")
            << "杭州青禾小店"
            << documentFieldsLinesOf(
                   "发票号码:   12345678\n"
                   "购| 名    称:   杭州青禾小店                           密 <7>95*<0286-22405>>/430>565\n"
                   "销 名    称:    宁波明远贸易有限公司                                 备\n"
                   "合     计                       ¥100.00              ¥3.00\n"
                   "价税合计(大写)   @壹佰零叁元整            (小号) y103.00")
            << parsed(R"({"no":"12345678","amount":"103.00","tax":"3.00","direction":"收票",
                         "partner":"宁波明远贸易有限公司","seller_name":"宁波明远贸易有限公司",
                         "buyer_name":"杭州青禾小店","attachment_name":"发票_12345678"})");
        // A line with nothing left of its label ("8 Bw") holds no labelled field.
        QTest::newRow("name labels misread, a name whose label was lost above its taxpayer number")
            << "青岛新锐商贸商行"
            << documentFieldsLinesOf(
                   "购 名    Bh:    温州嘉禾印务商行       密 <>1+2-3*45\n纳税人识别号: 91285251BWXG5LLHM7\n"
                   "8 Bw 青岛新锐商贸商行                     避 订单号 5041675092\n"
                   "re 纳税人识别号: 91277370Q3GPRGE4RQ")
            << parsed(R"({"buyer_name":"温州嘉禾印务商行"})");
        // Position stands in for the lost block label: the buyer's block lies above the item table
        // and the seller's below it. Our name is found below, so the direction is 开票, while the
        // missing buyer leaves no partner.
        QTest::newRow("the buyer's name lost; the name below the table is the seller's")
            << "上海市绿源信息技术有限公司"
            << documentFieldsLinesOf(
                   "se 纳税人识别号: 912708316RYLXPHMWD    1 | #05>-/*9>7295*7\n"
                   "货物或应税劳务、服务名称 规格型号 单位 数量 单价 金额 税率 税额\n"
                   "tay 名    称:    上海市绿源信息技术有限公司\n"
                   "二”纳税人识别号: ”91836441LAAWTFGCJW                         本")
            << parsed(R"({"direction":"开票","seller_name":"上海市绿源信息技术有限公司"})");
        // The label reads 开票只期 and the year is followed by 件 instead of 年, yet the date is
        // accepted because the code 033002500111 carries 25.
        QTest::newRow("a date's label and its 年 misread")
            << "" << documentFieldsLinesOf("发票代码：033002500111\n开票只期: 2025件6月7日")
            << parsed(R"({"date":"2025-06-07","attachment_name":"发票_2025-06-07"})");
        // The month is printed as a bracket-like stroke and stands for 1, and a wrong character
        // follows the day. The result 2025-01-24 again agrees with the code's 25. The strokes
        // before the label must not be mistaken for part of the date.
        QTest::newRow("a date's 1 read as a stroke, its 日 misread")
            << "" << documentFieldsLinesOf("发票代码：033002500111\n一一一 开票日期: 2025年]月24晶")
            << parsed(R"({"date":"2025-01-24","attachment_name":"发票_2025-01-24"})");
        // In both lines a character that is no currency sign touches the figure, so its first
        // digit cannot be relied on. The capitals contain characters that are no numerals and
        // cannot confirm it either.
        QTest::newRow("a sign misread into the total's figure: no amount")
            << ""
            << documentFieldsLinesOf(
                   "价税合计(大写) @台万娃什武佰陆失元零陆分 (小写) 昌4260.06\n"
                   "价税合计(大写) @参万零伍佰肆拾武元零玖分 (小号) 至0542.09")
            << parsed("{}");
        // The item row gives 943.40 + 56.60 = 1000.00 while the figure says 1600.00. A
        // contradicting row must leave both the amount and the tax out, not merely the
        // confirmation.
        QTest::newRow("item rows contradict the figure: no amount")
            << ""
            << documentFieldsLinesOf(
                   "项目名称 金额 税率 税额\n*餐饮服务*餐费 次 1 943.40 943.40 6% 56.60\n"
                   "价税合计(小写) ¥1600.00")
            << parsed("{}");
        // One item row is no second source of the figure by itself; its printed rate making its tax
        // and the two making the figure are.
        QTest::newRow("one item row whose rate makes its tax, the total row misread")
            << ""
            << documentFieldsLinesOf(
                   "项目名称 金额 税率 税额\n*餐饮服务*餐费 次 2 471.70 943.40 6% 56.60\n"
                   "a it ¥943.40\n(小写) ¥1000.00")
            << parsed(R"({"amount":"1000.00","tax":"56.60"})");
        // 9% of 943.40 would be 84.91, not the printed 56.60. Although 943.40 + 56.60 still makes
        // 1000.00, the row fails its own check and so cannot confirm the total. At 6%, as in the
        // row before, the tax comes out as 56.60.
        QTest::newRow("one item row, its rate printed otherwise than its tax")
            << ""
            << documentFieldsLinesOf(
                   "项目名称 金额 税率 税额\n*餐饮服务*餐费 次 2 471.70 943.40 9% 56.60\n"
                   "a it ¥943.40\n(小写) ¥1000.00")
            << parsed("{}");
        // What recognition misreads, and the second source that keeps a wrong figure from being read.
        const char* roll =
            "浙江增值税普通发票\n（卷票）\n发票代码：033002600111\n发票号码：12345678\n开票日期：2026-11-12\n"
            "销售方名称：杭州青禾小店\n纳税人识别号：92330100MA2B3C4D5E\n"
            "购买方名称：宁波明远贸易有限公司\n项目 单价 数量 金额\n*餐饮服务*餐费 270.00 1 270.00\n"
            "*餐饮服务*酒水 270.01 1 270.01\n合计金额(小写)：%1\n合计金额(大写)：伍佰肆拾圆零壹分";
        // Fills only the figure, so that the rows using it differ in nothing else. The pointer is
        // captured by value and refers to a literal, which lives for the whole program.
        const auto rollWith = [roll](const char* figure) {
            return filledLines(roll, {QString::fromUtf8(figure)});
        };
        // The capitals give 540.01 and so do the rows, 270.00 + 270.01, but the figure reads
        // 8540.01. The amount is left out altogether and not replaced with the value the others
        // agree on. The remaining fields are unaffected.
        QTest::newRow("a roll invoice's yen sign read as 8: the capitals contradict the figure")
            << "杭州青禾小店" << rollWith("8540.01")
            << parsed(R"({"date":"2026-11-12","no":"12345678","direction":"开票",
                         "partner":"宁波明远贸易有限公司","seller_name":"杭州青禾小店",
                         "buyer_name":"宁波明远贸易有限公司","attachment_name":"发票_12345678"})");
        // The same roll with its sign read correctly: figure and capitals agree on 540.01. No tax
        // is expected because this layout prints none.
        QTest::newRow("a roll invoice read as printed")
            << "杭州青禾小店" << rollWith("¥540.01")
            << parsed(R"({"date":"2026-11-12","no":"12345678","amount":"540.01","direction":"开票",
                         "partner":"宁波明远贸易有限公司","seller_name":"杭州青禾小店",
                         "buyer_name":"宁波明远贸易有限公司","attachment_name":"发票_12345678"})");
        // 7648.92 + 688.40 = 8337.32, so the arithmetic holds, but no item table was read to
        // support the total row and the figure lacks a readable label. That is not enough for an
        // amount.
        QTest::newRow("the total's label misread: the yen figure under the total row of no table read")
            << "" << documentFieldsLinesOf("合 计 ¥7648.92 ¥688.40\nmeat (KS) ORTABSRTSAR 人要) ¥8337.32")
            << parsed("{}");
        // The same last two lines with two item rows above them. 6000.00 + 1648.92 = 7648.92 and
        // 540.00 + 148.40 = 688.40 confirm the total row, and its sum 8337.32 then identifies the
        // unlabelled yen figure as the total.
        QTest::newRow("the total's label misread: the yen figure under the total row of two rows")
            << ""
            << documentFieldsLinesOf(
                   "项目名称 金额 税率 税额\n*餐饮服务*餐费 6000.00 9% 540.00\n*餐饮服务*茶歇 1648.92 9% "
                   "148.40\n"
                   "合 计 ¥7648.92 ¥688.40\nmeat (KS) ORTABSRTSAR 人要) ¥8337.32")
            << parsed(R"({"amount":"8337.32","tax":"688.40"})");
        // Ten cents off: the row makes 8337.32 and the page shows 8337.22. The comparison has to
        // be exact to the cent, since a single misread digit can be this small.
        QTest::newRow("a yen figure off the total row that the row does not add up to")
            << "" << documentFieldsLinesOf("合 计 ¥7648.92 ¥688.40\nmeat (KS) ORTABSRTSAR 人要) ¥8337.22")
            << parsed("{}");
        // The total row adds up to exactly 67.00, which would confirm the 67 if it were taken out
        // of "abc67". Figures touching letters must be discarded before any confirmation is looked
        // for.
        QTest::newRow("a figure glued to letters after 小写 is no figure, witnessed or not")
            << "" << documentFieldsLinesOf("合计 ¥60.00 ¥7.00\n金额（小写） abc67") << parsed("{}");
        // The item row, the total row and the word 负数 in the capitals are all negative, and only
        // the last figure is left blank to vary. -1000.00 and -130.00 make -1130.00.
        const char* red =
            "电子发票（普通发票）\n发票号码：26332000000011112222\n开票日期：2026年11月20日\n"
            "购买方信息 名称：上海浦江贸易有限公司\n销售方信息 名称：杭州青禾小店\n"
            "项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额\n"
            "*信息技术服务*软件服务 次 -1 1000.00 -1000.00 13% -130.00\n合 计 ¥-1000.00 ¥-130.00\n"
            "价税合计（大写） ⊗（负数）壹仟壹佰叁拾元整 （小写）%1";
        // Leaves the rest of the negative invoice as it is, so that the two rows below can share
        // one expected object.
        const auto redWith = [red](const char* figure) {
            return filledLines(red, {QString::fromUtf8(figure)});
        };
        // Amount and tax carry the minus, and the extra field `red` is set. Ordinary invoices are
        // expected without that field at all, not with it set to false.
        const Json redRead = parsed(R"({"date":"2026-11-20","no":"26332000000011112222","amount":"-1130.00",
                                        "tax":"-130.00","direction":"开票","partner":"上海浦江贸易有限公司",
                                        "seller_name":"杭州青禾小店","buyer_name":"上海浦江贸易有限公司",
                                        "attachment_name":"发票_26332000000011112222","red":true})");
        // The thousands comma and the minus after the yen sign are both handled: ¥-1,130.00 is
        // returned as -1130.00.
        QTest::newRow("a red invoice reads negative") << "杭州青禾小店" << redWith("¥-1,130.00") << redRead;
        // The figure reads positive while 负数 stands in the capitals and both totals are negative.
        // The document's sign overrides the one lost from the figure, so the same object as above
        // is expected.
        QTest::newRow("a red invoice whose total lost its minus still reads negative")
            << "杭州青禾小店" << redWith("¥1,130.00") << redRead;
        // Both labelled names share a line. The first must stop before 销方名称, or the buyer would
        // swallow the seller's label and name.
        QTest::newRow("a name ends where the next block's label begins")
            << "青禾小店" << documentFieldsLinesOf("购方名称：青禾小店 销方名称：甲贸易有限公司")
            << parsed(R"({"direction":"收票","partner":"甲贸易有限公司","seller_name":"甲贸易有限公司",
                         "buyer_name":"青禾小店"})");
        // A name is the whole value of its own field; ours is shown as the request sent it.
        const char* motorVehicle =
            "机动车销售统一发票 发票代码 133002621110\n开票日期 2026-09-28\n发票号码 00367125\n%1\n"
            "车辆类型 小型普通客车 厂牌型号 别克牌SGM7151MAA1\n"
            "价税合计 壹拾伍万捌仟圆整 小写 ¥158000.00\n"
            "销货单位名称    湖州吴兴宏达汽车销售服务有限公司    电话 0572-2316688\n"
            "纳税人识别号    91330502MA28C7WU3P";
        // Fills the buyer's line, and may fill it with a line break inside, which is how the
        // broken label below is made.
        const auto motorVehicleWith = [motorVehicle](const char* buyer) {
            return filledLines(motorVehicle, {QString::fromUtf8(buyer)});
        };
        // The long label includes the words for an identity number and a credit code, none of
        // which may be taken for the name, nor may the code printed after it. One character of our
        // name is wrong, but it is near enough to be reported as sent. The capitals and 158000.00
        // agree; no tax is printed.
        QTest::newRow("a motor-vehicle invoice: the name after its long label, ours misread")
            << "湖州南浔青禾书房有限公司"
            << motorVehicleWith(
                   "购买方名称及身份证号码/统一社会信用代码    湖州南津青禾书房有限公司  91330503MA2D8K6T4R")
            << parsed(R"({"date":"2026-09-28","no":"00367125","amount":"158000.00","direction":"收票",
                         "partner":"湖州吴兴宏达汽车销售服务有限公司",
                         "seller_name":"湖州吴兴宏达汽车销售服务有限公司","buyer_name":"湖州南浔青禾书房有限公司",
                         "attachment_name":"发票_00367125"})");
        // The name is even printed correctly here, but on a line that begins with the rest of a
        // label. Neither that rest nor the name after it is attributed to the buyer, so the
        // direction and the partner are missing too.
        QTest::newRow("the long label broken after its first piece: no piece of it is a name")
            << "湖州南浔青禾书房有限公司"
            << motorVehicleWith(
                   "购买方名称及\n身份证号码/统一社会信用代码 湖州南浔青禾书房有限公司 91330503MA2D8K6T4R")
            << parsed(R"({"date":"2026-09-28","no":"00367125","amount":"158000.00",
                         "seller_name":"湖州吴兴宏达汽车销售服务有限公司","attachment_name":"发票_00367125"})");
        // Three of twelve characters differ from ours, which still counts as our name when the
        // other side is clearly somebody else.
        QTest::newRow("ours misread in three characters: its block is ours, named as sent")
            << "台州椒江青禾文具有限公司"
            << documentFieldsLinesOf(
                   "购买方 名称：台州要江青秒汉具有限公司\n销售方 名称：宁波明远贸易有限公司")
            << parsed(
                   R"({"direction":"收票","partner":"宁波明远贸易有限公司","seller_name":"宁波明远贸易有限公司",
                         "buyer_name":"台州椒江青禾文具有限公司"})");
        // Four of twelve characters differ from ours: too many to call it ours and too few to be
        // sure it is another's. The name is withheld, and with no side known to be ours there is
        // no direction or partner, while the unrelated seller is kept.
        QTest::newRow("a name too like ours to tell, in a block not ours, is no name")
            << "台州椒江青禾文具有限公司"
            << documentFieldsLinesOf(
                   "购买方 名称：台州椒江青苗玩具商贸公司\n销售方 名称：宁波明远贸易有限公司")
            << parsed(R"({"seller_name":"宁波明远贸易有限公司"})");
        // Both blocks are labelled on one line and the names follow side by side on the next, in
        // the same order. The later repetition agrees with them, so it must not be taken for a
        // second invoice, which would leave everything unread.
        QTest::newRow("a continuation prints the names again, alike")
            << "湖州南浔青禾书房有限公司"
            << documentFieldsLinesOf(
                   "购买方信息    销售方信息\n名称：湖州吴兴区明德实验学校    "
                   "名称：湖州南浔青禾书房有限公司\n"
                   "销售货物或者提供应税劳务、服务清单\n购买方名称：湖州吴兴区明德实验学校\n"
                   "销售方名称：湖州南浔青禾书房有限公司")
            << parsed(
                   R"({"direction":"开票","partner":"湖州吴兴区明德实验学校","seller_name":"湖州南浔青禾书房有限公司",
                         "buyer_name":"湖州吴兴区明德实验学校"})");
        // This kind prints no 销售方 name; the value after 填开单位 takes its place and becomes the
        // partner as well. The sales office code on the same line must not be read as the seller.
        QTest::newRow("an itinerary's issuer is its seller")
            << "湖州南浔青禾书房有限公司"
            << documentFieldsLinesOf(
                   "电子发票（航空运输电子客票行程单）\n购买方名称：湖州南浔青禾书房有限公司\n"
                   "销售网点代号：HGH36512    填开单位：上海东航国际旅行社有限公司")
            << parsed(R"({"direction":"收票","partner":"上海东航国际旅行社有限公司",
                         "seller_name":"上海东航国际旅行社有限公司","buyer_name":"湖州南浔青禾书房有限公司"})");
        // A date only under its own label.
        const char* transfer =
            "机动车销售统一发票 发票代码 133002621110\n%1\n发票号码 "
            "00367125\n备注：该车辆已于2026年10月11日完成过户登记";
        // The label is misread and has no value, while a complete date stands in the remarks.
        // Accepting the only date on the page would be wrong here, so the attachment takes its
        // name from the number.
        QTest::newRow("the day in 备注 is no date of the invoice")
            << "" << filledLines(transfer, {QStringLiteral("开票目")})
            << parsed(R"({"no":"00367125","attachment_name":"发票_00367125"})");
        // The labelled day is returned and the remark's 11 October is ignored. The year agrees
        // with the 26 in the code 133002621110.
        QTest::newRow("the date under its label, another in 备注")
            << "" << filledLines(transfer, {QStringLiteral("开票日期 2026-10-12")})
            << parsed(R"({"date":"2026-10-12","no":"00367125","attachment_name":"发票_00367125"})");
        // The label 开票日期 is intact but empty, and the next line holds two days. The search for a
        // value must not run on from the label into the remarks.
        QTest::newRow("a tour's days in 备注")
            << ""
            << documentFieldsLinesOf(
                   "发票号码：26332000001111222233\n开票日期：\n备注：团期：2026年11月13日至11月15日")
            << parsed(R"({"no":"26332000001111222233","attachment_name":"发票_26332000001111222233"})");
        // A label's colon misread still labels its number, and the number's year checks the date.
        QTest::newRow("the number's colon read as a full stop")
            << "" << documentFieldsLinesOf("发票号码。26332000008063339743\n开票日期：2026年01月14日")
            << parsed(R"({"date":"2026-01-14","no":"26332000008063339743",
                         "attachment_name":"发票_26332000008063339743"})");
        // Both labels are followed by a closing quotation mark instead of a colon. The number's
        // leading 26 and the year 2026 then confirm each other as they would with a proper colon.
        QTest::newRow("the number's colon read as a quote")
            << "" << documentFieldsLinesOf("发票号码”26332000008063339743\n开票日期”2026年01月14日")
            << parsed(R"({"date":"2026-01-14","no":"26332000008063339743",
                         "attachment_name":"发票_26332000008063339743"})");
        // The name and the number share a line, so 发票号码 has to end the name just as a party's
        // label does.
        QTest::newRow("a name ends where the number's label begins")
            << "杭州青禾小店" << documentFieldsLinesOf("购买方名称：杭州青禾小店 发票号码：12345678")
            << parsed(R"({"no":"12345678","direction":"收票","buyer_name":"杭州青禾小店",
                         "attachment_name":"发票_12345678"})");
        // The code 033002600111 gives 26, and an invoice cannot be dated before its blank was
        // printed. The date of 2025 is dropped, while the eight-digit number does not depend on a
        // year and stays.
        QTest::newRow("a year before the one the code was printed in is misread")
            << ""
            << documentFieldsLinesOf("发票代码：033002600111 发票号码：87654321\n开票日期：2025年10月18日")
            << parsed(R"({"no":"87654321","attachment_name":"发票_87654321"})");
        // Here the year is part of the number itself: it begins with 26 and the date says 2025.
        // Either one could be misread, so both go, and without number or date there is no
        // attachment name.
        QTest::newRow("a number and a day that disagree on the year: neither is read")
            << "" << documentFieldsLinesOf("发票号码：26332000000012345678\n开票日期：2025年10月18日")
            << parsed("{}");
        // Ten days after the fake clock's 14 December 2026. This row depends on the clock set in
        // init().
        QTest::newRow("a day after today is misread")
            << "" << documentFieldsLinesOf("开票日期：2026年12月24日") << parsed("{}");

        // The sign comes only from what the document prints as its sign: 负数 or 红字, or its total
        // printed with a minus. A discount row, a remark or a minus misread before a row never makes
        // a blue invoice negative.
        const char* discounted =
            "发票代码： 033002300104 浙江增值税普通发票 No 19375264\n"
            "开票日期： 2026年09月22日\n"
            "购买方 名称： 嘉兴经开区星空影城有限公司 纳税人识别号： 91330400MA29F0K2XR\n"
            "货物或应税劳务、服务名称 单位 数量 单价 金额 税率 税额\n"
            "*茶饮*鲜萃乌龙奶茶 杯 200 18.00 3600.00 6% 216.00\n"
            "*茶饮*鲜萃乌龙奶茶 %1 6% -21.60\n"
            "*茶叶*明前龙井礼盒 盒 10 283.19 2831.86 13% 368.14\n"
            "合  计 ¥6071.86 ¥562.54\n"
            "价税合计（大写） ⊗陆仟陆佰叁拾肆圆肆角整 （小写） ¥6634.40\n"
            "销售方 名称： 嘉兴青禾茶舍有限公司 纳税人识别号： 91330402MA2JH7Q85X\n"
            "备注 %2\n"
            "收款人： 开票人： 许静 销售方：（章）";
        // Shared by the three rows below. 3600.00 - 360.00 + 2831.86 = 6071.86 and 216.00 - 21.60
        // + 368.14 = 562.54, together 6634.40, equal to the capitals and the figure. The code's 23
        // is older than the date's 2026, which is allowed.
        const Json discountedRead = parsed(
            R"({"date":"2026-09-22","no":"19375264","amount":"6634.40","tax":"562.54","direction":"开票",
                       "partner":"嘉兴经开区星空影城有限公司","seller_name":"嘉兴青禾茶舍有限公司",
                       "buyer_name":"嘉兴经开区星空影城有限公司","attachment_name":"发票_19375264"})");
        // The discount row is properly negative, but neither the printed totals nor any word on
        // the page is, so the amount stays positive and no `red` field appears. The percent sign
        // in the remark is followed by no digit and is therefore left alone when the form is
        // filled.
        QTest::newRow("a discount row never makes an invoice negative")
            << "嘉兴青禾茶舍有限公司"
            << filledLines(discounted, {u"-360.00"_qs, u"折扣10%（员工观影日团购）"_qs}) << discountedRead;
        // The remark now holds -30.00. A figure in free text is no total and must affect neither
        // the sign nor the amount.
        QTest::newRow("a remark's negative figure never makes it negative")
            << "嘉兴青禾茶舍有限公司" << filledLines(discounted, {u"-360.00"_qs, u"上期多收 -30.00"_qs})
            << discountedRead;
        // With the minus lost the rows give 3600.00 + 360.00 + 2831.86 = 6791.86 against the
        // printed 6071.86. The misread rows must not outvote capitals and figure, which still
        // agree on 6634.40.
        QTest::newRow("a discount row's minus lost: the rows add up to nothing printed, the total stands")
            << "嘉兴青禾茶舍有限公司" << filledLines(discounted, {u"360.00"_qs, u"折扣"_qs})
            << discountedRead;
        // The discount line has fewer columns than the row above it. 17699.12 - 884.96 = 16814.16
        // and 2300.88 - 115.04 = 2185.84, together 19000.00, as the capitals say.
        QTest::newRow("a photographed discount row on an electronic invoice")
            << "嘉兴青禾茶舍有限公司"
            << documentFieldsLinesOf(
                   "电子发票（普通发票）\n发票号码：26337000000612345678\n开票日期：2026年11月08日\n"
                   "购买方信息 名称：嘉兴南湖会展服务有限公司\n销售方信息 名称：嘉兴青禾茶舍有限公司\n"
                   "项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额\n"
                   "*茶饮料*瓶装乌龙茶 箱 100 176.99 17699.12 13% 2300.88\n"
                   "*茶饮料*折扣 -884.96 13% -115.04\n合计 ¥16814.16 ¥2185.84\n"
                   "价税合计（大写） ⊗壹万玖仟圆整 （小写）¥19000.00")
            << parsed(R"({"date":"2026-11-08","no":"26337000000612345678","amount":"19000.00","tax":"2185.84",
                         "direction":"开票","partner":"嘉兴南湖会展服务有限公司","seller_name":"嘉兴青禾茶舍有限公司",
                         "buyer_name":"嘉兴南湖会展服务有限公司","attachment_name":"发票_26337000000612345678"})");
        // 800.00 + 104.00 = 904.00 and the capitals agree in size, but only the last figure has a
        // minus. Amount and tax are both omitted because the sign could be wrong either way; the
        // number is still returned.
        QTest::newRow("a total printed with its minus but nothing else negative: the sign is unsure")
            << ""
            << documentFieldsLinesOf(
                   "发票号码：26337000000612345678\n合计 ¥800.00 ¥104.00\n"
                   "价税合计（大写） 玖佰零肆元整 （小写）-¥904.00")
            << parsed(R"({"no":"26337000000612345678","attachment_name":"发票_26337000000612345678"})");

        // A sum of rows is a source only when every row was read and it equals a printed total; a
        // stain over the totals leaves the total unread, whatever the rows that were read add up to.
        QTest::newRow("a stain over the totals: the rows read are no total")
            << ""
            << documentFieldsLinesOf(
                   "电子发票（普通发票）\n发票号码：26337000000712345678\n开票日期：2026年11月10日\n"
                   "项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额\n"
                   "*餐饮服务*餐费 次 1 1000.00 1000.00 13% 130.00\n"
                   "*餐饮服务*茶歇 次 1 1600.00 1600.00 13%\n合##8 ¥26## ##\n价税##（大写） ### （小写）¥##")
            << parsed(R"({"date":"2026-11-10","no":"26337000000712345678",
                         "attachment_name":"发票_26337000000712345678"})");
        // The figure 1,390.00 is printed twice and 1,280.00 + 60.00 + 50.00 also makes it, but
        // neither counts as the kind of second source an amount needs here. The date and the
        // number, which agree on 2026, are read as usual.
        QTest::newRow("an itinerary's fuel surcharge and tax are no total")
            << ""
            << documentFieldsLinesOf(
                   "电子发票（航空运输电子客票行程单）\n发票号码：26337000000812345678\n开票日期：2026年11月0"
                   "2日\n"
                   "旅客姓名 有效身份证件号码 承运人 航班号 座位等级 日期 时间\n"
                   "票价 燃油附加费 增值税税率 增值税税额 民航发展基金 其他税费 合计\n"
                   "CNY 1,280.00 60.00 9% 110.64 50.00 0.00 1,390.00\n合计 CNY 1,390.00")
            << parsed(R"({"date":"2026-11-02","no":"26337000000812345678",
                         "attachment_name":"发票_26337000000812345678"})");
        // There is no total row at all. The rows give 1000.00 + 1600.00 = 2600.00 and 130.00 +
        // 208.00 = 338.00, and 2600.00 + 338.00 equals the printed 2938.00. The tax returned is
        // this sum, which the page itself does not show.
        QTest::newRow("every row read and a printed total they make: amount and tax")
            << ""
            << documentFieldsLinesOf(
                   "发票号码：26337000000712345678\n项目名称 金额 税率 税额\n*餐饮服务*餐费 1000.00 13% "
                   "130.00\n"
                   "*餐饮服务*茶歇 1600.00 13% 208.00\n价税合计（小写）¥2938.00")
            << parsed(R"({"no":"26337000000712345678","amount":"2938.00","tax":"338.00",
                         "attachment_name":"发票_26337000000712345678"})");

        // Two invoices on one page: any field could be either's.
        QTest::newRow("two invoices on a page read nothing")
            << "嘉兴青禾茶舍有限公司"
            << documentFieldsLinesOf(
                   "电子发票（普通发票）\n发票号码：26337000000100000001\n开票日期：2026年10月08日\n"
                   "购买方信息 名称：嘉兴青禾茶舍有限公司\n销售方信息 名称：嘉兴甲商贸有限公司\n"
                   "合计 ¥100.00 ¥13.00\n价税合计（大写） 壹佰壹拾叁圆整 （小写）¥113.00\n"
                   "电子发票（普通发票）\n发票号码：26337000000200000002\n开票日期：2026年10月21日\n"
                   "购买方信息 名称：嘉兴青禾茶舍有限公司\n销售方信息 名称：嘉兴乙餐饮有限公司\n"
                   "合计 ¥200.00 ¥12.00\n价税合计（大写） 贰佰壹拾贰圆整 （小写）¥212.00")
            << parsed("{}");
        // The second number ends in a letter, so only one number is valid. The repeated labels
        // with different dates and totals still show two documents, and nothing from the first may
        // be returned as if it stood alone.
        QTest::newRow("two invoices whose second number was lost still read nothing")
            << ""
            << documentFieldsLinesOf(
                   "发票号码：26337000000100000001\n开票日期：2026年10月08日\n"
                   "价税合计（大写） 壹佰壹拾叁圆整 （小写）¥113.00\n"
                   "发票号码：2633700000020000000Z\n开票日期：2026年10月21日\n"
                   "价税合计（大写） 贰佰壹拾贰圆整 （小写）¥212.00")
            << parsed("{}");

        // Blank thousands cut a figure and the total row alike; the capitals read whole say otherwise.
        QTest::newRow("blank thousands: the capitals contradict the cut figures")
            << ""
            << documentFieldsLinesOf(
                   "发票号码：26337000000912345678\n开票日期：2026年11月15日\n合计 ¥17 100,00 ¥2 223,00\n"
                   "价税合计（大写） 壹万玖仟叁佰贰拾叁圆整 （小写）¥19 323,00")
            << parsed(R"({"date":"2026-11-15","no":"26337000000912345678",
                         "attachment_name":"发票_26337000000912345678"})");

        // A number in its kind's form or none; printed twice, read the same twice.
        QTest::newRow("a continuation's number where the invoice's own was lost")
            << ""
            << documentFieldsLinesOf(
                   "发票号码：2633700000041826539I\n开票日期：2026年11月03日\n"
                   "销售货物或者提供应税劳务、服务清单\n所属发票号码：26337000000418265397")
            << parsed("{}");
        // The two numbers differ in one digit, 01926354 against 01928354. There is no telling
        // which is right, so none is given and the attachment falls back to the date.
        QTest::newRow("a roll invoice's two printings that disagree")
            << ""
            << documentFieldsLinesOf(
                   "发票代码：033002300511\n发票号码：01926354\n机打号码：01928354\n开票日期：2026-11-19")
            << parsed(R"({"date":"2026-11-19","attachment_name":"发票_2026-11-19"})");
        // The control for the row above: both labels give the same eight digits, which is read as
        // one number and not as two invoices.
        QTest::newRow("a roll invoice's two printings that agree")
            << ""
            << documentFieldsLinesOf(
                   "发票代码：033002300511\n发票号码：01926354\n机打号码：01926354\n开票日期：2026-11-19")
            << parsed(R"({"date":"2026-11-19","no":"01926354","attachment_name":"发票_01926354"})");
        // The label goes on after 名称 with 及身份证号码, which must not become the buyer's name. The
        // value itself has two characters, which is enough for a name. Our name is the seller's,
        // so the buyer becomes the partner.
        QTest::newRow("a name never starts inside its label")
            << "嘉兴青禾茶舍有限公司"
            << documentFieldsLinesOf("购买方名称及身份证号码：张三 销售方名称：嘉兴青禾茶舍有限公司")
            << parsed(R"({"direction":"开票","partner":"张三","seller_name":"嘉兴青禾茶舍有限公司",
                         "buyer_name":"张三"})");

        // The code's year where the code opens the first line unlabelled, its blank taken away.
        QTest::newRow("a year before the unlabelled code's is misread")
            << ""
            << documentFieldsLinesOf("3100262130 上海增值税专用发票 No 04827316\n开票日期：2025年10月18日")
            << parsed(R"({"no":"04827316","attachment_name":"发票_04827316"})");
        // An eight-digit number says nothing about the year, and no code is printed. The date fits
        // today, but nothing on the page bears it out.
        QTest::newRow("a day with nothing printed to check it by is unread")
            << "" << documentFieldsLinesOf("发票号码：04827316\n开票日期：2026年10月18日")
            << parsed(R"({"no":"04827316","attachment_name":"发票_04827316"})");
        // A label's colon misread, with the blank the recognition puts after it.
        for (const char* colon : {"。", "”", ",", "'"})
            QTest::addRow("a colon read as %s with a blank after it", colon)
                << ""
                << filledLines(
                       "电子发票（普通发票）\n发票号码%1 26332000001472583691\n开票日期%1 2026年10月28日",
                       {QString::fromUtf8(colon)})
                << parsed(R"({"date":"2026-10-28","no":"26332000001472583691",
                             "attachment_name":"发票_26332000001472583691"})");
        // The print header puts its own date before the title and so makes the title appear twice.
        // Neither the day 2026/12/4 nor the repeated title may count: the first would compete with
        // the labelled date, the second would suggest two invoices.
        QTest::newRow("a browser's print header over the page")
            << ""
            << documentFieldsLinesOf(
                   "2026/12/4 15:27    电子发票（普通发票）\n电子发票（普通发票）\n"
                   "发票号码：26332000001472583691\n开票日期：2026年11月20日")
            << parsed(R"({"date":"2026-11-20","no":"26332000001472583691",
                         "attachment_name":"发票_26332000001472583691"})");
        // An electronic invoice prints its month and day in two figures: one of one figure lost one
        // (2026年1月28日 for 2026年10月28日), and a mark of doubt inside a date stands where one may be.
        const QString halfRead[] = {QStringLiteral("开票日期 : 2026年1月28日"),
                                    QStringLiteral("开票日期 : 2026年10月8日"),
                                    QStringLiteral("开票日期 : 2026年1月") +
                                        QChar(document_reading::kDoubtful) + QStringLiteral("28日"),
                                    QStringLiteral("开票日期：2026年") + QChar(document_reading::kDoubtful) +
                                        QStringLiteral("10月28日")};
        // Each of these dates would be plausible and agrees with the number's 26, so only the form
        // gives them away. Every one has to be dropped while the number stays. The date is part of
        // the row's name, which keeps the names apart.
        for (const QString& date : halfRead)
            QTest::addRow("half read: %s", qPrintable(date))
                << ""
                << QStringList{QStringLiteral("电子发票（普通发票）"),
                               QStringLiteral("发票号码：26332000001472583691"), date}
                << parsed(R"({"no":"26332000001472583691","attachment_name":"发票_26332000001472583691"})");
        // Without the title, the twenty digits alone must show that this is an electronic invoice,
        // so a month of one figure is refused here as well.
        QTest::newRow("a month of one figure on a number of twenty, no title")
            << "" << documentFieldsLinesOf("发票号码：26332000001472583691\n开票日期：2026年1月28日")
            << parsed(R"({"no":"26332000001472583691","attachment_name":"发票_26332000001472583691"})");
        // A name's value that goes on on the next line belongs to it; a piece that could be either of
        // two names beside each other leaves the last in doubt.
        QTest::newRow("a seller's name that goes on on the next line")
            << "青禾小店"
            << documentFieldsLinesOf(
                   "购买方信息\n名称：青禾小店\n统一社会信用代码/"
                   "纳税人识别号：92330100MA2B3C4D5E\n销售方信息\n"
                   "名称：杭州临平某某新材料科技\n有限公司\n统一社会信用代码/"
                   "纳税人识别号：91330106MA27Q8R9T0")
            << parsed(R"({"direction":"收票","partner":"杭州临平某某新材料科技有限公司",
                         "seller_name":"杭州临平某某新材料科技有限公司","buyer_name":"青禾小店"})");
        // The loose 有限公司 could complete either of the two names. The buyer is known to be ours and
        // keeps its name; the seller, whose end is now uncertain, is left out along with the
        // partner.
        QTest::newRow("names side by side, a piece of one on the next line")
            << "青禾小店"
            << documentFieldsLinesOf(
                   "购买方 名称：青禾小店 销售方 名称：杭州临平某某新材料科技\n有限公司\n"
                   "统一社会信用代码/纳税人识别号：92330100MA2B3C4D5E")
            << parsed(R"({"direction":"收票","buyer_name":"青禾小店"})");
        // After 销售方 the next text is the bank line, whose value looks like a company's name. It
        // stands under its own label, so it must not move up into the place of the missing seller.
        QTest::newRow("the seller's name line lost: its bank is no name")
            << "青禾小店"
            << documentFieldsLinesOf(
                   "购买方 名称：青禾小店\n纳税人识别号：92330100MA2B3C4D5E\n销售方\n"
                   "开户行及账号：中国工商银行杭州西湖支行\n纳税人识别号：91330106MA27Q8R9T0")
            << parsed(R"({"direction":"收票","buyer_name":"青禾小店"})");
        // An extra 和 was read into our name, and the buyer's name shows the same 和 in the same
        // place after 华信. If it is an error in ours it may be one there too, so that name and the
        // partner are withheld while ours is reported as sent.
        QTest::newRow("the other's name with the misread the page made of ours")
            << "宁波华信餐饮管理有限公司"
            << documentFieldsLinesOf("销售方名称：宁波华信和餐饮管理有限公司\n购买方名称：苏州华信和贸易商行")
            << parsed(R"({"direction":"开票","seller_name":"宁波华信餐饮管理有限公司"})");
        // One row: its amount at its printed rate makes its tax, and amount and tax make the figure.
        // At 1% the tax prints the amount's own figures: a glyph misread alike in all of them keeps
        // the relation, so it confirms nothing without the capitals.
        const char* oneRow =
            "电子发票（增值税专用发票）\n发票号码：26332000001472583691\n开票日期：2026年11月20日\n"
            "项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额\n"
            "*信息技术服务*软件服务 次 1 %1 %1 %2 %3\n合 计 ¥%1 ¥%3\n"
            "价税合计（大写） %5 （小写）¥%4";
        // One case of the one-row form above: what is printed in its blanks, and whether the
        // amount and tax are expected to be read.
        struct OneRow {
            const char* name;
            // The order is that of the markers %1 to %5, and the index is used again when the
            // expected object is built. The form prints the amount in four places, all filled by
            // the first value.
            QStringList printed;  // amount, rate, tax, figure, capitals
            bool read;            // amount and tax read (they are the row's and the figure's)
        };
        // In the first case 3000.00 × 6% = 180.00 and the two make 3180.00. In the second 0.88 ×
        // 13% gives 0.11, not 0.12; but 1.00 / 1.13 = 0.88 leaves 0.12, so a price that included
        // tax is accepted. The fourth has capitals of 3130 against 3180.00. At 1% the same
        // relations hold, and only the capitals, 3030, turn the refusal into an amount.
        const OneRow rows[] = {
            {"one row: its rate makes its tax, amount and tax the figure",
             {u"3000.00"_qs, u"6%"_qs, u"180.00"_qs, u"3180.00"_qs, u"@ aT RTS BIL A"_qs},
             true},
            {"one row priced with tax: the amount taken back from the whole at the rate",
             {u"0.88"_qs, u"13%"_qs, u"0.12"_qs, u"1.00"_qs, u"⊗"_qs},
             true},
            {"one row whose rate does not make its tax",
             {u"3000.00"_qs, u"6%"_qs, u"181.00"_qs, u"3181.00"_qs, u"⊗"_qs},
             false},
            {"one row, capitals read whole that say otherwise",
             {u"3000.00"_qs, u"6%"_qs, u"180.00"_qs, u"3180.00"_qs, u"⊗叁仟壹佰叁拾元整"_qs},
             false},
            {"one row at 1%: the relation alone",
             {u"3000.00"_qs, u"1%"_qs, u"30.00"_qs, u"3030.00"_qs, u"⊗"_qs},
             false},
            {"one row at 1% with its capitals",
             {u"3000.00"_qs, u"1%"_qs, u"30.00"_qs, u"3030.00"_qs, u"⊗叁仟零叁拾元整"_qs},
             true}};
        // Number and date are expected in all six cases, since they confirm each other by the year
        // 2026. Only amount and tax depend on the case.
        for (const OneRow& row : rows) {
            Json fields = parsed(R"({"date":"2026-11-20","no":"26332000001472583691"})");
            if (row.read) {
                // Index 3 is the total with tax and index 2 the tax, both taken as the strings
                // printed. The net amount at index 0 is not a field of the result.
                fields["amount"] = json::str(row.printed[3]);
                fields["tax"] = json::str(row.printed[2]);
            }
            fields["attachment_name"] = "发票_26332000001472583691";
            QTest::newRow(row.name) << "" << filledLines(oneRow, row.printed) << fields;
        }
    }
    // What each field shown rests on: two different fields the document prints.
    void grounds_data() {
        // The kind is stored as a plain int and cast back to the enum in the slot that fetches it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("lines");
        // One text per field in the order the grounds are returned, here alphabetical by field
        // name. The two sources inside a text are in a fixed order too, so a swap fails the
        // comparison.
        QTest::addColumn<QStringList>("grounds");
        // 943.40 + 56.60 = 1000.00 confirms everything here, but the amount is expected to rest on
        // capitals and figure, not on the total row. The date rests on the 19 in the code
        // 3300194130. The number has only its own form as support, which is why an eight-digit
        // number survives without a year.
        QTest::newRow("a paper invoice with its code")
            << int(DocumentKind::invoice)
            << documentFieldsLinesOf(
                   "3300194130 浙江增值税专用发票 No 01234567\n开票日期：2019年08月15日\n"
                   "货物或应税劳务、服务名称 规格型号 单位 数 量 单 价 金 额 税率 税 额\n"
                   "*餐饮服务*餐费 次 1 943.40 943.40 6% 56.60\n合 计 ¥943.40 ¥56.60\n"
                   "价税合计（大写） ⊗壹仟元整 （小写）¥1000.00")
            << QStringList{u"amount: total in capitals + total in figures"_qs, u"date: date + code's year"_qs,
                           u"no: number + number's form"_qs, u"tax: total row + total in capitals"_qs};
        // With ⊗ alone for capitals the total row becomes the amount's second source, which the
        // two item rows allow. The number is now twenty digits long, so the date rests on its
        // leading 26 and not on a code.
        QTest::newRow("an electronic invoice without capitals: its figure and the total row of two rows")
            << int(DocumentKind::invoice)
            << documentFieldsLinesOf(
                   "发票号码：26332000000012345678\n开票日期：2026年11月20日\n项目名称 金额 税率 税额\n"
                   "*餐饮服务*餐费 800.00 13% 104.00\n*餐饮服务*茶歇 200.00 13% 26.00\n合计 ¥1000.00 "
                   "¥130.00\n"
                   "价税合计（大写） ⊗ （小写）¥1130.00")
            << QStringList{u"amount: total in figures + total row"_qs, u"date: date + number's year"_qs,
                           u"no: number + number's form"_qs, u"tax: total row + total in figures"_qs};
        // A single row repeats the total row and adds nothing, so the amount rests on the rate:
        // 800.00 × 6% = 48.00, and 848.00 is the figure. The tax still names the total row as its
        // source.
        QTest::newRow("a one-row invoice: its figure and its row's rate")
            << int(DocumentKind::invoice)
            << documentFieldsLinesOf(
                   "发票号码：26332000000012345678\n开票日期：2026年11月20日\n项目名称 金额 税率 税额\n"
                   "*餐饮服务*餐费 800.00 6% 48.00\n合计 ¥800.00 ¥48.00\n价税合计（大写） ⊗ （小写）¥848.00")
            << QStringList{u"amount: total in figures + item's rate"_qs, u"date: date + number's year"_qs,
                           u"no: number + number's form"_qs, u"tax: total row + total in figures"_qs};
        // The number 2026102012345678 opens with 20261020, the day of the transfer, so number and
        // date support each other. The period needs every row to agree with it, which one row
        // satisfies. There is no tax field for this kind.
        QTest::newRow("a bank slip: the day its number begins with")
            << int(DocumentKind::taxPayment)
            << documentFieldsLinesOf(
                   "转账日期：2026年10月20日 凭证字号：2026102012345678\n小写（合计）金额：¥45.60\n"
                   "大写（合计）金额：肆拾伍元陆角整\n税（费）种名称 所属日期 实缴金额\n"
                   "印花税（购销合同） 2026-09-01至2026-09-30 45.60")
            << QStringList{u"amount: total in capitals + total in figures"_qs,
                           u"date: date + number's day"_qs, u"no: number + number's day"_qs,
                           u"period: period + every row"_qs, u"tax_type: label + label"_qs};
    }
    // Passes an empty own name, so directions and partners do not come into the grounds compared
    // here.
    void grounds() {
        QFETCH(int, kind);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, grounds);
        QStringList named;
        // Turns each pair of grounds into readable text, so that a failure shows the sources by
        // name. The binding walks the result in its own order, which the expected lists follow.
        for (const auto& [key, g] : documentFieldGrounds(DocumentKind(kind), QString(), lines))
            named << QString::fromStdString(key) + u": "_qs +
                         QString::fromLatin1(document_reading::printedName(g.first)) + u" + "_qs +
                         QString::fromLatin1(document_reading::printedName(g.second));
        // Compares length, order and content of the lists: an additional ground for a field not
        // listed fails just as a missing one does.
        QCOMPARE(named, grounds);
    }

    // Runs once for every row above, each time with a single reading of the page.
    void invoices() {
        QFETCH(QString, entity);
        QFETCH(QStringList, lines);
        QFETCH(Json, fields);
        const Json read = readDocumentFields(DocumentKind::invoice, entity, lines);
        // Comparing the serialised text makes missing, extra and differently typed fields all
        // fail. An amount as the string "1130.00" is therefore distinct from a number, and the
        // trailing zeros count.
        QCOMPARE(QString::fromStdString(read.dump()), QString::fromStdString(fields.dump()));
    }

    // These rows have no column for our own name, because the fields of this kind include no
    // direction and no names. The fields are date, number, amount, period and type of tax.
    void taxPayments_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Json>("fields");
        // 土地增值税 contains 增值税, and the shorter word also stands alone on a later line; the full
        // labelled type has to win. The period is given as the first month of its range. The
        // amount appears once, in figures, and stays out.
        QTest::newRow("certificate")
            << documentFieldsLinesOf(
                   "中华人民共和国税收完税证明\n填发日期：2024年7月15日  票证号码：320240715000123\n"
                   "税种 土地增值税 税款所属时期 2024-04-01至2024-06-30\n也含 增值税 字样\n"
                   "实缴金额（小写） ¥1,234.5")
            << parsed(
                   R"({"date":"2024-07-15","no":"320240715000123","period":"2024-04","tax_type":"土地增值税"})");
        // A001 is not in the form of a number. Two types share a line and the first is taken. The
        // payment on 6 June lies after the period's end on 31 May, so date and period can both
        // stand.
        QTest::newRow("other labels")
            << documentFieldsLinesOf(
                   "缴款日期 2024-06-06\n号码 A001\n城市维护建设税 个人所得税（工资薪金）\n金额合计 ¥ 88\n"
                   "税款所属时期：2024年05月01日至2024年05月31日")
            << parsed(R"({"date":"2024-06-06","period":"2024-05","tax_type":"城市维护建设税"})");
        // A day of payment before the end of the period it pays: one of the two is misread.
        QTest::newRow("paid before the end of its period: neither day nor period")
            << documentFieldsLinesOf(
                   "缴款日期 2024-05-06\n城市维护建设税\n税款所属时期：2024年05月01日至2024年05月31日")
            << parsed(R"({"tax_type":"城市维护建设税"})");
        // No label and no tax's name, so an empty object is expected and not one with empty
        // fields.
        QTest::newRow("nothing") << documentFieldsLinesOf("你好") << parsed("{}");
        // With no number in the heading, the first row's 原凭证号 serves. The row's own range, entry
        // day and amount must be told apart by column: the range gives the period, and 180.00
        // agrees with capitals and figure.
        QTest::newRow("certificate table")
            << documentFieldsLinesOf(
                   "中华人民共和国\n税 收 完 税 证 明\n填发日期：2026年12月05日 "
                   "税务机关：国家税务总局杭州市西湖区税务局\n"
                   "纳税人识别号 92330100MA2B3C4D5E 纳税人名称 青禾小店\n"
                   "原凭证号 税种 品目名称 税款所属时期 入（退）库日期 实缴（退）金额\n"
                   "332026120500001 增值税 销售服务 2026-11-01至2026-11-30 2026-12-05 180.00\n"
                   "金额合计 （大写）壹佰捌拾元整 ¥180.00")
            << parsed(R"({"date":"2026-12-05","no":"332026120500001","amount":"180.00","period":"2026-11",
                         "tax_type":"增值税"})");
        // 12.60 + 5.40 = 18.00 matches the capitals 壹拾捌 and the figure. When rows name different
        // taxes, the first row's type is reported for the whole document.
        QTest::newRow("two rows add up to the total; half-width marks, capitals on their own line")
            << documentFieldsLinesOf(
                   "税收完税证明\n填发日期: 2026-12-05\n税种 税款所属时期 实缴(退)金额\n"
                   "城市维护建设税 2026-11-01至2026-11-30 12.60\n教育费附加 2026-11-01至2026-11-30 5.40\n"
                   "金额合计(大写)\n壹拾捌元整 ￥18.00")
            << parsed(
                   R"({"date":"2026-12-05","amount":"18.00","period":"2026-11","tax_type":"城市维护建设税"})");
        // Capitals and column both say 1250.00 and the figure says 1,280.00. Two against one is
        // enough here to correct the figure, unlike on the roll invoice above, where the amount
        // was dropped.
        QTest::newRow("the column witnesses the capitals over a misread figure")
            << documentFieldsLinesOf(
                   "税种 实缴（退）金额\n印花税 1,250.00\n金额合计（大写）壹仟贰佰伍拾元整 ¥1,280.00")
            << parsed(R"({"amount":"1250.00","tax_type":"印花税"})");
        // One row with 300.00 and no printed total: as on invoices, a sum of rows by itself is no
        // amount.
        QTest::newRow("the column alone is unconfirmed")
            << documentFieldsLinesOf("税种 实缴(退)金额\n房产税 300.00\n备注")
            << parsed(R"({"tax_type":"房产税"})");

        // The bank's 电子缴税付款凭证: a column is summed over the lines that carry a row's other
        // fields, and a total printed in figures and capitals wins over a sum that disagrees.
        QTest::newRow("a footer's time read with a point is no row")
            << documentFieldsLinesOf(
                   "电子缴税付款凭证\n税（费）种名称 所属日期 实缴金额\n"
                   "印花税（购销合同） 2026-09-01至2026-09-30 45.60\n"
                   "打印时间：2026年10月20日 10.21:05")
            << parsed(R"({"period":"2026-09","tax_type":"印花税"})");
        // Prints the total both in figures and in capitals, 45.60, and has several long digit
        // strings besides 凭证字号: an account, a transaction and a tax ticket. Only the rows of the
        // table are left open.
        const char* slip =
            "电子缴税付款凭证\n"
            "转账日期：2026年10月20日 凭证字号：2026102012345678\n"
            "纳税人全称及纳税人识别号：92330100MA2B3C4D5E 杭州青禾小店\n"
            "付款人全称：杭州青禾小店\n"
            "付款人账号：1202021234567890123 征收机关名称：国家税务总局杭州市税务局\n"
            "小写（合计）金额：¥45.60 缴款书交易流水号：2026102000012345\n"
            "大写（合计）金额：肆拾伍元陆角整 税票号码：332026102000012345\n"
            "税（费）种名称 所属日期 实缴金额\n"
            "%1\n"
            "第1次打印 打印时间：2026年10月20日 10.21:05";
        // The single blank may receive several rows joined by line breaks, which become separate
        // lines when the form is split.
        const auto slipWith = [slip](const char* rows) {
            return filledLines(slip, {QString::fromUtf8(rows)});
        };
        // Of the four long numbers, the one after 凭证字号 is returned; it begins with 20261020, the
        // day of the transfer. The print time in the footer reads 10.21 and must not join the
        // column as an amount.
        QTest::newRow("bank slip: date, number, type and period")
            << slipWith("印花税（购销合同） 2026-09-01至2026-09-30 45.60")
            << parsed(R"({"date":"2026-10-20","no":"2026102012345678","amount":"45.60","period":"2026-09",
                         "tax_type":"印花税"})");
        // A row whose figure the total contradicts may be another's: its period is none.
        QTest::newRow("bank slip: a misread row loses to the total in figures and capitals")
            << slipWith("印花税（购销合同） 2026-09-01至2026-09-30 45.80")
            << parsed(
                   R"({"date":"2026-10-20","no":"2026102012345678","amount":"45.60","tax_type":"印花税"})");
        // 40.00 + 5.60 = 45.60 agrees with the total. Dates without separators are understood, so
        // 20260701 gives the period 2026-07. The type combines the tax with the kind of income in
        // its brackets and is returned as one word.
        QTest::newRow("bank slip: compact dates, business income tax, two rows")
            << slipWith(
                   "个人所得税（经营所得） 20260701-20260930 40.00\n印花税（购销合同） 20260701-20260930 "
                   "5.60")
            << parsed(R"({"date":"2026-10-20","no":"2026102012345678","amount":"45.60","period":"2026-07",
                         "tax_type":"经营所得个人所得税"})");
        // The total has no capitals and differs from the only row by six cents. Neither is
        // preferred, and the row's period is dropped as well, because the row may be the misread
        // one.
        QTest::newRow("a figure a sum contradicts, without capitals, is left unread")
            << documentFieldsLinesOf(
                   "小写（合计）金额：¥45.66\n税（费）种名称 所属日期 实缴金额\n"
                   "印花税 2026-09-01至2026-09-30 45.60")
            << parsed(R"({"tax_type":"印花税"})");
        // The tax office's 税收完税证明: its number after "No.", else the first row's 原凭证号.
        QTest::newRow("certificate numbered after No.")
            << documentFieldsLinesOf(
                   "中华人民共和国\n税收完税证明 No.332026120500012345\n"
                   "填发日期：2026年12月05日 税务机关：国家税务总局杭州市税务局\n"
                   "原凭证号 税种 品目名称 税款所属时期 入（退）库日期 实缴（退）金额\n"
                   "332026120500001 增值税 销售服务 2026-11-01至2026-11-30 2026-12-05 180.00\n"
                   "金额合计 （大写）壹佰捌拾元整 ¥180.00")
            << parsed(R"({"date":"2026-12-05","no":"332026120500012345","amount":"180.00","period":"2026-11",
                         "tax_type":"增值税"})");
        // The rows have different numbers, and the first is returned. 12.60 + 5.40 = 18.00
        // confirms the total in capitals and figures.
        QTest::newRow("certificate without No.: the first row's original number")
            << documentFieldsLinesOf(
                   "税收完税证明\n填发日期：2026-12-05\n"
                   "原凭证号 税种 品目名称 税款所属时期 实缴（退）金额\n"
                   "332026120500001 城市维护建设税 市区 2026-11-01至2026-11-30 12.60\n"
                   "332026120500002 教育费附加 增值税教育费附加 2026-11-01至2026-11-30 5.40\n"
                   "金额合计 （大写）壹拾捌元整 ¥18.00")
            << parsed(R"({"date":"2026-12-05","no":"332026120500001","amount":"18.00","period":"2026-11",
                         "tax_type":"城市维护建设税"})");

        // One character of 教育费附加 is wrong, and the bracket after it names 增值税. The near match at
        // the row's start has to win over the exact match inside the bracket.
        QTest::newRow("a row's type misread in one character")
            << documentFieldsLinesOf(
                   "税(费)种名称 所属日期 实缴金额\n"
                   "教育费峙加(增值税教育费附加)              20260101-20260331        3611.03")
            << parsed(R"({"period":"2026-01","tax_type":"教育费附加"})");
        // 868.96 + 2486.79 = 3355.75 confirms the amount, and number and period come from the
        // first row. Its type cannot be read, and taking the second row's would credit the
        // document with a tax that is not its first, so the field is omitted.
        QTest::newRow("the first row's type unread: no other row's type")
            << documentFieldsLinesOf(
                   "原凭证号 税种 品目名称 税款所属时期 入(退)库日期 实缴(退)金额\n"
                   "332185450949725059   BFR   从租计征   2024-10-01至2024-12-31  2025-02-03   868.96\n"
                   "332185450949725011   城镇土地使用税   一级土地   2024-10-01至2024-12-31  2025-02-03   "
                   "2486.79\n"
                   "金额合计 (大写)参仟参佰伍拾伍元柒角伍分 ¥3355.75")
            << parsed(R"({"no":"332185450949725059","amount":"3355.75","period":"2024-10"})");
        // The rows as read give 410.58 + 5588.38 + 6935.63 = 12934.59 against 19934.59, and a
        // stray character touches the first row's figure. The capitals are no longer numerals
        // throughout, so nothing settles it and the period is lost with the amount.
        QTest::newRow("a total's figure that the rows do not add up to, its capitals misread")
            << documentFieldsLinesOf(
                   "小写 (Art) 金额: ¥19934.59\nAS (Ait) 金额: 过万玖什玖佰参拾肆元伍角玖分\n"
                   "税 〈费) 种名称 所属日期 实缴金额\n"
                   "印花税 〈购销合同) 2024-10-01至2024-12-31 了410.58\n"
                   "个人所得税 (经营所得) 2024-10-01至2024-12-31 5588.38\n"
                   "房产税 (从租计征) 2024-10-01至2024-12-31 6935.63")
            << parsed(R"({"tax_type":"印花税"})");
        // The number under its misread label begins with 20250914, the same day as the misread
        // date label gives, so the two confirm each other. 3221.04 + 4428.36 = 7649.40 picks out
        // the total although its label is unreadable.
        QTest::newRow("labels misread: 转账日期, 凭证字号; the totals line's label misread")
            << documentFieldsLinesOf(
                   "转王日期: 2025年09月14日          任证字号: 2025091497435892\n"
                   "原凭证号 税种 品目名称 税款所属时期 实缴(退)金额\n"
                   "303888358160861231 印花税 购销合同 2025-08-01至2025-08-31 3221.04\n"
                   "303888358160861211 房产税 从租计征 2025-08-01至2025-08-31 4428.36\n"
                   "sate (AS) SHR MEST ¥7649.40")
            << parsed(R"({"date":"2025-09-14","no":"2025091497435892","amount":"7649.40","period":"2025-08",
                         "tax_type":"印花税"})");
        // The middle line has a figure but lacks both a readable type and the 至 of its range, so
        // it may be a row that was badly read. The column is then incomplete, and the period is
        // left out too.
        QTest::newRow("a figure between rows that is no row: the column is no witness")
            << documentFieldsLinesOf(
                   "税种 税款所属时期 实缴(退)金额\n印花税 2025-08-01至2025-08-31 3221.04\n"
                   "BPR CMTE) 2025-08-01 2025-08-31 3729.98\n"
                   "房产税 2025-08-01至2025-08-31 4428.36")
            << parsed(R"({"tax_type":"印花税"})");
        // 税收通用缴款书: the day it was filled in before the period it pays for is misread.
        const char* book =
            "中华人民共和国\n税收通用缴款书 No.332026111200012345\n"
            "隶属关系：区级 注册类型：个体工商户 填发日期：%1 征收机关：国家税务总局杭州市西湖区税务局\n"
            "缴款单位（人） 代码：92330100MA2B3C4D5E\n全称：杭州青禾小店\n"
            "税款所属时期：2026年10月01日至2026年10月31日 税款限缴日期：2026年11月15日\n"
            "税种 品目名称 计税金额 税率 实缴金额\n%2\n金额合计 （大写）%3";
        // Fills the day of issue, the table rows and the total, in that order. The period, October
        // 2026, and the due day, 15 November 2026, stay fixed and are what the day is checked
        // against.
        const auto bookWith = [book](const char* date, const char* rows, const char* total) {
            return filledLines(book,
                               {QString::fromUtf8(date), QString::fromUtf8(rows), QString::fromUtf8(total)});
        };
        // 12 November lies after the period's end and before the due day, so the date is accepted.
        // The taxable sum of 6000.00 and the rate in the row must not be mistaken for the amount
        // paid, 180.00.
        QTest::newRow("a book of payment read as printed")
            << bookWith("2026年11月12日", "增值税 销售服务 6000.00 3% 180.00", "壹佰捌拾元整 ¥180.00")
            << parsed(R"({"date":"2026-11-12","no":"332026111200012345","amount":"180.00","period":"2026-10",
                         "tax_type":"增值税"})");
        // January precedes the whole of October's period. Either the day or the period may be
        // wrong, so both are omitted, while number, amount and type do not depend on them.
        QTest::newRow("a book of payment's day before its period: neither day nor period")
            << bookWith("2026年01月12日", "增值税 销售服务 6000.00 3% 180.00", "壹佰捌拾元整 ¥180.00")
            << parsed(R"({"no":"332026111200012345","amount":"180.00","tax_type":"增值税"})");
        // Two days after the due day. The period is not in question here, only the day is, so the
        // period remains; compare the row before, where both fall.
        QTest::newRow("a book of payment's day after the day it fell due is misread")
            << bookWith("2026年11月17日", "增值税 销售服务 6000.00 3% 180.00", "壹佰捌拾元整 ¥180.00")
            << parsed(
                   R"({"no":"332026111200012345","amount":"180.00","period":"2026-10","tax_type":"增值税"})");
        // The first row's bracket and the second row's item both contain 增值税, which is not the tax
        // paid. The type has to come from the start of the first row. 12.60 + 5.40 = 18.00
        // confirms the total.
        QTest::newRow("surcharge rows: the first row's tax, never the one a surcharge goes with")
            << bookWith("2026年11月12日",
                        "城市维护建设税 市区（增值税附征） 180.00 7% 12.60\n"
                        "教育费附加 增值税教育费附加 180.00 3% 5.40",
                        "壹拾捌元整 ¥18.00")
            << parsed(R"({"date":"2026-11-12","no":"332026111200012345","amount":"18.00","period":"2026-10",
                         "tax_type":"城市维护建设税"})");
        // The item's line comes first and contains the name of a tax. Only the value after 税种
        // counts, even though it stands further down.
        QTest::newRow("a surcharge's item names no tax type")
            << documentFieldsLinesOf("电子缴款凭证\n品目名称：市区（增值税附征）\n税种：城市维护建设税")
            << parsed(R"({"tax_type":"城市维护建设税"})");
        // The row starts with its item, whose bracket mentions 增值税. No type is better than that
        // one. The range is intact, so the period is still read.
        QTest::newRow("a row whose type was lost takes none from its item")
            << documentFieldsLinesOf(
                   "税种 品目名称 所属时期 实缴金额\n市区（增值税附征） 2026-10-01至2026-10-31 12.60")
            << parsed(R"({"period":"2026-10"})");
        // Eighteen-figure numbers after a certificate's labels; periods of months under their label.
        QTest::newRow("a certificate over three months: its number after 证明编号, its first month")
            << documentFieldsLinesOf(
                   "税 收 完 税 证 明\n证明编号：333056261000127845\n"
                   "原凭证号 税种 品目名称 税款所属时期 入（退）库日期 实缴（退）金额\n"
                   "333056260800051234 个人所得税 工资薪金所得 2026-07-01至2026-07-31 2026-08-12 1,245.30\n"
                   "333056260900062345 个人所得税 工资薪金所得 2026-08-01至2026-08-31 2026-09-14 1,245.30\n"
                   "333056261000073456 个人所得税 工资薪金所得 2026-09-01至2026-09-30 2026-10-15 1,318.72\n"
                   "金额合计 （大写）叁仟捌佰零玖圆叁角贰分 ¥3,809.32\n填发日期：2026年10月20日")
            << parsed(R"({"date":"2026-10-20","no":"333056261000127845","amount":"3809.32","period":"2026-07",
                         "tax_type":"个人所得税（工资薪金）"})");
        // The first row's range is broken, and reporting 2026-08 from the second row would give a
        // wrong first month. The amounts are unaffected: 1,245.30 + 1,245.30 + 1,318.72 =
        // 3,809.32.
        QTest::newRow("its first row's 至 misread: no period, not the next row's")
            << documentFieldsLinesOf(
                   "税 收 完 税 证 明\n证明编号：333056261000127845\n"
                   "原凭证号 税种 品目名称 税款所属时期 入（退）库日期 实缴（退）金额\n"
                   "333056260800051234 个人所得税 工资薪金所得 2026-07-01 452026-07-31 2026-08-12 1,245.30\n"
                   "333056260900062345 个人所得税 工资薪金所得 2026-08-01至2026-08-31 2026-09-14 1,245.30\n"
                   "333056261000073456 个人所得税 工资薪金所得 2026-09-01至2026-09-30 2026-10-15 1,318.72\n"
                   "金额合计 （大写）叁仟捌佰零玖圆叁角贰分 ¥3,809.32\n填发日期：2026年10月20日")
            << parsed(R"({"date":"2026-10-20","no":"333056261000127845","amount":"3809.32",
                         "tax_type":"个人所得税（工资薪金）"})");
        // The only row read gives 6,240.00 + 3,120.00 = 9,360.00, less than the total, but
        // capitals and figure agree on 14,760.00 and suffice. The payment day is returned and not
        // the later print time. A fee's name is no type of tax.
        QTest::newRow("a fee's certificate: its number after 凭证号码, capitals and figure, a month")
            << documentFieldsLinesOf(
                   "社会保险费缴费凭证\n凭证号码：333056261000231567    缴费日期：2026-10-15\n"
                   "单位社保编号：33050300018421    费款所属期：2026年09月\n"
                   "险种 单位比例 单位缴费 个人比例 个人缴费\n基本养老保险费 16% 6,240.00 8% 3,120.00\n"
                   "应缴合计（大写）：壹万肆仟柒佰陆拾圆整 （小写）¥14,760.00\n打印时间：2026-11-02 09:41:26")
            << parsed(
                   R"({"date":"2026-10-15","no":"333056261000231567","amount":"14760.00","period":"2026-09"})");
        // Both totals are confirmed by their own capitals, 950.00 for the premium and 420.00 for
        // the tax. The one in the block after 代收车船税 is the right one. A period of twelve months is
        // given by its first.
        QTest::newRow("an insurance policy: the tax's certificate number, a year's months")
            << documentFieldsLinesOf(
                   "机动车交通事故责任强制保险单\n保险费合计（人民币大写）：玖佰伍拾元整 （¥：950.00 元）\n"
                   "代 收 车 船 税\n税款所属期：2026年01月至2026年12月\n"
                   "合计（人民币大写）：肆佰贰拾元整 （¥：420.00 元）\n"
                   "完税凭证号（减免税证明号）：333056261000345678")
            << parsed(
                   R"({"no":"333056261000345678","amount":"420.00","period":"2026-01","tax_type":"车船税"})");
        // A day that lost a figure, and a day before the end of the period it pays, are no day.
        QTest::newRow("the day of issue lost a figure, before the period's end")
            << documentFieldsLinesOf(
                   "填发日期：2026年09月2日\n税种 税款所属期 实缴金额\n"
                   "印花税 2026-09-15至2026-09-15 55,800.00\n金额合计 （大写）伍万伍仟捌佰元整 ¥55,800.00")
            << parsed(R"({"amount":"55800.00","period":"2026-09","tax_type":"印花税"})");
        // The number confirms its own form and the day fits after the period's end, so these are
        // read. The amount of 180.00 appears only once.
        QTest::newRow("a payment's screenshot: the tax ticket's number; its amount alone is unconfirmed")
            << documentFieldsLinesOf(
                   "缴款成功\n电子税票号码：332026111200001234\n缴款日期：2026-11-12\n"
                   "税种：增值税\n所属期：2026-10-01至2026-10-31\n缴款金额：¥180.00")
            << parsed(
                   R"({"date":"2026-11-12","no":"332026111200001234","period":"2026-10","tax_type":"增值税"})");
        // Labels and values alternate between bars, several pairs to a line, and the bars must not
        // become part of a value. The tax ticket's number is preferred to the receipt's own.
        // Figure and capitals agree on 180.00.
        QTest::newRow("a bank's receipt: values behind table bars")
            << documentFieldsLinesOf(
                   "网上银行电子回单\n| 交易日期 | 2026-11-10 | 回单编号 | 2026111098765432 |\n"
                   "| 付款人 | 杭州青禾小店 | 收款人 | 国家金库杭州市中心支库 |\n"
                   "| 金额（小写） | ¥180.00 | 金额（大写） | 壹佰捌拾元整 |\n"
                   "| 用途 | 缴税 | 电子税票号码 | 332026111000005678 |\n"
                   "| 税种 | 增值税 | 所属时期 | 2026-10-01至2026-10-31 |")
            << parsed(R"({"date":"2026-11-10","no":"332026111000005678","amount":"180.00","period":"2026-10",
                         "tax_type":"增值税"})");
        // 29 October lies before the fake today, so only the printing on 20 October shows it to be
        // wrong.
        QTest::newRow("a day after the paper was printed is misread")
            << documentFieldsLinesOf("转账日期：2026年10月29日\n打印时间：2026年10月20日 10:21:05")
            << parsed("{}");

        // The amount from the block of its own tax: an insurance policy prints its premium's total
        // before the vehicle and vessel tax it collects.
        QTest::newRow("a policy's premium is not the tax it collects")
            << documentFieldsLinesOf(
                   "机动车交通事故责任强制保险单\n保险单号：PDZA202633040000001234\n被保险人：嘉兴青禾茶舍有"
                   "限公司\n"
                   "保险期间：自2026年03月01日零时起至2027年02月28日二十四时止\n"
                   "保险费合计（人民币大写）：玖佰伍拾元整 （¥：950.00元）\n代收车船税\n"
                   "纳税人识别号：91330402MA2JH7Q85X\n当年应缴：¥420.00 往年补缴：¥0.00 滞纳金：¥0.00\n"
                   "合计（人民币大写）：肆佰贰拾元整 （¥：420.00元）\n税款所属期：2026-01-01至2026-12-31\n"
                   "签单日期：2026-02-26")
            << parsed(R"({"amount":"420.00","period":"2026-01","tax_type":"车船税"})");
        // Each total is confirmed by its own capitals, 950 and 420, but nothing on the page says
        // which one is the tax. Agreement alone does not entitle a total to be chosen.
        QTest::newRow("several totals and no tax's block to tell them by: none")
            << documentFieldsLinesOf("金额合计（大写）玖佰伍拾元整 ¥950.00\n合计（大写）肆佰贰拾元整 ¥420.00")
            << parsed("{}");
        // Numbers in their forms, periods from ranges read whole, dates with something to check.
        QTest::newRow("a screen photo's moiré leaves a number of one figure: none")
            << documentFieldsLinesOf(
                   "缴款成功\n电子税票号码：1\n缴款日期：2026-11-12\n所属期：2026-10-01至2026-10-31")
            << parsed(R"({"date":"2026-11-12","period":"2026-10"})");
        // Without a readable 至 the range cannot be split safely and no period is given, although
        // both days could be guessed. Tax and item still combine into the type.
        QTest::newRow("至 read as 45: no period") << documentFieldsLinesOf(
                                                         "税种 品目名称 税款所属时期 实缴金额\n个人所得税 "
                                                         "工资薪金所得 2026-10-0145 2026-10-31 3120.00")
                                                  << parsed(R"({"tax_type":"个人所得税（工资薪金）"})");
        // Each label stands on a line of its own with its value on the line below. The time after
        // the payment day is cut off. The amount at the top has neither label nor second source
        // and is not returned.
        QTest::newRow("a screen's labels above their values")
            << documentFieldsLinesOf(
                   "缴款成功\n3,120.00元\n征收项目\n个人所得税\n征收品目\n工资薪金所得\n税款所属期\n"
                   "2026-10-01至2026-10-31\n电子税票号码\n333046261101234567\n缴款时间\n2026-11-14 10:21:45")
            << parsed(R"({"date":"2026-11-14","no":"333046261101234567","period":"2026-10",
                         "tax_type":"个人所得税（工资薪金）"})");
        // The edit replaces digits with the letter O in the period and the due day, so neither can
        // be parsed. 12 January then contradicts nothing, but a date that nothing supports is left
        // out as well. It works on the temporary list the form returns, so the form itself is
        // unchanged.
        QTest::newRow("a book's day with its period and due day unread: nothing to check it by")
            << bookWith("2026年01月12日", "增值税 销售服务 6000.00 3% 180.00", "壹佰捌拾元整 ¥180.00")
                   .replaceInStrings(
                       u"税款所属时期：2026年10月01日至2026年10月31日 税款限缴日期：2026年11月15日"_qs,
                       u"税款所属时期：2026年1O月O1日至2026年1O月31日 税款限缴日期：2O26年11月15日"_qs)
            << parsed(R"({"no":"332026111200012345","amount":"180.00","tax_type":"增值税"})");
        // A certificate's number after any of its number's labels.
        for (const char* label : {"证明号码：", "证明编号：", "凭证号码：", "凭证编号:"})
            QTest::addRow("the number after %s", label)
                << filledLines("税收完税证明\n%1%2\n填发日期：2026年10月22日",
                               {QString::fromUtf8(label), u"333106261100063519"_qs})
                << parsed(R"({"no":"333106261100063519"})");
        // A period in every form a tax office prints, and the day of payment checked by its end.
        for (const char* period : {"2026年第三季度", "2026年第3季度", "2026.07-2026.09", "202607-202609",
                                   "2026年07月至2026年09月", "2026-07至2026-09", "2026/07-2026/09"})
            QTest::addRow("the period printed as %s", period)
                << filledLines("税收完税证明\n填发日期：2026年10月15日\n税款所属期：%1\n房产税",
                               {QString::fromUtf8(period)})
                << parsed(R"({"date":"2026-10-15","period":"2026-07","tax_type":"房产税"})");
        // The third quarter ends on 30 September and the payment is dated the 15th. The quarter
        // has to be turned into its last day before the comparison can fail it.
        QTest::newRow("a quarter paid before its end: neither day nor period")
            << documentFieldsLinesOf(
                   "税收完税证明\n填发日期：2026年09月15日\n税款所属期：2026年第三季度\n房产税")
            << parsed(R"({"tax_type":"房产税"})");
        // Each row's range is written in months with points. 3,150.00 + 3,150.00 = 6,300.00, and
        // the first row's first month, 2026-04, is the period.
        QTest::newRow("rows over months, a range of months each")
            << documentFieldsLinesOf(
                   "税收完税证明\n填发日期：2026年10月22日\n税种 品目名称 税款所属时期 实缴（退）金额\n"
                   "城镇土地使用税 土地使用税 2026.04-2026.06 3,150.00\n"
                   "城镇土地使用税 土地使用税 2026.07-2026.09 3,150.00\n"
                   "金额合计（大写）陆仟叁佰圆整 ¥6,300.00")
            << parsed(
                   R"({"date":"2026-10-22","amount":"6300.00","period":"2026-04","tax_type":"城镇土地使用税"})");
        // No total in figures is printed; the capitals and the single row's 37,540.00 are two
        // separate printings and confirm each other. The day lies three days after the period's
        // end.
        QTest::newRow("an electronic certificate's 开具日期")
            << documentFieldsLinesOf(
                   "电子缴款凭证\n凭证号码：333106261200015273 开具日期：2026年12月03日\n"
                   "征收项目 征收品目 税款所属期 实缴金额\n"
                   "土地增值税 清算 2026-01-01至2026-11-30 37,540.00\n"
                   "金额合计（大写）叁万柒仟伍佰肆拾圆整")
            << parsed(
                   R"({"date":"2026-12-03","no":"333106261200015273","amount":"37540.00","period":"2026-01",
                         "tax_type":"土地增值税"})");
        // The number opens with 20261028 and the transfer is dated the 20th. One of them is
        // misread, so neither is returned, while the period has its own support.
        QTest::newRow("a bank slip's number and the day of the transfer disagree: neither")
            << documentFieldsLinesOf(
                   "转账日期：2026年10月20日 凭证字号：2026102812345678\n所属日期 2026-09-01至2026-09-30")
            << parsed(R"({"period":"2026-09"})");
    }
    // Runs once for every row above.
    void taxPayments() {
        QFETCH(QStringList, lines);
        QFETCH(Json, fields);
        // The empty own name stands for a value that this kind does not use in any of the expected
        // fields.
        const Json read = readDocumentFields(DocumentKind::taxPayment, "", lines);
        QCOMPARE(QString::fromStdString(read.dump()), QString::fromStdString(fields.dump()));
    }

    // A picture read twice, with the Chinese and English data and with the Chinese alone: the
    // second reading fills what the first missed, unless the first saw otherwise.
    void twoReadings_data() {
        // Two lists of lines per row, both read off the same picture. The expected object is what
        // may be reported after each reading has had the chance to contradict the other.
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<Json>("fields");
        // The total row makes 29740.96 + 899.23 = 30640.19, but the figure is 30633.19, and the
        // capitals contain characters that are no numerals. By itself this reading gives no
        // amount.
        const QStringList unconfirmed = documentFieldsLinesOf(
            "合计 ¥29740.96 ¥899.23\n价税合计(大写) @参万零陆佰参抬参元壶角玖分 (小写) ¥30633.19");
        // The second reading has the yen sign turned into an 8, giving 830633.19. None of the
        // first reading's totals shows that value, so it is not taken over.
        QTest::newRow("an amount none of the first's totals shows")
            << "" << unconfirmed << documentFieldsLinesOf("价税合计(大写) (小写) 830633.19") << parsed("{}");
        // The second reading is complete in itself: the rows make 29740.96 and 892.23, together
        // 30633.19. The first reading printed that same figure, so it stands, and the first's
        // 899.23 for the tax gives way.
        QTest::newRow("an amount the first's figure shows")
            << "" << unconfirmed
            << documentFieldsLinesOf(
                   "项目名称 金额 税率 税额\n*a* 20000.00 3% 600.00\n*b* 9740.96 3% 292.23\n"
                   "合计 ¥29740.96 ¥892.23\n价税合计(大写) (小写) ¥30633.19")
            << parsed(R"({"amount":"30633.19","tax":"892.23"})");
        // The slash only marks a figure the first reading could not make out. Beyond it, the
        // second reading differs in the 2nd, 14th and 17th places, which the first had read
        // clearly, so its number is refused.
        QTest::newRow("a number whose figures the first saw otherwise")
            << "" << documentFieldsLinesOf("发票号码: 26/09813832376146545")
            << documentFieldsLinesOf("发票号码: 20709813832370140545") << parsed("{}");
        // Here the two agree in nineteen places and the second supplies the one the first lacked,
        // a 7 for the slash.
        QTest::newRow("a number the first saw all but one figure of")
            << "" << documentFieldsLinesOf("发票号码: 26/09813832376146545")
            << documentFieldsLinesOf("发票号码: 26709813832376146545")
            << parsed(R"({"no":"26709813832376146545","attachment_name":"发票_26709813832376146545"})");
        // Our name is on the buyer's side in one reading and on the seller's in the other.
        // Everything derived from the sides falls with them.
        QTest::newRow("directions that disagree: neither, nor a partner, nor the names")
            << "青禾小店" << documentFieldsLinesOf("购买方 名称:青禾小店\n销售方 名称:甲公司")
            << documentFieldsLinesOf("购买方 名称:甲公司\n销售方 名称:青禾小店") << parsed("{}");
        // The seller's names differ in two characters between the readings. The direction rests on
        // our own name, which both readings show alike, so it survives without a partner.
        QTest::newRow("a name the readings read otherwise, and the partner with it")
            << "青禾小店" << documentFieldsLinesOf("购买方 名称:青禾小店\n销售方 名称:上海闵行区冠厨有限公司")
            << documentFieldsLinesOf("购买方 名称:青禾小店\n销售方 名称:上海阅行区冠局有限公司")
            << parsed(R"({"direction":"收票","buyer_name":"青禾小店"})");
        // The first reading brings the code and the number, the second the date and the names. The
        // date is accepted because the code's 26, seen only in the first, bears it out. The lone
        // 113.00 remains unconfirmed.
        QTest::newRow("what the first missed")
            << "青禾小店"
            << documentFieldsLinesOf("发票代码：033002600111 发票号码: 12345678\n价税合计(小写) ¥113.00")
            << documentFieldsLinesOf("开票日期: 2026年3月5日\n购买方 名称:青禾小店\n销售方 名称:甲公司")
            << parsed(R"({"date":"2026-03-05","no":"12345678","direction":"收票",
                         "partner":"甲公司","seller_name":"甲公司","buyer_name":"青禾小店",
                         "attachment_name":"发票_12345678"})");
        // A name or a day the other reading saw otherwise, or unsurely, where its label went unread.
        const QString unsure = QStringLiteral("Bi: 杭州市昂") + QChar(document_reading::kDoubtful) +
                               QStringLiteral("盛信息技术股份有限公司");
        // The first reading cannot give the seller, since its name label is unreadable, but the
        // line still holds the name with a mark of doubt inside. That is enough to withhold the
        // second reading's cleaner version of it.
        QTest::newRow("a name the other reading was unsure of, its label misread there")
            << "长沙昂盛商贸有限公司"
            << QStringList{QStringLiteral("购买方信息 Bh: 长沙昂盛商贸有限公司"),
                           QStringLiteral("销售方信息 ") + unsure}
            << documentFieldsLinesOf(
                   "购买方信息 名称: 长沙昂盛商贸有限公司\n销售方信息 名称: 杭州市昂盛信息技术股份有限公司")
            << parsed(R"({"direction":"收票","buyer_name":"长沙昂盛商贸有限公司"})");
        // The same without a mark of doubt: one reading has 易 where the other has 昂. The name from
        // the properly labelled line is not preferred, because the differing character may be
        // right.
        QTest::newRow("a name the other reading printed a character otherwise, its label misread there")
            << "长沙昂盛商贸有限公司" << documentFieldsLinesOf("销售方信息 2m: 温州易盛物流有限公司")
            << documentFieldsLinesOf(
                   "购买方信息 名称: 长沙昂盛商贸有限公司\n销售方信息 名称: 温州昂盛物流有限公司")
            << parsed(R"({"direction":"收票","buyer_name":"长沙昂盛商贸有限公司"})");
        // The first reading's digits under the label are 2026018308. The other reading's month 09
        // does not occur in them, so that day is not accepted.
        QTest::newRow("a day the other reading's figures under its label do not bear out")
            << "" << documentFieldsLinesOf("发票号码：26332000001111222233\n开票日期: 2026018308")
            << documentFieldsLinesOf("下本日期江2026年9月30晶")
            << parsed(R"({"no":"26332000001111222233","attachment_name":"发票_26332000001111222233"})");
        // The same digits contain 2026, 01 and 30 in order, with one stray 8 after the month and
        // one after the day. They therefore support 2026-01-30, although they form no date
        // themselves.
        QTest::newRow("a day the other reading's figures under its label bear out")
            << "" << documentFieldsLinesOf("发票号码：26332000001111222233\n开票日期: 2026018308")
            << documentFieldsLinesOf("下本日期江2026年01月30晶")
            << parsed(R"({"date":"2026-01-30","no":"26332000001111222233",
                         "attachment_name":"发票_26332000001111222233"})");
        // The number of twenty figures makes it an electronic invoice, which prints two figures a
        // month: the other reading's one lost one.
        QTest::newRow("a day the other reading read with a month of one figure")
            << "" << documentFieldsLinesOf("发票号码：26332000001111222233\n开票日期: 2026018308")
            << documentFieldsLinesOf("下本日期江2026年1月30晶")
            << parsed(R"({"no":"26332000001111222233","attachment_name":"发票_26332000001111222233"})");
        // Both readings are the same pixels: one read twice is one source.
        QTest::newRow("a total each reading saw alone, the same, is still one source")
            << "" << documentFieldsLinesOf("价税合计(小写) ¥113.00")
            << documentFieldsLinesOf("价税合计（小写）¥113.00") << parsed("{}");
        // 113.00 against 118.00: even if one of them is right, there is no choosing, and no other
        // total is present.
        QTest::newRow("totals the readings saw otherwise confirm nothing")
            << "" << documentFieldsLinesOf("价税合计(小写) ¥113.00")
            << documentFieldsLinesOf("价税合计（小写）¥118.00") << parsed("{}");
        // The years differ while both readings show the same number, which is kept. An eight-digit
        // number has no year that could decide between the days.
        QTest::newRow("two readings that see two days see none")
            << "" << documentFieldsLinesOf("发票号码：87654321\n开票日期：2025年10月18日")
            << documentFieldsLinesOf("发票号码：87654321\n开票日期：2026年10月18日")
            << parsed(R"({"no":"87654321","attachment_name":"发票_87654321"})");
    }
    // Uses the call that takes two readings; the slots above use the one that takes a single list
    // of lines.
    void twoReadings() {
        QFETCH(QString, entity);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(Json, fields);
        // The order of the readings matters: the first is the main one, which the second may
        // complete.
        const Json read = readDocumentPicture(DocumentKind::invoice, entity, first, second);
        QCOMPARE(QString::fromStdString(read.dump()), QString::fromStdString(fields.dump()));
    }

    // The capitals read a third time off their own line, nothing but capital numerals allowed: a
    // reading of the total's second printed field that the page's readings garbled.
    void capitalsReadAgain_data() {
        // The kind is a column because both invoices and tax certificates are tried. The third
        // column is what was read from the crop of the capitals' line, and an empty list means
        // there was none.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QStringList>("capitals");
        QTest::addColumn<Json>("fields");
        // The row makes 3000.00 + 30.00 = 3030.00, but at 1% that relation confirms nothing by
        // itself, and the page's capitals are unreadable. Any amount expected from this page
        // therefore comes from the capitals read again.
        const QStringList atOnePercent = documentFieldsLinesOf(
            "项目名称 金额 税率 税额\n*a* 3000.00 1% 30.00\n合计 ¥3000.00 ¥30.00\n"
            "价税合计(大写) @ aT RTS BIL A (小写) ¥3030.00");
        // 叁仟零叁拾 is 3030, equal to the printed figure, and so becomes the second source it lacked.
        // The tax of 30.00 follows from the total row.
        QTest::newRow("they give the figure")
            << int(DocumentKind::invoice) << atOnePercent << QStringList{u"叁仟零叁拾元整"_qs}
            << parsed(R"({"amount":"3030.00","tax":"30.00"})");
        // The mark and the blanks have to be removed before the numerals are read; the value is
        // then the same 3030.
        QTest::newRow("read with blanks and the mark before them")
            << int(DocumentKind::invoice) << atOnePercent << QStringList{u"⊗ 叁 仟 零 叁 拾 元 整"_qs}
            << parsed(R"({"amount":"3030.00","tax":"30.00"})");
        // The capitals now say 3080. They do not confirm 3030.00, and their own value is not put
        // in its place.
        QTest::newRow("they say otherwise") << int(DocumentKind::invoice) << atOnePercent
                                            << QStringList{u"叁仟零捌拾元整"_qs} << parsed("{}");
        // The numerals would give 3030, but the closing 整 is missing, so the line may have been
        // cut off. Incomplete capitals are no source.
        QTest::newRow("read no amount whole")
            << int(DocumentKind::invoice) << atOnePercent << QStringList{u"叁仟零叁拾元"_qs} << parsed("{}");
        // At 6%, the relations stand where the capitals read again give no amount; not where they
        // give another.
        const QStringList atSixPercent = documentFieldsLinesOf(
            "项目名称 金额 税率 税额\n*a* 3000.00 6% 180.00\n合计 ¥3000.00 ¥180.00\n"
            "价税合计(大写) @ aT RTS BIL A (小写) ¥3180.00");
        // 3000.00 × 6% = 180.00 and the sum 3180.00 already confirm the figure. Capitals that form
        // no amount take nothing away from that.
        QTest::newRow("the relations, the capitals read again garbled")
            << int(DocumentKind::invoice) << atSixPercent << QStringList{u"叁叁仟壹"_qs}
            << parsed(R"({"amount":"3180.00","tax":"180.00"})");
        // Read again, forced into numerals, they drop what they cannot place: another amount from
        // them says nothing against the figure.
        QTest::newRow("the relations, the capitals read again otherwise")
            << int(DocumentKind::invoice) << atSixPercent << QStringList{u"叁仟壹佰捌拾伍元整"_qs}
            << parsed(R"({"amount":"3180.00","tax":"180.00"})");
        // The same 3185 as in the row before, but now in the page's own capitals, where it does
        // contradict 3180.00 and removes amount and tax. The list is copied because the shared one
        // is const and the replacement works in place.
        QTest::newRow("the relations, the capitals read with the page otherwise")
            << int(DocumentKind::invoice)
            << QStringList(atSixPercent).replaceInStrings(u"@ aT RTS BIL A"_qs, u"⊗叁仟壹佰捌拾伍元整"_qs)
            << QStringList{} << parsed("{}");
        // The model reads some capital numerals as characters like them: read alone on their line,
        // such a character is the numeral it looks like.
        QTest::newRow("read again as characters like them")
            << int(DocumentKind::invoice) << atOnePercent << QStringList{u"@参什零参拾元整 (小写)"_qs}
            << parsed(R"({"amount":"3030.00","tax":"30.00"})");
        // The page's capitals contain two characters that are no numerals, so the page has only
        // the figure and a single row, both 8,640.00. The capitals read again give 8640 as well.
        QTest::newRow("a certificate's capitals")
            << int(DocumentKind::taxPayment)
            << documentFieldsLinesOf(
                   "税种 税款所属时期 实缴金额\n房产税 2026-07-01至2026-09-30 8,640.00\n"
                   "金额合计（大写）人民币扮仟陆佰肆抬圆整 ¥8,640.00")
            << QStringList{u"捌仟陆佰肆拾圆整"_qs}
            << parsed(R"({"amount":"8640.00","period":"2026-07","tax_type":"房产税"})");
    }
    // Fetches the row and passes the capitals as a separate argument, apart from the page's lines.
    void capitalsReadAgain() {
        QFETCH(int, kind);
        QFETCH(QStringList, page);
        QFETCH(QStringList, capitals);
        QFETCH(Json, fields);
        // The empty second list means the page was read once only, so whatever is added comes from
        // the capitals.
        const Json read = readDocumentPicture(DocumentKind(kind), QString(), page, {}, capitals);
        QCOMPARE(QString::fromStdString(read.dump()), QString::fromStdString(fields.dump()));
    }

    // An invoice's number printed twice the size of its label: both readings of the page changed
    // its second figure (its year refused it, and the date with it); its figures read again off
    // their own crop give it, where a reading saw the others the same and the day has its year.
    void figuresReadAgain_data() {
        // The third column holds the digits read from the number's own crop, one string per crop.
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<Json>("fields");
        // Builds a page of title, number line and date line, so that rows differ only in what was
        // read for number and date. Passing an empty text leaves the line in place but with
        // nothing after the label.
        const auto page = [](const char* number, const char* date) {
            return filledLines("电子发票 〈增值税专用发票)\n%1\n开票日期: %2",
                               {QString::fromUtf8(number), QString::fromUtf8(date)});
        };
        // Both readings turned the number's second figure into 0, so it opens with 20 where the
        // date says 2026. The number and the date would both be refused on this alone.
        const QStringList first = page("geen: 20332000000012345671", "2026年03月01日");
        const QStringList second = page("发票SB: 20332000000012345671", "2026年03月01日");
        // Shared by the rows in which the digits read again succeed. Number and date come back
        // together, because each again supports the other's year.
        const Json read = parsed(R"({"date":"2026-03-01","no":"26332000000012345671",
                                     "attachment_name":"发票_26332000000012345671"})");
        // 26332000000012345671 differs from both readings only in the second figure, and its 26
        // fits the date.
        QTest::newRow("read again") << first << second << QStringList{u"26332000000012345671"_qs} << read;
        // The control: without the crop the same two readings give nothing, which shows that the
        // row above owes its result to the third argument.
        QTest::newRow("not read again: neither") << first << second << QStringList{} << parsed("{}");
        // The blank is removed before the figures are compared, so a split string still counts as
        // one number of twenty digits.
        QTest::newRow("read again with a blank")
            << first << second << QStringList{u"2633200000001234 5671"_qs} << read;
        // Neither reading shows a usable number: one is split before its last two figures, the
        // other has the wrong year. The digits read again agree with the first once joined, and
        // with the second in all but the second figure.
        QTest::newRow("one reading split them, the other changed the year's figure")
            << page("geen: 263320000000123456 74", "2026年03月04日")
            << page("发票SB: 20332000000012345674", "2026年03月04日")
            << QStringList{u"26332000000012345674"_qs}
            << parsed(R"({"date":"2026-03-04","no":"26332000000012345674",
                         "attachment_name":"发票_26332000000012345674"})");
        // Besides the year, the third figure from the end is now 8 instead of 6, which neither
        // page reading saw. Only the year's figures may differ from what was read, so the number
        // is refused.
        QTest::newRow("read again with another figure changed")
            << first << second << QStringList{u"26332000000012345871"_qs} << parsed("{}");
        // Twenty-one digits are no invoice number, however much of the string matches.
        QTest::newRow("read again with a figure more")
            << first << second << QStringList{u"263320000000123425671"_qs} << parsed("{}");
        // The second reading has 8 in the fifteenth place where the first and the crop have 3. Two
        // against one does not decide here; the readings have to agree on the figures outside the
        // year.
        QTest::newRow("one reading saw another figure")
            << first << page("发票SB: 20332000000012845671", "2026年03月01日")
            << QStringList{u"26332000000012345671"_qs} << parsed("{}");
        // The digits read again begin with 25 and the date is in 2026, so the check that refused
        // the first number refuses this one as well.
        QTest::newRow("a year the day has not")
            << first << second << QStringList{u"25332000000012345671"_qs} << parsed("{}");
        // The readings give 1 March and 7 March. With no settled date there is nothing to test the
        // year against, although both days have the same year.
        QTest::newRow("two days") << first << page("发票SB: 20332000000012345671", "2026年03月07日")
                                  << QStringList{u"26332000000012345671"_qs} << parsed("{}");
        // The number read again would be well formed, but its second figure was seen otherwise on
        // the page, and there is no date to support the change.
        QTest::newRow("no day") << page("geen: 20332000000012345671", "")
                                << page("发票SB: 20332000000012345671", "")
                                << QStringList{u"26332000000012345671"_qs} << parsed("{}");
        // A number from the crop alone has no page reading behind it, so it is not accepted even
        // though it fits the date's year.
        QTest::newRow("no reading saw the figures")
            << page("", "2026年03月01日") << page("", "2026年03月01日")
            << QStringList{u"26332000000012345671"_qs} << parsed("{}");
        // Two crops that end in 1 and 7 could each be the number. Nothing is returned, not even
        // the date, which would need one of them to support it.
        QTest::newRow("two numbers read again")
            << first << second << QStringList{u"26332000000012345671"_qs, u"26332000000012345677"_qs}
            << parsed("{}");
        // A number a reading read, and the figures read again make another: one of them is misread.
        QTest::newRow("a reading read the number, the figures read again the same")
            << page("发票号码: 26332000000012345671", "2026年03月01日") << second
            << QStringList{u"26332000000012345671"_qs} << read;
        // The page's own number ends in 1 and the crop's in 7, so the number is dropped. Both
        // begin with 26, which still supports the date, and the attachment is named by it.
        QTest::newRow("a reading read the number, the figures read again another")
            << page("发票号码: 26332000000012345671", "2026年03月01日") << second
            << QStringList{u"26332000000012345677"_qs}
            << parsed(R"({"date":"2026-03-01","attachment_name":"发票_2026-03-01"})");
        // The two now differ in the year itself, 26 against 25. The date loses its support along
        // with the number.
        QTest::newRow("a reading read the number, the figures read again another year")
            << page("发票号码: 26332000000012345671", "2026年03月01日") << second
            << QStringList{u"25332000000012345671"_qs} << parsed("{}");
        QTest::newRow("a paper invoice's number, the figures read again another")
            << filledLines("发票号码: %1\n开票日期: 2026年03月01日", {u"12345678"_qs}) << QStringList{}
            << QStringList{u"12845678"_qs} << parsed("{}");
    }
    // The slot for the last table; again an invoice with no own name given.
    void figuresReadAgain() {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, figures);
        QFETCH(Json, fields);
        // The empty fifth argument is the place of the capitals read again. It has to be passed so
        // that the digits land in the sixth.
        const Json read = readDocumentPicture(DocumentKind::invoice, QString(), first, second, {}, figures);
        QCOMPARE(QString::fromStdString(read.dump()), QString::fromStdString(fields.dump()));
    }
};

// Registers the class with the project's runner under the group `unit`. The include after it
// brings in the code moc generates for a `Q_OBJECT` class defined in a source file; it has to come
// after the class, and without it the class would not link.
MOSS_TEST(TestDocumentFields, unit)
#include "test_document_fields.moc"
