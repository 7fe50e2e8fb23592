/*
 * Checks the rules for subjects that hold money: which codes qualify, which side of a mapping row
 * is the money side, when the user must confirm it, and which subjects are offered and
 * preselected. The tests build on one another, since the confirmation and the preselection both
 * depend on the money side of a mapping and on the code test against the chart. All input is
 * literal JSON, so no service or environment is needed and the tests can run in any order.
 */
#include "core/acct/mapping/acct_fund_subject.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// A chart with money subjects at every depth, a self-parent and a subject four levels below 101.
Json acctFundSubjectChart() {
    // Some rows are irregular on purpose of the cases below: L1 has a padded parent, 504 is a
    // number, 0701 names a parent that has no row, and the last element is not an object.
    return Json::parse(R"([
        {"code": "101", "name": "现金", "parent_code": ""},
        {"code": "102", "name": "银行存款"},
        {"code": "10201", "name": "工行", "parent_code": "102"},
        {"code": "1020101", "name": "工行基本户", "parent_code": "10201"},
        {"code": "L1", "parent_code": " 101 "},
        {"code": "L2", "parent_code": "L1"},
        {"code": "L3", "parent_code": "L2"},
        {"code": "L4", "parent_code": "L3"},
        {"code": "1001", "parent_code": "1001"},
        {"code": 504, "name": "营业费用", "parent_code": ""},
        {"code": "0701", "parent_code": "07"},
        "junk"
    ])");
}

// Reads codes as text, so a numeric 10201 compares equal to "10201". Order and duplicates are
// kept, which lets the tests check sorting too.
QStringList acctFundSubjectCodesOf(const Json& rows) {
    QStringList codes;
    for (const Json& row : rows) codes.append(json::text(row, "code"));
    return codes;
}

}  // namespace

