/*
 * Tests the functions that prepare the printed reports and the yearly or monthly archive package.
 * Request checks run as tables of accepted and refused input, while file names, entry names and
 * the manifest are compared as exact texts. The book figures are worked out from a chart of five
 * subjects with known openings and movements, which the two helpers at the top build. Expected
 * values hold Chinese literals, so the source has to be read as UTF-8.
 */
#include "service/acct/engine/export_rules.h"
#include "support/test_registry.h"

#include <QTest>

using namespace accounting;

namespace {

// Fields not set here keep the defaults of Subject. The direction is DEBIT whatever the category,
// so the LIABILITY subject 200 has it too.
Subject exportRulesSubject(const char* code, const char* parent, bool leaf, const char* category = "ASSET") {
    Subject s;
    s.code = QString::fromLatin1(code);
    s.name = QStringLiteral("科目") + s.code;
    s.parentCode = QString::fromLatin1(parent);
    s.direction = QStringLiteral("DEBIT");
    s.category = QString::fromLatin1(category);
    s.isLeaf = leaf;
    return s;
}

// Takes cents in spite of its name: yuan(50000) is 500.00.
Money yuan(qint64 cents) {
    return Money::fromCents(cents);
}

}  // namespace

// The rules of the printed report export and the archive package as tables: the request's checks,
// the files' names, the original documents' entry names, the books' figures and the manifest.
class TestAcctExportRules : public QObject {
    Q_OBJECT

private slots:
    void signatureSlots_data() {
        QTest::addColumn<QStringList>("signatures");
        QTest::addColumn<bool>("valid");
        // One to four signatures pass. A single empty text refuses the whole list.
        QTest::newRow("one") << QStringList{QStringLiteral("业主")} << true;
        QTest::newRow("four") << QStringList{"a", "b", "c", "d"} << true;
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("five") << QStringList{"a", "b", "c", "d", "e"} << false;
        QTest::newRow("an empty one") << QStringList{"a", ""} << false;
        // The limit of 20 counts characters, not bytes: this text takes 60 bytes in UTF-8 and
        // still passes.
        QTest::newRow("twenty characters") << QStringList{QString(20, u'签')} << true;
        QTest::newRow("twenty-one") << QStringList{QString(21, u'签')} << false;
    }
    void signatureSlots() {
        QFETCH(QStringList, signatures);
        QFETCH(bool, valid);
        QCOMPARE(signatureSlotsValid(signatures), valid);
    }

    void reportTypes_data() {
        QTest::addColumn<int>("bookType");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("valid");
        const int full = int(BookType::full);
        const int simple = int(BookType::simple);
        // A list passes when it is not empty, repeats nothing and names only types the book type
        // offers.
        QTest::newRow("full, all three")
            << full << QStringList{"BALANCE_SHEET", "TAXABLE_INCOME", "RETAINED"} << true;
        QTest::newRow("none") << full << QStringList{} << false;
        QTest::newRow("twice") << full << QStringList{"RETAINED", "RETAINED"} << false;
        QTest::newRow("unknown") << full << QStringList{"CASH_FLOW"} << false;
        QTest::newRow("simple, taxable income") << simple << QStringList{"TAXABLE_INCOME"} << true;
        // TAXABLE_INCOME passes alone in the row above, so it is BALANCE_SHEET that refuses the
        // list for simple books.
        QTest::newRow("simple, balance sheet")
            << simple << QStringList{"TAXABLE_INCOME", "BALANCE_SHEET"} << false;
    }
    void reportTypes() {
        QFETCH(int, bookType);
        QFETCH(QStringList, types);
        QFETCH(bool, valid);
        QCOMPARE(reportTypesValid(BookType(bookType), types), valid);
    }

