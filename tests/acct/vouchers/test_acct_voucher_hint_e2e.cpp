/*
 * Checks the debit/credit hint against a running service process instead of scripted answers.
 * initTestCase() starts the service, signs in one phone with double-entry books and one with
 * simple books, and keeps both ledgers in books_. Each test first calls chartOf(), which switches
 * the shared token_ to the wanted phone, loads that ledger's pairings and returns its chart. A
 * voucher written as a short text is then turned into editor rows, and the hint is asked for as if
 * the focus stood on an amount. The tests compare the hint's tone, and in one case its whole text.
 */
#include "core/acct/acct_service.h"
#include "core/acct/subjects/acct_opening_direction.h"
#include "core/acct/subjects/acct_subject_chart_wire.h"
#include "core/acct/subjects/acct_subject_pairing.h"
#include "core/acct/vouchers/acct_voucher_editor.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The phone is the key into books_, so the two must differ: with equal numbers the second sign-in
// would replace the first ledger.
const QString kAcctVoucherHintFullPhone = u"13600000137"_s;
const QString kAcctVoucherHintSimplePhone = u"13600000138"_s;

// "借 504 3000 / 贷 102 3000": one row per part, its amount in the column the word names.
QList<AcctVoucherRowInput> acctVoucherHintRows(const QString& text) {
    QList<AcctVoucherRowInput> rows;
    for (const QString& part : text.split(u'/')) {
        // simplified() drops the blanks left around the slash. Without it " 贷 102 3000" would
        // split into an empty first word, and "贷" would be taken for the subject code. value()
        // gives an empty string for a word that is not there, so a short part does not crash.
        const QStringList words = part.simplified().split(u' ');
        // Whatever is not "借" counts as a credit, a mistyped word included.
        const bool debit = words.value(0) == u"借";
        // One of the two amount columns stays empty; redOnlyWhereTheVoucherIsWrong() tells from
        // that which column has the focus.
        rows.append({u"摘要"_s, words.value(1), debit ? words.value(2) : QString(),
                     debit ? QString() : words.value(2)});
    }
    return rows;
}

}  // namespace

// The debit/credit hint over common vouchers, on the charts and the pairings the real service
// answers for double-entry and simple books. With the focus on each amount in turn, a voucher
// entered right shows no red; each wrong variant shows red on the rows at fault: an amount in the
// column its subject does not normally use that the voucher does not balance, or whose subjects the
// pairing table does not let stand opposite each other.
class TestAcctVoucherHintE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QHash<QString, TestBooksLedger> books_;
    // The token of the phone chartOf() was last called for; the HTTP provider reads it anew on
    // each call.
    QString token_;

    // The hint is given the chart as an argument but no pairings, so the pairing store has to be
    // loaded here, before a test asks for a hint.
    AcctChartSubjects chartOf(const QString& phone) {
        // Set before the two requests below, which otherwise would go out with the token of the
        // phone used before.
        token_ = books_[phone].token;
        awaitTask(AcctPairingStore::ensureLoaded(phone, books_[phone].id));
        const AcctResult subjects = awaitTask(AcctService::subjects(phone, books_[phone].id));
        return acctChartSubjectsOf(subjects.list());
    }

