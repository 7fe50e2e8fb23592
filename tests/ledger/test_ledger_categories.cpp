/*
 * Checks the preset category tables, the keyword tables that guess a category from a text, and the
 * rule for which names a record may use. Two flags, business and expense, choose one of four
 * tables, and presets and keywords are looked up with the same pair. That ties them together: a
 * guess must be a preset of the table it was made for. Sizes, ends and single rows are pinned,
 * because the order of the rows decides which guess wins.
 */
#include "core/ledger/ledger_categories.h"
#include "support/test_registry.h"

#include <QSet>
#include <QTest>

namespace {

// Copies each name into a QString, so the lists can be compared and searched as ordinary string
// lists.
QStringList ledgerCategoriesNamesOf(std::span<const LedgerCategory> table) {
    QStringList names;
    for (const LedgerCategory& category : table) names.append(category.name.toString());
    return names;
}

}  // namespace

// The preset tables, the keyword tables and the functions over them.
class TestLedgerCategories : public QObject {
    Q_OBJECT

private slots:
    // One row for each of the four flag pairs. Size, first and last name together catch a table
    // that was swapped, cut short or added to.
    void presetTablesByKindAndDirection_data() {
        QTest::addColumn<bool>("business");
        QTest::addColumn<bool>("expense");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("personal expense") << false << true << 35 << "餐饮"
                                          << "AI工具";
        QTest::newRow("personal income") << false << false << 24 << "工资"
                                         << "积分兑换";
        QTest::newRow("business expense") << true << true << 68 << "商品采购"
                                          << "业主提款";
        QTest::newRow("business income") << true << false << 45 << "销售货物"
                                         << "业主投入";
    }
    void presetTablesByKindAndDirection() {
        QFETCH(bool, business);
        QFETCH(bool, expense);
        QFETCH(int, size);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const QStringList names = ledgerCategoriesNamesOf(presetCategories(business, expense));
        QCOMPARE(names.size(), size);
        QCOMPARE(names.first(), first);
        QCOMPARE(names.last(), last);
        // Unique within a table, and never blank.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), size);
        // A name with blanks around it could not be matched by isCategoryAllowed, which trims the
        // name it is given.
        for (const QString& name : names) QCOMPARE(name.trimmed(), name);
    }

    // A name may stand in both kinds, with the icon each gives it.
    void sharedNamesKeepTheirOwnIcons() {
        // Gives an empty text when the name is not in the table, so a renamed preset fails the
        // comparison below.
        const auto iconOf = [](std::span<const LedgerCategory> table, QStringView name) {
            for (const LedgerCategory& category : table)
                if (category.name == name) return QString(category.icon);
            return QString();
        };
        // 二手出售 stands in both income tables but with different icons, so an icon has to be looked
        // up in the table of the ledger's kind and not by name alone.
        QCOMPARE(iconOf(personalIncomeCategories, u"二手出售"), QStringLiteral("sell"));
        QCOMPARE(iconOf(businessIncomeCategories, u"二手出售"), QStringLiteral("replay"));
        QCOMPARE(iconOf(personalIncomeCategories, u"股权分红"), QStringLiteral("savings"));
        QCOMPARE(iconOf(businessIncomeCategories, u"股权分红"), QStringLiteral("pie_chart"));
        QCOMPARE(iconOf(businessExpenseCategories, u"代理记账/审计费"), QStringLiteral("fact_check"));
        QCOMPARE(iconOf(businessIncomeCategories, u"汇兑收益"), QStringLiteral("currency_exchange"));
    }

    // Every keyword row names a preset of its own table, so no row is ever skipped.
    void keywordRowsNamePresetsOfTheirTable() {
        // Goes through all four flag pairs, so each keyword row is checked against the presets of
        // its own table.
        for (const bool business : {false, true}) {
            for (const bool expense : {false, true}) {
                const QStringList presets = ledgerCategoriesNamesOf(presetCategories(business, expense));
                for (const CategoryKeywordRow& row : categoryKeywords(business, expense)) {
                    QVERIFY2(presets.contains(row.category.toString()), qPrintable(row.category.toString()));
                    QVERIFY(!row.keywords().empty());
                }
            }
        }
        // Fixed counts, so that adding or losing a keyword row has to be done on purpose and noted
        // here.
        QCOMPARE(personalExpenseKeywords.size(), size_t(10));
        QCOMPARE(personalIncomeKeywords.size(), size_t(5));
        QCOMPARE(businessIncomeKeywords.size(), size_t(24));
        QCOMPARE(businessExpenseKeywords.size(), size_t(40));
        // The keywords of one row are pinned by their count and their last entry, which would show
        // a list cut at its end.
        QCOMPARE(personalExpenseKeywords[0].keywords().size(), size_t(15));
        QCOMPARE(personalExpenseKeywords[0].keywords().back(), u"糕点");
    }

