/*
 * Checks the wording of the accounting help texts against the subject charts they talk about, so
 * that a change to a chart or a text can't leave the two apart. Subject names and chart counts are
 * pulled out of the finished texts with regular expressions and compared with what the chart
 * functions return for the same book type. The table-driven cases get their texts from a _data
 * function, and the helpers turn a text into code and name pairs, and a code into its chart name.
 */
#include "core/acct/home/acct_home.h"
#include "core/acct/setup/acct_setup.h"
#include "core/acct/subjects/acct_chart_texts.h"
#include "core/acct/subjects/acct_subject_codes.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every "<code> <name>" a text names, as (code, name) pairs.
QList<std::pair<QString, QString>> namedSubjects(const QString& text) {
    // The lookbehind keeps a match from starting inside a longer number, so the tail of a
    // six-digit number isn't taken for a code. "借 504 营业费用" gives (504, 营业费用). A count such as "30
    // 个" would match too and be looked up as subject 30, so texts checked this way can't contain
    // one.
    static const QRegularExpression named(u"(?<![0-9])([0-9]{2,5}) ([\\p{Han}]+)"_s);
    QList<std::pair<QString, QString>> out;
    for (auto it = named.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out.append({match.captured(1), match.captured(2)});
    }
    return out;
}

// The subject of that code in the starting chart of the book type (its statutory subjects and
// its extension subjects); "" when the chart has none.
QString chartNameOf(const QString& bookType, const QString& code) {
    for (const AcctStatutorySubject& subject : acctStatutorySubjects(bookType))
        if (subject.code == code) return subject.name;
    for (const AcctBuiltInSubject& subject : acctBuiltInSubjects()) {
        // The extension list is shared by the book types, so the chart is told from the length of
        // the top-level code: two digits for SIMPLE, three for the others. A subject under parent
        // 102 therefore counts for FULL and not for SIMPLE.
        const QString top = subject.parentCode.isEmpty() ? subject.code : subject.parentCode;
        if (subject.code == code && top.size() == (bookType == u"SIMPLE" ? 2 : 3)) return subject.name;
    }
    return QString();
}

// Gives the subtitle of the first report entry, or an empty string when the book type has none;
// the row that uses it then fails because its expected report names are missing.
QString reportEntry(const QString& bookType) {
    for (const AcctHomeEntry& entry : acctHomeEntries(bookType))
        if (entry.target == AcctHomeTarget::report) return entry.subtitle;
    return QString();
}

}  // namespace

