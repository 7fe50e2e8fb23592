/*
 * Checks the threshold rules as plain functions, with no widgets and no service: thresholds are
 * built or read from JSON, completed with defaults and custom categories, ordered by spending,
 * totalled and written back. Order matters in much of it, because ExpenseThresholds remembers the
 * order in which categories were set and the expected lists are compared element by element.
 * Rejected input shows up as an empty optional, except in the spending reader, which throws
 * FormatError.
 */
#include "base/app_error.h"
#include "core/threshold/expense_thresholds.h"
#include "core/threshold/expense_thresholds_wire.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Dereferences the parse result without a check, so it is for literals that are valid amounts.
Money expenseThresholdsYuan(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// Sets the values in the order given, so the braces in a test also fix the map order that the test
// relies on.
ExpenseThresholds expenseThresholdsMapOf(std::initializer_list<std::pair<QString, const char*>> values) {
    ExpenseThresholds thresholds;
    for (const auto& [category, value] : values) thresholds.set(category, expenseThresholdsYuan(value));
    return thresholds;
}

// Taken from the table itself, so the order tests follow the table when a row is moved. The first
// and last names and the total are pinned separately.
QStringList expenseThresholdsDefaultNames() {
    QStringList names;
    for (const ExpenseThresholdDefault& row : expenseThresholdDefaults()) names << row.category;
    return names;
}

}  // namespace

// The rules of the threshold screen that are not widgets: the default table, how a read map is
// completed, row order, totals, the month of the spending query, and typed thresholds.
class TestExpenseThresholds : public QObject {
    Q_OBJECT

private slots:
    void defaultTableSumsToTheFirstUseTotal() {
        // Nothing read and an empty custom list leave just the default table: 34 rows, 12950 in
        // all.
        const ExpenseThresholds first = completeExpenseThresholds({}, QStringList());
        QCOMPARE(first.size(), 34);
        QCOMPARE(first.categories(), expenseThresholdsDefaultNames());
        QCOMPARE(first.categories().first(), u"餐饮"_s);
        QCOMPARE(first.categories().last(), u"AI工具"_s);
        QCOMPARE(first.total(), Money::fromYuan(12950));
        // A default of zero is still a default: 副业 gives Money(), while a category outside the
        // table gives nullopt.
        QCOMPARE(defaultExpenseThreshold(u"副业"_s), std::optional<Money>(Money()));
        QCOMPARE(defaultExpenseThreshold(u"我的类别"_s), std::nullopt);
        QCOMPARE(expenseThresholdIcon(u"汽车"_s), u"time_to_leave"_s);
        // A category without an icon of its own falls back to the label icon.
        QCOMPARE(expenseThresholdIcon(u"我的类别"_s), u"label_outline"_s);
    }

    void readMapIsCompletedInItsOwnOrder() {
        // Read order first, then the missing defaults in table order, then new custom categories.
        const ExpenseThresholds read =
            expenseThresholdsMapOf({{u"我的"_s, "50"}, {u"旧类别"_s, "30"}, {u"交通"_s, "12.5"}});
        // 我的 is a custom category and keeps its 50, 交通 is a default and keeps the 12.5 that was
        // read, 旧类别 is neither and goes. 新增 is custom but was not read, so it is added last with
        // 100.
        const ExpenseThresholds done = completeExpenseThresholds(read, QStringList{u"新增"_s, u"我的"_s});
        QStringList expected{u"我的"_s, u"交通"_s};
        // 交通 already stands in second place because it was read, so it must not come again among
        // the missing defaults.
        for (const QString& name : expenseThresholdsDefaultNames())
            if (name != u"交通") expected << name;
        expected << u"新增"_s;
        QCOMPARE(done.categories(), expected);
        QCOMPARE(done.value(u"交通"_s), std::optional<Money>(expenseThresholdsYuan("12.5")));
        QCOMPARE(done.value(u"我的"_s), std::optional<Money>(expenseThresholdsYuan("50")));
        QCOMPARE(done.value(u"新增"_s), std::optional<Money>(Money::fromYuan(100)));
        // Neither a default nor a custom category any more.
        QVERIFY(!done.contains(u"旧类别"_s));
    }

    void unknownCustomCategoriesDropNothing() {
        // The list could not be read: a save must not lose the custom categories' thresholds.
        const ExpenseThresholds read = expenseThresholdsMapOf({{u"我的"_s, "50"}});
        // nullopt means the custom list is unknown, which differs from an empty list. With an
        // empty list 我的 would be dropped like 旧类别 in the test above.
        const ExpenseThresholds done = completeExpenseThresholds(read, std::nullopt);
        // The 34 defaults plus the one custom category that was read.
        QCOMPARE(done.size(), 35);
        QCOMPARE(done.categories().first(), u"我的"_s);
    }