    void reportTexts() {
        // File names pad the month to two digits, 03, while the period texts below write a plain
        // 3.
        QCOMPARE(reportExportFileName(2026, 3), QStringLiteral("会计报表_2026_03.pdf"));
        QCOMPARE(reportExportFileName(2026, 12), QStringLiteral("会计报表_2026_12.pdf"));
        // The wording depends on the type: a balance sheet states the month's end, RETAINED the
        // span from January to the month. In January the TAXABLE_INCOME text names the single
        // month instead of a span from 1 to 1.
        QCOMPARE(reportPeriodText(QStringLiteral("BALANCE_SHEET"), 2026, 3),
                 QStringLiteral("2026 年 3 月末"));
        QCOMPARE(reportPeriodText(QStringLiteral("RETAINED"), 2026, 3), QStringLiteral("2026 年 1—3 月"));
        QCOMPARE(reportPeriodText(QStringLiteral("TAXABLE_INCOME"), 2026, 1), QStringLiteral("2026 年 1 月"));
    }

    void archiveNames() {
        // With no month the archive covers the year and the period is 2025; with month 4 it is
        // 2025_04. That period text ends the file names before their extension.
        const ArchiveFileNames year = archiveFileNames(BookType::full, 2025, std::nullopt);
        QCOMPARE(year.period, QStringLiteral("2025"));
        QCOMPARE(year.reportFile, QStringLiteral("会计报表_2025.pdf"));
        QCOMPARE(year.booksFile, QStringLiteral("账簿与科目_2025.xlsx"));
        QCOMPARE(year.manifestFile, QStringLiteral("归档清单_2025.txt"));
        QCOMPARE(year.bankFile, QStringLiteral("银行存款余额调节表_2025.pdf"));
        QCOMPARE(year.packageFile, QStringLiteral("会计档案归档包_2025.zip"));
        // The yearly kind includes the year, but the monthly one below is the bare
        // archive_package, so the kind alone does not tell two months apart.
        QCOMPARE(year.packageKind, QStringLiteral("archive_package_year_2025"));
        const ArchiveFileNames month = archiveFileNames(BookType::basic, 2025, 4);
        QCOMPARE(month.period, QStringLiteral("2025_04"));
        // Basic books get another name for the books file than the full books above.
        QCOMPARE(month.booksFile, QStringLiteral("账册_2025_04.xlsx"));
        QCOMPARE(month.packageKind, QStringLiteral("archive_package"));
    }

