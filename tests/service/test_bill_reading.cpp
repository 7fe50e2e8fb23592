/*
 * Checks how bill text and old Excel sheets become entries, failures and skipped rows. A text is
 * cut into tables of numbered lines by tablesOfText() and read by readBill(), or fed piece by
 * piece to a BillStream whose finish() gives the same kind of Reading; the helpers at the top
 * flatten a Reading into strings so that a whole result is compared at once. Many cases are tables
 * of rows run through readsAsItsRowSays(), which takes both paths and wants the same answer from
 * each. Unless sheet rows are asked for, the number that opens an expected string counts the lines
 * of the text, headers and blank lines included, so a line added to a sample shifts the numbers
 * after it. Dates, amounts, header roles and currencies are also checked by themselves.
 */
#include "base/figure_fold.h"
#include "base/recognition/bill_reader.h"
#include "service/bill/bill_columns.h"
#include "service/bill/bill_reading.h"
#include "support/test_registry.h"
#include "support/xls_writer.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// An entry as one line of text, for comparing whole readings at a glance.
QString show(const bill::Entry& e) {
    // The line number goes in first and the six texts in one call, so a percent sign and digit
    // inside a description are not taken for a placeholder. An empty description leaves a blank at
    // the end, as in "4 2024-03-05 12:00 支出 18 日用 ", and the expected strings have to keep that
    // blank.
    return u"%1 %2 %3 %4 %5 %6 %7"_s.arg(e.line).arg(e.date.toString(Qt::ISODate), e.time,
                                                     e.isExpense ? u"支出"_s : u"收入"_s,
                                                     e.amount.toDecimalText(), e.category, e.description);
}

QStringList shown(const bill::Reading& reading) {
    QStringList out;
    for (const bill::Entry& e : reading.entries) out << show(e);
    return out;
}

// The entries without their categories (guessed from the keyword tables, which other tests cover).
QStringList withoutCategories(const bill::Reading& reading) {
    // With the category gone, a row without a description still ends in a blank after its amount,
    // as in "2 2026-05-01 00:00 支出 3005 ".
    QStringList out;
    for (const bill::Entry& e : reading.entries)
        out << u"%1 %2 %3 %4 %5 %6"_s.arg(e.line).arg(e.date.toString(Qt::ISODate), e.time,
                                                      e.isExpense ? u"支出"_s : u"收入"_s,
                                                      e.amount.toDecimalText(), e.description);
    return out;
}

QStringList failuresOf(const bill::Reading& reading) {
    QStringList out;
    // The reason is filled in last, so nothing in its text can be replaced by a later argument.
    for (const bill::Failure& f : reading.failures) out << u"%1 %2"_s.arg(f.line).arg(f.reason);
    return out;
}

QStringList skippedOf(const bill::Reading& reading) {
    QStringList out;
    for (const bill::Failure& f : reading.skipped) out << u"%1 %2"_s.arg(f.line).arg(f.reason);
    return out;
}

bill::Reading readText(const QString& text, bool business = false,
                       bill::Numbering numbering = bill::Numbering::lines) {
    // Goes through tablesOfText() and readBill(), the path that has the whole text at hand; the
    // tests that feed a BillStream compare against it.
    return bill::readBill(bill::tablesOfText(text, numbering), business);
}

}  // namespace

// The service's reading of bills: lines into cells, the header, rows into records or failures.
class TestBillReading : public QObject {
    Q_OBJECT

    // The current row of a table of texts with their entries, failures and skipped rows: read
    // whole, and as it arrives, a character at a time.
    void readsAsItsRowSays() {
        // QFETCH finds the columns by these names in the table of the test that is running, so a
        // _data() function paired with this helper must add text, entries, failures and skipped.
        // The helper is not a slot, so Qt Test does not run it by itself. A failed comparison
        // returns from the helper only, which is enough because its callers do nothing after the
        // call.
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, failures);
        QFETCH(QStringList, skipped);
        const bill::Reading reading = readText(text);
        QCOMPARE(withoutCategories(reading), entries);
        QCOMPARE(failuresOf(reading), failures);
        QCOMPARE(skippedOf(reading), skipped);
        // The same read as it arrives, a character at a time.
        bill::BillStream stream(false, 1000);
        // Cutting after each character means a line, a quoted field or a \r\n pair is never whole
        // in one call, so the stream has to carry its state from one addText() to the next.
        for (qsizetype at = 0; at < text.size(); ++at) stream.addText(QStringView(text).mid(at, 1));
        // A last line without a line break, such as the 夜宵 row of the open-quote case, can only be
        // known to be complete here.
        const bill::Reading pieces = stream.finish();
        QCOMPARE(withoutCategories(pieces), entries);
        QCOMPARE(failuresOf(pieces), failures);
        QCOMPARE(skippedOf(pieces), skipped);
    }

