/*
 * Checks the helpers that key, replace, append and remove rows of a category-to-subject map held
 * as a JSON array, and the rule that turns a tax setting and a subject code into a kind. The row
 * key ties the map tests together: keys() fixes how category and direction become one string, and
 * the upsert and removal tests expect matching by that same key. The map helpers must hand back a
 * new array and leave their input alone, so two tests keep a copy of the rows and compare it at
 * the end. Results are compared as whole JSON values, so a lost or extra field fails as well.
 */
#include "core/acct/mapping/acct_mapping_rows.h"
#include "core/acct/reports/acct_tax_deductibility.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

Json acctMappingRowsJ(const char* text) {
    return Json::parse(text);
}

// The three values are, in order, the subject, the counter subject and the tax kind. In the upsert
// tests 504 lands in "subject_code", 102 in "counter_subject_code" and "deductible" in
// "tax_deductibility".
const AcctMappingSubjects kRent{QStringLiteral("504"), QStringLiteral("102"), QStringLiteral("deductible")};

}  // namespace

// Replacing and removing one row of a category-to-subject map, and the tax-deductibility kinds.
class TestAcctMappingRows : public QObject {
    Q_OBJECT

private slots:
    // The key is the category, a bar, and "true" for an expense or "false" for income. Among these
    // cases only a numeric zero gives "false".
    void keys_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("key");
        QTest::newRow("expense 1") << QByteArray(R"({"category":"餐饮","is_expense":1})") << "餐饮|true";
        QTest::newRow("income 0") << QByteArray(R"({"category":"餐饮","is_expense":0})") << "餐饮|false";
        // A zero stored as 0.0 still means income, so the flag is judged by its numeric value and
        // not by being an integer.
        QTest::newRow("income 0.0") << QByteArray(R"({"category":"餐饮","is_expense":0.0})") << "餐饮|false";
        // JSON false and the text "0" are not numbers, so both land on the expense side. The
        // upsert and removal tests below depend on this.
        QTest::newRow("false is not the number 0")
            << QByteArray(R"({"category":"餐饮","is_expense":false})") << "餐饮|true";
        QTest::newRow("text 0 is not the number 0")
            << QByteArray(R"({"category":"餐饮","is_expense":"0"})") << "餐饮|true";
        QTest::newRow("missing flag") << QByteArray(R"({"category":"餐饮"})") << "餐饮|true";
        QTest::newRow("padding kept") << QByteArray(R"({"category":" 餐饮","is_expense":1})") << " 餐饮|true";
        QTest::newRow("no category") << QByteArray(R"({"is_expense":0})") << "|false";
    }
    void keys() {
        // The row is carried as bytes so that its UTF-8 text reaches the parser without a detour
        // through QString.
        QFETCH(QByteArray, row);
        QFETCH(QString, key);
        QCOMPARE(acctMappingRowKey(Json::parse(row.toStdString())), key);
    }

    // Every row of that category and direction gets the codes and the kind; all else stays.
    void upsertReplacesEveryRowOfTheKey() {
        // Rows one and three share the key "房租|true", because is_expense is 1 in one and JSON
        // false in the other. The second row has another key, and the string "junk" checks that an
        // element which is no object is passed over.
        const Json rows = acctMappingRowsJ(R"([
            {"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101","auto_post":1,
             "tax_deductibility":"","is_ai":1,"ai_source":"ai"},
            {"category":"货款","is_expense":0,"subject_code":"101","counter_subject_code":"501"},
            {"category":"房租","is_expense":false,"subject_code":"521","counter_subject_code":"101","auto_post":0},
            "junk"
        ])");
        const Json before = rows;
        const Json updated =
            acctMappingUpsertRow(rows, acctMappingRowsJ(R"({"category":"房租","is_expense":true})"), kRent);
        // Both matching rows take 504, 102 and "deductible", and the third gains a tax field it
        // did not have. Each keeps its own auto_post (1 and 0) and its stored is_expense, so the
        // incoming true overwrites neither.
        QCOMPARE(updated, acctMappingRowsJ(R"([
            {"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"102","auto_post":1,
             "tax_deductibility":"deductible","is_ai":1,"ai_source":"ai"},
            {"category":"货款","is_expense":0,"subject_code":"101","counter_subject_code":"501"},
            {"category":"房租","is_expense":false,"subject_code":"504","counter_subject_code":"102","auto_post":0,
             "tax_deductibility":"deductible"},
            "junk"
        ])"));
        QCOMPARE(rows, before);
    }

    // Each row is added to a list that holds only "餐饮|true", so a case passes only when its key
    // differs from that one.
    void upsertAppendsANewRow_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QByteArray>("appended");
        QTest::newRow("auto_post 0 when missing")
            << QByteArray(R"({"category":"房租","is_expense":1})")
            << QByteArray(
                   R"({"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"102",
                              "auto_post":0,"tax_deductibility":"deductible"})");
        // A null auto_post counts as missing and becomes 0, while a field the helper has no use
        // for, here "note", is carried along.
        QTest::newRow("auto_post 0 when null")
            << QByteArray(R"({"category":"房租","is_expense":1,"auto_post":null,"note":"x"})")
            << QByteArray(R"({"category":"房租","is_expense":1,"auto_post":0,"note":"x","subject_code":"504",
                              "counter_subject_code":"102","tax_deductibility":"deductible"})");
        QTest::newRow("the row's own auto_post")
            << QByteArray(R"({"category":"房租","is_expense":1,"auto_post":1})")
            << QByteArray(R"({"category":"房租","is_expense":1,"auto_post":1,"subject_code":"504",
                              "counter_subject_code":"102","tax_deductibility":"deductible"})");
        // A padded category is another category: " 餐饮" never matches "餐饮".
        QTest::newRow("padded category")
            << QByteArray(R"({"category":" 餐饮","is_expense":1})")
            << QByteArray(
                   R"({"category":" 餐饮","is_expense":1,"subject_code":"504","counter_subject_code":"102",
                              "auto_post":0,"tax_deductibility":"deductible"})");
        // The category is the same, but 0 makes the key "餐饮|false", so the expense row stays and a
        // second row is added.
        QTest::newRow("income row of an expense category")
            << QByteArray(R"({"category":"餐饮","is_expense":0})")
            << QByteArray(
                   R"({"category":"餐饮","is_expense":0,"subject_code":"504","counter_subject_code":"102",
                              "auto_post":0,"tax_deductibility":"deductible"})");
    }
    void upsertAppendsANewRow() {
        QFETCH(QByteArray, row);
        QFETCH(QByteArray, appended);
        const Json rows = acctMappingRowsJ(
            R"([{"category":"餐饮","is_expense":1,"subject_code":"504","counter_subject_code":"101"}])");
        const Json updated = acctMappingUpsertRow(rows, Json::parse(row.toStdString()), kRent);
        // QCOMPARE leaves the function on a mismatch, so checking the size first keeps updated[1]
        // from being read when nothing was appended.
        QCOMPARE(updated.size(), size_t(2));
        QCOMPARE(updated[0], rows[0]);
        QCOMPARE(updated[1], Json::parse(appended.toStdString()));
    }

    // A null map is treated as an empty list. The subjects left out of the initializer are written
    // as empty strings, and is_expense is not added when the incoming row has none.
    void upsertIntoNothing() {
        const Json updated =
            acctMappingUpsertRow(Json(), acctMappingRowsJ(R"({"category":"房租"})"), {.subjectCode = "504"});
        QCOMPARE(updated,
                 acctMappingRowsJ(
                     R"([{"category":"房租","subject_code":"504","counter_subject_code":"","auto_post":0,
                                 "tax_deductibility":""}])"));
    }

    void removeTakesEveryRowOfTheKey() {
        const Json rows = acctMappingRowsJ(R"([
            {"category":"房租","is_expense":1,"subject_code":"504"},
            {"category":"房租","is_expense":0,"subject_code":"101"},
            {"category":" 房租","is_expense":1},
            {"category":"房租","is_expense":true,"subject_code":"521"},
            "junk"
        ])");
        const Json before = rows;
        // With JSON false the key is "房租|true", so the rows flagged 1 and true go and the row
        // flagged 0 stays. The padded " 房租" is a category of its own and survives too.
        QCOMPARE(
            acctMappingRemoveRow(rows, acctMappingRowsJ(R"({"category":"房租","is_expense":false})")),
            acctMappingRowsJ(
                R"([{"category":"房租","is_expense":0,"subject_code":"101"},{"category":" 房租","is_expense":1},"junk"])"));
        // The numeric 0 does the opposite: it takes out just the second row and leaves both
        // expense rows in their order.
        QCOMPARE(
            acctMappingRemoveRow(rows, acctMappingRowsJ(R"({"category":"房租","is_expense":0})")),
            acctMappingRowsJ(
                R"([{"category":"房租","is_expense":1,"subject_code":"504"},{"category":" 房租","is_expense":1},
                       {"category":"房租","is_expense":true,"subject_code":"521"},"junk"])"));
        QCOMPARE(rows, before);
        // Removing from a null map yields an empty array rather than null, so callers get a list
        // either way.
        QCOMPARE(acctMappingRemoveRow(Json(), acctMappingRowsJ(R"({"category":"房租"})")), Json::array());
    }

    // A recognised setting decides the kind and counts as manual; with anything else the kind
    // follows the subject code and the manual flag is false.
    void taxKinds_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("manual");
        QTest::newRow("padded limited") << " limited "
                                        << "504"
                                        << "limited" << true;
        QTest::newRow("no_impact chosen") << "no_impact"
                                          << "504"
                                          << "no_impact" << true;
        QTest::newRow("non_deductible chosen") << "non_deductible"
                                               << "504"
                                               << "non_deductible" << true;
        // Subject 521 would give "non_deductible" by itself, as the next case shows, so this
        // proves that the setting wins over the subject.
        QTest::newRow("deductible chosen") << "deductible"
                                           << "521"
                                           << "deductible" << true;
        QTest::newRow("unknown setting, 521") << "unknown"
                                              << "521"
                                              << "non_deductible" << false;
        QTest::newRow("auto, 504") << "auto"
                                   << "504"
                                   << "deductible" << false;
        QTest::newRow("empty, 502") << ""
                                    << "502"
                                    << "deductible" << false;
        QTest::newRow("empty, 503") << ""
                                    << "503"
                                    << "deductible" << false;
        QTest::newRow("empty, 601") << ""
                                    << "601"
                                    << "no_impact" << false;
        // The setting is trimmed but the subject code is not: " 521" misses the rule for 521 and
        // ends as "no_impact".
        QTest::newRow("subject code is not trimmed") << ""
                                                     << " 521"
                                                     << "no_impact" << false;
        QTest::newRow("case matters") << "LIMITED"
                                      << "521"
                                      << "non_deductible" << false;
    }
    void taxKinds() {
        QFETCH(QString, setting);
        QFETCH(QString, subject);
        QFETCH(QString, kind);
        QFETCH(bool, manual);
        QCOMPARE(acctTaxDeductibilityKind(setting, subject), kind);
        QCOMPARE(acctTaxDeductibilityIsManual(setting), manual);
    }

    void taxLabelsInOrder() {
        QStringList kinds;
        QStringList labels;
        for (const AcctTaxDeductibilityLabel& entry : kAcctTaxDeductibilityLabels) {
            kinds.append(entry.kind);
            labels.append(entry.label);
        }
        // The order is part of the check. The empty kind comes first and carries the label for the
        // automatic default, matching the empty setting in the cases above.
        QCOMPARE(kinds, QStringList({"", "deductible", "non_deductible", "limited", "no_impact"}));
        QCOMPARE(labels, QStringList({"按科目自动判定（默认）", "可税前扣除", "不得税前扣除（税后列支）",
                                      "限额扣除（年度按税法限额调整）", "不影响损益"}));
    }
};

// The class sits in a .cpp file and uses Q_OBJECT, so the .moc include has to come after it; QTest
// finds the private slots through that meta-object code.
MOSS_TEST(TestAcctMappingRows, unit)
#include "test_acct_mapping_rows.moc"
