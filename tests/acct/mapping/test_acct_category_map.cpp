/*
 * Checks, without a window or a service, the functions that turn category names, mapping rows and
 * the subject chart into the page's texts, and the one that edits the rows. Names and rows are
 * first joined into entries for one direction; an entry and the chart then give a tile, while the
 * AI texts are made from a row directly. Functions ending in _data supply the cases for the test
 * of the same name, which runs once for each.
 */
#include "base/ledger_categories.h"
#include "core/acct/mapping/acct_category_map_wire.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Json acctCategoryMapJ(const char* text) {
    return Json::parse(text);
}

// The chart for the tile and detail tests. 153 is present but inactive, and 999 is left out of it,
// which gives two ways for a code to be unusable. Subjects without is_active count as active.
const char* kAcctCategoryMapSubjects = R"([
    {"code":"504","name":"营业费用"},{"code":"101","name":"现金"},{"code":"102","name":"银行存款"},
    {"code":"501","name":"营业收入"},{"code":"521","name":"税后列支费用"},
    {"code":"153","name":"固定资产清理","is_active":false}])";

// Marks system entries with a star, so that one list comparison checks order and source together.
QStringList names(const QList<AcctCategoryEntry>& entries) {
    QStringList out;
    for (const AcctCategoryEntry& e : entries) out.append(e.name + (e.isSystem ? u"*"_s : QString()));
    return out;
}

}  // namespace

