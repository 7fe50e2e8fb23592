/*
 * Runs the row-reading functions over small JSON values shaped like service replies, with wrong
 * types, blanks and missing fields, and compares the texts, flags and ids they give. Most slots
 * are table-driven: a _data slot lists the cases and the slot of the same name fetches them one by
 * one. The last slot sends a whole reply through acctBookRowOf(), which gathers those single
 * results into one typed row, so a change to a reading rule can show up there as well. No state is
 * kept between slots.
 */
#include "core/acct/acct_book_rows.h"
#include "core/acct/books/acct_books_wire.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Json acctBookRowsJ(const char* text) {
    return Json::parse(text);
}

// Ids come back as text whether the row holds a number or a string, so 3 and "12" can be compared
// in one list.
QStringList idsOf(const Json& rows) {
    QStringList ids;
    for (const Json& row : rows) ids.append(json::text(row, "id"));
    return ids;
}

}  // namespace

// Register rows read from loosely typed service rows, the register of a category, and the
// book-type word.
class TestAcctBookRows : public QObject {
    Q_OBJECT

private slots:
    // The word is trimmed, its case ignored, and then matched as a whole. Whatever is not a known
    // word, including values that are not text, gives an empty string and not a default type.
    void bookType_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("simple, lower case, padded") << QByteArray(R"(" simple ")") << "SIMPLE";
        QTest::newRow("FULL") << QByteArray(R"("FULL")") << "FULL";
        QTest::newRow("basic") << QByteArray(R"("Basic")") << "BASIC";
        QTest::newRow("longer word beginning with FULL") << QByteArray(R"("FULLER")") << "";
        QTest::newRow("empty") << QByteArray(R"("")") << "";
        QTest::newRow("null") << QByteArray("null") << "";
        QTest::newRow("number") << QByteArray("1") << "";
    }
    void bookType() {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QCOMPARE(acctNormalizeBookType(Json::parse(value.toStdString())), expected);
    }

    // Three names count as basic books, after trimming. A name from the simple books, a null or a
    // number does not.
    void basicBookNames_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("paste book") << QByteArray(R"("收支凭证粘贴簿")") << true;
        QTest::newRow("padded purchase book") << QByteArray(R"("  进货销货登记簿 ")") << true;
        QTest::newRow("tax device") << QByteArray(R"("税控装置记录")") << true;
        QTest::newRow("a simple book") << QByteArray(R"("现金日记账")") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("number") << QByteArray("3") << false;
    }
    void basicBookNames() {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        QCOMPARE(acctIsBasicBookName(Json::parse(value.toStdString())), expected);
    }

    // A row matches when its trimmed category and its direction both fit, and the first match
    // decides. The result is empty when nothing matches or when the matched book is not a basic
    // one.
    void bookForCategory_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("expected");
        const QByteArray padded(R"([{"category":"  餐饮 ","is_expense":1,"book":"收支凭证粘贴簿"}])");
        QTest::newRow("padded row, expense") << padded << "餐饮" << true << "收支凭证粘贴簿";
        QTest::newRow("padded row, income") << padded << "餐饮" << false << "";
        QTest::newRow("padded category asked") << padded << " 餐饮 " << true << "收支凭证粘贴簿";
        // A blank category is refused before any row can match it.
        QTest::newRow("blank category") << padded << "  " << true << "";
        // The second row would give a basic book, but the first match names 现金日记账, so the search
        // stops there with an empty answer.
        QTest::newRow("first match names a simple book")
            << QByteArray(R"([{"category":"进货","is_expense":true,"book":"现金日记账"},
                             {"category":"进货","is_expense":true,"book":"进货销货登记簿"}])")
            << "进货" << true << "";
        QTest::newRow("non-objects skipped")
            << QByteArray(R"([1,"进货",{"category":"进货","book":" 进货销货登记簿 "}])") << "进货" << true
            << "进货销货登记簿";
        // Without is_expense the row counts as expense, so asking for income finds nothing.
        QTest::newRow("missing flag is expense")
            << QByteArray(R"([{"category":"进货","book":"进货销货登记簿"}])") << "进货" << false << "";
        QTest::newRow("text 0 is income")
            << QByteArray(R"([{"category":"货款","is_expense":"0","book":"收支凭证粘贴簿"}])") << "货款"
            << false << "收支凭证粘贴簿";
        QTest::newRow("number 0 is income")
            << QByteArray(R"([{"category":"货款","is_expense":0,"book":"收支凭证粘贴簿"}])") << "货款"
            << false << "收支凭证粘贴簿";
        QTest::newRow("false is income")
            << QByteArray(R"([{"category":"货款","is_expense":false,"book":"收支凭证粘贴簿"}])") << "货款"
            << false << "收支凭证粘贴簿";
        // Only a readable zero or false makes a row income. The word "income" is not readable as a
        // flag, so the row stays an expense.
        QTest::newRow("unreadable text is expense")
            << QByteArray(R"([{"category":"货款","is_expense":"income","book":"收支凭证粘贴簿"}])") << "货款"
            << true << "收支凭证粘贴簿";
        // A row of the other direction is passed over and does not end the search, so one category
        // can have a book for each direction.
        QTest::newRow("the income row after the expense row")
            << QByteArray(R"([{"category":"退款","is_expense":1,"book":"税控装置记录"},
                             {"category":"退款","is_expense":0,"book":"收支凭证粘贴簿"}])")
            << "退款" << false << "收支凭证粘贴簿";
        QTest::newRow("not a list") << QByteArray(R"({"category":"进货"})") << "进货" << true << "";
    }
    void bookForCategory() {
        QFETCH(QByteArray, rows);
        QFETCH(QString, category);
        QFETCH(bool, isExpense);
        QFETCH(QString, expected);
        QCOMPARE(acctBookForCategory(Json::parse(rows.toStdString()), category, isExpense), expected);
    }

    // Sorted by date, newest first, then by id, highest first. Within 2026-03-05 that gives 12, 9,
    // x: the text "12" is compared as a number, and an unreadable id goes last. Row 4 has no date
    // and ends the list.
    void newestFirst() {
        const Json rows = acctBookRowsJ(R"([
            {"id": 3, "date": "2026-03-01"},
            {"id": "12", "date": "2026-03-05"},
            {"id": 4},
            {"id": 9, "date": "2026-03-05"},
            {"id": "x", "date": "2026-03-05"},
            {"id": 1, "date": "2026-02-28"}
        ])");
        const Json sorted = acctBookRowsNewestFirst(rows);
        QCOMPARE(idsOf(sorted), QStringList({"12", "9", "x", "3", "1", "4"}));
        // The input list is not changed.
        QCOMPARE(idsOf(rows), QStringList({"3", "12", "4", "9", "x", "1"}));
    }

    // Each case gives the four answers drawn from one row: its origin, whether it is read-only,
    // the source text and the subtitle. In these cases only manual rows can be edited, and they
    // show a direction as subtitle.
    void origins_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("sourceText");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("Record with a capital R")
            << QByteArray(R"({"source":"Record"})") << "record" << true << "来源：记账流水"
            << "改流水后自动同步，更正请到记账页";
        // The source "import" wins here over an origin that says voucher.
        QTest::newRow("import by source") << QByteArray(R"({"source":" IMPORT ","origin":"voucher"})")
                                          << "import" << true << "来源：发票/税控数据导入"
                                          << "";
        // The source "manual" gives way to the origin, so a row from a voucher cannot pass as a
        // hand-written one.
        QTest::newRow("VOUCHER origin over manual source")
            << QByteArray(R"({"source":"manual","origin":"VOUCHER","voucher_no":" 记-0007 "})") << "voucher"
            << true << "来源：已记账凭证"
            << "凭证号 记-0007";
        // A blank voucher number leaves the subtitle empty instead of showing the label with
        // nothing behind it.
        QTest::newRow("voucher without a number") << QByteArray(R"({"origin":"voucher","voucher_no":"  "})")
                                                  << "voucher" << true << "来源：已记账凭证"
                                                  << "";
        QTest::newRow("report by source alone")
            << QByteArray(R"({"source":"report"})") << "report" << true << "来源：报表联动"
            << "";
        // An empty row is taken as a manual expense, which also makes it editable.
        QTest::newRow("neither source nor origin")
            << QByteArray("{}") << "manual" << false << "来源：手工登记"
            << "收支方向：支出";
        QTest::newRow("manual income") << QByteArray(R"({"source":"manual","direction":"INCOME"})")
                                       << "manual" << false << "来源：手工登记"
                                       << "收支方向：收入";
        QTest::newRow("manual 收入") << QByteArray(R"({"direction":" 收入 "})") << "manual" << false
                                     << "来源：手工登记"
                                     << "收支方向：收入";
        QTest::newRow("unknown origin")
            << QByteArray(R"({"origin":"ai"})") << "manual" << false << "来源：手工登记"
            << "收支方向：支出";
        // An origin that is present but unknown still outranks the source: the row becomes manual
        // and does not fall back to voucher.
        QTest::newRow("origin unknown, source voucher")
            << QByteArray(R"({"origin":"ai","source":"voucher"})") << "manual" << false << "来源：手工登记"
            << "收支方向：支出";
    }
    void origins() {
        QFETCH(QByteArray, row);
        QFETCH(QString, origin);
        QFETCH(bool, readOnly);
        QFETCH(QString, sourceText);
        QFETCH(QString, subtitle);
        const Json value = Json::parse(row.toStdString());
        QCOMPARE(acctBookRowOrigin(value), origin);
        QCOMPARE(acctBookRowReadOnly(value), readOnly);
        QCOMPARE(acctBookRowSourceText(value), sourceText);
        QCOMPARE(acctBookRowSubtitle(value), subtitle);
    }

    // A hand row's direction: a simple-book register names it; a plain register's row carries it.
    void subtitleByRegister_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("subtitle");
        // This row carries no direction, so in the cases that use it the direction can come only
        // from the register's name.
        const QByteArray hand(R"({"id":3,"source":"manual","origin":"manual"})");
        QTest::newRow("经营收入账") << hand << u"经营收入账"_s << u"收支方向：收入"_s;
        QTest::newRow("经营费用账") << hand << u"经营费用账"_s << u"收支方向：支出"_s;
        QTest::newRow("购进账") << hand << u"商品（材料）购进账"_s << u"收支方向：支出"_s;
        // A stocktake or profit sheet has no income or expense side, so the subtitle is empty and
        // not the usual default of expense.
        QTest::newRow("盘点表") << hand << u"库存商品（材料）盘点表"_s << QString();
        QTest::newRow("利润表") << hand << u"利润表"_s << QString();
        QTest::newRow("粘贴簿, income") << QByteArray(R"({"id":3,"source":"manual","direction":"INCOME"})")
                                        << u"收支凭证粘贴簿"_s << u"收支方向：收入"_s;
        // For a voucher row the voucher number comes first, even in a register whose name would
        // give a direction.
        QTest::newRow("voucher row of 经营收入账")
            << QByteArray(R"({"origin":"voucher","voucher_no":"记-1"})") << u"经营收入账"_s
            << u"凭证号 记-1"_s;
    }
    void subtitleByRegister() {
        QFETCH(QByteArray, row);
        QFETCH(QString, book);
        QFETCH(QString, subtitle);
        QCOMPARE(acctBookRowSubtitle(Json::parse(row.toStdString()), book), subtitle);
    }

    // The correction is offered only where the service takes it.
    void correctable_data() {
        // A row can be corrected when it is manual, has an id, is not corrected yet and lies in an
        // open month. Each refused case breaks one of these conditions.
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("correctable");
        QTest::newRow("open hand row")
            << QByteArray(R"({"id":3,"source":"manual","corrected":false,"period_closed":false})") << true;
        QTest::newRow("corrected") << QByteArray(R"({"id":3,"source":"manual","corrected":true})") << false;
        QTest::newRow("closed month")
            << QByteArray(R"({"id":3,"source":"manual","period_closed":true})") << false;
        QTest::newRow("no id") << QByteArray(R"({"source":"manual"})") << false;
        QTest::newRow("from a voucher") << QByteArray(R"({"id":3,"origin":"voucher"})") << false;
        // A correction is itself a manual row, so it can be corrected in turn, which allows a
        // chain of corrections.
        QTest::newRow("the correction itself")
            << QByteArray(R"({"id":4,"source":"manual","correct_of":3})") << true;
    }
    void correctable() {
        QFETCH(QByteArray, row);
        QFETCH(bool, correctable);
        QCOMPARE(acctBookRowCorrectable(Json::parse(row.toStdString())), correctable);
    }

    // An id that cannot be read is reported as missing, while a change count that cannot be read
    // is 0, so a caller can always show or compare the count.
    void idsAndChangeCounts_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<qint64>("id");  // -1: none
        QTest::addColumn<qint64>("changes");
        QTest::newRow("numbers") << QByteArray(R"({"id":12,"change_count":2})") << qint64(12) << qint64(2);
        QTest::newRow("texts") << QByteArray(R"({"id":"12","change_count":" 3 "})") << qint64(12)
                               << qint64(3);
        // 2.9 becomes 2: the fraction is dropped, not rounded.
        QTest::newRow("fraction is cut")
            << QByteArray(R"({"id":"a","change_count":2.9})") << qint64(-1) << qint64(2);
        QTest::newRow("negative") << QByteArray(R"({"change_count":-4})") << qint64(-1) << qint64(0);
        QTest::newRow("negative fraction")
            << QByteArray(R"({"change_count":-0.5})") << qint64(-1) << qint64(0);
        QTest::newRow("not a number") << QByteArray(R"({"change_count":"many"})") << qint64(-1) << qint64(0);
        // The boolean true is not taken as the number 1.
        QTest::newRow("bool") << QByteArray(R"({"change_count":true})") << qint64(-1) << qint64(0);
        QTest::newRow("missing") << QByteArray("{}") << qint64(-1) << qint64(0);
    }
    void idsAndChangeCounts() {
        QFETCH(QByteArray, row);
        QFETCH(qint64, id);
        QFETCH(qint64, changes);
        const Json value = Json::parse(row.toStdString());
        // The id is optional; -1 stands for "none" only in the table of this test.
        QCOMPARE(acctBookRowId(value).value_or(-1), id);
        QCOMPARE(acctBookRowChangeCount(value), changes);
    }

    // A row that corrects another is described by the corrected row's date and summary, looked up
    // by id in the list. A row that was itself corrected gets the other wording. The result is
    // empty when neither applies.
    void corrections_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("expected");
        // The summary of row 12 is only blanks, so the trimmed date stands alone without a
        // trailing blank.
        QTest::newRow("corrects a row with a date only")
            << QByteArray(R"({"id":20,"correct_of":12})") << "更正自：2026-03-02";
        QTest::newRow("corrects a row with date and summary")
            << QByteArray(R"({"id":21,"correct_of":"13"})") << "更正自：2026-03-03 进货款";
        // Row 14 is in the list but has neither date nor summary. It reads the same way as a row
        // that is not found: the text falls back to the number.
        QTest::newRow("corrects a row with neither")
            << QByteArray(R"({"correct_of":14})") << "更正自：原记录 #14";
        QTest::newRow("corrects a row not in the list")
            << QByteArray(R"({"correct_of":99})") << "更正自：原记录 #99";
        // 0 counts as "corrects nothing", not as the id of a row.
        QTest::newRow("correct_of 0, not corrected") << QByteArray(R"({"correct_of":0})") << "";
        QTest::newRow("corrected TRUE in capitals")
            << QByteArray(R"({"corrected":"TRUE"})") << "已被更正（另见更正登记记录）";
        QTest::newRow("corrected with a time")
            << QByteArray(R"({"corrected":true,"corrected_at":" 2026-03-04 10:00 "})")
            << "已被更正（2026-03-04 10:00）";
        // The time is ignored unless the corrected flag itself is set.
        QTest::newRow("corrected false") << QByteArray(R"({"corrected":false,"corrected_at":"x"})") << "";
        // When correct_of cannot be read, the corrected flag still gets its turn.
        QTest::newRow("unreadable correct_of, corrected")
            << QByteArray(R"({"correct_of":"x","corrected":true})") << "已被更正（另见更正登记记录）";
    }
    void corrections() {
        QFETCH(QByteArray, row);
        QFETCH(QString, expected);
        // The list mixes number and text ids and ends with an entry that is not an object, so the
        // lookup must compare ids as numbers and skip what it cannot read.
        const Json all = acctBookRowsJ(R"([
            {"id": 12, "date": " 2026-03-02 ", "summary": "  "},
            {"id": "13", "date": "2026-03-03", "summary": " 进货款 "},
            {"id": 14},
            "junk"
        ])");
        QCOMPARE(acctBookCorrectionText(Json::parse(row.toStdString()), all), expected);
    }

    // Two words mean income, INCOME in any case and 收入, both after trimming. Everything else in
    // the table, even empty and null, is expense.
    void directions_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("label");
        QTest::newRow("income lower case") << QByteArray(R"(" income ")") << "INCOME"
                                           << "收入";
        QTest::newRow("收入") << QByteArray(R"("收入")") << "INCOME"
                              << "收入";
        QTest::newRow("EXPENSE") << QByteArray(R"("EXPENSE")") << "EXPENSE"
                                 << "支出";
        QTest::newRow("empty") << QByteArray(R"("")") << "EXPENSE"
                               << "支出";
        QTest::newRow("null") << QByteArray("null") << "EXPENSE"
                              << "支出";
        QTest::newRow("other") << QByteArray(R"("支出")") << "EXPENSE"
                               << "支出";
    }
    void directions() {
        QFETCH(QByteArray, value);
        QFETCH(QString, direction);
        QFETCH(QString, label);
        const Json v = Json::parse(value.toStdString());
        QCOMPARE(acctBasicNormalizeDirection(v), direction);
        // The label is derived from the raw value as well, so callers need not normalise the
        // direction first.
        QCOMPARE(acctBasicDirectionLabel(v), label);
    }

    // A register reply as the service sends it, each row read once into what the books page shows.
    void registerRowsReadOnce() {
        // The rows refer to each other: 9 corrects 7, and 7 is marked as corrected. The whole list
        // is passed along with each row so that this link can be resolved.
        const Json rows = Json::parse(R"([
            {"id":9,"date":"2026-03-06","summary":"房租（更正）","amount":15,"source":"manual","correct_of":7,
             "attachment_id":"15"},
            {"id":8,"date":"2026-03-05","summary":"凭证汇总","amount":100,"origin":"voucher","attachment_id":"x"},
            {"id":7,"date":"2026-03-05","summary":"房租","amount":12,"source":"manual","change_count":2,
             "corrected":true},
            {"id":"x","date":"2026-03-04","summary":"零售","amount":5,"source":"manual","direction":"INCOME"}
        ])");
        const QString book = u"经营费用账"_s;
        // The third argument tells a plain register from a simple-book one. Here it is false, so
        // the badge is in use and the source line need not come first.
        const AcctBookRow fresh = acctBookRowOf(rows[0], rows, false, book);
        QCOMPARE(fresh.id, std::optional<qint64>(9));
        // Date and summary are joined with a full-width blank, not an ordinary one.
        QCOMPARE(fresh.title, u"2026-03-06　房租（更正）"_s);
        // The attachment id arrives as the text "15" and must become a number; the "x" of the
        // voucher row becomes no attachment at all.
        QCOMPARE(fresh.attachmentId, std::optional<qint64>(15));
        QCOMPARE(fresh.amount, u"15"_s);
        QVERIFY(fresh.correctable);
        QVERIFY(fresh.badge.isEmpty());
        // The correction text is added as the last line, both on the row that corrects and on the
        // one that was corrected.
        QVERIFY(fresh.lines.last().startsWith(u"更正自："_s));
        QCOMPARE(fresh.start.summary, u"房租（更正）"_s);
        const AcctBookRow voucher = acctBookRowOf(rows[1], rows, false, book);
        QCOMPARE(voucher.badge, u"凭证汇总"_s);
        QCOMPARE(voucher.attachmentId, std::nullopt);
        QVERIFY(!voucher.correctable);
        const AcctBookRow old = acctBookRowOf(rows[2], rows, false, book);
        QCOMPARE(old.changeCount, qint64(2));
        QVERIFY(!old.correctable);
        QVERIFY(old.lines.last().startsWith(u"已被更正"_s));
        // A plain register shows the source first and no badge; a row without a readable id has none.
        const AcctBookRow plain = acctBookRowOf(rows[3], rows, true, u"收支凭证粘贴簿"_s);
        // The unreadable id leaves the row usable for display, but without an id that a later
        // action could refer to.
        QCOMPARE(plain.id, std::nullopt);
        QCOMPARE(plain.lines.first(), acctBookRowSourceText(rows[3]));
        QVERIFY(plain.badge.isEmpty());
        QCOMPARE(plain.start.direction, u"INCOME"_s);
        // Parts that have no text, such as a missing subtitle or correction, must be left out and
        // not kept as empty lines.
        for (const AcctBookRow& row : {fresh, voucher, old, plain}) QVERIFY(!row.lines.contains(QString()));
    }
};

MOSS_TEST(TestAcctBookRows, unit)
#include "test_acct_book_rows.moc"
