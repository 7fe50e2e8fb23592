/*
 * Feeds small JSON charts and single codes to the subject functions and compares the results,
 * mostly as blank-separated strings, with no service or window involved. Tree order and dropdown
 * choices are each checked twice, once over the JSON rows and once over the subjects read into
 * typed form, so both forms have to change together. The slots for coding rules take their cases
 * from the _data slot of the same name. No state is shared between slots, so their order does not
 * matter.
 */
#include "core/acct/subjects/acct_subject_chart_wire.h"
#include "core/acct/subjects/acct_subject_tree_wire.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Joined with blanks by the caller, the list checks order, count and duplicates in one comparison.
QStringList acctSubjectTreeCodesOf(const Json& rows) {
    QStringList codes;
    for (const Json& row : rows) codes.append(json::text(row, "code"));
    return codes;
}

// Skipping empty parts makes an empty string an empty set, and lets a list start with a blank, as
// the one built for the "all 99 used" case does.
QSet<QString> codeSet(const QString& spaced) {
    QSet<QString> set;
    for (const QString& code : spaced.split(u' ', Qt::SkipEmptyParts)) set.insert(code);
    return set;
}

}  // namespace

// The chart read as a tree, the coding rules of new subjects, money and built-in subjects.
class TestAcctSubjectTree : public QObject {
    Q_OBJECT

private slots:
    void treeOrder_data() {
        QTest::addColumn<QByteArray>("subjects");
        QTest::addColumn<QString>("order");
        // 10102 is listed before 10101 but comes out after it: siblings are sorted by code, not by
        // list position.
        QTest::newRow("children sorted under their parent")
            << QByteArray(R"([{"code":"101"},{"code":"10102","parent_code":"101"},
                             {"code":"10101","parent_code":"101"},{"code":"102","parent_code":""}])")
            << "101 10101 10102 102";
        // Roots keep their list order, so 102 stays ahead of 101, while each subtree is finished
        // before the next root starts.
        QTest::newRow("grandchildren depth first")
            << QByteArray(R"([{"code":"102"},{"code":"10201","parent_code":"102"},{"code":"101"},
                             {"code":"1010101","parent_code":"10101"},{"code":"10101","parent_code":"101"},
                             {"code":"10202","parent_code":"102"}])")
            << "102 10201 10202 101 10101 1010101";
        // 888 is not in the list, so 88801 is no root and is not dropped either: it moves behind
        // 101 and 102 and still brings its own child along.
        QTest::newRow("missing parent and its child at the end, in list order")
            << QByteArray(R"([{"code":"88801","parent_code":"888"},{"code":"101"},
                             {"code":"8880101","parent_code":"88801"},{"code":"102"}])")
            << "101 102 88801 8880101";
        // The number 504 and the text " 504 " must meet as the same code. A parent that is blank
        // or null counts as no parent.
        QTest::newRow("numeric codes and blank parents are roots")
            << QByteArray(R"([{"code":504,"parent_code":"  "},{"code":"50401","parent_code":" 504 "},
                             {"code":"101","parent_code":null}])")
            << "504 50401 101";
        // Both the repeated root and the repeated child collapse to one entry, and the text "junk"
        // is skipped because it is not an object.
        QTest::newRow("a repeated code once: the first row the walk meets")
            << QByteArray(R"([{"code":"101","name":"a"},{"code":"10101","parent_code":"101"},
                             {"code":"101","name":"b"},{"code":"10101","parent_code":"101","name":"again"},
                             "junk"])")
            << "101 10101";
        // 9 names itself as parent, so it is not reached as a root. It is added after 101, once,
        // and the walk ends.
        QTest::newRow("a self parent is never walked twice")
            << QByteArray(R"([{"code":"9","parent_code":"9"},{"code":"101"}])") << "101 9";
    }
    void treeOrder() {
        QFETCH(QByteArray, subjects);
        QFETCH(QString, order);
        QCOMPARE(acctSubjectTreeCodesOf(acctSubjectsInTreeOrder(Json::parse(subjects))).join(u' '), order);
        // The same order over the subjects read once.
        const AcctChartSubjects typed = acctChartSubjectsOf(Json::parse(subjects));
        QStringList codes;
        // The typed form returns indexes into the list it was given, not copies of the subjects,
        // so they are valid only for that list.
        for (int index : acctSubjectTreeOrder(typed)) codes.append(typed[index].code);
        QCOMPARE(codes.join(u' '), order);
    }

    void repeatedRootKeepsTheFirstRow() {
        const Json rows = acctSubjectsInTreeOrder(
            Json::parse(R"([{"code":"101","name":"first"},{"code":"101","name":"second"}])"));
        QCOMPARE(rows.size(), size_t(1));
        // The size alone would not tell which duplicate survived; the name shows that the earlier
        // row wins.
        QCOMPARE(json::text(rows[0], "name"), QStringLiteral("first"));
    }

    void dropdownSelectsOnlyActiveLeaves() {
        const Json rows = Json::parse(
            R"([{"code":"101","is_leaf":false},{"code":"10101","parent_code":"101"},
                {"code":"10102","parent_code":"101","is_active":false},{"code":"102","is_leaf":"false"}])");
        const auto mark = [](bool selectable) {
            return selectable ? QStringLiteral("+") : QStringLiteral("-");
        };
        QStringList seen;
        for (const AcctSubjectDropdownEntry& entry : acctSubjectDropdownEntries(rows))
            seen.append(json::text(entry.subject, "code") + mark(entry.selectable));
        // Rows that cannot be chosen stay in the list, marked "-": 101 is not a leaf and 10102 is
        // inactive. 10101 has neither flag and is selectable, so missing flags count as active and
        // leaf. For 102 the text "false" is not the boolean false, so it remains selectable.
        QCOMPARE(seen.join(u' '), QStringLiteral("101- 10101+ 10102- 102+"));
        // The same over the subjects read once.
        QStringList typed;
        for (const AcctSubjectChoice& choice : acctSubjectChoices(acctChartSubjectsOf(rows)))
            typed.append(choice.subject.code + mark(choice.selectable));
        QCOMPARE(typed, seen);
    }

    // The level follows from the length of the trimmed code: up to three characters give 1, four
    // or five give 2, six or seven give 3. That way 0701 and 10301 are both level 2 although their
    // charts use top codes of different length.
    void levels_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("level");
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("01") << "01" << 1;
        QTest::newRow("101 with blanks") << "  101  " << 1;
        QTest::newRow("0701") << "0701" << 2;
        QTest::newRow("10301") << "10301" << 2;
        QTest::newRow("six") << "101010" << 3;
        QTest::newRow("seven") << "1010101" << 3;
    }
    void levels() {
        QFETCH(QString, code);
        QFETCH(int, level);
        QCOMPARE(acctSubjectLevelOfCode(code), level);
    }

    // A child code is the trimmed parent plus two digits, taking the lowest free number from 01 to
    // 99. An empty result means that no child can be made.
    void nextChildCode_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("next");
        QTest::newRow("first") << "101"
                               << "101"
                               << "10101";
        QTest::newRow("first two used") << "10301"
                                        << "1030101 1030102"
                                        << "1030103";
        // With 10201 and 10203 taken the answer is 10202, not 10204: the search starts from 01
        // instead of continuing after the highest.
        QTest::newRow("a gap is filled") << " 102 "
                                         << "10201 10203"
                                         << "10202";
        // Level 3 is the deepest level, so a seven-digit parent gets no child even with nothing
        // used.
        QTest::newRow("level 3 parent") << "1010101"
                                        << ""
                                        << "";
        QTest::newRow("empty parent") << "  "
                                      << ""
                                      << "";
        QString all;
        // Pads each number to two digits, giving " 0701" up to " 0799", which leaves no free code
        // under 07.
        for (int n = 1; n <= 99; ++n) all += QStringLiteral(" 07%1").arg(n, 2, 10, QLatin1Char('0'));
        QTest::newRow("all 99 used") << "07" << all << "";
    }
    void nextChildCode() {
        QFETCH(QString, parent);
        QFETCH(QString, used);
        QFETCH(QString, next);
        QCOMPARE(acctNextChildCode(parent, codeSet(used)), next);
    }

    // Each category has nine codes for new top-level subjects, a prefix followed by 1 to 9. Simple
    // books use two digits (assets from 41, PL from 81), full books three (assets from 191, PL
    // from 591). The first unused code is taken, and an empty string means that all nine are gone.
    void suggestedTopLevelCodes_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("used");
        QTest::addColumn<bool>("simple");
        QTest::addColumn<QString>("code");
        QTest::newRow("simple liability after 51") << "LIABILITY"
                                                   << "51" << true << "52";
        // 01 and 02 are in use but lie outside the range for new assets, so the answer is still
        // its first code, 41.
        QTest::newRow("simple asset") << "ASSET"
                                      << "01 02" << true << "41";
        QTest::newRow("simple PL") << "PL"
                                   << "" << true << "81";
        QTest::newRow("full asset") << "ASSET"
                                    << "101 102" << false << "191";
        QTest::newRow("full equity after 391") << "EQUITY"
                                               << "391" << false << "392";
        QTest::newRow("full cost") << "COST"
                                   << "" << false << "491";
        QTest::newRow("full PL") << "PL"
                                 << "591 592" << false << "593";
        QTest::newRow("unknown category takes asset") << "OTHER"
                                                      << "" << false << "191";
        QTest::newRow("full liabilities exhausted") << "LIABILITY"
                                                    << "291 292 293 294 295 296 297 298 299" << false << "";
        QTest::newRow("simple cost exhausted") << "COST"
                                               << "71 72 73 74 75 76 77 78 79" << true << "";
    }
    void suggestedTopLevelCodes() {
        QFETCH(QString, category);
        QFETCH(QString, used);
        QFETCH(bool, simple);
        QFETCH(QString, code);
        QCOMPARE(acctSuggestedTopLevelCode(category, codeSet(used), simple), code);
    }

    void moneySubjects() {
        for (const char* code : {"101", "102", "10301", "10302", "10303", "10304", "01", "0701", "0702",
                                 "0703", "0704", " 101 "})
            QVERIFY2(acctIsMoneySubject(QString::fromLatin1(code)), code);
        // The group subjects 103 and 07 are not money themselves, though their children 10301 to
        // 10304 and 0701 to 0704 are. 10305 shows that the children are matched one by one, not by
        // prefix.
        for (const char* code : {"103", "07", "111", "10305", "02", ""})
            QVERIFY2(!acctIsMoneySubject(QString::fromLatin1(code)), code);
    }

    void builtInSubjects() {
        const QList<AcctBuiltInSubject>& all = acctBuiltInSubjects();
        QCOMPARE(all.size(), 10);
        QStringList codes;
        for (const AcctBuiltInSubject& subject : all) {
            codes.append(subject.code);
            QCOMPARE(subject.category, QStringLiteral("ASSET"));
            QCOMPARE(subject.direction, QStringLiteral("DEBIT"));
        }
        // Compares the order too: each parent stands before its children, the full chart's five
        // codes before the simple chart's five.
        QCOMPARE(codes.join(u' '), QStringLiteral("103 10301 10302 10303 10304 07 0701 0702 0703 0704"));

        const auto wechat = acctBuiltInSubjectOf(QStringLiteral(" 0701 "));
        // Must come before the dereferences below: QVERIFY leaves the slot when nothing was found.
        QVERIFY(wechat);
        QCOMPARE(wechat->name, QStringLiteral("微信商户"));
        QCOMPARE(wechat->parentCode, QStringLiteral("07"));
        // The same subject in the two charts shares one description: 0701 with 10301, and 07 with
        // 103.
        QCOMPARE(wechat->description, acctBuiltInSubjectOf(QStringLiteral("10301"))->description);
        QCOMPARE(acctBuiltInSubjectOf(QStringLiteral("07"))->description,
                 acctBuiltInSubjectOf(QStringLiteral("103"))->description);
        QVERIFY(acctBuiltInSubjectOf(QStringLiteral("103"))->parentCode.isEmpty());
        QVERIFY(acctIsBuiltInSubject(QStringLiteral("10304")));
        // 101 is a money subject but not in this built-in list, so the two checks cannot stand in
        // for each other.
        QVERIFY(!acctIsBuiltInSubject(QStringLiteral("101")));
        QVERIFY(!acctIsBuiltInSubject(QString()));
    }
};

MOSS_TEST(TestAcctSubjectTree, unit)
#include "test_acct_subject_tree.moc"