// The texts that name subjects, reports and chart sizes, per book type: each names only subjects
// of its own book type's chart (by their chart names), only the reports those books keep, and
// every count of a chart is the same number.
class TestAcctChartTexts : public QObject {
    Q_OBJECT

private slots:
    void textsNameOnlyTheirOwnChart_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("named");
        // Six texts for each of two book types make twelve rows. The column "named" lists
        // fragments that must appear; what must not appear is worked out in the test itself.
        for (const QString& type : {u"FULL"_s, u"SIMPLE"_s}) {
            const QByteArray t = type.toLatin1();
            const bool simple = type == u"SIMPLE";
            QTest::newRow(t + " voucher tip")
                << type << acctDebitCreditTipText(type)
                << (simple ? QStringList{u"借 32 营业费用"_s, u"贷 01 现金及存款"_s}
                           : QStringList{u"借 504 营业费用"_s, u"贷 102 银行存款"_s});
            QTest::newRow(t + " map note")
                << type << acctCategoryMapTaxNote(type)
                << (simple ? QStringList{u"32 营业费用"_s, u"不得税前扣除"_s}
                           : QStringList{u"504 营业费用"_s, u"521 税后列支费用"_s});
            QTest::newRow(t + " report entry")
                << type << reportEntry(type)
                << (simple ? QStringList{u"应税所得表"_s} : QStringList{u"资产负债表"_s, u"留存利润表"_s});
            QTest::newRow(t + " openings, what to enter")
                << type << acctOpeningWhatToEnterText(type)
                << (simple ? QStringList{u"后面的账簿和应税所得都会跟着偏"_s}
                           : QStringList{u"后面的账簿、资产负债表和应税所得都会跟着偏"_s});
            // No fragment is demanded here, so this text is only held to the chart and report
            // rules.
            QTest::newRow(t + " openings, how to enter")
                << type << acctOpeningHowToEnterText(type) << QStringList{};
            QTest::newRow(t + " openings mismatch")
                << type << acctOpeningMismatchWhyText(type)
                << (simple ? QStringList{u"本年的账簿与应税所得都会与上年脱节"_s}
                           : QStringList{u"本年的账簿、资产负债表与应税所得都会与上年脱节"_s});
        }
    }
    void textsNameOnlyTheirOwnChart() {
        QFETCH(QString, bookType);
        QFETCH(QString, text);
        QFETCH(QStringList, named);
        for (const QString& part : named) QVERIFY2(text.contains(part), qPrintable(part + u" | "_s + text));
        const QList<std::pair<QString, QString>> subjects = namedSubjects(text);
        for (const auto& [code, name] : subjects) {
            const QString chartName = chartNameOf(bookType, code);
            // The Han run may go on past the name into the sentence, so the chart name only has to
            // be its beginning. The isEmpty() check is needed because any string starts with an
            // empty one, and an unknown code would otherwise pass.
            QVERIFY2(!chartName.isEmpty() && name.startsWith(chartName),
                     qPrintable(code + u' ' + name + u" | "_s + text));
        }
        // Simple books keep no balance sheet and no retained-profit statement.
        if (bookType == u"SIMPLE") {
            QVERIFY2(!text.contains(u"资产负债表"_s), qPrintable(text));
            QVERIFY2(!text.contains(u"留存利润表"_s), qPrintable(text));
        }
    }

    // The starting chart's size is the statutory subjects with the payment-account extensions.
    void chartSizes() {
        QCOMPARE(acctStatutorySubjects(u"FULL"_s).size(), 25);
        QCOMPARE(acctStatutorySubjects(u"SIMPLE"_s).size(), 10);
        // 25 statutory subjects and 5 extensions make 30; for SIMPLE it is 10 and 5. BASIC books
        // have no chart, hence 0.
        QCOMPARE(acctStartingChartSize(u"FULL"_s), 30);
        QCOMPARE(acctStartingChartSize(u"SIMPLE"_s), 15);
        QCOMPARE(acctStartingChartSize(u"BASIC"_s), 0);
    }

    // Every text that counts a chart says the same number for it.
    void oneCountEverywhere_data() {
        QTest::addColumn<QString>("text");
        // Stays empty if the home page has no subjects entry, and the row then fails for want of a
        // count.
        QString subjectsEntry;
        for (const AcctHomeEntry& entry : acctHomeEntries(u"FULL"_s))
            if (entry.target == AcctHomeTarget::subjects) subjectsEntry = entry.subtitle;
        QTest::newRow("wizard guide") << acctBookTypeGuideHead();
        QTest::newRow("openings before subjects") << acctOpeningNoSubjectsText();
        QTest::newRow("home subjects entry") << subjectsEntry;
        // The card texts don't name their book type, so the names are put in front here in the
        // form the pattern of the test looks for.
        QTest::newRow("book type cards") << u"复式账（"_s + acctBookTypeChartText(u"FULL"_s) +
                                                u"） 简易账（"_s + acctBookTypeChartText(u"SIMPLE"_s) +
                                                u"）"_s;
    }
    void oneCountEverywhere() {
        QFETCH(QString, text);
        // Allows at most three non-digits between the book type and its number, so "复式账（30 个"
        // yields 30 while a number further along the sentence isn't credited to that type.
        static const QRegularExpression count(u"(复式账|简易账)[^0-9]{0,3}([0-9]+) 个"_s);
        QHash<QString, int> counts;
        for (auto it = count.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            counts.insert(match.captured(1), match.captured(2).toInt());
        }
        // A text that gives no count for the type yields -1, which no chart size equals, so a
        // missing count fails just like a wrong one.
        QCOMPARE(counts.value(u"复式账"_s, -1), acctStartingChartSize(u"FULL"_s));
        QCOMPARE(counts.value(u"简易账"_s, -1), acctStartingChartSize(u"SIMPLE"_s));
    }

    // Only books that keep journals and a general ledger are told to keep them as bound books.
    void boundBooksTip_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<bool>("told");
        // Each row sets whether the bound-books sentence is expected; the other two checks of the
        // test apply to BASIC as well.
        QTest::newRow("FULL") << u"FULL"_s << true;
        QTest::newRow("SIMPLE") << u"SIMPLE"_s << true;
        QTest::newRow("BASIC") << u"BASIC"_s << false;
    }
    void boundBooksTip() {
        QFETCH(QString, bookType);
        QFETCH(bool, told);
        const QString tips = acctSetupTipsText(bookType);
        // Comparing with told also fails when BASIC books are given the sentence.
        QCOMPARE(tips.contains(u"现金日记账、银行存款日记账与总分类账须使用订本式账簿"_s), told);
        QVERIFY(tips.startsWith(u"提示：\n· 建账类型按纳税年度确定"_s));
        QVERIFY(tips.contains(u"建账户涉税资料需保存 10 年"_s));
    }

    void bookTypeOfChart() {
        // Three-digit codes mean FULL and two-digit codes SIMPLE; a chart with no codes falls back
        // to FULL.
        QCOMPARE(acctBookTypeOfChart({u"101"_s, u"102"_s, u"103"_s}), u"FULL"_s);
        QCOMPARE(acctBookTypeOfChart({u"01"_s, u"07"_s, u"32"_s}), u"SIMPLE"_s);
        QCOMPARE(acctBookTypeOfChart({}), u"FULL"_s);
    }
};

MOSS_TEST(TestAcctChartTexts, unit)
#include "test_acct_chart_texts.moc"