// Which subjects hold money, when a record asks the user to confirm its money subject, and which
// money subjects are offered.
class TestAcctFundSubject : public QObject {
    Q_OBJECT

private slots:
    void fundSubjectCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("fund");
        QTest::newRow("root 101") << "101" << true;
        QTest::newRow("padded root") << " 102 " << true;
        // The root codes are recognised by themselves, with no row needed in the chart. The same
        // goes for 01 and 07 below.
        QTest::newRow("root 103 not in the chart") << "103" << true;
        QTest::newRow("root 01") << "01" << true;
        QTest::newRow("root 07") << "07" << true;
        QTest::newRow("child of 102") << "10201" << true;
        QTest::newRow("grandchild of 102") << "1020101" << true;
        QTest::newRow("child of 07") << "0701" << true;
        // The climb through parents is bounded. L3 reaches 101 in three steps, by L2 and L1, while
        // L4 would need a fourth and is refused.
        QTest::newRow("three levels below 101") << "L3" << true;
        QTest::newRow("four levels below 101") << "L4" << false;
        // Its parent is itself, so the climb must end without reaching a root rather than loop.
        QTest::newRow("self-parent") << "1001" << false;
        // Descent is decided by parent links, not by prefix: 10299 begins with 102 but has no row
        // that links it there.
        QTest::newRow("unknown code") << "10299" << false;
        QTest::newRow("numeric code without parent") << "504" << false;
        QTest::newRow("empty") << "  " << false;
    }
    void fundSubjectCodes() {
        QFETCH(QString, code);
        QFETCH(bool, fund);
        QCOMPARE(acctIsFundSubjectCode(code, acctFundSubjectChart()), fund);
    }

    void moneySideOfAMappingRow() {
        const Json row = Json::parse(R"({"subject_code": " 504 ", "counter_subject_code": " 101 "})");
        // An expense takes its money from the counter subject, an income puts it into the subject
        // itself. Both codes come back trimmed.
        QCOMPARE(acctFundSubjectOfMapping(row, true), QStringLiteral("101"));
        QCOMPARE(acctFundSubjectOfMapping(row, false), QStringLiteral("504"));
        QCOMPARE(acctFundSubjectOfMapping(Json::parse(R"({"subject_code": 102})"), false),
                 QStringLiteral("102"));
        // A null row and an empty object both give an empty code, so callers need no check of
        // their own.
        QCOMPARE(acctFundSubjectOfMapping(Json(), true), QString());
        QCOMPARE(acctFundSubjectOfMapping(Json::object(), true), QString());
    }

    void needsFundConfirm_data() {
        QTest::addColumn<bool>("business");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("asks");
        const QByteArray expense(R"({"subject_code": "504", "counter_subject_code": "101"})");
        QTest::newRow("business expense paid from cash") << true << true << expense << true;
        QTest::newRow("personal ledger never asks") << false << true << expense << false;
        // The same row as above, read as income: the money side is now 504, which is no money
        // subject.
        QTest::newRow("income side is 504") << true << false << expense << false;
        QTest::newRow("no mapping row") << true << true << QByteArray("null") << false;
        QTest::newRow("money side empty")
            << true << true << QByteArray(R"({"subject_code": "504"})") << false;
        // The chart is consulted here, since 10201 counts as money only through its parent 102.
        QTest::newRow("income into a bank child")
            << true << false << QByteArray(R"({"subject_code": "10201", "counter_subject_code": "501"})")
            << true;
        QTest::newRow("expense on credit")
            << true << true << QByteArray(R"({"subject_code": "504", "counter_subject_code": "211"})")
            << false;
    }
    void needsFundConfirm() {
        QFETCH(bool, business);
        QFETCH(bool, isExpense);
        QFETCH(QByteArray, row);
        QFETCH(bool, asks);
        QCOMPARE(
            acctNeedsFundConfirm(business, isExpense, Json::parse(row.toStdString()), acctFundSubjectChart()),
            asks);
    }

    void options() {
        const Json subjects = Json::parse(R"([
            {"code": "102", "name": "银行存款"},
            {"code": "101", "name": "现金", "is_leaf": true, "is_active": true},
            {"code": "10201", "name": "工行", "parent_code": "102", "is_active": false},
            {"code": "103", "name": "其他货币资金", "is_leaf": false},
            {"code": "10301", "name": "微信商户", "parent_code": "103", "is_leaf": "false"},
            {"code": "10302", "name": "B", "parent_code": "103", "is_active": 0},
            {"code": "10302", "name": "A", "parent_code": "103"},
            {"code": "504", "name": "营业费用"},
            {"code": "  ", "name": "空"},
            {"name": "无编码"}
        ])");
        const Json options = acctFundSubjectOptions(subjects);
        // 10201 is inactive, 103 is not a leaf, 504 holds no money, and the last two rows have no
        // usable code. Only a real JSON false excludes a row: the text "false" on 10301 and the
        // number 0 on one 10302 do not, and a missing flag counts as true.
        QCOMPARE(acctFundSubjectCodesOf(options), QStringList({"101", "102", "10301", "10302", "10302"}));
        // Ties by name; the rows come as they were.
        QCOMPARE(json::text(options[3], "name"), QStringLiteral("A"));
        // The row named B comes last although it was listed before A, and it is returned whole,
        // with its is_active of 0 unchanged.
        QCOMPARE(options[4], subjects[5]);
        QCOMPARE(acctFundSubjectOptions(Json()), Json::array());
    }

    // The fund row of a new record's sheet: when it shows, and which subject it preselects.
    void recordFundChoice_data() {
        QTest::addColumn<bool>("business");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("code");
        const QByteArray options(R"([{"code": "101", "name": "现金"}, {"code": 10201, "name": "工行"}])");
        QTest::newRow("expense, the mapping's money side")
            << true << true << "办公" << options << QStringList{"101", "10201"} << "10201";
        QTest::newRow("income, the debit side")
            << true << false << "销售" << options << QStringList{"101", "10201"} << "101";
        // 房租 maps to 1020101, a money subject by way of 10201 and 102, but it is not among the
        // options, so the first one, 101, is preselected.
        QTest::newRow("mapped to a subject not offered: the first option")
            << true << true << "房租" << options << QStringList{"101", "10201"} << "101";
        // An empty offer does not clear the code, so the mapped 10201 still stands for the record.
        QTest::newRow("no options: no row, the mapping's subject kept")
            << true << true << "办公" << QByteArray("[]") << QStringList{} << "10201";
        // In this and the next two rows options are available, so the empty result comes from the
        // ledger or the mapping and not from a lack of choices.
        QTest::newRow("personal ledger") << false << true << "办公" << options << QStringList{} << "";
        QTest::newRow("no mapping") << true << true << "餐饮" << options << QStringList{} << "";
        QTest::newRow("mapped to no money subject")
            << true << true << "折旧" << options << QStringList{} << "";
    }
    void recordFundChoice() {
        QFETCH(bool, business);
        QFETCH(bool, isExpense);
        QFETCH(QString, category);
        QFETCH(QByteArray, options);
        QFETCH(QStringList, offered);
        QFETCH(QString, code);
        const Json map = Json::parse(R"([
            {"category": "办公", "is_expense": 1, "subject_code": "504", "counter_subject_code": "10201"},
            {"category": "房租", "is_expense": 1, "subject_code": "504", "counter_subject_code": "1020101"},
            {"category": "销售", "is_expense": 0, "subject_code": "101", "counter_subject_code": "401"},
            {"category": "折旧", "is_expense": 1, "subject_code": "504", "counter_subject_code": "1602"}
        ])");
        const AcctFundChoice choice = acctRecordFundChoice(
            business, isExpense, category, map, acctFundSubjectChart(), Json::parse(options.toStdString()));
        // Offered codes and preselected code are checked apart, because one can be empty while the
        // other is not.
        QCOMPARE(acctFundSubjectCodesOf(choice.options), offered);
        QCOMPARE(choice.code, code);
    }
};

MOSS_TEST(TestAcctFundSubject, unit)
#include "test_acct_fund_subject.moc"