    void originalNames_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entry");
        // QTest stores a plain char literal as a QString read from UTF-8, so these rows fit the
        // QString columns.
        QTest::newRow("plain") << "发票.jpg"
                               << "原始凭证/记-3_发票.jpg";
        QTest::newRow("a path") << "../../etc/passwd"
                                << "原始凭证/记-3_passwd";
        QTest::newRow("backslashes") << "C:\\票据\\收据.png"
                                     << "原始凭证/记-3_收据.png";
        // The last part is "..", which is no usable file name, so the number 42 passed by the test
        // takes its place. The same happens for ".", an empty name and a name of separators only.
        QTest::newRow("dots") << "a/.."
                              << "原始凭证/记-3_42";
        QTest::newRow("one dot") << "."
                                 << "原始凭证/记-3_42";
        QTest::newRow("empty") << ""
                               << "原始凭证/记-3_42";
        QTest::newRow("separators only") << "//"
                                         << "原始凭证/记-3_42";
    }
    void originalNames() {
        QFETCH(QString, stored);
        QFETCH(QString, entry);
        QCOMPARE(archiveOriginalName(QStringLiteral("记-3"), stored, 42), entry);
    }

    void categoryTexts() {
        QCOMPARE(subjectCategoryText(QStringLiteral("ASSET")), QStringLiteral("资产类"));
        QCOMPARE(subjectCategoryText(QStringLiteral("LIABILITY")), QStringLiteral("负债类"));
        QCOMPARE(subjectCategoryText(QStringLiteral("EQUITY")), QStringLiteral("业主权益类"));
        QCOMPARE(subjectCategoryText(QStringLiteral("COST")), QStringLiteral("成本类"));
        QCOMPARE(subjectCategoryText(QStringLiteral("PL")), QStringLiteral("损益类"));
    }

    // 100 is a leaf with an opening; 112 has two children, one moved into credit; 200 has nothing:
    // it appears in the general ledger only. Top-level sums take every code they prefix.
    void bookFigures() {
        const Chart chart({exportRulesSubject("100", "", true), exportRulesSubject("112", "", false),
                           exportRulesSubject("11201", "112", true), exportRulesSubject("11202", "112", true),
                           exportRulesSubject("200", "", true, "LIABILITY")});
        // An opening row holds code, debit and credit; the movements below hold debit, then
        // credit. 11201 has only an opening and 11202 only a movement, so both kinds of gap are
        // covered.
        const std::vector<OpeningRow> openings{{QStringLiteral("100"), yuan(50000), Money()},
                                               {QStringLiteral("11201"), yuan(2000), Money()}};
        const std::map<QString, SubjectMovement> movements{
            {QStringLiteral("100"), {yuan(1000), yuan(30000)}},
            {QStringLiteral("11202"), {Money(), yuan(5000)}},
        };
        const ArchiveBookFigures figures = archiveBookFigures(chart, openings, movements);

        // The parent 112 and the empty 200 are left out of the trial balance. The size is checked
        // first, as a failed QCOMPARE ends the test before the rows are indexed.
        QCOMPARE(figures.trial.size(), size_t(3));
        QCOMPARE(figures.trial[0].code, QStringLiteral("100"));
        // The cells are debit and credit of the opening, the movement and the closing, in that
        // order. For 100 the closing is 50000 + 1000 - 30000 = 21000 on the debit side.
        const std::array<Money, 6> cash{yuan(50000), Money(), yuan(1000), yuan(30000), yuan(21000), Money()};
        QVERIFY(figures.trial[0].cells == cash);
        QCOMPARE(figures.trial[1].code, QStringLiteral("11201"));
        QVERIFY(figures.trial[1].cells[4] == yuan(2000));
        QCOMPARE(figures.trial[2].code, QStringLiteral("11202"));
        // A credit closing goes to the closing credit column, as a positive figure.
        const std::array<Money, 6> credited{Money(), Money(), Money(), yuan(5000), Money(), yuan(5000)};
        QVERIFY(figures.trial[2].cells == credited);
        // Columns are added up without netting debit against credit: closing debit is 21000 + 2000
        // = 23000, closing credit 5000. Their difference, 18000, equals 52000 + 1000 - 35000.
        const std::array<Money, 6> totals{yuan(52000), Money(),     yuan(1000),
                                          yuan(35000), yuan(23000), yuan(5000)};
        QVERIFY(figures.trialTotals == totals);

        QCOMPARE(figures.general.size(), size_t(3));
        QCOMPARE(figures.general[1].code, QStringLiteral("112"));
        // 112 gets its figures from its children: the opening of 11201 and the credit of 11202.
        // The closing here is one signed amount, 2000 - 5000 = -3000, where the trial balance
        // would use its credit column.
        QCOMPARE(figures.general[1].opening, yuan(2000));
        QCOMPARE(figures.general[1].credit, yuan(5000));
        QCOMPARE(figures.general[1].closing, yuan(-3000));
        QCOMPARE(figures.general[2].code, QStringLiteral("200"));
        QCOMPARE(figures.general[2].closing, Money());
    }

    void manifest() {
        // The last two arguments are the attachments present and missing, printed in the closing
        // line. File lines keep the given order, separate their fields by tabs and write sizes as
        // plain digits; the hash text is printed as passed in.
        const QString text =
            archiveManifestText(QStringLiteral("青禾小店"), QStringLiteral("2025"),
                                {{QStringLiteral("会计报表_2025.pdf"), 1234, QStringLiteral("ab12")},
                                 {QStringLiteral("原始凭证/记-1_a.jpg"), 9, QStringLiteral("cd34")}},
                                1, 2);
        QCOMPARE(text, QStringLiteral(
                           "会计档案归档清单\n账本：青禾小店\n期间：2025\n\n文件（名称、字节数、SHA-256）：\n"
                           "会计报表_2025.pdf\t1234\tab12\n原始凭证/记-1_a.jpg\t9\tcd34\n\n"
                           "原始凭证附件：1 个，缺失 2 个\n"));
    }
};

// As the Q_OBJECT class is defined in this .cpp file, the .moc include has to come after it and
// carry this file's name.
MOSS_TEST(TestAcctExportRules, unit)
#include "test_acct_export_rules.moc"
