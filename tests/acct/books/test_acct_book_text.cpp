/*
 * Pins down how raw JSON rows from the book service become the texts on screen: amounts, balances,
 * titles, times, reversal notes, journal names and the header. The functions under test take their
 * input as arguments, so the cases need no service, page or clock and can run in any order. Most
 * rules are checked singly with small rows that leave out, blank or misspell a field; a last test
 * then runs bookLinesOf() over a whole reply and compares its lines with what the single functions
 * give for the same rows. Where a _data function exists, Qt Test calls the function of the same
 * name once per row.
 */
#include "core/acct/books/acct_book_text.h"
#include "support/test_registry.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
namespace {

// Despite the name it also parses whole arrays, which several tests below pass as their row list.
Json acctBookTextRow(const char* text) {
    return Json::parse(text);
}

// Normal sides by subject code. 999 holds a word that is neither DEBIT nor CREDIT, and 555 is left
// out on purpose of the balance cases that need an unknown subject; adding it here would change
// their result.
const acct_book_text::DirectionMap kDirections{
    {u"101"_s, u"DEBIT"_s}, {u"202"_s, u"CREDIT"_s}, {u"999"_s, u"OTHER"_s}, {u"504"_s, u"DEBIT"_s}};

}  // namespace

// The text rules of the book rows, the detail filter and order, the journal names and the header,
// as tables.
class TestAcctBookText : public QObject {
    Q_OBJECT

private slots:
    // Each side is read from its short key first and from the *_amount key when the short one is
    // missing or null. Whatever cannot be read as a number ends up as 0.00, never as an empty
    // text.
    void amounts_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("debit");
        QTest::addColumn<QString>("credit");
        QTest::newRow("debit_amount alone") << R"({"debit_amount": 12})"
                                            << "12.00"
                                            << "0.00";
        QTest::newRow("debit wins over debit_amount") << R"({"debit": 3.5, "debit_amount": 12})"
                                                      << "3.50"
                                                      << "0.00";
        QTest::newRow("neither") << R"({})"
                                 << "0.00"
                                 << "0.00";
        QTest::newRow("numeric text with blanks") << R"({"debit": " 12.5 ", "credit_amount": "-35"})"
                                                  << "12.50"
                                                  << "-35.00";
        // The boolean true must not be converted to 1, hence 0.00 on the credit side.
        QTest::newRow("text that is no number") << R"({"debit": "abc", "credit": true})"
                                                << "0.00"
                                                << "0.00";
        // Neither value has an exact binary form: the double for 1.005 lies slightly below it, so
        // plain two-digit formatting would give 1.00. The expected 1.01 and -2.68 require rounding
        // on the decimal value, away from zero on both sides.
        QTest::newRow("half a cent rounds away from zero") << R"({"debit": 1.005, "credit": -2.675})"
                                                           << "1.01"
                                                           << "-2.68";
        // An explicit null counts as a missing key; an explicit 0 is a different case, which this
        // table does not cover.
        QTest::newRow("null debit falls back") << R"({"debit": null, "debit_amount": 7})"
                                               << "7.00"
                                               << "0.00";
    }
    void amounts() {
        QFETCH(QString, row);
        QFETCH(QString, debit);
        QFETCH(QString, credit);
        const Json r = Json::parse(row.toStdString());
        QCOMPARE(acct_book_text::debitText(r), debit);
        QCOMPARE(acct_book_text::creditText(r), credit);
    }

    // The text and the opposite flag are separate results: the text comes from the row alone,
    // while the flag also needs the subject's normal side from kDirections.
    void balance_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opposite");
        QTest::newRow("none") << R"({"subject_code": "101"})"
                              << "—" << false;
        // The side word is matched without regard to case: lower-case "debit" still gives 借.
        QTest::newRow("debit") << R"({"subject_code": "101", "balance": 120, "balance_direction": "debit"})"
                               << "余额 120.00（借）" << false;
        // The code is trimmed before the lookup, so " 101 " finds DEBIT, and a CREDIT balance of
        // 35 is then marked as opposite.
        QTest::newRow("credit on a debit subject")
            << R"({"subject_code": " 101 ", "balance": 35, "balance_direction": "CREDIT"})"
            << "余额 35.00（贷）" << true;
        // Without a side word the sign decides: -200 is shown as 200.00 on the credit side. The
        // flag stays false even though 101 is a debit subject, because the row itself states no
        // side.
        QTest::newRow("negative without side") << R"({"subject_code": "101", "balance": -200})"
                                               << "余额 200.00（贷）" << false;
        // A positive amount without a side word gets no bracket at all; debit is not assumed.
        QTest::newRow("positive without side") << R"({"subject_code": "101", "balance": 200})"
                                               << "余额 200.00" << false;
        // A zero balance is not flagged, whatever side the row names.
        QTest::newRow("zero on the other side")
            << R"({"subject_code": "101", "balance": 0, "balance_direction": "CREDIT"})"
            << "余额 0.00（贷）" << false;
        // With no normal side to compare with, the flag stays false.
        QTest::newRow("subject not in the map")
            << R"({"subject_code": "555", "balance": 5, "balance_direction": "CREDIT"})"
            << "余额 5.00（贷）" << false;
        // The text drops a side word it does not know, yet the flag is true, since "X" differs
        // from the CREDIT held for 202.
        QTest::newRow("unknown side word")
            << R"({"subject_code": "202", "balance": 5, "balance_direction": "X"})"
            << "余额 5.00" << true;
    }
    void balance() {
        QFETCH(QString, row);
        QFETCH(QString, text);
        QFETCH(bool, opposite);
        const Json r = Json::parse(row.toStdString());
        QCOMPARE(acct_book_text::rowBalanceText(r), text);
        QCOMPARE(acct_book_text::isBalanceOppositeNormal(r, kDirections), opposite);
    }

    // A title is made of code and name when the row has them, otherwise of date and summary, and
    // of whichever part is left when one is missing.
    void titlesAndDirections() {
        QCOMPARE(acct_book_text::rowTitle(
                     acctBookTextRow(R"({"subject_code": " 101 ", "subject_name": "库存现金"})")),
                 u"101 库存现金"_s);
        QCOMPARE(acct_book_text::rowTitle(acctBookTextRow(R"({"subject_name": "库存现金"})")), u"库存现金"_s);
        const Json dated = acctBookTextRow(R"({"date": "2025-03-05", "summary": "购货"})");
        // Date and summary are joined by a full-width space (U+3000), not the ASCII space used
        // between code and name. The two look alike in an editor, so copy the character when
        // changing this text.
        QCOMPARE(acct_book_text::rowTitle(dated), u"2025-03-05　购货"_s);
        QCOMPARE(acct_book_text::rowTitleExtraLines(dated),
                 QStringList({u"凭证日期 2025-03-05"_s, u"摘要 购货"_s}));
        QCOMPARE(acct_book_text::rowTitle(acctBookTextRow(R"({"summary": "购货"})")), u"购货"_s);
        QCOMPARE(
            acct_book_text::normalDirectionText(acctBookTextRow(R"({"subject_code": "202"})"), kDirections),
            u"贷"_s);
        // A side word other than the two known ones yields an empty text, the same as a row
        // without a code.
        QCOMPARE(
            acct_book_text::normalDirectionText(acctBookTextRow(R"({"subject_code": "999"})"), kDirections),
            QString());
        QCOMPARE(acct_book_text::normalDirectionText(acctBookTextRow(R"({})"), kDirections), QString());
    }

    // Readable times are cut to the minute, not rounded: 09:07:33 becomes 09:07. Text that cannot
    // be read as a time comes back trimmed but otherwise unchanged.
    void minutes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("local with seconds") << " 2025-03-05 09:07:33 "
                                            << "2025-03-05 09:07";
        QTest::newRow("T and fraction") << "2025-03-05T09:07:33.250"
                                        << "2025-03-05 09:07";
        // A bare date is taken as the start of that day.
        QTest::newRow("a date alone") << "2025-03-05"
                                      << "2025-03-05 00:00";
        QTest::newRow("not a time") << " 昨天 下午 "
                                    << "昨天 下午";
        // 30 February does not parse, so the input is returned whole, seconds included, instead of
        // being moved to a day in March.
        QTest::newRow("a day that does not exist") << "2025-02-30 10:00:00"
                                                   << "2025-02-30 10:00:00";
        // A zone or offset is shown in local time.
        QTest::newRow("offset") << "2025-03-05T09:07:33+08:00"
                                << QDateTime(QDate(2025, 3, 5), QTime(1, 7, 33), Qt::UTC)
                                       .toLocalTime()
                                       .toString(u"yyyy-MM-dd HH:mm"_s);
        QTest::newRow("zulu") << "2025-03-05T09:07:33Z"
                              << QDateTime(QDate(2025, 3, 5), QTime(9, 7, 33), Qt::UTC)
                                     .toLocalTime()
                                     .toString(u"yyyy-MM-dd HH:mm"_s);
    }
    void minutes() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(acct_book_text::fmtMinute(text), shown);
    }

    // The posting line falls back to the voucher date in brackets when posted_at is missing. A row
    // with neither gets no posting line, and a blank voucher number gives no line either, so the
    // last case is empty.
    void subLines() {
        QCOMPARE(acct_book_text::rowSubLines(acctBookTextRow(
                     R"({"voucher_no": " 记-202503-0001 ", "posted_at": "2025-03-05 09:07:33"})")),
                 QStringList({u"凭证号 记-202503-0001"_s, u"记账时间 2025-03-05 09:07"_s}));
        QCOMPARE(acct_book_text::rowSubLines(acctBookTextRow(R"({"date": "2025-03-05"})")),
                 QStringList({u"记账时间 暂未记录（凭证日期 2025-03-05）"_s}));
        QCOMPARE(acct_book_text::rowSubLines(acctBookTextRow(R"({"voucher_no": ""})")), QStringList());
    }

    // The notes need two passes: reversalMaps() first collects voucher numbers and reversal links
    // from the whole list, then each row is described with their help. A red row can therefore
    // name a voucher anywhere in the list. The string at the end checks that a member which is not
    // an object does no harm.
    void reversalNotes() {
        const Json rows = acctBookTextRow(R"([
            {"voucher_id": 7, "voucher_no": "记-0007", "voucher_status": "reversed"},
            {"voucher_id": 9, "voucher_no": "记-0009", "voucher_source": "reverse", "reversal_of": 7},
            {"voucher_id": 10, "voucher_no": "记-0010", "voucher_source": "reverse", "reversal_of": 3},
            {"voucher_id": 11, "voucher_no": "记-0011", "voucher_status": "REVERSED"},
            {"voucher_id": 12.9, "voucher_no": "记-0012", "voucher_source": "Reverse", "reversal_of": 99},
            "not a row"])");
        const acct_book_text::ReversalMaps maps = acct_book_text::reversalMaps(rows);
        const auto note = [&](size_t i) {
            // Called without its namespace; the compiler finds it through the type of maps, which
            // lives in acct_book_text.
            const std::optional<acct_book_text::ReversalNote> n = rowReversalNote(rows[i], maps);
            return n ? n->text + (n->red ? u" red"_s : u" grey"_s) : u"none"_s;
        };
        // The status "reversed" is accepted in lower case. The number 记-0009 comes from the second
        // row, whose reversal_of is 7.
        QCOMPARE(note(0), u"已红冲（已被 记-0009 冲销） grey"_s);
        QCOMPARE(note(1), u"红字（冲 记-0007） red"_s);
        // Voucher 3 is not in the list, so there is no number to name and the general wording for
        // the original voucher is used.
        QCOMPARE(note(2), u"红字（冲原凭证） red"_s);
        // Voucher 11 is marked REVERSED but no row here points to it, so the note stays general on
        // this side as well.
        QCOMPARE(note(3), u"已红冲（已被红字凭证冲销） grey"_s);
        // "reverse" is matched in exact case; 12.9 is read as 12.
        QCOMPARE(note(4), u"none"_s);
        QCOMPARE(maps.voucherNoById.value(12), u"记-0012"_s);
    }

    // Rows are shown newest first by posted_at, or by date when that is missing, and rows with
    // neither come last.
    void detailOrder() {
        const Json rows = acctBookTextRow(R"([
            {"subject_code": "101", "summary": "a", "posted_at": "2025-03-05 09:00:00"},
            {"subject_code": "102", "summary": "b"},
            {"subject_code": "101", "summary": "c", "date": "2025-03-06"},
            {"subject_code": "101", "summary": "d", "posted_at": "2025-03-05 09:00:00"},
            {"subject_code": " 102 ", "summary": "e", "posted_at": "2025-03-07 10:00:00"},
            7])");
        const auto summaries = [](const Json& list) {
            QStringList out;
            for (const Json& r : list) out << json::text(r, "summary");
            return out;
        };
        // e (7 March) comes before c (6 March, from its date), then a and d with the same minute
        // in their original order, then b without a time. An unstable sort could swap a and d. The
        // bare 7 is dropped.
        QCOMPARE(summaries(acct_book_text::detailRowsForDisplay(rows, std::nullopt)),
                 QStringList({"e", "c", "a", "d", "b"}));
        // The filter compares trimmed codes, so " 102 " is included; nullopt above means no
        // filter, while an unknown code gives an empty list.
        QCOMPARE(summaries(acct_book_text::detailRowsForDisplay(rows, u"102"_s)), QStringList({"e", "b"}));
        QCOMPARE(summaries(acct_book_text::detailRowsForDisplay(rows, u"404"_s)), QStringList());
    }

    // One option per subject code: blank codes are skipped, and a later row replaces the name of
    // an earlier one, here 管理费用 for 旧名. The order is that of text, not of numbers: "10301" comes
    // before "504".
    void detailOptions() {
        const Json rows = acctBookTextRow(R"([
            {"subject_code": "504", "subject_name": "旧名"},
            {"subject_code": "101", "subject_name": " 库存现金 "},
            {"subject_code": "", "subject_name": "无"},
            {"subject_code": "504", "subject_name": "管理费用"},
            {"subject_code": "10301"}])");
        QCOMPARE(
            acct_book_text::detailSubjectOptions(rows),
            QList<acct_book_text::SubjectOption>(
                {{u"101"_s, u"101 库存现金"_s}, {u"10301"_s, u"10301"_s}, {u"504"_s, u"504 管理费用"_s}}));
    }

    // For known codes the label follows from the code and the name is ignored, as the "x" for
    // 10301 shows. For other codes the trimmed name gets the suffix 流水, or a general label is used
    // when there is no name. The legal mark depends on the code alone.
    void journalNames_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("mark");
        QTest::newRow("101") << "101"
                             << "库存现金"
                             << "现金日记账"
                             << "法定";
        // " 01 " is trimmed and treated as cash just like 101, so two numbering styles lead to the
        // same label.
        QTest::newRow("01") << " 01 "
                            << ""
                            << "现金日记账"
                            << "法定";
        QTest::newRow("102") << "102"
                             << ""
                             << "银行存款日记账"
                             << "法定";
        QTest::newRow("10301") << "10301"
                               << "x"
                               << "微信商户流水"
                               << "非法定";
        QTest::newRow("0702") << "0702"
                              << ""
                              << "支付宝商户流水"
                              << "非法定";
        QTest::newRow("named") << "10303"
                               << " 银联商务 "
                               << "银联商务流水"
                               << "非法定";
        QTest::newRow("unnamed") << "10304"
                                 << ""
                                 << "资金账户流水"
                                 << "非法定";
    }
    void journalNames() {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, mark);
        QCOMPARE(acct_book_text::journalLabelOf(code, name), label);
        QCOMPARE(acct_book_text::journalLegalMarkOf(code), mark);
    }

    // The subjects are picked in steps, each used when the one before finds nothing: known money
    // codes, then assets whose name contains 现金 or 存款, then any asset.
    void journalSubjects_data() {
        QTest::addColumn<QString>("subjects");
        QTest::addColumn<QStringList>("codes");
        // 122 would qualify by its name but is left out, because the first step already found 101
        // and 10301. Only the boolean false makes a subject inactive; the text "false" does not.
        QTest::newRow("money subjects, inactive left out")
            << R"([{"code": "101", "direction": "debit"}, {"code": "102", "is_active": false},
                  {"code": "10301", "is_active": "false"}, {"code": "122", "category": "ASSET", "name": "存款"}])"
            << QStringList{"101", "10301"};
        // The category is matched in exact case, which leaves out 152 with its lower-case "asset".
        QTest::newRow("asset named with 现金 or 存款")
            << R"([{"code": "150", "category": "ASSET", "name": "定期存款"}, {"code": "151", "category": "ASSET"},
                  {"code": "152", "category": "asset", "name": "现金"}])"
            << QStringList{"150"};
        QTest::newRow("any asset")
            << R"([{"code": "151", "category": "ASSET"}, {"code": "201", "category": "LIABILITY"}])"
            << QStringList{"151"};
        QTest::newRow("all inactive")
            << R"([{"code": "101", "direction": "DEBIT", "is_active": false}])" << QStringList{};
    }
    void journalSubjects() {
        QFETCH(QString, subjects);
        QFETCH(QStringList, codes);
        const acct_book_text::JournalSubjects js =
            acct_book_text::journalSubjectsOf(Json::parse(subjects.toStdString()));
        QStringList got;
        for (const Json& s : js.subjects) got << json::text(s, "code");
        QCOMPARE(got, codes);
    }

    // Old book rows may still refer to a subject that is no longer active, so its side is kept.
    // Codes are trimmed and sides put in upper case, a blank side adds no entry, and a repeated
    // code takes the last value: " debit " for 101 gives way to CREDIT.
    void directionsComeFromInactiveRowsToo() {
        const acct_book_text::JournalSubjects js = acct_book_text::journalSubjectsOf(acctBookTextRow(
            R"([{"code": " 101 ", "direction": " debit ", "is_active": false}, {"code": "202", "direction": ""},
                {"code": "101", "direction": "credit"}])"));
        QCOMPARE(js.directions, acct_book_text::DirectionMap({{u"101"_s, u"CREDIT"_s}}));
    }

    // From 11 characters on, the first three are kept, the next four become stars and the rest
    // follows, so 12 characters leave five at the end. Anything shorter, like the 10 here, is
    // returned unmasked.
    void maskedPhone_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("masked");
        QTest::newRow("11") << "13800138000"
                            << "138****8000";
        QTest::newRow("10") << "1380013800"
                            << "1380013800";
        QTest::newRow("12") << "138001380001"
                            << "138****80001";
    }
    void maskedPhone() {
        QFETCH(QString, phone);
        QFETCH(QString, masked);
        QCOMPARE(acct_book_text::maskPhone(phone), masked);
    }

    // An empty profile must still give a full line: dashes stand for the ledger name and the year,
    // and the month falls back to 1. The second profile has no start_month either and shows the
    // same default.
    void header() {
        QCOMPARE(acct_book_text::headerText(Json::object(), u"13800138000"_s).section(u'\n', 0, 0),
                 u"账簿启用：账本 —　建账类型 尚未建账　启用 — 年 1 月　经管人 138****8000"_s);
        const Json profile = acctBookTextRow(
            R"({"ledger_name": "小店", "registered": true, "book_type": "SIMPLE", "start_year": 2025})");
        QCOMPARE(acct_book_text::headerText(profile, u"13800138000"_s),
                 u"账簿启用：账本 小店　建账类型 简易账　启用 2025 年 1 月　经管人 138****8000\n"
                 "规则：账簿按连续页码逐页登记，不得跳行隔页；错账只能红冲更正（已记账凭证不可改删）。"_s);
    }

    // A detail ledger reply as the service sends it, read once into the lines the screen shows:
    // a reversed voucher's row and its red voucher name each other; other list members are skipped.
    void bookLinesOfADetailReply() {
        const Json rows = acctBookTextRow(R"([
  {"subject_code": "504", "subject_name": "管理费用", "date": "2026-12-12", "summary": "采购办公用品", "debit": 80, "credit": 0,
   "balance": 200, "balance_direction": "DEBIT", "voucher_no": "记-202612-0003", "voucher_id": 3,
   "posted_at": "2026-12-12 10:20:00", "voucher_source": "manual", "voucher_status": "REVERSED"},
  "not a row",
  {"subject_code": "504", "subject_name": "管理费用", "date": "2026-12-14", "summary": "冲销 记-202612-0003：采购办公用品",
   "debit": -80, "credit": 0, "balance": 120, "balance_direction": "CREDIT", "voucher_no": "记-202612-0004", "voucher_id": 4,
   "posted_at": "2026-12-14 08:00:00", "voucher_source": "reverse", "voucher_status": "POSTED", "reversal_of": 3}])");
        const QList<acct_book_text::BookLine> lines = acct_book_text::bookLinesOf(rows, kDirections);
        QCOMPARE(lines.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // lines[1] belongs to rows[2], because the text member at index 1 produces no line.
            // Indexes of rows and lines must not be mixed once something has been skipped.
            const Json& row = rows[i == 0 ? 0 : 2];
            const acct_book_text::BookLine& line = lines[i];
            QCOMPARE(line.title, acct_book_text::rowTitle(row));
            QCOMPARE(line.titleExtras, acct_book_text::rowTitleExtraLines(row));
            QCOMPARE(line.debit, acct_book_text::debitText(row));
            QCOMPARE(line.credit, acct_book_text::creditText(row));
            QCOMPARE(line.balance, acct_book_text::rowBalanceText(row));
            QCOMPARE(line.subLines, acct_book_text::rowSubLines(row));
        }
        QCOMPARE(lines[0].title, u"504 管理费用"_s);
        QCOMPARE(lines[1].debit, u"-80.00"_s);
        QCOMPARE(lines[0].normalSide, u"借"_s);
        QVERIFY(!lines[0].balanceOpposite);
        // The second row states CREDIT for 504, whose normal side is DEBIT.
        QVERIFY(lines[1].balanceOpposite);
        // The extra parentheses are needed: without them the preprocessor would split the macro
        // argument at the comma inside the braces. The flag is red, so false means the grey note.
        QCOMPARE(lines[0].reversal,
                 (acct_book_text::ReversalNote{u"已红冲（已被 记-202612-0004 冲销）"_s, false}));
        QCOMPARE(lines[1].reversal, (acct_book_text::ReversalNote{u"红字（冲 记-202612-0003）"_s, true}));
        // A reply that is an object instead of a list gives no lines rather than an error.
        QVERIFY(acct_book_text::bookLinesOf(Json::object(), kDirections).isEmpty());
    }
};

MOSS_TEST(TestAcctBookText, unit)
#include "test_acct_book_text.moc"