    void rowsWithSpendingComeFirstLargestFirst() {
        const ExpenseThresholds thresholds = expenseThresholdsMapOf({{u"餐饮"_s, "1500"},
                                                                     {u"交通"_s, "300"},
                                                                     {u"购物"_s, "800"},
                                                                     {u"居住"_s, "2500"},
                                                                     {u"日用"_s, "300"}});
        // 购物 with 200 leads, then 交通 and 日用 with 50 each; 餐饮 has no entry and 居住 has 0, so both
        // follow in map order. The total is 200 + 50 + 50 + 0 = 300, and the 999 of 无阈值 stays out
        // because that category has no threshold.
        const MonthlySpent spent{{u"交通"_s, expenseThresholdsYuan("50")},
                                 {u"购物"_s, expenseThresholdsYuan("200")},
                                 {u"日用"_s, expenseThresholdsYuan("50")},
                                 {u"居住"_s, Money()},
                                 {u"无阈值"_s, expenseThresholdsYuan("999")}};
        // Equal spending keeps map order (交通 before 日用); spending 0 counts as none.
        QCOMPARE(expenseThresholdRowOrder(thresholds, spent),
                 QStringList({u"购物"_s, u"交通"_s, u"日用"_s, u"餐饮"_s, u"居住"_s}));
        // Spending in a category without a threshold is not counted.
        QCOMPARE(totalSpentWithThreshold(thresholds, spent), expenseThresholdsYuan("300"));
    }