// The mapping page's pure parts: its entries, the words of a tile, the AI tooltip and detail, and
// the section headers.
class TestAcctCategoryMap : public QObject {
    Q_OBJECT

private slots:
    void entriesPresetsFirstThenCustomSorted() {
        // 房租 has a row in each direction with different codes, so a lookup by name alone would
        // give one of the two sections the wrong subject.
        const Json rows = acctCategoryMapJ(R"([{"category":"房租","is_expense":1,"subject_code":"504"},
                                {"category":"房租","is_expense":0,"subject_code":"102"},
                                {"category":"乙","subject_code":"521"}])");
        const QList<AcctCustomCategory> custom{{u"乙"_s, true}, {u"收租"_s, false}, {u"甲"_s, true}};
        // Presets keep the order they are passed in and custom names follow. 收租 is left out here
        // because it is an income category.
        const QList<AcctCategoryEntry> expense =
            acctCategoryEntries({u"房租"_s, u"工资"_s}, custom, rows, true);
        QCOMPARE(names(expense), QStringList({"房租*", "工资*", "乙", "甲"}));
        QCOMPARE(json::text(expense[0].row.value(), "subject_code"), u"504"_s);
        // A category without a row still gets an entry, with an empty optional, so the page can
        // list it as not yet configured.
        QVERIFY(!expense[1].row);
        QCOMPARE(json::text(expense[2].row.value(), "subject_code"), u"521"_s);  // absent is_expense: expense
        const QList<AcctCategoryEntry> income = acctCategoryEntries({u"房租"_s}, custom, rows, false);
        QCOMPARE(names(income), QStringList({"房租*", "收租"}));
        QCOMPARE(json::text(income[0].row.value(), "subject_code"), u"102"_s);
    }

    void customCategoriesDropPresetsAndRepeats() {
        // A custom category with a preset's name is dropped whatever its direction, which is why
        // the set mixes both.
        const QSet<QString> presets{u"餐饮"_s, u"工资"_s};  // of either direction
        // Of nine items two remain. " 打印 " is trimmed and makes the next one a repeat, while the
        // income 打印 counts as a different category. The others fall out as preset names, a system
        // row, an empty name, a missing type and an item that is not an object.
        const Json data = acctCategoryMapJ(R"([
            {"name":" 打印 ","type":"expense"},{"name":"打印","type":"expense"},
            {"name":"打印","type":"income"},{"name":"餐饮","type":"expense"},
            {"name":"工资","type":"expense"},{"name":"系统","type":"expense","is_system":1},
            {"name":"","type":"expense"},{"name":"无类型"},"not an object"])");
        const QList<AcctCustomCategory> custom = acctCustomCategoriesOf(data, presets);
        QCOMPARE(custom, (QList<AcctCustomCategory>{{u"打印"_s, true}, {u"打印"_s, false}}));
        // The names must come as a bare array; an object wrapping a list gives no categories.
        QVERIFY(acctCustomCategoriesOf(acctCategoryMapJ(R"({"list":[]})"), presets).isEmpty());
    }

    void presetNamesInTableOrder() {
        // The first argument picks the business or personal tables, the second expense or income.
        // Comparing with the tables themselves keeps the test valid when categories are added to
        // them.
        const QStringList names = acctPresetCategoryNames(true, true);
        QCOMPARE(names.size(), qsizetype(businessExpenseCategories.size()));
        QCOMPARE(names.first(), businessExpenseCategories.front().name.toString());
        QCOMPARE(acctPresetCategoryNames(false, false).last(),
                 personalIncomeCategories.back().name.toString());
    }

    // An empty row text means the entry has no row at all. The tone -1 marks a tile that is not
    // mapped, where no tax tone applies.
    void tileTexts_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("system");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("tone");
        QTest::addColumn<bool>("inactive");
        const int unmapped = -1;
        QTest::newRow("no row") << "" << true
                                << QStringList({"借 —", "贷 —", "类别来源：系统预置",
                                                "尚未配置映射：点本行选择借方与贷方科目"})
                                << unmapped << false;
        // With one code given the tile counts as mapped, and the missing side is left bare instead
        // of showing the dash of an unmapped tile. The tax text comes from subject 504, since
        // nothing is set by hand.
        QTest::newRow("debit only") << R"({"subject_code":"504"})" << false
                                    << QStringList({"借 504 营业费用", "贷", "类别来源：用户自定义",
                                                    "能否税前扣除：可税前扣除"})
                                    << int(AcctTaxTone::deductible) << false;
        // Rows may also name their subjects debit_subject and credit_subject; these must give the
        // same lines as subject_code and counter_subject_code.
        QTest::newRow("older keys") << R"({"debit_subject":"521","credit_subject":"101"})" << true
                                    << QStringList({"借 521 税后列支费用", "贷 101 现金",
                                                    "类别来源：系统预置",
                                                    "能否税前扣除：税后列支（不得税前扣除）"})
                                    << int(AcctTaxTone::nonDeductible) << false;
        // The setting is trimmed and takes precedence over the result from the subject: 504 alone
        // gives 可税前扣除, as in the debit only case. The suffix （手动设定） tells the two sources apart.
        QTest::newRow("manual limited")
            << R"({"subject_code":"504","counter_subject_code":"101","tax_deductibility":" limited "})"
            << true
            << QStringList({"借 504 营业费用", "贷 101 现金", "类别来源：系统预置",
                            "能否税前扣除：限额扣除（年度按税法限额调整）（手动设定）"})
            << int(AcctTaxTone::limited) << false;
        QTest::newRow("income no impact")
            << R"({"is_expense":0,"subject_code":"102","counter_subject_code":"501"})" << true
            << QStringList(
                   {"借 102 银行存款", "贷 501 营业收入", "类别来源：系统预置", "能否税前扣除：不影响损益"})
            << int(AcctTaxTone::neutral) << false;
        // A disabled subject keeps its name on the tile, and the note asks the user to choose
        // another.
        QTest::newRow("disabled subject") << R"({"subject_code":"153","counter_subject_code":"101"})" << true
                                          << QStringList({"借 153 固定资产清理", "贷 101 现金",
                                                          "类别来源：系统预置", "能否税前扣除：不影响损益"})
                                          << int(AcctTaxTone::neutral) << true;
        // 999 has no name to show, so the bare code stands and the note appears. The credit code
        // is a JSON number here and must still match the chart's text "101".
        QTest::newRow("code not in the chart")
            << R"({"subject_code":"999","counter_subject_code":101})" << true
            << QStringList({"借 999", "贷 101 现金", "类别来源：系统预置", "能否税前扣除：不影响损益"})
            << int(AcctTaxTone::neutral) << true;
    }
    void tileTexts() {
        QFETCH(QString, row);
        QFETCH(bool, system);
        QFETCH(QStringList, lines);
        QFETCH(int, tone);
        QFETCH(bool, inactive);
        // The entry is built as an expense in each case, including the income one, where only the
        // row's JSON carries is_expense 0.
        AcctCategoryEntry entry{u"房租"_s, true, system, std::nullopt};
        if (!row.isEmpty()) entry.row = Json::parse(row.toStdString());
        const AcctCategoryTile tile = acctCategoryTileOf(entry, acctCategoryMapJ(kAcctCategoryMapSubjects));
        QCOMPARE(QStringList({tile.debitLine, tile.creditLine, tile.sourceLine, tile.statusLine}), lines);
        // The tone of an unmapped tile is not compared; -1 stands in for it on both sides.
        QCOMPARE(tile.mapped ? int(tile.statusTone) : -1, tone);
        QCOMPARE(!tile.inactiveNote.isEmpty(), inactive);
        if (inactive)
            QCOMPARE(
                tile.inactiveNote,
                u"提示：上述科目已停用或不存在，请点本行改选科目，或到「会计科目」页把该科目“再次启用”。"_s);
        // Without a chart nothing counts as disabled.
        QVERIFY(acctCategoryTileOf(entry, Json::array()).inactiveNote.isEmpty());
    }

    void aiTooltip_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("tooltip");
        // One character more than the tooltip shows, so the reason is cut to 40 characters and
        // followed by an ellipsis.
        const QString reason41 = QString(41, QChar(u'因'));
        // 0.856 is 85.6 percent and rounds to 86%. The two regulations appear under short names,
        // and the third basis does not appear.
        QTest::newRow("41-character reason, 0.856, two bases")
            << QString(R"({"ai_reason":"%1","ai_confidence":0.856,
                          "ai_basis":["个体工商户建账管理暂行办法","个体工商户会计制度","第三条"]})")
                   .arg(reason41)
            << QString(40, QChar(u'因')).prepend(u"AI 判定｜"_s) +
                   u"…｜置信度 86%｜依据：17号令；财会字〔1997〕19号｜点击查看详情"_s;
        // A zero confidence and an empty basis drop their whole segment, so the tooltip never
        // reads 0% here.
        QTest::newRow("no basis, zero confidence")
            << R"({"ai_reason":"房租","ai_confidence":0,"ai_basis":[]})"
            << "AI 判定｜房租｜点击查看详情";
        // Confidence must be a JSON number and the basis a JSON array; text that merely looks like
        // them is ignored, not converted.
        QTest::newRow("confidence as text is none") << R"({"ai_confidence":"0.9","ai_basis":"[]"})"
                                                    << "AI 判定｜点击查看详情";
    }
    void aiTooltip() {
        QFETCH(QString, row);
        QFETCH(QString, tooltip);
        QCOMPARE(acctMappingAiTooltip(Json::parse(row.toStdString())), tooltip);
    }

    // Unlike the tooltip, the detail gives the reason in full, all 41 characters. The blank basis
    // is dropped before numbering, so 乙 becomes 2 and not 3. 999 is not in the chart and appears
    // as a bare code.
    void aiDetail() {
        const QString reason41 = QString(41, QChar(u'因'));
        const Json row =
            Json::parse(QString(R"({"category":"房租","subject_code":"504","counter_subject_code":"999",
            "ai_reason":"%1","ai_confidence":0.856,"ai_basis":["甲","","乙"]})")
                            .arg(reason41)
                            .toStdString());
        const AcctAiDetailTexts texts = acctMappingAiDetail(row, acctCategoryMapJ(kAcctCategoryMapSubjects));
        QCOMPARE(texts.title, u"AI 判定详情：房租"_s);
        QCOMPARE(texts.subjects, u"借 504 营业费用　贷 999"_s);
        QCOMPARE(texts.reason, u"判定理由："_s + reason41);
        QCOMPARE(texts.confidence, u"置信度：86%"_s);
        QCOMPARE(texts.basis, QStringList({"1. 甲", "2. 乙"}));
        // A row without codes shows a dash on both sides. The other texts stay empty, without a
        // label that has nothing after it.
        const AcctAiDetailTexts bare = acctMappingAiDetail(acctCategoryMapJ(R"({"category":"x"})"),
                                                           acctCategoryMapJ(kAcctCategoryMapSubjects));
        QCOMPARE(bare.subjects, u"借 —　贷 —"_s);
        QVERIFY(bare.reason.isEmpty() && bare.confidence.isEmpty() && bare.basis.isEmpty());
    }

    // A row as the map answer sends it: the tile knows it has a row and carries the badge's tooltip.
    void tileOfAServiceRow() {
        const Json row = acctCategoryMapJ(R"({"category":"房租","is_expense":1,"subject_code":"504",
            "counter_subject_code":"101","auto_post":0,"tax_deductibility":"","is_ai":1,"ai_source":"ai",
            "ai_reason":"经营场所租金","ai_confidence":0.9,"ai_basis":["个体工商户会计制度"]})");
        const AcctCategoryTile tile =
            acctCategoryTileOf({u"房租"_s, true, true, row}, acctCategoryMapJ(kAcctCategoryMapSubjects));
        QVERIFY(tile.hasRow && tile.isAi && tile.mapped);
        QCOMPARE(tile.aiTooltip, acctMappingAiTooltip(row));
        QVERIFY(tile.aiTooltip.startsWith(u"AI 判定｜经营场所租金｜置信度 90%"_s));
        // Works on a copy and changes only the two marks. The reason, confidence and basis are
        // still in the row, yet the tooltip must be empty: having an AI reason is not enough to
        // make a tile an AI one.
        Json rules = row;
        rules["is_ai"] = 0;
        rules["ai_source"] = "rules";
        const AcctCategoryTile plain =
            acctCategoryTileOf({u"房租"_s, true, true, rules}, acctCategoryMapJ(kAcctCategoryMapSubjects));
        QVERIFY(plain.hasRow && !plain.isAi && plain.aiTooltip.isEmpty());
        // No row at all, as opposed to a row without AI marks: hasRow is what separates the two.
        const AcctCategoryTile none =
            acctCategoryTileOf({u"房租"_s, true, true, std::nullopt}, Json::array());
        QVERIFY(!none.hasRow && none.aiTooltip.isEmpty());
    }

    // Typed edits over the rows the map answer sends: only the category and direction named change,
    // every other key and row stays.
    void applyEdit_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("expected");
        // The kind passes through the data table as an int and is cast back in applyEdit().
        const auto k = [](AcctMapEdit::Kind kind) { return int(kind); };
        // The expense row goes from 504/101 to 521/102 and takes the new tax setting. auto_post
        // stays 1 and the AI keys remain, since the edit carries no values for them. The income
        // row of the same name is untouched.
        QTest::newRow("set keeps the AI marks and auto_post")
            << k(AcctMapEdit::Kind::set) << u"房租"_s << true
            << uR"([{"category":"房租","is_expense":1,"subject_code":"521","counter_subject_code":"102","auto_post":1,"tax_deductibility":"non_deductible","is_ai":1,"ai_reason":"租金"},{"category":"房租","is_expense":0,"subject_code":"102","counter_subject_code":"501","auto_post":0,"tax_deductibility":""}])"_s;
        // 打印 has no row to change, so set adds one at the end with auto_post 0 and no AI keys.
        QTest::newRow("set of a direction without a row appends one")
            << k(AcctMapEdit::Kind::set) << u"打印"_s << true
            << uR"([{"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101","auto_post":1,"tax_deductibility":"","is_ai":1,"ai_reason":"租金"},{"category":"房租","is_expense":0,"subject_code":"102","counter_subject_code":"501","auto_post":0,"tax_deductibility":""},{"category":"打印","is_expense":1,"subject_code":"521","counter_subject_code":"102","auto_post":0,"tax_deductibility":"non_deductible"}])"_s;
        // Remove goes by category and direction only; the subject codes in the edit play no part.
        // The expense row of the same name stays.
        QTest::newRow("remove drops only that direction")
            << k(AcctMapEdit::Kind::remove) << u"房租"_s << false
            << uR"([{"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101","auto_post":1,"tax_deductibility":"","is_ai":1,"ai_reason":"租金"}])"_s;
        QTest::newRow("add appends the six keys")
            << k(AcctMapEdit::Kind::add) << u"收租"_s << false
            << uR"([{"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101","auto_post":1,"tax_deductibility":"","is_ai":1,"ai_reason":"租金"},{"category":"房租","is_expense":0,"subject_code":"102","counter_subject_code":"501","auto_post":0,"tax_deductibility":""},{"category":"收租","is_expense":0,"subject_code":"521","counter_subject_code":"102","auto_post":0,"tax_deductibility":"non_deductible"}])"_s;
    }
    void applyEdit() {
        QFETCH(int, kind);
        QFETCH(QString, category);
        QFETCH(bool, isExpense);
        QFETCH(QString, expected);
        const Json rows = acctCategoryMapJ(
            R"([{"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101","auto_post":1,"tax_deductibility":"","is_ai":1,"ai_reason":"租金"},
                {"category":"房租","is_expense":0,"subject_code":"102","counter_subject_code":"501","auto_post":0,"tax_deductibility":""}])");
        // The same values serve each case. The blanks around 521 and after 102 are there on
        // purpose: the expected rows hold the trimmed codes.
        const AcctMapEdit edit{AcctMapEdit::Kind(kind),
                               {category, isExpense, u" 521 "_s, u"102 "_s, u"non_deductible"_s}};
        // Both sides are dumped from parsed JSON, so spacing in the expected text does not matter,
        // while a number and a text of the same digits still differ.
        QCOMPARE(QString::fromStdString(acctMapApplyEdit(rows, edit).dump()),
                 QString::fromStdString(Json::parse(expected.toStdString()).dump()));
    }

    void sectionHeaderCounts() {
        // The row of a is an empty object, yet only b and c count as not configured: the header
        // asks whether a row exists, not whether it names subjects.
        const QList<AcctCategoryEntry> entries{{u"a"_s, true, true, acctCategoryMapJ("{}")},
                                               {u"b"_s, true, true, std::nullopt},
                                               {u"c"_s, true, false, std::nullopt}};
        const AcctSectionHeader header = acctCategorySectionHeader(u"支出类别"_s, entries);
        QCOMPARE(header.title, u"支出类别（共 3 个：系统预置 2 · 用户自定义 1）"_s);
        QCOMPARE(header.note, u"其中 2 个类别尚未配置映射，点对应行即可配置"_s);
        // With no category left to configure the note is empty.
        QVERIFY(acctCategorySectionHeader(u"收入类别"_s, {entries[0]}).note.isEmpty());
    }
};

MOSS_TEST(TestAcctCategoryMap, unit)
#include "test_acct_category_map.moc"