private slots:
    void linesIntoCells() {
        const QList<bill::Table> tables = bill::tablesOfText(
            u"[表：一]\r\n"
            "a\tb \t c\r\n"
            "\r\n"
            "\"x,1\",\"say \"\"hi\"\"\",  z \n"
            "\"two\n"
            "lines\",end\n"
            "[表：二]\n"
            "[表：三]\n"
            "only"_s);
        // Three sheet marks give two tables: 表：二 has no line before the next mark and leaves no
        // empty table behind.
        QCOMPARE(tables.size(), 2);
        QCOMPARE(tables[0].size(), 3);
        QCOMPARE(tables[0][0].number, 2);
        // In a TAB line the blanks around a cell are cut off, so "b " and " c" come out as b and
        // c.
        QCOMPARE(tables[0][0].cells, QStringList({u"a"_s, u"b"_s, u"c"_s}));
        QCOMPARE(tables[0][1].number, 4);
        // This row is split at commas though the row above it in the same table was split at TABs.
        // The comma inside quotes stays in its cell, and a doubled quote becomes one.
        QCOMPARE(tables[0][1].cells, QStringList({u"x,1"_s, u"say \"hi\""_s, u"z"_s}));
        // A quoted field over two lines is one record, numbered by its first line.
        QCOMPARE(tables[0][2].number, 5);
        QCOMPARE(tables[0][2].cells, QStringList({u"two\nlines"_s, u"end"_s}));
        QCOMPARE(tables[1].size(), 1);
        QCOMPARE(tables[1][0].number, 9);
        QCOMPARE(tables[1][0].cells, QStringList({u"only"_s}));

        // A workbook's text numbers each line by its row in its sheet, counted from the sheet's line.
        const QList<bill::Table> sheets =
            bill::tablesOfText(u"[表：一]\n\na\tb\n\n[表：二]\nc\n\n\nd\n"_s, bill::Numbering::sheetRows);
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets[0].size(), 1);
        // The sheet's mark counts as 0 and the empty line as 1, which makes a and b row 2 of the
        // sheet.
        QCOMPARE(sheets[0][0].number, 2);
        QCOMPARE(sheets[1].size(), 2);
        QCOMPARE(sheets[1][0].number, 1);
        // Counting starts afresh at the second mark: c is row 1, the two empty lines are rows 2
        // and 3, and d is row 4.
        QCOMPARE(sheets[1][1].number, 4);
    }

    // The expected text is the date and the time with seconds, the word none in place of a time
    // that was not written, or nothing where the text is no date at all.
    void datesAndTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date and time") << "2024-03-05 12:30:45"
                                       << "2024-03-05 12:30:45";
        QTest::newRow("slashes without zeros") << "2024/3/5 9:05"
                                               << "2024-03-05 09:05:00";
        // The trailing Z moves nothing: 12:30 stays 12:30 whatever the zone, and the milliseconds
        // are dropped.
        QTest::newRow("client's iso form") << "2024-03-05T12:30:00.000Z"
                                           << "2024-03-05 12:30:00";
        QTest::newRow("chinese") << "2024年3月5日"
                                 << "2024-03-05 none";
        QTest::newRow("compact") << "20240305"
                                 << "2024-03-05 none";
        QTest::newRow("dots") << "2024.03.05"
                              << "2024-03-05 none";
        // A workbook may hold a date as a count of days: 45356 is 2024-03-05, and the fraction .5
        // is half of 24 hours, so 12:00.
        QTest::newRow("excel day number") << "45356.5"
                                          << "2024-03-05 12:00:00";
        // 2024 is a leap year, but February still ends on the 29th; the date is refused, not
        // rolled over into March.
        QTest::newRow("impossible day") << "2024-02-30" << QString();
        // An impossible hour refuses the whole text, the good date with it. Compare the time in a
        // column of its own further down, where a bad time leaves the date standing.
        QTest::newRow("impossible time") << "2024-03-05 25:00" << QString();
        // A date inside other text is not picked out, so a note above the header does not pass for
        // a row's time.
        QTest::newRow("text around it") << "导出时间：[2024-03-05 12:00:00]" << QString();
        // A plain figure can be a day number, as 45356.5 is, but a figure as small as this one
        // must not become a date.
        QTest::newRow("an amount") << "12.50" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void datesAndTimes() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<bill::DateTimeText> at = bill::parseDateTime(text);
        // A time that was not written is an invalid QTime and is shown as none, which keeps it
        // apart from a written midnight. A refused text gives an empty string, the expected value
        // of the rows that must not be read.
        const QString got = at ? at->date.toString(Qt::ISODate) + u' ' +
                                     (at->time.isValid() ? at->time.toString(u"HH:mm:ss"_s) : u"none"_s)
                               : QString();
        QCOMPARE(got, expected);
    }

    // An empty expected text means that the cell must be refused. The other values are in the form
    // toDecimalText() gives, without trailing zeros, so 12.50 is expected as 12.5.
    void amounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "12.50"
                               << "12.5";
        QTest::newRow("yuan sign and thousands") << "¥1,234.00"
                                                 << "1234";
        QTest::newRow("full-width sign") << "￥8"
                                         << "8";
        QTest::newRow("negative") << "-8.05"
                                  << "-8.05";
        QTest::newRow("plus and unit") << "+3 元"
                                       << "3";
        // Brackets are the bookkeeping form of a minus, so (20.00) is -20.
        QTest::newRow("brackets") << "(20.00)"
                                  << "-20";
        // A run of 28 digits is an order number and must not become an amount.
        QTest::newRow("order number") << "2024030522001412345678901234" << QString();
        QTest::newRow("exponent") << "1e3" << QString();
        QTest::newRow("words") << "支出" << QString();
        // DR makes the figure negative and CR leaves it positive, with or without a blank before
        // the mark.
        QTest::newRow("debit mark") << "32.00 DR"
                                    << "-32";
        QTest::newRow("credit mark") << "99.00CR"
                                     << "99";
        QTest::newRow("currency code before") << "USD 120.00"
                                              << "120";
        QTest::newRow("currency code after") << "3,000JPY"
                                             << "3000";
        // With a code on each side there is no telling which currency holds, so the figure is
        // refused.
        QTest::newRow("two currencies") << "USD 12 JPY" << QString();
        // A minus and brackets each make a figure negative. Given together they could mean -8 or
        // 8, so neither is chosen; the minus beside DR in the next case is refused on the same
        // ground.
        QTest::newRow("two signs") << "-(8.00)" << QString();
        QTest::newRow("a sign and a mark") << "-32.00 DR" << QString();
        QTest::newRow("a longer word") << "12.00 Dollars" << QString();
        QTest::newRow("sign after the figure") << "18.00-"
                                               << "-18";
    }
    void amounts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<Money> amount = bill::parseAmount(text);
        // A refused cell is compared as an empty string, so a figure read where none should be
        // shows up as a mismatch with its value.
        QCOMPARE(amount ? amount->toDecimalText() : QString(), expected);
    }

    // A payment platform's CSV export: notes before the header, spaces in cells, neutral rows
    // and a footer.
    void platformCsv() {
        const bill::Reading reading = readText(
            u"支付宝交易记录明细查询\n"
            "账号:[someone@example.com]\n"
            "交易号,交易创建时间,付款时间,交易来源地,类型,交易对方,商品名称,金额（元）,收/支,交易状态,备注\n"
            "2024030522001 ,2024-03-05 12:30:45 ,2024-03-05 12:31:00 ,其他 ,即时到账 ,星巴克 ,拿铁咖啡 "
            ",32.00 ,支出 ,交易成功 , \n"
            "2024030622002 ,2024-03-06 09:00:00 ,2024-03-06 09:00:01 ,其他 ,即时到账 ,公司 ,3月薪资 ,8000.00 "
            ",收入 ,交易成功 , \n"
            "2024030722003 ,2024-03-07 10:00:00 , ,其他 ,即时到账 ,余额宝 ,转入 ,100.00 ,不计收支 ,交易成功 "
            ", \n"
            "2024030822004 ,2024-03-08 ,, ,, 某店,,abc,支出,,\n"
            "------------------------------------------------------------------------------------\n"
            "共4笔记录\n"_s);
        QVERIFY(reading.headerFound);
        // The header has two times, and the one of creation is used: 12:30:45 becomes 12:30, not
        // the payment's 12:31. The description joins counterpart and goods with a blank.
        QCOMPARE(shown(reading), QStringList({u"4 2024-03-05 12:30 支出 32 餐饮 星巴克 拿铁咖啡"_s,
                                              u"5 2024-03-06 09:00 收入 8000 工资 公司 3月薪资"_s}));
        QCOMPARE(failuresOf(reading), QStringList({u"7 无法识别金额"_s}));
        QCOMPARE(skippedOf(reading),
                 QStringList({u"6 不计收支，已跳过"_s, u"8 非交易行，已跳过"_s, u"9 非交易行，已跳过"_s}));
    }

    // Lines in the client's form of a workbook: TAB-separated, every cell in its column (an empty
    // cell between two is an empty field, empty cells at a row's end left out).
    void workbookLinesKeepTheirColumns() {
        // Numbers here are rows of the sheet: the title is row 1, the header row 2 and the first
        // transaction row 3.
        const bill::Reading reading = readText(
            u"[表：微信支付账单]\n"
            "微信支付账单明细\n"
            "交易时间\t交易类型\t交易对方\t商品\t收/支\t金额(元)\t支付方式\t当前状态\t备注\n"
            "2024-03-05T08:10:00.000Z\t商户消费\t滴滴出行\t快车\t支出\t¥23.50\t零钱\t支付成功\t/\n"
            "2024-03-05T12:00:00.000Z\t商户消费\t\t\t支出\t¥18\t零钱\t支付成功\n"
            "2024-03-06T20:00:00.000Z\t微信红包\t张三\t/\t收入\t¥66.60\n"
            "\n"
            "[表：说明]\n"
            "本账单仅供参考\n"_s,
            false, bill::Numbering::sheetRows);
        QVERIFY(reading.headerFound);
        // Row 4 has two empty cells for counterpart and goods; were they dropped, 支出 would slide
        // under another column. With nothing to describe it the row falls into 日用 with an empty
        // description. Row 5 ends at its amount, and the slash for its goods is left out, so 张三
        // stands alone.
        QCOMPARE(shown(reading), QStringList({u"3 2024-03-05 08:10 支出 23.5 交通 滴滴出行 快车"_s,
                                              u"4 2024-03-05 12:00 支出 18 日用 "_s,
                                              u"5 2024-03-06 20:00 收入 66.6 红包 张三"_s}));
        // The second sheet holds a sentence and no header; it must neither fail a line nor undo
        // the header found in the first.
        QVERIFY(reading.failures.isEmpty());
    }

    // Each row's amount and direction come from its own cells under its own header; where a row
    // could be read two ways it fails, naming its row.
    void rowsReadUnderTheirOwnHeader_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QStringList>("skipped");
        // As the client writes a workbook: the empty amount cell keeps its place.
        QTest::newRow("expense then income, one of them filled")
            << u"日期\t摘要\t支出\t收入\n2024-03-01\t工资\t\t5,000.00\n2024-03-02\t报销\t\t300.00\n"
               "2024-03-03\t买菜\t45.50\n"_s
            << QStringList{u"2 2024-03-01 00:00 收入 5000 工资"_s, u"3 2024-03-02 00:00 收入 300 报销"_s,
                           u"4 2024-03-03 00:00 支出 45.5 买菜"_s}
            << QStringList{} << QStringList{};
        // The same layout with the two columns changed round, so that a reader going by position
        // and not by header would turn the purchases into income. The last row stops after its
        // first amount, and its missing cell counts as empty.
        QTest::newRow("income then expense, one of them filled")
            << u"日期\t摘要\t收入\t支出\n2024-03-01\t买菜\t\t45.50\n2024-03-02\t打车\t\t32.00\n"
               "2024-03-03\t工资\t5000\n"_s
            << QStringList{u"2 2024-03-01 00:00 支出 45.5 买菜"_s, u"3 2024-03-02 00:00 支出 32 打车"_s,
                           u"4 2024-03-03 00:00 收入 5000 工资"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("both filled")
            << u"日期,摘要,收入,支出\n2024-03-01,对冲,5000.00,45.50\n2024-03-02,零的一边,0.00,8\n"_s
            << QStringList{u"3 2024-03-02 00:00 支出 8 零的一边"_s}
            << QStringList{u"2 收入和支出两列都有金额，无法确定收支"_s} << QStringList{};
        QTest::newRow("a second table with its own header")
            << u"交易时间,交易对方,收/支,金额,备注\n2024-03-01 10:00,超市,支出,12.00,\n\n"
               "交易时间,对方户名,收/支,账户余额,交易金额\n2024-03-02 10:00,房东,支出,\"12,345.67\",500.00\n"
               "2024-03-03 10:00,公司,收入,\"12,645.67\",300.00\n"_s
            << QStringList{u"2 2024-03-01 10:00 支出 12 超市"_s, u"5 2024-03-02 10:00 支出 500 房东"_s,
                           u"6 2024-03-03 10:00 收入 300 公司"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("a second table whose counterpart looks like a figure")
            << u"交易时间,收/支,金额,交易对方\n2024-03-01 10:00,支出,12.00,超市\n"
               "交易时间,交易对方,收/支,交易金额\n2024-03-02 10:00,7,支出,8.80\n"
               "交易时间,收/支,金额,交易对方\n2024-03-03 10:00,支出,9.90,便利店\n"_s
            << QStringList{u"2 2024-03-01 10:00 支出 12 超市"_s, u"4 2024-03-02 10:00 支出 8.8 7"_s,
                           u"6 2024-03-03 10:00 支出 9.9 便利店"_s}
            << QStringList{} << QStringList{};
        // The four amounts show a minus as brackets, as a sign after the yuan mark and as one
        // before it. Since the table has negative amounts, the unsigned 3,000.00 is income.
        QTest::newRow("negatives in brackets and after the yuan sign")
            << u"日期,金额,备注\n2024-03-01,(45.00),午饭\n2024-03-02,\"3,000.00\",兼职收入\n"
               "2024-03-03,¥-18.00,地铁\n2024-03-04,-¥2.00,停车\n"_s
            << QStringList{u"2 2024-03-01 00:00 支出 45 午饭"_s, u"3 2024-03-02 00:00 收入 3000 兼职收入"_s,
                           u"4 2024-03-03 00:00 支出 18 地铁"_s, u"5 2024-03-04 00:00 支出 2 停车"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("full-width and typographic minus")
            << u"日期\t金额\t备注\n2024-03-01\t－8.00\t停车\n2024-03-02\t−12.00\t快递\n2024-03-03\t１２.５０\t退款\n"_s
            << QStringList{u"2 2024-03-01 00:00 支出 8 停车"_s, u"3 2024-03-02 00:00 支出 12 快递"_s,
                           u"4 2024-03-03 00:00 收入 12.5 退款"_s}
            << QStringList{} << QStringList{};
        // A minus or brackets under 余额 say nothing about the amounts. If they counted as signs,
        // the three purchases would become income; the balances confirm the purchases, -30.00
        // falling by 5.00 to (35.00) and then by 8.00 to -43.00.
        QTest::newRow("a negative balance leaves the amounts unsigned")
            << u"交易时间,金额,余额,备注\n2024-03-01 09:00,20.00,-30.00,早餐\n2024-03-01 "
               u"12:00,5.00,(35.00),水\n"
               "2024-03-01 18:00,8.00,-43.00,面包\n"_s
            << QStringList{u"2 2024-03-01 09:00 支出 20 早餐"_s, u"3 2024-03-01 12:00 支出 5 水"_s,
                           u"4 2024-03-01 18:00 支出 8 面包"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("a quote left open at a field's start")
            << u"交易时间,金额,备注\n2024-03-01,12.00,午饭\n2024-03-02,13.00,\"没闭合\n2024-03-03,14.00,"
               u"晚饭\n"
               "2024-03-04,15.00,夜宵"_s
            << QStringList{u"2 2024-03-01 00:00 支出 12 午饭"_s, u"4 2024-03-03 00:00 支出 14 晚饭"_s,
                           u"5 2024-03-04 00:00 支出 15 夜宵"_s}
            << QStringList{u"3 引号未闭合，此行无法读取"_s} << QStringList{};
        QTest::newRow("a quote left open that takes a later quote's line")
            << u"交易时间,金额,备注\n2024-03-01,12.00,\"一\n2024-03-02,13.00,\"二\"\n2024-03-03,14.00,\"三\n"
               "2024-03-04,15.00,四\n"_s
            << QStringList{u"3 2024-03-02 00:00 支出 13 二"_s, u"5 2024-03-04 00:00 支出 15 四"_s}
            << QStringList{u"2 引号未闭合，此行无法读取"_s, u"4 引号未闭合，此行无法读取"_s} << QStringList{};
        // 093012 is read as 09:30 and 2015 as 20:15. Hour 25 of 251000 does not exist, but the
        // date is in a column of its own, so the row is kept with the time 00:00 and does not
        // fail.
        QTest::newRow("times written as their digits alone")
            << u"交易日期,交易时间,交易金额,摘要\n20260401,093012,-5.00,利息\n20260402,2015,-6.00,快捷支付\n"
               "20260403,251000,-7.00,坏时间\n"_s
            << QStringList{u"2 2026-04-01 09:30 支出 5 利息"_s, u"3 2026-04-02 20:15 支出 6 快捷支付"_s,
                           u"4 2026-04-03 00:00 支出 7 坏时间"_s}
            << QStringList{} << QStringList{};
        // The word for a total stands in the date column here, with a span before it and once with
        // a blank inside. These rows are skipped as totals and not failed for a missing date,
        // which would trouble the user over lines that are no transactions.
        QTest::newRow("subtotals named by their span")
            << u"日期,摘要,收入,支出\n2024-03-01,买菜,,8\n本页小计,,,8\n本周 小计,,0,8\n2024年3月合计,,,8\n"_s
            << QStringList{u"2 2024-03-01 00:00 支出 8 买菜"_s} << QStringList{}
            << QStringList{u"3 合计行，已跳过"_s, u"4 合计行，已跳过"_s, u"5 合计行，已跳过"_s};
    }
    void rowsReadUnderTheirOwnHeader() { readsAsItsRowSays(); }

    // Income and expense in two columns, a date and a time column apart, a business ledger's
    // keywords, and a category column that wins over guessing.
    void bankStatementForABusiness() {
        // The last argument reads the bill as a business's, which changes the categories guessed
        // from the texts. Date and time come from two columns and are joined, the seconds dropped.
        const bill::Reading reading = readText(
            u"交易日期,交易时间,收入金额,支出金额,对方户名,摘要,分类\n"
            "2024-03-05,14:20:00,,1200.00,房东,3月房租费,\n"
            "2024-03-06,09:00,5000.00,,客户甲,货款,\n"
            "2024-03-07,10:00,,50.00,银行,年费,银行手续费\n"_s,
            true);
        QCOMPARE(shown(reading), QStringList({u"2 2024-03-05 14:20 支出 1200 房租 房东 3月房租费"_s,
                                              u"3 2024-03-06 09:00 收入 5000 销售货物 客户甲 货款"_s,
                                              u"4 2024-03-07 10:00 支出 50 银行手续费 银行 年费"_s}));
    }

    // Without a direction column, a negative amount marks expenses and the rest income; with no
    // negative amount at all, every row is an expense.
    void directionFromTheSign() {
        // The -12 shows that this table writes its signs, so the unsigned 30 is income.
        QCOMPARE(shown(readText(u"日期\t金额\t备注\n2024-03-05\t-12\t奶茶\n2024-03-05\t30\t退款\n"_s)),
                 QStringList(
                     {u"2 2024-03-05 00:00 支出 12 餐饮 奶茶"_s, u"3 2024-03-05 00:00 收入 30 红包 退款"_s}));
        // The same 12 for the same 奶茶, now with no negative amount in the table, is an expense.
        QCOMPARE(shown(readText(u"日期\t金额\t备注\n2024-03-05\t12\t奶茶\n"_s)),
                 QStringList({u"2 2024-03-05 00:00 支出 12 餐饮 奶茶"_s}));
    }

    // A bill read as it arrives, cut anywhere (inside a line, a quoted field running over lines, a
    // character pair), reads as the whole text does; a sign that turns up late still makes the
    // earlier rows of its table income.
    void piecesReadAsTheWhole_data() {
        // The last size is larger than the sample, so it hands over the text in one call; the
        // small ones cut it in the middle of dates, cells and line ends.
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("one character") << 1;
        QTest::newRow("three") << 3;
        QTest::newRow("seventeen") << 17;
        QTest::newRow("whole") << 100000;
    }
    void piecesReadAsTheWhole() {
        QFETCH(int, pieceSize);
        const QString text =
            u"[表：一]\r\n"
            "日期\t金额\t备注\r\n"
            "2024-03-05\t30\t退款\r\n"
            "2024-03-05\t12\t奶茶🧋\r\n"
            "2024-03-06\t-8\t地铁\r\n"
            "[表：二]\n"
            "交易时间,收/支,金额,备注\n"
            "2024-03-07,支出,5,\"两行\n的备注\"\n"
            "交易时间,收/支,金额,备注\n"
            "2024-13-01,支出,5,坏日期\n"
            "2024-03-08,收入,9,末行"_s;
        bill::BillStream stream(false, 100);
        // mid() stops at the end of the text, so the last piece may be shorter. With pieces of one
        // the emoji is cut between its two UTF-16 halves and must come out whole.
        for (qsizetype at = 0; at < text.size(); at += pieceSize)
            stream.addText(QStringView(text).mid(at, pieceSize));
        const bill::Reading pieces = stream.finish();
        // The whole text read in one go is the measure; the literal lists further down keep the
        // two from being wrong in the same way.
        const bill::Reading whole = bill::readBill(bill::tablesOfText(text), false);
        QCOMPARE(shown(pieces), shown(whole));
        QCOMPARE(failuresOf(pieces), failuresOf(whole));
        QCOMPARE(skippedOf(pieces), skippedOf(whole));
        QCOMPARE(shown(pieces), QStringList({u"3 2024-03-05 00:00 收入 30 红包 退款"_s,
                                             u"4 2024-03-05 00:00 收入 12 红包 奶茶🧋"_s,
                                             u"5 2024-03-06 00:00 支出 8 交通 地铁"_s,
                                             u"8 2024-03-07 00:00 支出 5 日用 两行\n的备注"_s,
                                             u"12 2024-03-08 00:00 收入 9 红包 末行"_s}));
        QCOMPARE(failuresOf(pieces), QStringList({u"11 无法识别交易时间"_s}));
        QCOMPARE(skippedOf(pieces), QStringList({u"10 重复表头，已跳过"_s}));
    }

    // The row cap holds as the rows come: the row that passes it is refused at once, before the
    // rest of the bill arrives; every row after the header counts, skipped ones (a footer) too.
    void theRowCapRefusesAsSoonAsItIsPassed() {
        // The second argument is the cap on rows.
        bill::BillStream stream(false, 4);
        // The lines after the header are an entry, a footer, an entry and a row with a bad date:
        // four rows, just as many as the cap allows, so this call must not throw.
        stream.addText(
            u"交易时间,收/支,金额\n2024-03-01,支出,1\n共 1 笔\n2024-03-02,支出,2\n2024-13-01,支出,3\n"_s);
        try {
            // One more row is the fifth. finish() is not called here, so the refusal has to come
            // out of addText() itself.
            stream.addText(u"2024-03-04,支出,4\n"_s);
            QFAIL("the fourth row passed");
        } catch (const bill::BillError& e) {
            QCOMPARE(e.message(), u"账单超过单次导入上限 4 行，请拆分后分批导入"_s);
        }
    }

    void rowsThatFail() {
        const bill::Reading reading = readText(
            u"时间,收/支,金额,备注\n"
            "2024-13-01,支出,5,坏日期\n"
            "2024-03-01,支出,0,零元\n"
            "2024-03-01,转账,5,方向不明\n"
            ",支出,5,\n"
            "2024-03-01,支出,5,好的\n"
            "时间,收/支,金额,备注\n"
            "2024-03-02,支出,6,下一页\n"_s);
        QCOMPARE(failuresOf(reading),
                 QStringList({u"2 无法识别交易时间"_s, u"4 无法识别收支方向"_s, u"5 无法识别交易时间"_s}));
        QCOMPARE(skippedOf(reading), QStringList({u"3 金额为 0，已跳过"_s, u"7 重复表头，已跳过"_s}));
        QCOMPARE(reading.entries.size(), 2);
        // The row after the repeated header is still read, under its own line number 8.
        QCOMPARE(reading.entries[1].line, 8);
    }

    // A row whose counterpart, goods and remark say nothing (absent, empty, placeholders, blanks)
    // reads with an empty description, never a null text (which would be stored as NULL).
    void descriptionOfARowThatSaysNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");
        // This header has no column a description could come from, unlike the next cases, where
        // the column is there and its cell is empty or missing.
        QTest::newRow("time and amount only")
            << u"交易时间\t金额\n2026-01-01 10:00:00\t12.5\n"_s << QString();
        QTest::newRow("empty remark") << u"交易时间,金额,备注\n2026-01-01 10:00,3,\n"_s << QString();
        // The row ends before its remark, so the cell is not there at all and has to count as
        // empty.
        QTest::newRow("missing remark cell") << u"交易时间\t金额\t备注\n2026-01-01 10:00\t3\n"_s << QString();
        // The last two of these are blanks only, the very last an ideographic space, which must be
        // taken for empty like an ASCII one.
        for (const QString& placeholder : {u"-"_s, u"/"_s, u"／"_s, u"—"_s, u"   "_s, u"\u3000"_s})
            QTest::addRow("remark \"%s\"", qPrintable(placeholder))
                << u"交易时间,金额,备注\n2026-01-01 10:00,3,%1\n"_s.arg(placeholder) << QString();
        // Counterpart, goods and remark are each a slash here; no slash and no joining blank may
        // be left in the description.
        QTest::newRow("payment app row of placeholders")
            << u"交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
               "2026-01-01 10:00:00,商户消费,/,/,支出,¥8.00,零钱,支付成功,4200001,/,/\n"_s
            << QString();
        // One column out of three says something, so the description is that name alone, without
        // the placeholders around it.
        QTest::newRow("placeholders beside a goods name")
            << u"交易时间,交易对方,商品,金额,备注\n2026-01-01 10:00,/,雨伞,30,-\n"_s << u"雨伞"_s;
    }
    void descriptionOfARowThatSaysNothing() {
        QFETCH(QString, text);
        QFETCH(QString, description);
        const bill::Reading reading = readText(text);
        QCOMPARE(failuresOf(reading), QStringList());
        // Checked before the entry is reached by index below, which would be out of range if the
        // row had not been read.
        QCOMPARE(reading.entries.size(), 1);
        QCOMPARE(reading.entries[0].description, description);
        // QCOMPARE holds a null QString equal to an empty one, so the comparison above would pass
        // for a null text too, and this line has to tell them apart.
        QVERIFY(!reading.entries[0].description.isNull());
    }

    // A line (or a CSV record running over lines) longer than the bound is refused as soon as the
    // bound is passed, naming it, whether it comes whole or in pieces; one at the bound is read.
    void aLineOverTheBoundIsRefused_data() {
        // The filler is repeated behind the head until the bound is passed. A piece size of 0
        // stands for the whole text in one call, and line is the number the message must name.
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("filler");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<int>("line");
        QTest::newRow("one line, whole")
            << u"交易时间,金额,备注\n2024-03-01,3,a\n2024-03-02,4,"_s << u"x"_s << 0 << 3;
        QTest::newRow("one line, in pieces")
            << u"交易时间,金额,备注\n2024-03-01,3,a\n2024-03-02,4,"_s << u"x"_s << 4096 << 3;
        // With no line break anywhere the text never completes a line, so waiting for a line's end
        // before measuring would collect it without limit.
        QTest::newRow("no line break at all") << QString() << u"y"_s << 65536 << 1;
        QTest::newRow("a quoted field left open")
            << u"交易时间,金额,备注\n2024-03-02,4,\"开始"_s << u"短行\n"_s << 1000 << 2;
    }
    void aLineOverTheBoundIsRefused() {
        QFETCH(QString, head);
        QFETCH(QString, filler);
        QFETCH(int, pieceSize);
        QFETCH(int, line);
        // The filler alone passes the bound. For the three characters of 短行 and its line break,
        // 1048576 / 3 + 1 is 349526 repeats, or 1048578 characters.
        const QString text = head + filler.repeated(bill::kMaxLineChars / filler.size() + 1);
        // The bound is written out in the message, so this text has to change together with
        // kMaxLineChars.
        const QString message =
            u"账单第 %1 行超过 1048576 个字符，不像账单的一行，请检查文件后重新导入"_s.arg(line);
        bill::BillStream stream(false, 1000);
        try {
            // Zero could not serve as a step, since the loop below would never move on.
            if (pieceSize == 0) {
                stream.addText(text);
            } else {
                for (qsizetype at = 0; at < text.size(); at += pieceSize)
                    stream.addText(QStringView(text).mid(at, pieceSize));
            }
            // finish() is inside the try as well, so a refusal that came only here would be
            // accepted like one from addText().
            stream.finish();
            QFAIL("the long line was read");
        } catch (const bill::BillError& e) {
            QCOMPARE(e.message(), message);
        }
        // The path without a stream keeps the same bound, and throws while it cuts the text into
        // tables, before a row is read.
        QVERIFY_THROWS_EXCEPTION(bill::BillError, bill::tablesOfText(text));

        // At the bound itself the line is read.
        const QString remark = u"z"_s.repeated(bill::kMaxLineChars - int(u"2024-03-02,4,"_s.size()));
        // The 13 characters of "2024-03-02,4," and the remark make exactly kMaxLineChars; the line
        // break after them must not count, or this line would be refused.
        const bill::Reading reading = readText(u"交易时间,金额,备注\n2024-03-02,4,"_s + remark + u"\n"_s);
        QCOMPARE(reading.entries.size(), 1);
        // The same length as the one put in: a long remark is kept whole, not cut short.
        QCOMPARE(reading.entries[0].description.size(), remark.size());
    }

    // A column changes the line it stands in: money told outright (实付, 实发工资, 人均, 到账金额)
    // is stored, a fee or a service charge is part of the money moved, a status that says no money
    // moved skips the line, money given back on a purchase leaves it untold, a direction told by any
    // column's words or signs, a total is never a line, and a header's currency holds for every
    // figure under it.
    void aColumnChangesItsLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("an order export's 实付 beside 订单金额 and 优惠")
            << u"下单时间,商品,订单金额,优惠,实付\n2026-05-01 20:00,耳机,199.00,20.00,179.00\n"
               "2026-05-02 09:00,雨伞,45.00,,45.00\n"_s
            << QStringList{u"2 2026-05-01 20:00 支出 179 耳机"_s, u"3 2026-05-02 09:00 支出 45 雨伞"_s}
            << QStringList{} << QStringList{};
        // 8,000.00 less 1,234.50 is 6,765.50, the figure stored. Nothing on the row states a
        // direction, yet net pay is income. The person's name does not go into the description.
        QTest::newRow("a payroll slip's net pay, money in")
            << u"发放日期,姓名,应发合计,扣款合计,实发工资\n2026-05-10,张三,\"8,000.00\",\"1,234.50\",\"6,765.50\"\n"_s
            << QStringList{u"2 2026-05-10 00:00 收入 6765.5 "_s} << QStringList{} << QStringList{};
        // 600.00 among 4 is 150.00 and 90.00 among 3 is 30.00; the share is what the user spent.
        // The count of people is a figure too, but not money.
        QTest::newRow("a shared-expense sheet's share, not the group's total")
            << u"日期,项目,总金额,人数,人均\n2026-05-03,聚餐,600.00,4,150.00\n2026-05-04,门票,90.00,3,30.00\n"_s
            << QStringList{u"2 2026-05-03 00:00 支出 150 聚餐"_s, u"3 2026-05-04 00:00 支出 30 门票"_s}
            << QStringList{} << QStringList{};
        // The share wins even over a column called plainly 金额: 1,500.00 is stored, not 4,500.00.
        QTest::newRow("每人应摊 beside 金额")
            << u"日期,项目,金额,每人应摊\n2026-05-03,房租,\"4,500.00\",\"1,500.00\"\n"_s
            << QStringList{u"2 2026-05-03 00:00 支出 1500 房租"_s} << QStringList{} << QStringList{};
        QTest::newRow("a fee: money out with it, money in without it")
            << u"交易日期,收/"
               u"支,交易金额,手续费\n2026-05-01,支出,\"3,000.00\",5.00\n2026-05-02,收入,500.00,1.50\n"
               "2026-05-03,支出,20.00,\n2026-05-04,收入,1.00,1.00\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 3005 "_s, u"3 2026-05-02 00:00 收入 498.5 "_s,
                           u"4 2026-05-03 00:00 支出 20 "_s}
            << QStringList{u"5 手续费不小于收入金额，无法确定实际到账金额"_s} << QStringList{};
        // A service charge is handled like the fee above: 100.00 + 0.60 = 100.6.
        QTest::newRow("a service charge")
            << u"交易时间,收/支,金额,服务费,备注\n2026-05-01 10:00,支出,100.00,0.60,代缴\n"_s
            << QStringList{u"2 2026-05-01 10:00 支出 100.6 代缴"_s} << QStringList{} << QStringList{};
        // 成交金额 shows that the fee is already in the amount: 1,234.00 + 5.00 = 1,239.00 and
        // 1,000.00 - 5.00 = 995.00. Adding it again would store 1244 and 990.
        QTest::newRow("a fee a value column shows inside the amount")
            << u"发生日期,业务名称,成交金额,手续费,发生金额\n20260502,证券买入,\"1,234.00\",5.00,\"-1,239."
               u"00\"\n"
               "20260503,证券卖出,\"1,000.00\",5.00,995.00\n"_s
            << QStringList{u"2 2026-05-02 00:00 支出 1239 "_s, u"3 2026-05-03 00:00 收入 995 "_s}
            << QStringList{} << QStringList{};
        QTest::newRow("到账金额 0.00 on a refunded row")
            << u"交易时间,收/支,金额,到账金额,备注\n2026-05-06 12:00,支出,20.00,0.00,已退款\n"
               "2026-05-07 12:00,收入,100.00,99.40,提现\n"_s
            << QStringList{u"3 2026-05-07 12:00 收入 99.4 提现"_s} << QStringList{}
            << QStringList{u"2 金额为 0，已跳过"_s};
        // The same status 已全额退款 means two things: on an expense the money came back and the line
        // is skipped, on income the line is the refund itself and is kept. 退款中 leaves open how
        // much will return, so that line fails.
        QTest::newRow("statuses that say no money moved")
            << u"交易时间,商品,收/支,金额,交易状态\n2026-05-01 10:00,书,支出,30.00,交易关闭\n"
               "2026-05-02 10:00,鞋,支出,199.00,已全额退款\n2026-05-03 10:00,鞋,收入,199.00,已全额退款\n"
               "2026-05-04 10:00,衣服,支出,88.00,退款中\n2026-05-05 10:00,面包,支出,8.00,交易成功\n"_s
            << QStringList{u"4 2026-05-03 10:00 收入 199 鞋"_s, u"6 2026-05-05 10:00 支出 8 面包"_s}
            << QStringList{u"5 「交易状态」为退款中，无法确定实际收支金额"_s}
            << QStringList{u"2 「交易状态」为交易关闭，已跳过"_s, u"3 「交易状态」为已全额退款，已跳过"_s};
        // 300.00 + 12.00 = 312.00, so the interest is inside the amount and is not added to it.
        // The second instalment is not due yet and no money has moved.
        QTest::newRow("an instalment plan's future instalments")
            << u"期数,还款日,本金,利息,应还金额,还款状态\n1/3,2026-05-10,300.00,12.00,312.00,已还款\n"
               "2/3,2026-06-10,300.00,12.00,312.00,未到期\n"_s
            << QStringList{u"2 2026-05-10 00:00 支出 312 "_s} << QStringList{}
            << QStringList{u"3 「还款状态」为未到期，已跳过"_s};
        // The column's name has no role in the table of names; the words 收款 and 付款 under it make
        // it the direction.
        QTest::newRow("收款 and 付款 under 收付类别")
            << u"交易时间,收付类别,金额,交易对方\n2026-05-01 10:00,收款,88.00,顾客\n"
               "2026-05-02 10:00,付款,66.00,房东\n"_s
            << QStringList{u"2 2026-05-01 10:00 收入 88 顾客"_s, u"3 2026-05-02 10:00 支出 66 房东"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("进账 and 出账 under 进出")
            << u"日期,进出,金额,摘要\n2026-05-01,进账,\"2,000.00\",工资\n2026-05-02,出账,35.00,午饭\n"_s
            << QStringList{u"2 2026-05-01 00:00 收入 2000 工资"_s, u"3 2026-05-02 00:00 支出 35 午饭"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("a column of signs beside unsigned amounts")
            << u"交易时间,+/-,金额,备注\n2026-05-01 10:00,+,50.00,红包\n2026-05-02 10:00,-,12.00,奶茶\n"
               "2026-05-03 10:00,-,-9.00,地铁\n2026-05-04 10:00,+,-5.00,对不上\n"_s
            << QStringList{u"2 2026-05-01 10:00 收入 50 红包"_s, u"3 2026-05-02 10:00 支出 12 奶茶"_s,
                           u"4 2026-05-03 10:00 支出 9 地铁"_s}
            << QStringList{u"5 收支方向不一致：「+/-」为+，金额为负数"_s} << QStringList{};
        // These totals carry a proper date and an amount, so only the word under 摘要 tells them
        // from transactions. A colon after the word makes no difference.
        QTest::newRow("a dated subtotal")
            << u"日期\t摘要\t收入\t支出\t余额\n2026-12-30\t工资\t\"5,006.21\"\t0.00\t\"15,006.21\"\n"
               "2026-12-31\t小计\t\"5,006.21\"\t0.00\t\"15,006.21\"\n2026-12-31\t本月合计：\t\"5,006.21\"\t\t\n"_s
            << QStringList{u"2 2026-12-30 00:00 收入 5006.21 工资"_s} << QStringList{}
            << QStringList{u"3 合计行，已跳过"_s, u"4 合计行，已跳过"_s};
        // The word for a total followed by more text is an ordinary description; skipping on the
        // word alone would lose this purchase.
        QTest::newRow("a purchase whose description holds a total's word")
            << u"交易时间,金额,备注\n2026-05-01 10:00,12.00,合计三件小商品\n"_s
            << QStringList{u"2 2026-05-01 10:00 支出 12 合计三件小商品"_s} << QStringList{} << QStringList{};
        QTest::newRow("a currency in the header's unit of money in and out")
            << u"交易日期,摘要,借方发生额(USD),贷方发生额(USD)\n2026-05-01,酒店,120.00,0.00\n"
               "2026-05-02,退款,,20.00\n"
               "日期,摘要,支出(USD),收入(美元)\n2026-05-03,机票,¥300.00,\n2026-05-04,退税,,15.00\n"_s
            << QStringList{}
            << QStringList{u"2 金额为外币（USD），没有人民币金额"_s, u"3 金额为外币（USD），没有人民币金额"_s,
                           u"5 金额为外币（USD），没有人民币金额"_s, u"6 金额为外币（USD），没有人民币金额"_s}
            << QStringList{};
        // One dollar cannot be added to 100.00 yuan, and leaving the fee out would store a wrong
        // sum, so the line fails and names the column.
        QTest::newRow("a fee in another currency")
            << u"交易时间,收/支,金额,手续费(USD)\n2026-05-01 10:00,支出,100.00,1.00\n"_s << QStringList{}
            << QStringList{u"2 「手续费(USD)」为外币（USD），无法计入人民币金额"_s} << QStringList{};
    }
    void aColumnChangesItsLine() { readsAsItsRowSays(); }

    // Plain bills whose headers the table of names lacks: their columns are known by their cells, and
    // every line is read.
    void plainBillsKnownByTheirCells_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("a collection code's export")
            << u"收款码收款记录\n收款时间,付款人,收款金额,收款方式,备注\n2026-05-01 "
               u"09:15:00,顾客A,18.00,微信,豆浆\n"
               "2026-05-01 09:40:00,顾客B,\"1,200.00\",支付宝,订货\n"_s
            << QStringList{u"3 2026-05-01 09:15 收入 18 豆浆"_s, u"4 2026-05-01 09:40 收入 1200 订货"_s}
            << QStringList{} << QStringList{};
        // The usage and the account number are figures as well; neither may be taken for the
        // amount nor make the bill unreadable.
        QTest::newRow("a utility bill")
            << u"缴费日期,户号,缴费项目,用量(度),缴费金额\n2026-05-05,3301000123,电费,235,128.40\n"
               "2026-06-05,3301000123,电费,198,108.20\n"_s
            << QStringList{u"2 2026-05-05 00:00 支出 128.4 电费"_s, u"3 2026-06-05 00:00 支出 108.2 电费"_s}
            << QStringList{} << QStringList{};
        // A reimbursement is money coming in, so 356.00 is income without a direction column. The
        // claim that still waits for approval has moved no money and is skipped.
        QTest::newRow("a reimbursement sheet")
            << u"报销日期,报销事由,报销金额,审批状态\n2026-05-08,出差车票,356.00,已报销\n"
               "2026-05-09,客户招待,420.00,待审批\n"_s
            << QStringList{u"2 2026-05-08 00:00 收入 356 出差车票"_s} << QStringList{}
            << QStringList{u"3 「审批状态」为待审批，已跳过"_s};
        // 500.00 + 8.50 = 508.50: principal and interest are the parts of the amount and change
        // nothing about it.
        QTest::newRow("an instalment plan")
            << u"期数,还款日,本金,利息,应还金额,还款状态,备注\n1/"
               u"12,2026-05-10,500.00,8.50,508.50,已还款,手机\n"
               "2/12,2026-06-10,500.00,8.50,508.50,已还款,手机\n"_s
            << QStringList{u"2 2026-05-10 00:00 支出 508.5 手机"_s, u"3 2026-06-10 00:00 支出 508.5 手机"_s}
            << QStringList{} << QStringList{};
        // Three columns of figures: the balance confirms the amount, 962.00 - 25.50 = 936.50, and
        // the points must not be mistaken for money.
        QTest::newRow("a member app's export")
            << u"消费时间,门店,消费额,积分,余额\n2026-05-01 12:00:00,一店,38.00,38,962.00\n"
               "2026-05-03 18:30:00,二店,25.50,25,936.50\n"_s
            << QStringList{u"2 2026-05-01 12:00 支出 38 "_s, u"3 2026-05-03 18:30 支出 25.5 "_s}
            << QStringList{} << QStringList{};
        // 花费 is the only column of figures, so it has to be the amount. In
        // aColumnOfNoKnownRoleRefusesTheBill_data() the same name beside a second such column gets
        // the bill refused.
        QTest::newRow("a hand-kept sheet whose money column has a name of its own")
            << u"日子,花费,备注\n2026/5/1,12.50,早饭\n2026/5/2,30.00,午饭\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 12.5 早饭"_s, u"3 2026-05-02 00:00 支出 30 午饭"_s}
            << QStringList{} << QStringList{};
        // A month without a day, as under 账期, is not the row's date; that comes from 缴费时间.
        QTest::newRow("a phone bill's charge alone")
            << u"账期,缴费时间,话费\n2026年5月,2026-05-20 10:00,58.00\n"_s
            << QStringList{u"2 2026-05-20 10:00 支出 58 "_s} << QStringList{} << QStringList{};
    }
    void plainBillsKnownByTheirCells() { readsAsItsRowSays(); }

    // A running balance checks each line: a line whose amount or direction is not the balance's
    // change fails; a line whose direction only its sign told takes the balance's; oldest first or
    // newest first, the balance after each line or before it; a column that no line agrees with is
    // no running balance of its lines and checks nothing.
    void theBalanceChecksEachLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("oldest first")
            << u"交易时间,收/支,金额,余额\n2026-05-01 10:00,收入,100.00,1100.00\n2026-05-02 "
               u"10:00,支出,30.00,1070.00\n"
               "2026-05-03 10:00,支出,20.00,1040.00\n2026-05-04 10:00,支出,10.00,1050.00\n"_s
            << QStringList{u"2 2026-05-01 10:00 收入 100 "_s, u"3 2026-05-02 10:00 支出 30 "_s}
            << QStringList{u"4 金额与余额变化不符：余额由 1070.00 变为 1040.00"_s,
                           u"5 收支方向与余额变化不符：余额由 1040.00 变为 1050.00"_s}
            << QStringList{};
        QTest::newRow("newest first, directions by the balance")
            << u"交易时间,金额,余额\n2026-05-04 10:00,10.00,1050.00\n2026-05-03 10:00,20.00,1040.00\n"
               "2026-05-02 10:00,30.00,1060.00\n2026-05-01 10:00,100.00,1090.00\n"_s
            << QStringList{u"2 2026-05-04 10:00 收入 10 "_s, u"3 2026-05-03 10:00 支出 20 "_s,
                           u"4 2026-05-02 10:00 支出 30 "_s, u"5 2026-05-01 10:00 支出 100 "_s}
            << QStringList{} << QStringList{};
        // The balance stands before its line, so each line is checked against the next: 500.00 -
        // 30.00 = 470.00 and 470.00 + 100.00 = 570.00. The last line has no successor and goes by
        // its own sign.
        QTest::newRow("the balance before each line")
            << u"交易日期,交易金额,交易前余额\n2026-05-01,-30.00,500.00\n2026-05-02,+100.00,470.00\n"
               "2026-05-03,-20.00,570.00\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 30 "_s, u"3 2026-05-02 00:00 收入 100 "_s,
                           u"4 2026-05-03 00:00 支出 20 "_s}
            << QStringList{} << QStringList{};
        QTest::newRow("a fee the balance shows inside or beside the amount")
            << u"交易时间,收/支,金额,手续费,余额\n2026-05-01 10:00,支出,100.00,2.00,898.00\n"
               "2026-05-02 10:00,支出,100.00,2.00,798.00\n2026-05-03 10:00,支出,100.00,2.00,696.00\n"_s
            << QStringList{u"2 2026-05-01 10:00 支出 102 "_s, u"3 2026-05-02 10:00 支出 100 "_s,
                           u"4 2026-05-03 10:00 支出 102 "_s}
            << QStringList{} << QStringList{};
        QTest::newRow("after an opening balance's row")
            << u"交易日期,摘要,收/"
               u"支,金额,余额\n2026-05-01,期初余额,,,1000.00\n2026-05-02,买菜,支出,30.00,970.00\n"
               "2026-05-03,买菜,支出,30.00,960.00\n"_s
            << QStringList{u"3 2026-05-02 00:00 支出 30 买菜"_s}
            << QStringList{u"2 无法识别金额"_s, u"4 金额与余额变化不符：余额由 970.00 变为 960.00"_s}
            << QStringList{};
        QTest::newRow("after a row read out of place")
            << u"交易时间,对方,收/支,余额,金额\n2026-05-01 10:00,店,支出,900.00,100.00\n"
               "2026-05-02 10:00,\"未闭合,支出,\"12,084.17\",13.00\n2026-05-03 10:00,店,支出,880.00,20.00\n"
               "2026-05-04 10:00,店,支出,870.00,10.00\n"_s
            << QStringList{u"2 2026-05-01 10:00 支出 100 店"_s, u"4 2026-05-03 10:00 支出 20 店"_s,
                           u"5 2026-05-04 10:00 支出 10 店"_s}
            << QStringList{u"3 无法识别金额"_s} << QStringList{};
        // 5000.00 never moves while 12.00, 8.00 and 3.00 do. Taken as a running balance it would
        // fail good lines, so a column that fits none of them is left aside.
        QTest::newRow("a balance no line agrees with")
            << u"交易时间,收/支,金额,可用余额\n2026-05-01 10:00,支出,12.00,5000.00\n"
               "2026-05-02 10:00,支出,8.00,5000.00\n2026-05-03 10:00,收入,3.00,5000.00\n"_s
            << QStringList{u"2 2026-05-01 10:00 支出 12 "_s, u"3 2026-05-02 10:00 支出 8 "_s,
                           u"4 2026-05-03 10:00 收入 3 "_s}
            << QStringList{} << QStringList{};
    }
    void theBalanceChecksEachLine() { readsAsItsRowSays(); }

    // A column whose figures or direction words are of no known role: the bill is not read at all,
    // and the reason names the column.
    void aColumnOfNoKnownRoleRefusesTheBill_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        // A subsidy might lower what was paid or might be there already, and guessing would store
        // wrong sums on the lines, so nothing is imported.
        QTest::newRow("a figure column beside the amount")
            << u"交易时间,收/支,金额,补贴\n2026-05-01 10:00,支出,30.00,5.00\n2026-05-02 10:00,支出,12.00,0.00\n"_s
            << u"无法确定「补贴」列的含义，未导入"_s;
        // Either column could be the money, and the reason names the first of them.
        QTest::newRow("two figure columns and no amount named")
            << u"日期,项目,花费,报价\n2026-05-01,午饭,30.00,35.00\n"_s
            << u"无法确定「花费」列的含义，未导入"_s;
        // A column without a name is given by its position, counted from 1.
        QTest::newRow("a figure column of no name")
            << u"交易时间,金额,,备注\n2026-05-01 10:00,30.00,3.50,午饭\n"_s
            << u"无法确定第 3 列的含义，未导入"_s;
        QTest::newRow("a figure column whose name says money")
            << u"交易时间,金额,调整金额\n2026-05-01 10:00,30.00,27.00\n"_s
            << u"无法确定「调整金额」列的含义，未导入"_s;
        // The amounts have no signs and the words under 流向 look like directions but are not known
        // ones; reading on would make both rows expenses.
        QTest::newRow("a direction column of words no one knows")
            << u"交易时间,流向,金额\n2026-05-01 10:00,收方,30.00\n2026-05-02 10:00,付方,12.00\n"_s
            << u"无法确定「流向」列的含义，未导入"_s;
        // The first table could be read by itself, but one unclear column in a later table refuses
        // the whole bill.
        QTest::newRow("in a later table")
            << u"交易时间,收/支,金额\n2026-05-01 10:00,支出,30.00\n\n交易时间,收/支,金额,返利\n"
               "2026-05-02 10:00,支出,30.00,1.50\n"_s
            << u"无法确定「返利」列的含义，未导入"_s;
    }
    void aColumnOfNoKnownRoleRefusesTheBill() {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        // Both ways of feeding must end in the same message, so a refusal may not depend on how
        // much of the text had come.
        for (const bool pieces : {false, true}) {
            try {
                bill::BillStream stream(false, 1000);
                if (pieces)
                    for (qsizetype at = 0; at < text.size(); ++at)
                        stream.addText(QStringView(text).mid(at, 1));
                else
                    stream.addText(text);
                // The refusal may come from addText() or only from here, once the rows under the
                // header are known to be complete; the try covers both.
                stream.finish();
                QFAIL("the bill was read");
            } catch (const bill::BillError& e) {
                QCOMPARE(e.message(), reason);
            }
        }
    }
    // A column whose name says money but whose first rows leave it empty: a figure further down fails
    // its line, naming the column.
    void aLateFigureUnderAMoneyNameFailsItsLine() {
        // The name says money but has no role. As long as the column is empty there is nothing to
        // misread, so the bill is not refused for the name alone.
        QString text = u"交易时间,金额,补贴金额\n"_s;
        // The minutes start again after 59, so ten of the seventy rows are exact copies of earlier
        // ones.
        for (int i = 0; i < 70; ++i) text += u"2026-05-01 10:%1,1.00,\n"_s.arg(i % 60, 2, 10, QChar(u'0'));
        text += u"2026-05-02 10:00,2.00,0.50\n"_s;
        const bill::Reading reading = readText(text);
        // All seventy are read, the copies included: the reader itself drops no duplicates.
        QCOMPARE(reading.entries.size(), 70);
        QCOMPARE(failuresOf(reading), QStringList{u"72 无法确定「补贴金额」列的含义"_s});
    }

    // Every column's role is told by one function from its name and the cells under it.
    void theRoleOfEveryColumn_data() {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QList<QStringList>>("rows");
        // Per column: the role's name ("" for none), "?" for a column whose role is not known, then
        // " by cells" where the cells told it, and " signs" for a column of signs.
        QTest::addColumn<QStringList>("verdicts");
        // The same cells serve under three different headers, so a difference between those
        // verdicts comes from the names alone.
        const QList<QStringList> payment{
            {u"2026-05-01 10:00"_s, u"收款"_s, u"12.50"_s, u"顾客"_s, u"交易成功"_s},
            {u"2026-05-02 10:00"_s, u"付款"_s, u"8.00"_s, u"店"_s, u"交易关闭"_s}};
        QTest::newRow("named") << QStringList{u"交易时间"_s, u"收/支"_s, u"金额"_s, u"交易对方"_s,
                                              u"交易状态"_s}
                               << payment
                               << QStringList{u"date"_s, u"direction"_s, u"amount"_s, u"counterpart"_s,
                                              u"status"_s};
        // 收付 is a known name and needs no help from its cells, while 日子, 钱 and 结果 are told by
        // theirs. Names of people under 人 fit no role, which is no obstacle, so the verdict is
        // empty and not unknown.
        QTest::newRow("known by their cells")
            << QStringList{u"日子"_s, u"收付"_s, u"钱"_s, u"人"_s, u"结果"_s} << payment
            << QStringList{u"date by cells"_s, u"direction"_s, u"amount by cells"_s, u""_s,
                           u"status by cells"_s};
        QTest::newRow("direction words under a name of no role")
            << QStringList{u"交易时间"_s, u"收付类别"_s, u"金额"_s, u"交易对方"_s, u"交易状态"_s} << payment
            << QStringList{u"date"_s, u"direction by cells"_s, u"amount"_s, u"counterpart"_s, u"status"_s};
        // 用量(度) is a quantity by its name. The account number is all digits but is not taken for a
        // figure of unknown role, which would refuse the bill.
        QTest::newRow("signs, a measure, a count and an account number")
            << QStringList{u"日期"_s, u"+/-"_s, u"金额"_s, u"用量(度)"_s, u"户号"_s}
            << QList<QStringList>{{u"2026-05-01"_s, u"+"_s, u"12.50"_s, u"235.5"_s, u"3301000123"_s},
                                  {u"2026-05-02"_s, u"-"_s, u"8.00"_s, u"198.25"_s, u"3301000123"_s}}
            << QStringList{u"date"_s, u"direction by cells signs"_s, u"amount"_s, u"quantity"_s, u""_s};
        // 补贴 has figures and no role, so it is unknown. 返利金额 is empty in the rows given and is
        // only marked for its name, the case in which a later figure fails its own line. ¥3.00
        // under 备注 stays a remark, since a known name wins over its cells.
        QTest::newRow("figures of no known role")
            << QStringList{u"日期"_s, u"金额"_s, u"补贴"_s, u"返利金额"_s, u"备注"_s}
            << QList<QStringList>{{u"2026-05-01"_s, u"12.50"_s, u"1.00"_s, u""_s, u"¥3.00"_s},
                                  {u"2026-05-02"_s, u"8.00"_s, u"0.50"_s, u""_s, u"午饭"_s}}
            << QStringList{u"date"_s, u"amount"_s, u"? by cells"_s, u"money by name"_s, u"remark"_s};
        // Without signs on the amounts the direction hangs on these words, so not knowing them
        // makes the column unknown.
        QTest::newRow("direction-like words beside unsigned amounts")
            << QStringList{u"日期"_s, u"流向"_s, u"金额"_s}
            << QList<QStringList>{{u"2026-05-01"_s, u"收方"_s, u"12.50"_s},
                                  {u"2026-05-02"_s, u"付方"_s, u"8.00"_s}}
            << QStringList{u"date"_s, u"? by cells"_s, u"amount"_s};
        // One minus among the amounts is enough: the signs give the direction, and the words under
        // 流向 can be passed over.
        QTest::newRow("direction-like words beside signed amounts")
            << QStringList{u"日期"_s, u"流向"_s, u"金额"_s}
            << QList<QStringList>{{u"2026-05-01"_s, u"收方"_s, u"12.50"_s},
                                  {u"2026-05-02"_s, u"付方"_s, u"-8.00"_s}}
            << QStringList{u"date"_s, u""_s, u"amount"_s};
        QTest::newRow("a payroll slip")
            << QStringList{u"发放日期"_s, u"姓名"_s, u"应发合计"_s, u"扣款合计"_s, u"实发工资"_s}
            << QList<QStringList>{{u"2026-05-10"_s, u"张三"_s, u"8000.00"_s, u"1234.50"_s, u"6765.50"_s}}
            << QStringList{u"date"_s, u""_s, u"valueAmount"_s, u"fee"_s, u"paid"_s};
    }
    void theRoleOfEveryColumn() {
        QFETCH(QStringList, header);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, verdicts);
        // Looked up by the number of the role, so the names must stand in the order of ColumnRole;
        // a role added in the middle there needs its name at the same place here.
        static const QStringList roleNames{
            u"date"_s,          u"direction"_s,   u"kind"_s,    u"amount"_s,   u"postedAmount"_s,
            u"foreignAmount"_s, u"valueAmount"_s, u"paid"_s,    u"share"_s,    u"refund"_s,
            u"income"_s,        u"expense"_s,     u"balance"_s, u"fee"_s,      u"discount"_s,
            u"quantity"_s,      u"price"_s,       u"rate"_s,    u"currency"_s, u"status"_s,
            u"category"_s,      u"counterpart"_s, u"goods"_s,   u"remark"_s};
        QStringList got;
        for (const bill::ColumnVerdict& v : bill::columnRolesOf(header, rows)) {
            // The question mark goes before a role's name, and a column with neither shows as an
            // empty text.
            QString shown = v.unknown ? u"?"_s : v.role ? roleNames.value(int(*v.role)) : QString();
            if (v.byCells) shown += u" by cells"_s;
            if (v.signs) shown += u" signs"_s;
            // Appended without a blank before it, because the mark is expected where no role's
            // name precedes it.
            if (v.moneyByName) shown += u"money by name"_s;
            got << shown;
        }
        QCOMPARE(got, verdicts);
    }

    // One fold of digits and signs: a figure written with full-width digits or any dash for its
    // minus reads the same in the bill columns and in the picture reader's lines.
    void oneFoldOfFigures_data() {
        // The dashes in these rows look much alike but are different characters: em dash, en dash,
        // full-width minus and the typographic minus.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ascii");
        QTest::newRow("em dash") << u"—12.00"_s << u"-12.00"_s;
        QTest::newRow("en dash") << u"–12.00"_s << u"-12.00"_s;
        QTest::newRow("full-width minus") << u"－12.00"_s << u"-12.00"_s;
        QTest::newRow("typographic minus") << u"−12.00"_s << u"-12.00"_s;
        QTest::newRow("full-width digits and point") << u"－１２．００"_s << u"-12.00"_s;
        QTest::newRow("full-width plus and comma") << u"＋１，２００．５０"_s << u"+1,200.50"_s;
    }
    void oneFoldOfFigures() {
        QFETCH(QString, text);
        QFETCH(QString, ascii);
        // Two folds are checked against one expected text, the general one and the one the picture
        // reader's lines go through, so that they cannot drift apart.
        QCOMPARE(foldFigures(text), ascii);
        QCOMPARE(foldBillLine(text), ascii);
        QCOMPARE(bill::parseAmount(text), bill::parseAmount(ascii));
        // Two refused texts would also compare equal above, so it has to be shown that a figure
        // was read.
        QVERIFY(bill::parseAmount(text).has_value());
        // The picture reader reads the line as it reads its ASCII form.
        QCOMPARE(readBills({u"某店"_s, text}, QDate(2026, 5, 1)),
                 readBills({u"某店"_s, ascii}, QDate(2026, 5, 1)));
        // Likewise two empty lists would be equal; exactly one bill must have been found.
        QCOMPARE(readBills({u"某店"_s, text}, QDate(2026, 5, 1)).size(), 1);
    }

    void noHeader() {
        // The second line has a date and a figure, but without a header nothing tells what they
        // are, so no entry is made.
        const bill::Reading reading = readText(u"这不是账单\n2024-03-05 12.50\n"_s);
        QVERIFY(!reading.headerFound);
        QVERIFY(reading.entries.isEmpty());
        // An empty text is no error either; it reads as a bill without a header.
        QVERIFY(!readText(QString()).headerFound);
    }

    // The one table of column roles: the common names of banks', cards', payment apps',
    // brokerages', shops' and hand-kept headers each name their role; a name no role has that says
    // money is a column of figures whose role is not known; no name stands for two roles.
    void columnRoles_data() {
        QTest::addColumn<QString>("header");
        // The role's position in ColumnRole; -1: no role.
        QTest::addColumn<int>("role");
        // True only for a name that says money and has no role; the known names pass false here,
        // 金额 among them.
        QTest::addColumn<bool>("money");
        using R = bill::ColumnRole;
        // Besides plain names the list has some with a unit, a colon, stray blanks inside and
        // around, or an English half, which must find the same role as the bare name.
        const QList<std::pair<QString, R>> known{
            {u"交易时间"_s, R::date},
            {u"交易日"_s, R::date},
            {u"记账日"_s, R::date},
            {u"发生日期"_s, R::date},
            {u"下单时间"_s, R::date},
            {u"收/支"_s, R::direction},
            {u"收支"_s, R::direction},
            {u"收支类型"_s, R::direction},
            {u"收支标志"_s, R::direction},
            {u"借贷标志"_s, R::direction},
            {u"交易类型"_s, R::kind},
            {u"类型"_s, R::kind},
            {u"业务名称"_s, R::kind},
            {u"金额（元）"_s, R::amount},
            {u"交易金额"_s, R::amount},
            {u"发生金额"_s, R::amount},
            {u"发生额（元）："_s, R::amount},
            {u"实付金额"_s, R::paid},
            {u"实付"_s, R::paid},
            {u"到账金额"_s, R::paid},
            {u"实发工资"_s, R::paid},
            {u"优惠后金额"_s, R::paid},
            {u"折后价"_s, R::paid},
            {u"管理费"_s, R::fee},
            {u"人均"_s, R::share},
            {u"每人应摊"_s, R::share},
            {u"退款金额"_s, R::refund},
            {u"应发合计"_s, R::valueAmount},
            {u"本金"_s, R::valueAmount},
            {u"服务费"_s, R::fee},
            {u"利息"_s, R::fee},
            {u"扣款合计"_s, R::fee},
            {u"交易状态"_s, R::status},
            {u"还款状态"_s, R::status},
            {u"收款时间"_s, R::date},
            {u"还款日"_s, R::date},
            {u"用电量"_s, R::quantity},
            {u"记账金额"_s, R::postedAmount},
            {u"入账金额"_s, R::postedAmount},
            {u"原币金额"_s, R::foreignAmount},
            {u"订单金额"_s, R::valueAmount},
            {u"成交金额"_s, R::valueAmount},
            {u"收入"_s, R::income},
            {u"贷方发生额"_s, R::income},
            {u"贷方金额"_s, R::income},
            {u"支出"_s, R::expense},
            {u"借方发生额"_s, R::expense},
            {u"借方金额"_s, R::expense},
            {u"账户余额"_s, R::balance},
            {u"交易后余额"_s, R::balance},
            {u"手续费"_s, R::fee},
            {u"手续费金额"_s, R::fee},
            {u"佣金"_s, R::fee},
            {u"运费"_s, R::fee},
            {u"优惠金额"_s, R::discount},
            {u"成交数量"_s, R::quantity},
            {u"单价"_s, R::price},
            {u"成交价格"_s, R::price},
            {u"汇率"_s, R::rate},
            {u"交易币种"_s, R::currency},
            {u"记账币种"_s, R::currency},
            {u"币种"_s, R::currency},
            {u"类别"_s, R::category},
            {u"交易对方"_s, R::counterpart},
            {u" 对方 名称 "_s, R::counterpart},
            {u"交易日 Trans Date"_s, R::date},
            {u"Amount 金额"_s, R::amount},
            {u"交易摘要"_s, R::goods},
            {u"交易描述"_s, R::goods},
            {u"项目"_s, R::goods},
            {u"备注"_s, R::remark},
        };
        for (const auto& [header, role] : known)
            QTest::addRow("%s", qPrintable(header)) << header << int(role) << false;
        // These say money but leave open which money it is, so they get no role and are marked,
        // and a figure under them is not silently passed over.
        for (const QString& money :
             {u"补贴金额"_s, u"应退金额"_s, u"美元金额"_s, u"Amount"_s, u"累计发生额"_s, u"收款金额"_s})
            QTest::addRow("%s", qPrintable(money)) << money << -1 << true;
        // Neither a role nor money, the empty name included, so such a column alone gives no
        // reason to refuse.
        for (const QString& other : {u"经手人"_s, u"交易单号"_s, u"支付方式"_s, u""_s})
            QTest::addRow("%s", qPrintable(other)) << other << -1 << false;
    }
    void columnRoles() {
        QFETCH(QString, header);
        QFETCH(int, role);
        QFETCH(bool, money);
        const std::optional<bill::ColumnRole> found = bill::roleOfHeader(header);
        // A missing role becomes -1, which no enumerator has, so that found and not found share
        // one column of the table.
        QCOMPARE(found ? int(*found) : -1, role);
        QCOMPARE(bill::headerNamesMoney(header), money);
    }
    void currenciesOfHeadersAndCells() {
        QCOMPARE(bill::headerCurrency(u"金额（元）"_s), u"CNY"_s);
        QCOMPARE(bill::headerCurrency(u"金额(USD)"_s), u"USD"_s);
        QCOMPARE(bill::headerCurrency(u"美元金额"_s), u"USD"_s);
        // A name without a currency gives an empty text and not CNY, so that not stated stays
        // different from stated as yuan.
        QCOMPARE(bill::headerCurrency(u"交易金额"_s), QString());
        // A unit in brackets that is no currency, here a count, must not be taken for one.
        QCOMPARE(bill::headerCurrency(u"数量(笔)"_s), QString());
        QCOMPARE(bill::currencyOf(u"人民币"_s), u"CNY"_s);
        QCOMPARE(bill::currencyOf(u"rmb"_s), u"CNY"_s);
        QCOMPARE(bill::currencyOf(u"jpy"_s), u"JPY"_s);
        // A placeholder under a currency column means nothing was stated.
        QCOMPARE(bill::currencyOf(u"/"_s), QString());
        QCOMPARE(bill::readFigure(u"$12.00"_s)->currency, u"USD"_s);
        // The yuan mark is found although the minus stands between it and the digits.
        QCOMPARE(bill::readFigure(u"¥-8"_s)->currency, u"CNY"_s);
        QCOMPARE(bill::readFigure(u"12.00"_s)->currency, QString());
    }
    void noNameHasTwoRoles() {
        QHash<QString, bill::ColumnRole> seen;
        for (const bill::ColumnRoleNames& entry : bill::columnRoles()) {
            for (const QString& name : entry.names) {
                // Names are compared by their key, the form lookups use, so two spellings that
                // come to the same key count as one name even if they look different.
                const QString key = bill::headerKey(name);
                QVERIFY2(!key.isEmpty(), qPrintable(name));
                // A key may occur only once in the table, within one role too; otherwise the
                // answer of a lookup would hang on the order of the entries.
                QVERIFY2(!seen.contains(key), qPrintable(name));
                seen.insert(key, entry.role);
                // Looking the name up must lead back to the role it is listed under.
                QCOMPARE(bill::roleOfHeader(name), entry.role);
            }
        }
    }

    // Every column of a header is accounted for before its lines are read: the amount stored is
    // the one in yuan; a direction word says the direction whatever its column; a kind word the
    // reader does not know never overrides the sign an amount carries; the common headers of banks,
    // cards, brokerages and shops are read; a row whose figure nothing tells fails with the reason.
    void everyColumnAccountedFor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QStringList>("skipped");
        // A card's header with each amount next to its own currency column, shared by the two
        // cases that follow.
        const QString card = u"交易日期,记账日期,交易摘要,交易币种,交易金额,记账币种,记账金额\n"_s;
        QTest::newRow("a card's foreign amount beside the yuan posted")
            << card +
                   u"2026-05-02,2026-05-03,东京便利店,JPY,\"3,000\",CNY,146.10\n"
                   "2026-05-04,2026-05-05,某酒店,USD,120.00,人民币,868.80\n"
                   "2026-05-06,2026-05-06,某超市,CNY,25.00,CNY,25.00\n"
                   "2026-05-07,2026-05-08,京都书店,日元,¥800,人民币,¥38.96\n"_s
            << QStringList{u"2 2026-05-02 00:00 支出 146.1 东京便利店"_s,
                           u"3 2026-05-04 00:00 支出 868.8 某酒店"_s, u"4 2026-05-06 00:00 支出 25 某超市"_s,
                           u"5 2026-05-07 00:00 支出 38.96 京都书店"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("a card's amounts in yuan that differ, or none in yuan")
            << card +
                   u"2026-05-02,2026-05-03,某店,人民币,100.00,人民币,98.00\n"
                   "2026-05-04,2026-05-05,某店,USD,120.00,USD,120.00\n"
                   "2026-05-06,2026-05-06,某店,USD,120.00,CNY,868.80\n"_s
            << QStringList{u"4 2026-05-06 00:00 支出 868.8 某店"_s}
            << QStringList{u"2 有两列金额：交易金额、记账金额"_s, u"3 金额为外币（USD），没有人民币金额"_s}
            << QStringList{};
        // With no currency written the header's wording decides: the posted amount is preferred to
        // the amount of the transaction.
        QTest::newRow("the posted amount where no currency is written")
            << u"交易日,记账日,交易描述,交易金额,记账金额\n2026-05-02,2026-05-03,东京便利店,\"3,000.00\",146.10\n"_s
            << QStringList{u"2 2026-05-02 00:00 支出 146.1 东京便利店"_s} << QStringList{} << QStringList{};
        // USD in the cell and 元 in the header mark the two amounts. Where the original amount is
        // empty the yuan one stands alone.
        QTest::newRow("a currency in the cell or the header")
            << u"交易时间,原币金额,金额（元）,备注\n2026-05-02 10:00,USD 12.00,86.40,咖啡\n"
               "2026-05-03 10:00,,30.00,午饭\n"_s
            << QStringList{u"2 2026-05-02 10:00 支出 86.4 咖啡"_s, u"3 2026-05-03 10:00 支出 30 午饭"_s}
            << QStringList{} << QStringList{};
        // Dashes, a full-width slash and the word null under 币种 count as nothing stated, so the
        // amount is taken as yuan; only the real code USD fails its line.
        QTest::newRow("a placeholder under 币种 names no currency")
            << u"交易时间,金额,币种,备注\n2026-05-01 10:00,12.00,——,午饭\n2026-05-02 10:00,8.00,／,水\n"
               "2026-05-03 10:00,6.00,null,面包\n2026-05-04 10:00,5.00,USD,咖啡\n"_s
            << QStringList{u"2 2026-05-01 10:00 支出 12 午饭"_s, u"3 2026-05-02 10:00 支出 8 水"_s,
                           u"4 2026-05-03 10:00 支出 6 面包"_s}
            << QStringList{u"5 金额为外币（USD），没有人民币金额"_s} << QStringList{};
        QTest::newRow("money given back on the line")
            << u"交易时间,金额,退款金额,备注\n2026-05-02 10:00,30.00,,午饭\n2026-05-03 "
               u"10:00,30.00,30.00,退了\n"
               "2026-05-04 10:00,12.00,0.00,水\n2026-05-05 10:00,50.00,20.00,退了一件\n"
               "2026-05-06 10:00,10.00,12.00,退多了\n"_s
            << QStringList{u"2 2026-05-02 10:00 支出 30 午饭"_s, u"4 2026-05-04 10:00 支出 12 水"_s,
                           u"5 2026-05-05 10:00 支出 30 退了一件"_s}
            << QStringList{u"6 「退款金额」大于金额"_s} << QStringList{u"3 已全额退款，已跳过"_s};
        // Two columns with the role of the amount are accepted while they agree; 30.00 against
        // 25.00 leaves no ground to prefer one.
        QTest::newRow("two amount columns of one role")
            << u"日期,金额,交易金额,备注\n2026-05-02,30.00,30.00,同\n2026-05-03,30.00,25.00,不同\n"_s
            << QStringList{u"2 2026-05-02 00:00 支出 30 同"_s}
            << QStringList{u"3 有两列金额：金额、交易金额"_s} << QStringList{};
        // The words 收入 and 支出 tell the direction under each of the three names, even under 类别,
        // which is otherwise the category. Without them the unsigned amounts would be expenses,
        // the wages too.
        for (const QString& column : {u"类别"_s, u"收支"_s, u"收支类型"_s})
            QTest::addRow("a hand-kept sheet with its direction under %s", qPrintable(column))
                << u"日期,项目,金额,经手人,%1\n2026-05-01,工资,\"8,000.00\",自己,收入\n"
                   "2026-05-02,卖旧书,12.50,自己,收入\n2026-05-03,买菜,35.00,妈妈,支出\n"_s.arg(column)
                << QStringList{u"2 2026-05-01 00:00 收入 8000 工资"_s,
                               u"3 2026-05-02 00:00 收入 12.5 卖旧书"_s, u"4 2026-05-03 00:00 支出 35 买菜"_s}
                << QStringList{} << QStringList{};
        // The single characters 收 and 支 are enough, and the digits 093000 and 120000 give the
        // times 09:30 and 12:00.
        QTest::newRow("a bank's 收支标志") << u"交易日期,交易时间,交易金额,收支标志,对方户名,摘要\n20260501,"
                                              u"093000,\"2,600.00\",收,某公司,工资\n"
                                              "20260502,120000,45.00,支,某餐厅,快捷支付\n"_s
                                           << QStringList{u"2 2026-05-01 09:30 收入 2600 某公司 工资"_s,
                                                          u"3 2026-05-02 12:00 支出 45 某餐厅 快捷支付"_s}
                                           << QStringList{} << QStringList{};
        QTest::newRow("cells that disagree")
            << u"日期,项目,金额,类别,收支标志\n2026-05-01,工资,8000.00,收入,收\n2026-05-02,房租,2000.00,收入,"
               u"支\n"
               "日期,摘要,收入,支出,类别\n2026-05-03,退款,30.00,,支出\n"_s
            << QStringList{u"2 2026-05-01 00:00 收入 8000 工资"_s}
            << QStringList{u"3 收支方向不一致：「收支标志」为支，「类别」为收入"_s,
                           u"5 收支方向不一致：「类别」为支出，金额在「收入」列"_s}
            << QStringList{};
        // 代发工资 and 跨行汇入 may be unknown kinds, but the column is signed, as the negatives show, so
        // the plus and the bare 300.00 are both income.
        QTest::newRow("an unknown kind word beside signed amounts")
            << u"交易日期,交易类型,交易金额,摘要\n2026-05-01,消费,-88.00,超市\n2026-05-02,消费,-150.00,加油\n"
               "2026-05-03,代发工资,\"+6,000.00\",某公司\n2026-05-04,跨行汇入,300.00,某人\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 88 超市"_s, u"3 2026-05-02 00:00 支出 150 加油"_s,
                           u"4 2026-05-03 00:00 收入 6000 某公司"_s, u"5 2026-05-04 00:00 收入 300 某人"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("an unknown kind word without signs")
            << u"交易时间,类型,金额,备注\n2026-05-01 10:00,红包,+8.88,拜年\n2026-05-02 10:00,红包,6.66,发出\n"
               "2026-05-03 10:00,消费,12.00,奶茶\n2026-05-04 10:00,年费,0.00,免年费\n"
               "2026-05-05 10:00,红包,+0.00,空的\n"_s
            << QStringList{u"2 2026-05-01 10:00 收入 8.88 拜年"_s, u"4 2026-05-03 10:00 支出 12 奶茶"_s}
            << QStringList{u"3 无法识别收支方向"_s}
            << QStringList{u"5 金额为 0，已跳过"_s, u"6 金额为 0，已跳过"_s};
        // 消费 beside a positive amount shows that this statement writes purchases without a minus,
        // so its negatives are money coming in. 退货 and even the undecided 调整 become income. 还款
        // only moves the user's own money to the card and is skipped.
        QTest::newRow("a card statement's kinds, purchases written positive")
            << u"交易日期,记账日期,交易类型,交易摘要,交易金额\n2026-05-01,2026-05-02,消费,某商城,88.00\n"
               "2026-05-03,2026-05-03,分期手续费,第3期,45.60\n2026-05-05,2026-05-05,退货,某商城,-20.00\n"
               "2026-05-10,2026-05-10,还款,自动还款,\"-1,000.00\"\n2026-05-11,2026-05-11,调整,某商城,-5.00\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 88 某商城"_s, u"3 2026-05-03 00:00 支出 45.6 第3期"_s,
                           u"4 2026-05-05 00:00 收入 20 某商城"_s, u"6 2026-05-11 00:00 收入 5 某商城"_s}
            << QStringList{} << QStringList{u"5 不计收支，已跳过"_s};
        // The same reversed signs, told by words inside the description this time. 某餐厅 has no such
        // word and follows the others: positive, so an expense.
        QTest::newRow("a card statement's descriptions, purchases written positive")
            << u"交易日期,记账日期,交易摘要,交易金额\n2026-05-01,2026-05-02,消费 某商城,88.00\n"
               "2026-05-03,2026-05-03,某餐厅,45.60\n2026-05-05,2026-05-05,退货 某商城,-20.00\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 88 消费 某商城"_s,
                           u"3 2026-05-03 00:00 支出 45.6 某餐厅"_s,
                           u"4 2026-05-05 00:00 收入 20 退货 某商城"_s}
            << QStringList{} << QStringList{};
        // The opposite of the case above: 消费 stands beside a negative amount, so the minus means
        // money out, and the two rows of 某某 go by their signs.
        QTest::newRow("a bank's descriptions, money out written negative")
            << u"交易日期,摘要,交易金额\n2026-05-01,消费,-88.00\n2026-05-02,某某,12.00\n2026-05-03,某某,-3.00\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 88 消费"_s, u"3 2026-05-02 00:00 收入 12 某某"_s,
                           u"4 2026-05-03 00:00 支出 3 某某"_s}
            << QStringList{} << QStringList{};
        // Read from the customer's side, 借方 is money out and 贷方 money in. The currency may also
        // stand in the cell, and USD 100.00 fails because no yuan amount is beside it.
        QTest::newRow("借方发生额 and 贷方发生额")
            << u"交易日期,摘要,借方发生额,贷方发生额,余额\n2026-05-01,房租,\"2,000.00\",,\"8,000.00\"\n"
               "2026-05-02,工资,,\"5,000.00\",\"13,000.00\"\n2026-05-03,汇款,USD 100.00,,\"13,000.00\"\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 2000 房租"_s, u"3 2026-05-02 00:00 收入 5000 工资"_s}
            << QStringList{u"4 金额为外币（USD），没有人民币金额"_s} << QStringList{};
        QTest::newRow("借方发生额 and 贷方发生额 beside their currency")
            << u"交易日期,币种,借方发生额,贷方发生额,摘要\n2026-05-01,人民币,\"2,000.00\",,房租\n"
               "2026-05-02,CNY,,¥50.00,利息\n2026-05-03,USD,100.00,,汇款\n2026-05-04,JPY,,¥800,退款\n"
               "2026-05-05,USD,0.00,0.00,空的\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 2000 房租"_s, u"3 2026-05-02 00:00 收入 50 利息"_s}
            << QStringList{u"4 金额为外币（USD），没有人民币金额"_s, u"5 金额为外币（JPY），没有人民币金额"_s}
            << QStringList{u"6 金额为 0，已跳过"_s};
        // The marks in the cells give the directions, with or without a blank, in a header that
        // has no direction column.
        QTest::newRow("DR and CR marks")
            << u"交易日,记账日,交易描述,交易金额\n2026-05-01,2026-05-02,某餐厅,32.00 DR\n"
               "2026-05-03,2026-05-04,退款 某商城,99.00 CR\n2026-05-05,2026-05-05,某超市,18.00DR\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 32 某餐厅"_s,
                           u"3 2026-05-03 00:00 收入 99 退款 某商城"_s,
                           u"4 2026-05-05 00:00 支出 18 某超市"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("DR and CR in a column of their own, names in two languages")
            << u"交易日 Trans Date,交易描述 Description,金额 Amount,借贷 Dr/Cr\n2026-05-01,某餐厅,32.00,DR\n"
               "2026-05-03,退款,99.00,CR\n2026-05-04,某店,5.00,D\n"_s
            << QStringList{u"2 2026-05-01 00:00 支出 32 某餐厅"_s, u"3 2026-05-03 00:00 收入 99 退款"_s}
            << QStringList{u"4 无法识别收支方向"_s} << QStringList{};
        // Four figures describe one trade: 100 pieces at 12.340 make 1,234.00, and with the fee of
        // 5.00 that is the 1,239.00 that left the account. Only this last one is stored. The
        // balances agree: 10,000.00 - 1,239.00 = 8,761.00, and 35.00 more is 8,796.00.
        QTest::newRow("a brokerage's 资金流水")
            << u"发生日期,业务名称,证券名称,成交数量,成交价格,成交金额,手续费,发生金额,资金余额\n"
               "20260501,银行转证券,,0,0.000,0.00,0.00,\"10,000.00\",\"10,000.00\"\n"
               "20260502,证券买入,某某股份,100,12.340,\"1,234.00\",5.00,\"-1,239.00\",\"8,761.00\"\n"
               "20260505,股息入账,某某股份,0,0.000,0.00,0.00,35.00,\"8,796.00\"\n"_s
            << QStringList{u"2 2026-05-01 00:00 收入 10000 "_s, u"3 2026-05-02 00:00 支出 1239 某某股份"_s,
                           u"4 2026-05-05 00:00 收入 35 某某股份"_s}
            << QStringList{} << QStringList{};
        // 2 at 19.90 are 39.80, plus 6.00 for shipping and less 5.00 is 40.80. The paid amount has
        // all of this in it, so shipping is not added as a fee.
        QTest::newRow("an order export")
            << u"订单号,下单时间,商品名称,数量,单价,商品金额,运费,优惠金额,实付金额,订单状态\n"
               "8800123,2026-05-01 20:15:00,数据线,2,19.90,39.80,6.00,5.00,40.80,已完成\n"
               "8800124,2026-05-02 09:00:00,雨伞,1,45.00,45.00,0.00,0.00,45.00,已完成\n"_s
            << QStringList{u"2 2026-05-01 20:15 支出 40.8 数据线"_s, u"3 2026-05-02 09:00 支出 45 雨伞"_s}
            << QStringList{} << QStringList{};
        // Quotes are taken off in a TAB text too, so the comma in 1,234.00 is a thousands mark and
        // the doubled quotes become single ones. The -5.00 below makes the 1,234.00 income.
        QTest::newRow("a TAB text's quoted figure")
            << u"日期\t摘要\t金额\n2026-05-01\t电脑\t\"1,234.00\"\n2026-05-02\t\"说 \"\"好\"\"\"\t-5.00\n"_s
            << QStringList{u"2 2026-05-01 00:00 收入 1234 电脑"_s, u"3 2026-05-02 00:00 支出 5 说 \"好\""_s}
            << QStringList{} << QStringList{};
    }
    void everyColumnAccountedFor() { readsAsItsRowSays(); }

    // An old Excel workbook keeps its empty cells, so its columns stay in place.
    void oldExcelWorkbook() {
        XlsWriter xls;
        // A sheet with nothing but a note comes first, so the entries have to be found in the
        // second table.
        xls.addSheet(u"说明"_s, {{u"导出说明"_s}});
        xls.addSheet(u"账单"_s,
                     {{u"交易时间"_s, u"收/支"_s, u"金额"_s, u"交易对方"_s, u"备注"_s},
                      {QDateTime(QDate(2024, 3, 5), QTime(12, 30)), u"支出"_s, 12.5, QVariant(), u"咖啡"_s},
                      {QDate(2024, 3, 6), u"收入"_s, 100.0, u"客户"_s, QVariant()}});
        const QList<bill::Table> tables = bill::tablesOfXls(xls.bytes());
        QCOMPARE(tables.size(), 2);
        // Cells arrive as text in the forms the rest of the reader knows: a date cell with its
        // seconds, a number without trailing zeros. The missing counterpart is an empty cell,
        // which keeps 咖啡 in the fifth column.
        QCOMPARE(tables[1][1].cells,
                 QStringList({u"2024-03-05 12:30:00"_s, u"支出"_s, u"12.5"_s, QString(), u"咖啡"_s}));
        // The numbers are rows of the sheet, with the header as row 1. A date cell without a time
        // is read as 00:00.
        QCOMPARE(shown(bill::readBill(tables, false)),
                 QStringList({u"2 2024-03-05 12:30 支出 12.5 餐饮 咖啡"_s,
                              u"3 2024-03-06 00:00 收入 100 红包 客户"_s}));
        // Bytes that are no workbook must raise the reader's own error, not give an empty list
        // that would look like a bill without rows.
        QVERIFY_THROWS_EXCEPTION(bill::BillError, bill::tablesOfXls("not an excel file"));
    }
};

MOSS_TEST(TestBillReading, unit)
#include "test_bill_reading.moc"