    // A keyword matches anywhere in the text and with its exact case. The rows are tried in table
    // order and the first hit wins, so several cases below hold two keywords on purpose.
    void guesses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("business");
        QTest::addColumn<bool>("expense");
        QTest::addColumn<QString>("expected");  // "" for none
        // Personal expense.
        QTest::newRow("滴滴出行") << "滴滴出行" << false << true << "交通";
        QTest::newRow("外卖订单") << "外卖订单" << false << true << "餐饮";
        // The text is about a face mask, but it contains 面 and so counts as food. This is how
        // plain substring matching works, and the row pins it.
        QTest::newRow("面膜 hits 面") << "面膜" << false << true << "餐饮";
        // Both words are in the text. 充值 belongs to an earlier row, so the order of the words in
        // the text does not matter.
        QTest::newRow("充值 before 话费") << "话费充值" << false << true << "娱乐";
        // 水果 is the name of a category but not one of the keywords, so it gives no guess. The next
        // row reaches that category through a keyword.
        QTest::newRow("a name is not its own keyword") << "水果" << false << true << "";
        QTest::newRow("鲜果店") << "楼下鲜果店" << false << true << "水果";
        QTest::newRow("ktv is not KTV") << "ktv" << false << true << "";
        QTest::newRow("KTV") << "周末KTV" << false << true << "娱乐";
        QTest::newRow("菜鸟驿站") << "菜鸟驿站取件" << false << true << "快递/物流";
        QTest::newRow("no keyword") << "随便什么" << false << true << "";
        QTest::newRow("trimmed") << "  电费  " << false << true << "水电燃气";
        // Business expense.
        QTest::newRow("saas in lower case") << "saas" << true << true << "";
        // Matches with this spelling only; the row above shows that lower case finds nothing.
        QTest::newRow("SaaS") << "SaaS" << true << true << "软件服务";
        QTest::newRow("平台服务费 goes to 平台佣金") << "平台服务费" << true << true << "平台佣金";
        QTest::newRow("奶茶 for business") << "奶茶" << true << true << "业务招待";
        // The same word gives 业务招待 here and 餐饮 in the next row, because each kind of ledger has
        // its own keyword table.
        QTest::newRow("餐饮 for business") << "餐饮" << true << true << "业务招待";
        QTest::newRow("餐饮 for personal") << "餐饮" << false << true << "餐饮";
        QTest::newRow("增值税") << "缴纳增值税" << true << true << "缴纳税金";
        // The text fits more than one row, and the earlier row decides even if a later one has a
        // longer keyword.
        QTest::newRow("first row wins, not the longest keyword")
            << "员工宿舍房租费" << true << true << "房租";
        // Income.
        QTest::newRow("平台奖励 repeats itself") << "平台奖励" << true << false << "平台奖励";
        QTest::newRow("二手 personal income") << "二手" << false << false << "二手出售";
        QTest::newRow("二手 business income") << "二手" << true << false << "二手出售";
        QTest::newRow("工资代发") << "工资代发" << false << false << "工资";
        QTest::newRow("微信转账") << "微信转账" << false << false << "红包";
        QTest::newRow("收款码到账") << "收款码到账" << true << false << "销售货物";
        // Both words are present and the 补贴 row comes first for a business. In a personal ledger
        // 补贴 is a keyword of 返现/报销, as the next row shows.
        QTest::newRow("补贴 before 返现 for business") << "返现补贴" << true << false << "政府补贴";
        QTest::newRow("补贴 is 返现 for personal") << "补贴" << false << false << "返现/报销";
        // This text gives 交通 as an expense, but the income table has no keyword for it.
        QTest::newRow("expense words in income") << "滴滴出行" << false << false << "";
    }
    void guesses() {
        QFETCH(QString, text);
        QFETCH(bool, business);
        QFETCH(bool, expense);
        QFETCH(QString, expected);
        const std::optional<QString> guess = guessRecordCategory(text, business, expense);
        // No guess and the expected "" compare as equal here, so an empty expectation stands for
        // nullopt.
        QCOMPARE(guess.value_or(QString()), expected);
        // A guess has to be usable in the same ledger and direction, so it must be one of that
        // table's presets.
        if (guess) QVERIFY(ledgerCategoriesNamesOf(presetCategories(business, expense)).contains(*guess));
    }

    void emptyTextGuessesNothing() {
        // Three blank texts with four flag pairs each; text made of tabs and line breaks counts as
        // blank too.
        for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")})
            for (const bool business : {false, true})
                for (const bool expense : {false, true})
                    QVERIFY(!guessRecordCategory(text, business, expense));
    }

    // A name is allowed when, once trimmed, it is a preset of the chosen table or equals a custom
    // entry exactly. The custom entries themselves are not trimmed.
    void allowedCategories_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("custom");
        QTest::addColumn<bool>("business");
        QTest::addColumn<bool>("expense");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("padded preset") << " 餐饮 " << QStringList{} << false << true << true;
        QTest::newRow("personal preset in a business ledger")
            << "餐饮" << QStringList{} << true << true << false;
        // 餐饮 is a personal preset for expenses only, so the direction has to fit as well as the
        // kind of ledger.
        QTest::newRow("expense preset as income") << "餐饮" << QStringList{} << false << false << false;
        QTest::newRow("business income preset") << "业主投入" << QStringList{} << true << false << true;
        // An empty name is refused even though the custom list contains an empty entry; the next
        // row does the same with blanks.
        QTest::newRow("empty") << "" << QStringList{""} << false << true << false;
        QTest::newRow("blank") << "  " << QStringList{"  "} << false << true << false;
        QTest::newRow("custom, personal expense") << "猫粮" << QStringList{"猫粮"} << false << true << true;
        QTest::newRow("custom, business income") << "猫粮" << QStringList{"猫粮"} << true << false << true;
        // The custom entry ends in a blank and is compared as it is, so the clean name does not
        // match it.
        QTest::newRow("custom with a trailing blank")
            << "猫粮" << QStringList{"猫粮 "} << false << true << false;
        // Only the name is trimmed: " 猫粮 " becomes 猫粮 and then equals the custom entry.
        QTest::newRow("padded name, exact custom") << " 猫粮 " << QStringList{"猫粮"} << true << true << true;
        // Custom names are compared with their case, just as keywords are.
        QTest::newRow("case counts") << "saas" << QStringList{"SaaS"} << true << true << false;
    }
    void allowedCategories() {
        QFETCH(QString, name);
        QFETCH(QStringList, custom);
        QFETCH(bool, business);
        QFETCH(bool, expense);
        QFETCH(bool, allowed);
        QCOMPARE(isCategoryAllowed(name, custom, business, expense), allowed);
    }

    void allPresetLabels() {
        const QStringList income = allPresetIncomeLabels();
        // The two income tables have 24 and 45 names, 69 together. Names that stand in both are
        // listed once, and the 56 left mean that 13 are shared.
        QCOMPARE(income.size(), 56);
        QCOMPARE(income.mid(0, 3), QStringList({"工资", "兼职", "劳务报酬"}));
        // Index 24 comes right after the 24 personal names, so the business names follow the
        // personal ones.
        QCOMPARE(income[24], QStringLiteral("销售货物"));
        QCOMPARE(QSet<QString>(income.begin(), income.end()).size(), 56);

        const QStringList expense = allPresetExpenseLabels();
        // From 35 personal and 68 business names, 103 in all, 6 are shared and 97 remain.
        QCOMPARE(expense.size(), 97);
        QCOMPARE(expense[35], QStringLiteral("商品采购"));
        QCOMPARE(expense.count(QStringLiteral("房租")), 1);
        // 房租 is a preset of both kinds. It keeps its place among the first 35, the personal names,
        // and the business one is not added again.
        QCOMPARE(expense.indexOf(QStringLiteral("房租")), 28);
        QCOMPARE(QSet<QString>(expense.begin(), expense.end()).size(), 97);
    }
};

MOSS_TEST(TestLedgerCategories, unit)
#include "test_ledger_categories.moc"