private slots:
    void initTestCase() {
        environment_.emplace();
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        for (const auto& [phone, type] : {std::pair{kAcctVoucherHintFullPhone, u"FULL"_s},
                                          std::pair{kAcctVoucherHintSimplePhone, u"SIMPLE"_s}}) {
            const TestBooksLedger books = service_.signInWithBooks(phone, {.bookType = type});
            QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
            books_.insert(phone, books);
        }
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // Captures this and not a token, so that one provider serves both phones as chartOf()
        // switches between them.
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    void cleanupTestCase() {
        // Taken down in the reverse order of initTestCase(); the settings were made from the
        // service, which therefore stops last.
        settings_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void redOnlyWhereTheVoucherIsWrong_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("voucher");
        // Row numbers count from 0 and stand in rising order, as the test collects them.
        QTest::addColumn<QList<int>>("redRows");
        const QString full = kAcctVoucherHintFullPhone;
        const QString simple = kAcctVoucherHintSimplePhone;
        // Right: the money leaves (a cash or bank credit), a debt or an owner's stake goes down.
        QTest::newRow("rent by bank") << full << u"借 504 3000 / 贷 102 3000"_s << QList<int>{};
        QTest::newRow("wages accrued") << full << u"借 504 8000 / 贷 212 8000"_s << QList<int>{};
        QTest::newRow("wages paid") << full << u"借 212 8000 / 贷 102 8000"_s << QList<int>{};
        // The balance is taken over the whole voucher: 7800 + 200 on the credit side meets the
        // 8000 debit, though neither credit matches it alone.
        QTest::newRow("wages paid, tax withheld")
            << full << u"借 212 8000 / 贷 102 7800 / 贷 213 200"_s << QList<int>{};
        QTest::newRow("goods bought by bank") << full << u"借 121 10000 / 贷 102 10000"_s << QList<int>{};
        QTest::newRow("goods bought, part owed")
            << full << u"借 121 5000 / 贷 101 2000 / 贷 211 3000"_s << QList<int>{};
        QTest::newRow("sale collected") << full << u"借 102 6000 / 贷 501 6000"_s << QList<int>{};
        QTest::newRow("sale returned") << full << u"借 501 600 / 贷 102 600"_s << QList<int>{};
        QTest::newRow("bank fee") << full << u"借 504 20 / 贷 102 20"_s << QList<int>{};
        QTest::newRow("owner's draw") << full << u"借 301 2000 / 贷 101 2000"_s << QList<int>{};
        QTest::newRow("tax paid") << full << u"借 213 900 / 贷 102 900"_s << QList<int>{};
        QTest::newRow("loan repaid") << full << u"借 201 10000 / 贷 102 10000"_s << QList<int>{};
        QTest::newRow("supplier paid") << full << u"借 211 3000 / 贷 102 3000"_s << QList<int>{};
        QTest::newRow("cash banked") << full << u"借 102 5000 / 贷 101 5000"_s << QList<int>{};
        QTest::newRow("debt collected") << full << u"借 102 800 / 贷 111 800"_s << QList<int>{};
        QTest::newRow("simple: rent") << simple << u"借 32 3000 / 贷 01 3000"_s << QList<int>{};
        QTest::newRow("simple: owner's draw") << simple << u"借 21 1000 / 贷 01 1000"_s << QList<int>{};
        QTest::newRow("simple: supplier paid") << simple << u"借 10 500 / 贷 01 500"_s << QList<int>{};

        // Wrong: sides swapped, amounts that do not balance, subjects that do not pair.
        QTest::newRow("rent swapped") << full << u"借 102 3000 / 贷 504 3000"_s << QList<int>{1};
        // The credit is 200 short. 504 stands in its usual column and stays without red; the
        // bank's credit is the unusual one that needs the balance, so row 1 alone is red.
        QTest::newRow("rent unbalanced") << full << u"借 504 3000 / 贷 102 2800"_s << QList<int>{1};
        // 3000 meets 3000 here, so the amounts give no reason for red: it is the pair 311 and 102
        // that fails, and it marks both rows.
        QTest::newRow("rent into 311") << full << u"借 311 3000 / 贷 102 3000"_s << QList<int>{0, 1};
        QTest::newRow("rent, bank only") << full << u"贷 102 3000"_s << QList<int>{0};
        QTest::newRow("wages accrued swapped") << full << u"借 212 8000 / 贷 504 8000"_s << QList<int>{0, 1};
        // Unlike the unbalanced rent, both amounts stand in the column their subject does not
        // usually use, so the missing 1000 turns both rows red.
        QTest::newRow("wages paid unbalanced") << full << u"借 212 8000 / 贷 102 7000"_s << QList<int>{0, 1};
        QTest::newRow("goods bought swapped") << full << u"借 102 10000 / 贷 121 10000"_s << QList<int>{1};
        QTest::newRow("sale returned against 152") << full << u"借 501 600 / 贷 152 600"_s << QList<int>{0};
        QTest::newRow("bank fee unbalanced") << full << u"借 504 20 / 贷 102 200"_s << QList<int>{1};
        QTest::newRow("owner's draw against rent")
            << full << u"借 301 2000 / 贷 504 2000"_s << QList<int>{0, 1};
        // 501 is credited as in "sale collected" and stays without red; the debit of 213 finds no
        // subject opposite that it may stand against.
        QTest::newRow("tax paid from sales") << full << u"借 213 900 / 贷 501 900"_s << QList<int>{0};
        QTest::newRow("simple: rent swapped") << simple << u"借 01 3000 / 贷 32 3000"_s << QList<int>{1};
        QTest::newRow("simple: owner's draw unbalanced")
            << simple << u"借 21 1000 / 贷 01 900"_s << QList<int>{0, 1};
    }
    void redOnlyWhereTheVoucherIsWrong() {
        QFETCH(QString, phone);
        QFETCH(QString, voucher);
        QFETCH(QList<int>, redRows);
        const AcctChartSubjects subjects = chartOf(phone);
        QVERIFY(!subjects.isEmpty());
        const QList<AcctVoucherRowInput> rows = acctVoucherHintRows(voucher);
        QList<int> red;
        for (int row = 0; row < rows.size(); ++row) {
            // A code the chart lacks stops the test with that code as the message, so that a
            // typing mistake in the table is not taken for a row without red.
            QVERIFY2(acctSubjectByCode(subjects, rows[row].subjectCode), qPrintable(rows[row].subjectCode));
            const QString column = rows[row].debitText.isEmpty() ? u"credit"_s : u"debit"_s;
            // Asked once per row, since the hint speaks about the focused amount and not about the
            // voucher as a whole.
            const AcctVoucherHint hint = acctVoucherHint(rows, row, column, subjects, false);
            if (hint.tone == AcctVoucherHintTone::error) red << row;
        }
        // Compares the full list, so a red row too many fails as well as one too few.
        QCOMPARE(red, redRows);
    }

    // A bank credit the voucher accounts for says why it is right, naming what it pays for.
    void aRightCreditSaysWhy() {
        const AcctChartSubjects subjects = chartOf(kAcctVoucherHintFullPhone);
        // Row index 1 is the bank's credit; the text counts from 1 and calls it "第 2 行".
        const AcctVoucherHint hint = acctVoucherHint(acctVoucherHintRows(u"借 504 3000 / 贷 102 3000"_s), 1,
                                                     u"credit"_s, subjects, false);
        QCOMPARE(hint.tone, AcctVoucherHintTone::info);
        QCOMPARE(
            hint.secondText,
            u"你正在填第 2 行「102 银行存款」（贷方 3000 元）：\n102 银行存款 "
            u"平时的余额在借方，本行金额填在贷方，"
            "表示它减少（付款、还款、退回等）；对方「504 营业费用」已填在借方，借贷平衡，这样填是对的。"_s);
    }
};

MOSS_TEST(TestAcctVoucherHintE2e, e2e)

#include "test_acct_voucher_hint_e2e.moc"