    // Both bounds are days of the month itself, from the first to the last, whatever day today is.
    // The label is the month number without a leading zero or a year.
    void monthOfTheSpendingQuery_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("label");
        QTest::newRow("leap February")
            << QDate(2024, 2, 10) << u"2024-02-01"_s << u"2024-02-29"_s << u"2月"_s;
        // Today is the last day of the month, which must not tip the range into March.
        QTest::newRow("February") << QDate(2023, 2, 28) << u"2023-02-01"_s << u"2023-02-28"_s << u"2月"_s;
        QTest::newRow("December") << QDate(2026, 12, 14) << u"2026-12-01"_s << u"2026-12-31"_s << u"12月"_s;
        // Today is the first day, so the start equals today.
        QTest::newRow("April") << QDate(2026, 4, 1) << u"2026-04-01"_s << u"2026-04-30"_s << u"4月"_s;
    }
    void monthOfTheSpendingQuery() {
        QFETCH(QDate, today);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, label);
        QCOMPARE(expenseMonthBounds(today), qMakePair(start, end));
        QCOMPARE(expenseMonthLabel(today), label);
    }

    // Accepted are plain ASCII digits, up to twelve in the whole-number rows, with a point that
    // may lead or trail. What does not fit gives nullopt, so a caller can tell a refused text from
    // a typed zero.
    void typedThresholds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Money>>("value");
        QTest::newRow("decimal") << u"12.5"_s << std::optional<Money>(expenseThresholdsYuan("12.5"));
        QTest::newRow("whole") << u"1500"_s << std::optional<Money>(expenseThresholdsYuan("1500"));
        QTest::newRow("zero") << u"0"_s << std::optional<Money>(Money());
        QTest::newRow("trailing point") << u"12."_s << std::optional<Money>(expenseThresholdsYuan("12"));
        QTest::newRow("leading point") << u".5"_s << std::optional<Money>(expenseThresholdsYuan("0.5"));
        QTest::newRow("twelve digits")
            << u"999999999999"_s << std::optional<Money>(expenseThresholdsYuan("999999999999"));
        // Empty text is no amount, unlike "0" above, which is a threshold of zero.
        QTest::newRow("empty") << QString() << std::optional<Money>();
        QTest::newRow("negative") << u"-3"_s << std::optional<Money>();
        QTest::newRow("letters") << u"abc"_s << std::optional<Money>();
        QTest::newRow("exponent") << u"1e3"_s << std::optional<Money>();
        // The parser does not trim, so surrounding blanks make the text invalid.
        QTest::newRow("blank around") << u" 12 "_s << std::optional<Money>();
        QTest::newRow("lone point") << u"."_s << std::optional<Money>();
        // One digit more than the longest accepted row above.
        QTest::newRow("thirteen digits") << u"1234567890123"_s << std::optional<Money>();
        // Unicode counts these characters as digits, so a check with QChar::isDigit alone would
        // let them through.
        QTest::newRow("full-width digits") << u"１２"_s << std::optional<Money>();
    }
    void typedThresholds() {
        QFETCH(QString, text);
        QFETCH(std::optional<Money>, value);
        QCOMPARE(parseExpenseThresholdInput(text), value);
    }

    void wholeNumbersRoundHalfAwayFromZero() {
        QCOMPARE(expenseThresholdWholeText(expenseThresholdsYuan("1500")), u"1500"_s);
        // Half goes up here; rounding half to even would give 12.
        QCOMPARE(expenseThresholdWholeText(expenseThresholdsYuan("12.5")), u"13"_s);
        QCOMPARE(expenseThresholdWholeText(expenseThresholdsYuan("12.49")), u"12"_s);
        QCOMPARE(expenseThresholdWholeText(Money()), u"0"_s);
    }

    void wireFormKeepsOrderAndWritesDoubles() {
        ExpenseThresholds thresholds = expenseThresholdsMapOf({{u"交通"_s, "300"}, {u"餐饮"_s, "12.5"}});
        // Setting a category again changes its amount but not its place, so 交通 still comes first
        // in the dump below.
        thresholds.set(u"交通"_s, expenseThresholdsYuan("1500"));
        // Whole amounts are written with ".0", so 1500 goes out as a double and not as an integer.
        QCOMPARE(json::dump(expenseThresholdsToJson(thresholds)), u"{\"交通\":1500.0,\"餐饮\":12.5}"_s);
        // Reading back what was written must give the same thresholds.
        QCOMPARE(expenseThresholdsFromJson(expenseThresholdsToJson(thresholds)),
                 std::optional<ExpenseThresholds>(thresholds));
    }

    void onlyObjectsOfNumbersAreThresholds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::newRow("numbers") << u"{\"餐饮\": 1500, \"交通\": 12.5}"_s << true;
        // An object without entries is a valid answer with no thresholds, not a failed read.
        QTest::newRow("empty object") << u"{}"_s << true;
        QTest::newRow("numeric text") << u"{\"餐饮\": \"1500\"}"_s << false;
        QTest::newRow("null") << u"{\"餐饮\": null}"_s << false;
        QTest::newRow("list") << u"[1500]"_s << false;
        // This is valid JSON and a number, but it does not fit into Money, so the read fails
        // instead of clamping it.
        QTest::newRow("beyond the money range") << u"{\"餐饮\": 1e300}"_s << false;
    }
    void onlyObjectsOfNumbersAreThresholds() {
        QFETCH(QString, text);
        QFETCH(bool, read);
        QCOMPARE(expenseThresholdsFromJson(*json::parse(text)).has_value(), read);
    }

    // The category list as the service sends it: is_system 0 or 1, duplicates across ledgers.
    void customCategoriesAreTheUsersOwn_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QStringList>("names");
        // Leaves two names: 宠物 is listed once though it comes twice, and 咖啡 counts as custom
        // because a missing is_system means the user's own. The rows marked 1 or true and the one
        // with an empty name are left out.
        QTest::newRow("service rows") << uR"([{"id":1,"name":"餐饮","type":"expense","is_system":1},
                    {"id":7,"name":"宠物","type":"expense","is_system":0},
                    {"id":9,"name":"宠物","type":"expense","is_system":0},
                    {"id":8,"name":"咖啡","type":"expense"},
                    {"id":3,"name":"","type":"expense","is_system":0},
                    {"id":4,"name":"旧","type":"expense","is_system":true}])"_s
                                      << true << QStringList{u"宠物"_s, u"咖啡"_s};
        // Null is a readable, empty list. An object gives nullopt instead, the value that makes
        // completeExpenseThresholds keep custom thresholds.
        QTest::newRow("null lists nothing") << u"null"_s << true << QStringList();
        QTest::newRow("an object is unreadable") << u"{}"_s << false << QStringList();
    }
    void customCategoriesAreTheUsersOwn() {
        QFETCH(QString, data);
        QFETCH(bool, readable);
        QFETCH(QStringList, names);
        const std::optional<QStringList> read = customExpenseCategoriesFromData(*json::parse(data));
        QCOMPARE(read.has_value(), readable);
        if (read) QCOMPARE(*read, names);
    }

    void monthlySpentReadsTheCategoryStats_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QString>("dining");
        // Three rows give a count of two, since the one with an empty category is skipped.
        QTest::newRow("service rows")
            << uR"([{"category":"餐饮","total":1520.5},{"category":"交通","total":12},{"category":"","total":3}])"_s
            << true << qsizetype(2) << u"1520.5"_s;
        // The category stays in the map with 0, so the count is one and not zero.
        QTest::newRow("null total is nothing spent")
            << uR"([{"category":"餐饮","total":null}])"_s << true << qsizetype(1) << u"0"_s;
        QTest::newRow("null data") << u"null"_s << true << qsizetype(0) << QString();
        // A total sent as text is refused and not converted, even though "12" would parse.
        QTest::newRow("text total") << uR"([{"category":"餐饮","total":"12"}])"_s << false << qsizetype(0)
                                    << QString();
        QTest::newRow("not a list") << uR"({"category":"餐饮"})"_s << false << qsizetype(0) << QString();
    }
    void monthlySpentReadsTheCategoryStats() {
        QFETCH(QString, data);
        QFETCH(bool, readable);
        QFETCH(qsizetype, count);
        QFETCH(QString, dining);
        std::optional<MonthlySpent> spent;
        // The reader reports bad data by throwing, so spent stays empty in that case and is
        // compared with readable below. Another exception type would escape and fail the test.
        try {
            spent = monthlySpentFromData(*json::parse(data));
        } catch (const FormatError&) {
        }
        QCOMPARE(spent.has_value(), readable);
        if (!spent) return;
        QCOMPARE(spent->size(), count);
        // An empty dining column means the row has no dining amount to compare.
        if (!dining.isEmpty()) QCOMPARE(spent->value(u"餐饮"_s), *Money::parse(dining));
    }
};

// The generated .moc file has to be included in this source, because the Q_OBJECT class is defined
// here and not in a header.
MOSS_TEST(TestExpenseThresholds, unit)
#include "test_expense_thresholds.moc"
